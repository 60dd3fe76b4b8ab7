#pragma once
// The benchmark's own resident memory, as the kernel counts it.

#include <QByteArray>
#include <QFile>

// Resident set size in KB (VmRSS of /proc/self/status), -1 when unknown.
inline long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

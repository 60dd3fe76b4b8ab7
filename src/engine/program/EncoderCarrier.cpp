#include "engine/program/EncoderCarrier.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace EncoderCarrier {

namespace {

// The encoder's bytes in the carrier; empty when it is missing or damaged.
QByteArray payloadOf(const QString &carrierPath)
{
    QFile carrier(carrierPath);
    if (!carrier.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = carrier.size();
    if (size < 4 || !carrier.seek(size - 4))
        return {};
    unsigned char le[4];
    if (carrier.read(reinterpret_cast<char *>(le), 4) != 4)
        return {};
    const qint32 n = static_cast<qint32>(quint32(le[0]) | quint32(le[1]) << 8 | quint32(le[2]) << 16 | quint32(le[3]) << 24);
    // An empty payload (N = 4) installs nothing.
    if (n <= 4 || n > size || !carrier.seek(size - n))
        return {};
    const QByteArray payload = carrier.read(n - 4);
    return payload.size() == n - 4 ? payload : QByteArray();
}

bool write(const QByteArray &payload, const QString &targetPath)
{
    // Write beside the target first, under a name of this process's own
    // (two programs may install at once), so a failed write never leaves a
    // half-written encoder behind.
    const QByteArray target = QFile::encodeName(targetPath);
    const QByteArray temp = target + ".part-" + QByteArray::number(qint64(::getpid()));
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    if (fd < 0)
        return false;
    qint64 written = 0;
    while (written < payload.size()) {
        const ssize_t w = ::write(fd, payload.constData() + written, size_t(payload.size() - written));
        if (w <= 0)
            break;
        written += w;
    }
    const bool ok = written == payload.size() && ::fchmod(fd, 0755) == 0;
    if (::close(fd) != 0 || !ok || ::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

bool extract(const QString &carrierPath, const QString &targetPath)
{
    const QByteArray payload = payloadOf(carrierPath);
    return !payload.isEmpty() && write(payload, targetPath);
}

bool install(const QString &carrierPath, const QString &targetPath)
{
    const QByteArray payload = payloadOf(carrierPath);
    if (payload.isEmpty())
        return isExecutableFile(targetPath);
    if (isExecutableFile(targetPath)) {
        QFile installed(targetPath);
        if (installed.size() == payload.size() && installed.open(QIODevice::ReadOnly) && installed.readAll() == payload)
            return true;
    }
    // Missing, damaged or left by an earlier version: an encoder that does
    // not match its program may lack what the program relies on.
    return write(payload, targetPath) || isExecutableFile(targetPath);
}

} // namespace EncoderCarrier

/*
 * Text helpers for splitting, marker extraction and integer and clock-time conversion; toInt and
 * clockTextToSeconds reuse Ini::parseInteger and throw the conversion error from Errors.
 */
#include "engine/program/TextHelpers.h"

#include "engine/program/Errors.h"
#include "engine/program/IniFile.h"

namespace TextHelpers {

QStringList splitToList(const QString &text, const QString &separator)
{
    QStringList list;
    QString rest = text;
    // With an empty separator the whole text, if not empty, is the only element; ",a,,b," split at
    // "," gives a and b.
    if (!separator.isEmpty()) {
        for (;;) {
            const int at = rest.indexOf(separator);
            if (at < 0)
                break;
            if (at > 0)
                list.append(rest.left(at));
            rest.remove(0, at + separator.size());
        }
    }
    if (!rest.isEmpty())
        list.append(rest);
    return list;
}

QString extractBetween(const QString &startMarker, const QString &endMarker, const QString &text)
{
    const int end = text.lastIndexOf(endMarker);
    if (end < 0)
        return QString();
    // The last start marker that ends at or before the end marker begins.
    const int from = end - startMarker.size();
    if (from < 0)
        return QString();
    // Example: in "<a>1</a><a>2</a>" the last end marker is at 12, the start search begins at 9
    // and finds 8, and the value is "2".
    const int start = text.lastIndexOf(startMarker, from);
    if (start < 0)
        return QString();
    const int valueStart = start + startMarker.size();
    return text.mid(valueStart, end - valueStart);
}

int toInt(const QString &text)
{
    int v;
    // Comparing the Latin-1 and UTF-8 bytes refuses any non-ASCII character; a sign and "0x" or
    // "$" hex are accepted, blanks are not.
    if (text.isEmpty() || !Ini::parseInteger(text.toLatin1(), v) || text.toLatin1() != text.toUtf8())
        throw Errors::convert(text);
    return v;
}

qint64 clockTextToSeconds(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const QStringList dot = splitToList(text, QStringLiteral("."));
    if (dot.size() != 2)
        return 0;
    const QStringList hms = splitToList(dot[0], QStringLiteral(":"));
    if (hms.size() != 3)
        return 0;
    const int h = toInt(hms[0]);
    const int m = toInt(hms[1]);
    const int s = toInt(hms[2]);
    toInt(dot[1]); // the fraction is only validated
    // Example: "01:02:03.50" gives 3723.
    const quint32 total = static_cast<quint32>(h) * 3600u + static_cast<quint32>(m) * 60u + static_cast<quint32>(s);
    return static_cast<qint64>(static_cast<qint32>(total));
}

static QString twoDigits(qint64 v)
{
    return v < 10 ? QStringLiteral("0") + QString::number(v) : QString::number(v);
}

QString secondsToClockText(qint64 seconds)
{
    // Hours are not capped: 90000 gives "25:00:00".
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds - h * 3600) / 60;
    const qint64 s = seconds - h * 3600 - m * 60;
    return twoDigits(h) + QLatin1Char(':') + twoDigits(m) + QLatin1Char(':') + twoDigits(s);
}

QString trim(const QString &text)
{
    int b = 0, e = text.size();
    // Every code up to 32 counts, so NUL and tabs go but DEL stays.
    while (b < e && text[b].unicode() <= 32)
        ++b;
    while (e > b && text[e - 1].unicode() <= 32)
        --e;
    return text.mid(b, e - b);
}

} // namespace TextHelpers

/*
 * Loads a profile from the first line of its file. readFirstLine reads a regular file in chunks
 * until LF or Ctrl-Z; loadFromLine deciphers the line when it lacks the separator, splits it into
 * fields and fills the members in field order. Every read, split or index failure throws a ZError.
 */
#include "engine/profiles/Profile.h"

#include "engine/program/Errors.h"
#include "engine/profiles/ProfileCipher.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

const char kSeparator[] = "[KESTRUN]";

// Appends the bytes up to the first LF or Ctrl-Z, leaving out every CR.
// Returns true once the end of the line has been seen.
bool appendLinePart(QByteArray &line, const char *data, qsizetype size)
{
    for (qsizetype at = 0; at < size; ++at) {
        const char c = data[at];
        if (c == '\n' || c == 26)
            return true;
        if (c != '\r')
            line.append(c);
    }
    return false;
}

ZError ioError(int err)
{
    return Errors::inOut(Errors::ioCodeFromErrno(err));
}

QByteArray readFirstLine(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw Errors::inOut(2);
    // Only regular files are read: a folder or a pipe named *.pf must not
    // block or be taken for a profile.
    if (!info.isFile())
        throw ioError(info.isDir() ? EISDIR : EACCES);
    QFile file(path);
    // errno is cleared first, so a failure that sets none is reported as EACCES rather than with
    // an earlier call's code.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        throw ioError(errno ? errno : EACCES);
    QByteArray line;
    char buffer[16384];
    for (;;) {
        errno = 0;
        const qint64 got = file.read(buffer, sizeof buffer);
        if (got < 0)
            throw ioError(errno ? errno : EIO);
        // A read of 0 bytes is the end of file: a file without LF or Ctrl-Z yields all its bytes
        // less CRs, and an empty file yields an empty line.
        if (got == 0 || appendLinePart(line, buffer, got))
            break;
    }
    return line;
}

// Any text but "0" is true, an empty field included.
bool flag(const QString &field) { return field != QLatin1String("0"); }

// Item `index` of a split field; a missing one is the list-index error.
const QString &item(const QStringList &items, int index)
{
    if (index >= items.size())
        throw Errors::listIndex(index);
    return items.at(index);
}

void setTriple(const QString &field, SettingTriple &triple)
{
    // Example: "libx264|libx264;libx265|1" gives default libx264, values "libx264;libx265" and
    // enabled true; items past the third are ignored, and fewer than three throw.
    const QStringList items = Profile::splitBy(field, QStringLiteral("|"));
    triple.defaultValue = item(items, 0);
    triple.values = item(items, 1);
    triple.enabled = flag(item(items, 2));
}

} // namespace

QByteArray Profile::firstLine(const QByteArray &fileBytes)
{
    QByteArray line;
    appendLinePart(line, fileBytes.constData(), fileBytes.size());
    return line;
}

void Profile::loadFromFile(const QString &path)
{
    loadFromLine(readFirstLine(path));
}

void Profile::loadFromLine(const QByteArray &firstLine)
{
    // A line already holding the separator is taken as plain text; any other line is deciphered
    // first.
    const QByteArray line = firstLine.contains(kSeparator) ? firstLine : ProfileCipher::decipher(firstLine);
    const QStringList fields = splitBy(QString::fromUtf8(line), QLatin1String(kSeparator));
    auto field = [&fields](int index) -> const QString & { return item(fields, index); };

    name = field(0);
    remark = field(1);
    extension = field(2);
    formatName = field(3);
    setTriple(field(4), videoCodec);
    setTriple(field(5), videoBitrate);
    setTriple(field(6), frameRate);
    setTriple(field(7), videoSize);
    hasVideo = flag(field(8));
    setTriple(field(9), audioCodec);
    setTriple(field(10), audioBitrate);
    setTriple(field(11), sampleRate);
    setTriple(field(12), channels);
    reservedFlag = flag(field(13));
}

QStringList Profile::splitBy(const QString &text, const QString &separator)
{
    QStringList items;
    if (separator.isEmpty())
        return {text};
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, from);
        if (at < 0)
            break;
        items.append(text.mid(from, at - from));
        from = at + separator.size();
    }
    // The text after the last separator is always appended, so "a||b" split at "|" gives a, an
    // empty item and b, and an empty text gives one empty item.
    items.append(text.mid(from));
    return items;
}

/*
 * Appends encoder log records, opening the file in binary append mode for each record and closing
 * it again; a failed open, write or close becomes one I/O error.
 */
#include "engine/running/EncoderLog.h"

#include "engine/program/Errors.h"

#include <QFile>

#include <cerrno>
#include <cstdio>

namespace {

std::FILE *openForAppend(const QString &path)
{
#ifdef Q_OS_WIN
    return ::_wfopen(reinterpret_cast<const wchar_t *>(path.utf16()), L"ab");
#else
    return std::fopen(QFile::encodeName(path).constData(), "ab");
#endif
}

} // namespace

void EncoderLog::append(const QString &text) const
{
    const QByteArray record = text.toUtf8() + "\r\n";
    // Cleared so that a failed open reports its own errno.
    errno = 0;
    std::FILE *file = openForAppend(m_path);
    if (!file)
        throw Errors::inOut(Errors::ioCodeFromErrno(errno));
    const bool written = std::fwrite(record.constData(), 1, size_t(record.size()), file) == size_t(record.size());
    int err = written ? 0 : errno;
    // Closing flushes the buffer and can fail even after fwrite succeeded; EIO is used when errno
    // says nothing.
    if (std::fclose(file) != 0 && err == 0)
        err = errno ? errno : EIO;
    if (!written || err != 0)
        throw Errors::inOut(Errors::ioCodeFromErrno(err ? err : EIO));
}

void EncoderLog::remove() const
{
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

bool EncoderLog::exists() const
{
    return QFile::exists(m_path);
}

#pragma once
// The encoder log: every job's command and everything the encoder printed,
// one record a line (CR LF), opened and closed per record so it is complete
// whenever the encoder or the program stops.

#include <QString>

class EncoderLog
{
public:
    explicit EncoderLog(const QString &path = QString()) : m_path(path) {}

    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }

    // Throws the I/O error when the file cannot be opened or written.
    void append(const QString &text) const;
    void remove() const;
    bool exists() const;

private:
    QString m_path;
};

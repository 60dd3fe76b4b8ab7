/*
 * Decides which paths the queue takes: isSupported cuts off the path's last component, takes its
 * text from the last dot, lowers only A to Z, and looks that up in a set built once from
 * supportedExtensions(). isUndecodableName marks names that Qt read with replacement characters
 * and that reach nothing on disk, and undecodableNameReason is the text given for them.
 */
#include "engine/media/MediaFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// The last path component, for the extension test.
QString finalComponent(const QString &path)
{
    qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    // Where the separator is not "/", the later of the two cuts wins, so "C:\v\a.MKV" gives
    // "a.MKV".
    if (QDir::separator() != QLatin1Char('/'))
        cut = qMax(cut, path.lastIndexOf(QDir::separator()));
    return path.mid(cut + 1);
}

// Only the letters A to Z change.
QString lowerAsciiLetters(QString text)
{
    for (QChar &c : text)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return text;
}

} // namespace

namespace MediaFiles {

QString supportedExtensions()
{
    return QStringLiteral("*.3gp;*.3g2;*.avi;*.dv;*.dif;*.mov;*.qt;*.swf;*.mp2;*.mp3;*.ogg;*.aac;*.m4a;*.nut;*.ac3;"
                          "*.h261;*.h264;*.m4v;*.yuv;*.mp4;*.flv;") +
           QStringLiteral("*.rm;*.ra;*.ram;*.rmvb;*.wma;*.wmv;*.asf;*.mpg;*.mpeg;*.mpa;*.vob;*.dat;*.ape;*.cue;*.mkv;"
                          "*.wav;*.aiff;*.au;*.cda;*.avs;*.psp;*.smk;*.nsv;*.mts;") +
           // Today's containers and audio files, all read by FFmpeg.
           QStringLiteral("*.webm;*.m2ts;*.ts;*.m2t;*.mxf;*.ogv;*.oga;*.opus;*.flac;*.mka;*.m4b;*.wv;*.aif;*.caf;"
                          "*.amr;*.3ga;*.divx;*.f4v;*.y4m;*.mjpeg;*.gif");
}

QString undecodableNameReason()
{
    return QStringLiteral("the name is not valid UTF-8, so Zendrel cannot open it: rename it (convmv converts names "
                          "from other encodings) and add it again");
}

bool isUndecodableName(const QString &path)
{
    const QFileInfo info(path);
    // A file whose real name holds a replacement character exists and is not marked; neither is a
    // link, even a dangling one.
    return path.contains(QChar::ReplacementCharacter) && !info.exists() && !info.isSymLink();
}

bool isSupported(const QString &path)
{
    const QString name = finalComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name with no dot, such as "README", is never supported.
    if (dot < 0)
        return false;
    // A whole entry of the list: ".c" is no piece of "*.cue".
    static const QSet<QString> supported = [] {
        QSet<QString> extensions;
        for (const QString &pattern : supportedExtensions().split(QLatin1Char(';'), Qt::SkipEmptyParts))
            extensions.insert(pattern.mid(1)); // "*.avi" -> ".avi"
        return extensions;
    }();
    // "clip.MP4" gives ".MP4", lowered to ".mp4" and found; "movie.tar.gz" is judged by ".gz"
    // alone.
    return supported.contains(lowerAsciiLetters(name.mid(dot)));
}

} // namespace MediaFiles

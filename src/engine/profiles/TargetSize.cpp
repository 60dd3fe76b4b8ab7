/*
 * Reads and writes target sizes in the box's "Size: N MB" form and the command line's "25M" form,
 * names the codecs that can aim at one, and checks before a run whether a target leaves the video
 * enough rate. refusal works out the budget from the constants below: target times Aim, less the
 * sound's bytes and the container's overhead, spread over the seconds as bits. It then compares
 * that with a floor that grows with pixels per second. Both parsers end in bytesOf, so they share
 * one range check.
 */
#include "engine/profiles/TargetSize.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace TargetSize {

namespace {

// The encoder's arithmetic (libm9s/TwoPass.cpp): the file is aimed a
// little under the target, the picture needs a least rate for its size,
// and the container adds a little for each packet and once.
constexpr double Aim = 0.975;
constexpr double FloorBitsPerPixel = 0.008;
constexpr double FloorRate = 16000;
constexpr double BytesPerPacket = 10;
constexpr double FixedOverhead = 2048;

const char *const Codecs[] = {"libx264", "libx265", "libvpx-vp9", "libaom-av1", "libsvtav1"};

// Far more than any disc or upload limit, and still exact in a double.
constexpr double MostBytes = 1e15;

// Rounds to whole bytes and keeps only 1 to MostBytes, so zero, negatives, NaN and infinities all
// give nullopt; "Size: 0.0000004 MB" rounds to 0 bytes and is refused.
std::optional<qint64> bytesOf(double number, double scale)
{
    const double bytes = std::round(number * scale);
    if (!std::isfinite(bytes) || bytes < 1 || bytes > MostBytes)
        return std::nullopt;
    return qint64(bytes);
}

QString megabytes(double bytes)
{
    const double mb = bytes / 1e6;
    // Whole numbers and anything from 100 MB up get no decimals, 10 to 100 MB one, below that two:
    // 25e6 gives "25 MB", 25.3e6 "25.3 MB", 7.25e6 "7.25 MB".
    const int decimals = mb >= 100 || mb == std::floor(mb) ? 0 : mb >= 10 ? 1 : 2;
    return QString::number(mb, 'f', decimals) + QStringLiteral(" MB");
}

QString megabytesAtLeast(double bytes)
{
    // Rounds up to a tenth of a megabyte so the size shown is never below what is needed; the 1e-9
    // keeps an exact tenth that lands a hair high from going up a step. 4864131 bytes is 48.64
    // tenths, ceil 49, "4.9 MB".
    return QString::number(std::ceil(bytes / 1e5 - 1e-9) / 10, 'f', 1) + QStringLiteral(" MB");
}

QString kbits(double bitsPerSecond)
{
    return QStringLiteral("%1 kbit/s").arg(qint64((qint64(bitsPerSecond) + 500) / 1000));
}

} // namespace

QString boxText(qint64 bytes)
{
    // As few decimals as the bytes need: 700000 is "0.7".
    QString number = QString::number(double(bytes) / 1e6, 'f', 6);
    while (number.endsWith(QLatin1Char('0')))
        number.chop(1);
    if (number.endsWith(QLatin1Char('.')))
        number.chop(1);
    return QStringLiteral("Size: %1 MB").arg(number);
}

bool looksLikeSize(const QString &text)
{
    return text.trimmed().startsWith(QLatin1String("size:"), Qt::CaseInsensitive);
}

std::optional<qint64> fromBoxText(const QString &text)
{
    // Case does not matter and blanks may sit around each part; at most nine whole digits and six
    // decimals, so "Size: 25MB" passes while "Size: -1 MB" does not.
    static const QRegularExpression form(QStringLiteral("\\A\\s*size:\\s*(\\d{1,9}(?:\\.\\d{1,6})?)\\s*mb\\s*\\z"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return bytesOf(m.captured(1).toDouble(), 1e6);
}

QString expectedForm()
{
    return QStringLiteral("a size in megabytes as \"Size: N MB\", such as \"Size: 25 MB\"");
}

std::optional<qint64> fromOption(const QString &text)
{
    // Only k, M or G may follow, case ignored, then an optional B with no blank between: "1.5G" is
    // 1.5e9 bytes, "700" is 700 bytes, "25 M" fails.
    static const QRegularExpression form(QStringLiteral("\\A(\\d{1,15}(?:\\.\\d{1,6})?)([kKmMgG]?)[bB]?\\z"));
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QChar unit = m.captured(2).isEmpty() ? QChar() : m.captured(2).at(0).toLower();
    const double scale = unit == QLatin1Char('k') ? 1e3 : unit == QLatin1Char('m') ? 1e6 : unit == QLatin1Char('g') ? 1e9 : 1;
    return bytesOf(m.captured(1).toDouble(), scale);
}

bool supports(const QString &videoCodec)
{
    return codecs().contains(videoCodec);
}

QStringList codecs()
{
    QStringList list;
    for (const char *codec : Codecs)
        list << QLatin1String(codec);
    return list;
}

QString unsupported(const QString &videoCodec)
{
    return QStringLiteral("%1 cannot aim at a file size (%2 can); give a bit rate")
        .arg(videoCodec.isEmpty() ? QStringLiteral("the encoder's own choice of video codec") : videoCodec,
             codecs().join(QStringLiteral(", ")));
}

QString sizeText(qint64 bytes)
{
    if (bytes >= 1000000)
        return megabytes(double(bytes));
    return QString::number(double(bytes) / 1e3, 'f', bytes >= 100000 ? 0 : 1) + QStringLiteral(" kB");
}

qint64 audioRate(const QString &audioBitrateBox, const QString &audioCodec)
{
    static const QRegularExpression kbit(QStringLiteral("\\A(\\d{1,7}(?:\\.\\d+)?)[kK]?\\z"));
    const auto m = kbit.match(audioBitrateBox.trimmed());
    // "128" and "128k" both give 128000, and "96.5k" gives 96500; anything else, an empty box
    // included, falls back on the codec.
    if (m.hasMatch())
        return qint64(m.captured(1).toDouble() * 1000);
    if (audioCodec == QLatin1String("copy") || audioCodec.startsWith(QLatin1String("pcm_")))
        return 0;
    if (audioCodec == QLatin1String("libopus") || audioCodec == QLatin1String("opus"))
        return 96000;
    return 128000; // FFmpeg's own default for every other encoder
}

QString refusal(qint64 bytes, const Facts &facts)
{
    if (bytes <= 0 || facts.seconds <= 0 || (facts.audio && facts.audioBitsPerSecond <= 0))
        return {};
    // A clip of 0.04 s or less counts as one second, and an unknown frame rate as 25.
    const double seconds = facts.seconds > 0.04 ? facts.seconds : 1;
    const double fps = facts.frameRate > 0 ? facts.frameRate : 25;
    const double target = double(bytes);
    const double audioBytes = facts.audio ? double(facts.audioBitsPerSecond) * seconds / 8 : 0;
    // Each second carries one packet per frame, plus 50 sound packets when there is sound, each
    // costing BytesPerPacket.
    const double overhead = FixedOverhead + seconds * (fps + (facts.audio ? 50 : 0)) * BytesPerPacket;
    const double floor = std::max(FloorRate, std::floor(double(facts.width) * facts.height * fps * FloorBitsPerPixel));
    // Example: 25 MB for 60 s of 1920x1080 at 30 fps with 128 kbit/s sound gives 960000 sound
    // bytes, 50048 bytes of overhead, a floor of 497664 bit/s and a video rate of 3115326 bit/s,
    // so nothing is refused; the smallest size would be "4.9 MB".
    const double videoRate = std::floor((target * Aim - audioBytes - overhead) * 8 / seconds);
    const QString smallest = megabytesAtLeast((floor * seconds / 8 + audioBytes + overhead) / Aim);
    // The sound is checked first, because when it alone fills the aimed size the video rate would
    // be negative.
    if (facts.audio && audioBytes >= target * Aim)
        return QStringLiteral("a target size of %1 is less than the sound alone (%2 at %3); the smallest size that "
                              "works is %4")
            .arg(sizeText(bytes), sizeText(qint64(audioBytes)), kbits(double(facts.audioBitsPerSecond)), smallest);
    if (videoRate < floor)
        return QStringLiteral("a target size of %1 leaves %2 for the %3x%4 video, below the least it needs (%5); the "
                              "smallest size that works is %6")
            .arg(sizeText(bytes), kbits(std::max(0.0, videoRate)))
            .arg(facts.width)
            .arg(facts.height)
            .arg(kbits(floor), smallest);
    return {};
}

} // namespace TargetSize

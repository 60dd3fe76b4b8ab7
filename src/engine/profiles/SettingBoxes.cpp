/*
 * Connects each setting box to its short name, to its triple in a profile and to its text in the
 * job settings, all by the Box value. choices builds what a box offers, and defaults fills every
 * box from it. refusal judges one text for one box against the same choices and then against the
 * box's typed form. mismatch checks the boxes against the chosen video codec, which is only
 * possible once every box is set.
 */
#include "engine/profiles/SettingBoxes.h"

#include "engine/profiles/EncoderSpeed.h"
#include "engine/profiles/TargetSize.h"
#include "engine/profiles/VideoQuality.h"

#include <QRegularExpression>

namespace SettingBoxes {

namespace {

// Indexed by Box, so the order must follow the enum. name, fromName and names all rely on it.
const char *const Names[BoxCount] = {"vcodec", "vbitrate", "framerate",  "size",     "aspect",
                                     "acodec", "abitrate", "samplerate", "channels", "speed"};

// Aspect and Speed have no triple in a profile and fall through to channels like Channels itself.
// choices handles those two before calling this.
const SettingTriple &triple(const Profile &p, Box box)
{
    switch (box) {
    case VideoCodec: return p.videoCodec;
    case VideoBitrate: return p.videoBitrate;
    case FrameRate: return p.frameRate;
    case VideoSize: return p.videoSize;
    case AudioCodec: return p.audioCodec;
    case AudioBitrate: return p.audioBitrate;
    case SampleRate: return p.sampleRate;
    case Channels:
    case Aspect:
    case Speed: break;
    }
    return p.channels;
}

// The box's text in the settings, for reading and for writing.
template <class S>
auto &field(S &s, Box box)
{
    switch (box) {
    case VideoCodec: return s.videoCodec;
    case VideoBitrate: return s.videoBitrate;
    case FrameRate: return s.frameRate;
    case VideoSize: return s.videoSize;
    case Aspect: return s.aspect;
    case AudioCodec: return s.audioCodec;
    case AudioBitrate: return s.audioBitrate;
    case SampleRate: return s.sampleRate;
    case Speed: return s.speed;
    case Channels: break;
    }
    return s.channels;
}

// True when any digit from 1 to 9 appears. "000" and "0.0" are refused while "0.5" passes; the
// callers match the form first, so the text holds only digits and a separator.
bool positive(const QString &number)
{
    for (const QChar c : number)
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            return true;
    return false;
}

// Whether a typed text has the box's form, and the form in words.
bool typedFormOk(Box box, const QString &text, QString *expected)
{
    // No sign or exponent is accepted. Decimals have at most nine whole and six fraction digits,
    // and sizes at most five digits a side.
    static const QRegularExpression decimal(QStringLiteral("\\A\\d{1,9}(\\.\\d{1,6})?\\z"));
    static const QRegularExpression ratio(QStringLiteral("\\A\\d{1,9}/\\d{1,9}\\z"));
    static const QRegularExpression size(QStringLiteral("\\A(\\d{1,5})x(\\d{1,5})\\z"));
    static const QRegularExpression whole(QStringLiteral("\\A\\d{1,6}\\z"));
    switch (box) {
    case VideoBitrate:
        // Whether the chosen codec has the level is known once every box is set.
        if (VideoQuality::isLevel(text) || TargetSize::fromBoxText(text))
            return true;
        if (TargetSize::looksLikeSize(text)) {
            *expected = TargetSize::expectedForm();
            return false;
        }
        [[fallthrough]];
    case AudioBitrate:
        *expected = QStringLiteral("a bit rate in kbit/s without a unit, such as 800");
        return decimal.match(text).hasMatch() && positive(text);
    case FrameRate:
        *expected = QStringLiteral("frames per second, such as 25, 29.97 or 30000/1001");
        // Both sides of a ratio must be positive: "30000/1001" passes, "25/0" and "0/1" fail.
        if (ratio.match(text).hasMatch()) {
            const qsizetype slash = text.indexOf(QLatin1Char('/'));
            return positive(text.left(slash)) && positive(text.mid(slash + 1));
        }
        return decimal.match(text).hasMatch() && positive(text);
    case VideoSize: {
        *expected = QStringLiteral("WIDTHxHEIGHT in pixels, such as 640x480");
        const auto m = size.match(text);
        return m.hasMatch() && positive(m.captured(1)) && positive(m.captured(2));
    }
    case SampleRate:
        *expected = QStringLiteral("a sample rate in Hz, such as 44100");
        return whole.match(text).hasMatch() && positive(text);
    // refusal reaches this only for editable boxes, so only boxes without a typed form land here.
    default:
        return false;
    }
}

} // namespace

QString name(Box box)
{
    // box must lie between 0 and BoxCount − 1; it indexes the array unchecked.
    return QString::fromLatin1(Names[box]);
}

std::optional<Box> fromName(const QString &text)
{
    for (int i = 0; i < BoxCount; ++i)
        if (text == QLatin1String(Names[i]))
            return Box(i);
    return std::nullopt;
}

QStringList names()
{
    QStringList list;
    for (int i = 0; i < BoxCount; ++i)
        list << QString::fromLatin1(Names[i]);
    return list;
}

bool isEditable(Box box)
{
    return box == VideoBitrate || box == FrameRate || box == VideoSize || box == AudioBitrate || box == SampleRate;
}

bool isVideo(Box box)
{
    return box == VideoCodec || box == VideoBitrate || box == FrameRate || box == VideoSize || box == Aspect ||
           box == Speed;
}

SettingChoices choices(const Profile &profile, Box box)
{
    if (box == Aspect) {
        SettingChoices c;
        c.items = {QStringLiteral("auto"), QStringLiteral("4:3"), QStringLiteral("16:9")};
        c.selected = 0;
        c.defaultValue = c.items.first();
        c.enabled = true;
        return c;
    }
    if (box == Speed) {
        SettingChoices c;
        c.items = EncoderSpeed::names();
        c.defaultValue = EncoderSpeed::Balanced;
        // The index is -1 if the balanced name is not among the names.
        c.selected = int(c.items.indexOf(c.defaultValue));
        c.enabled = profile.hasVideo;
        return c;
    }
    SettingChoices c = SettingChoices::fromTriple(triple(profile, box));
    // Besides bit rates, the quality levels of the profile's encoder.
    if (box == VideoBitrate && profile.hasVideo && c.enabled)
        c.items << VideoQuality::levels(profile.videoCodec.defaultValue);
    return c;
}

JobSettings defaults(const Profile &profile)
{
    JobSettings s;
    s.formatName = profile.formatName;
    s.extension = profile.extension;
    s.hasVideo = profile.hasVideo;
    for (int i = 0; i < BoxCount; ++i)
        field(s, Box(i)) = choices(profile, Box(i)).initialText(isEditable(Box(i)));
    return s;
}

QString value(const JobSettings &settings, Box box)
{
    return field(settings, box);
}

void setValue(JobSettings &settings, Box box, const QString &text)
{
    field(settings, box) = text;
}

// The checks run in a fixed order: a disabled box is refused while naming its fixed value, a
// listed item is taken, a pick-only box lists what it offers, and an editable box accepts auto or
// a text of its form. For example, "abc" for vbitrate gets the bit-rate form and the offered
// items.
QString refusal(const Profile &profile, Box box, const QString &text)
{
    const SettingChoices c = choices(profile, box);
    if (!c.enabled)
    {
        const QString fixed = c.initialText(isEditable(box));
        return QStringLiteral("this format does not let %1 be changed (it stays %2)")
            .arg(name(box), fixed.isEmpty() ? QStringLiteral("empty") : fixed);
    }
    // A listed item is taken even in an editable box whose typed form it would fail.
    if (c.items.contains(text))
        return {};
    const QString offered = c.items.isEmpty() ? QStringLiteral("nothing") : c.items.join(QStringLiteral(", "));
    if (!isEditable(box))
        return QStringLiteral("this format offers %1").arg(offered);
    QString expected;
    if (SettingChoices::isAuto(text) || typedFormOk(box, text, &expected))
        return {};
    return QStringLiteral("expected %1, or auto (this format offers %2)").arg(expected, offered);
}

// Only the first mismatch is reported, in the order level, target size, speed. An empty or
// balanced speed is never a mismatch.
QString mismatch(const JobSettings &s)
{
    if (!s.hasVideo)
        return {};
    const QString vbitrate = name(VideoBitrate) + QLatin1Char('=') + s.videoBitrate + QStringLiteral(": ");
    if (VideoQuality::isLevel(s.videoBitrate) && VideoQuality::crf(s.videoBitrate, s.videoCodec) < 0)
        return vbitrate + QStringLiteral("%1 has no quality levels; give a bit rate").arg(s.videoCodec);
    if (TargetSize::fromBoxText(s.videoBitrate) && !TargetSize::supports(s.videoCodec))
        return vbitrate + TargetSize::unsupported(s.videoCodec);
    if (!s.speed.isEmpty() && s.speed != EncoderSpeed::Balanced && !EncoderSpeed::supports(s.videoCodec))
        return name(Speed) + QLatin1Char('=') + s.speed +
               QStringLiteral(": %1 has no speed presets; only balanced is offered").arg(s.videoCodec);
    return {};
}

} // namespace SettingBoxes

/*
 * Checks typed setting texts one box at a time with a pattern per box, and then across the job.
 * check walks the boxes in enum order and skips pick-only boxes, as well as video boxes when there
 * is no video. It returns the first form problem, or the first level or target size that the
 * chosen video codec lacks. bitrateOption then turns an accepted bit-rate text into the encoder's
 * option.
 */
#include "engine/profiles/SettingCheck.h"

#include "engine/profiles/SettingChoices.h"
#include "engine/profiles/TargetSize.h"
#include "engine/profiles/VideoQuality.h"

#include <QRegularExpression>

namespace SettingCheck {

namespace {

bool matches(const char *pattern, const QString &text)
{
    // anchoredPattern makes the whole text match, not just a part of it. The expression is
    // compiled on every call.
    return QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(pattern))).match(text).hasMatch();
}

bool positiveNumber(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Parsing by value refuses "0.0" and "0", which the digit patterns alone would let through.
    return ok && v > 0;
}

} // namespace

QString checkValue(Box box, const QString &text)
{
    if (SettingChoices::isAuto(text))
        return {};
    switch (box) {
    case SettingBoxes::VideoBitrate:
        if (VideoQuality::isLevel(text) || TargetSize::fromBoxText(text))
            return {};
        if (TargetSize::looksLikeSize(text))
            return TargetSize::expectedForm();
        [[fallthrough]];
    case SettingBoxes::AudioBitrate:
        // One to seven digits, not starting with 0, and an optional k or K: "800k" passes, "08"
        // and "0" fail.
        return matches("[1-9][0-9]{0,6}[kK]?", text) ? QString() : QStringLiteral("a bit rate in kbit/s, such as 800");
    case SettingBoxes::FrameRate: {
        // The denominator may not start with 0, and the numerator must be above zero by value:
        // "30000/1001" passes, "0/1" fails.
        static const QRegularExpression fraction(QStringLiteral("^([0-9]+)/([1-9][0-9]*)$"));
        const auto m = fraction.match(text);
        if ((m.hasMatch() && m.captured(1).toLongLong() > 0) || (matches("[0-9]+(\\.[0-9]+)?", text) && positiveNumber(text)))
            return {};
        return QStringLiteral("frames a second, such as 25 or 29.97");
    }
    case SettingBoxes::VideoSize:
        return matches("[1-9][0-9]{0,4}x[1-9][0-9]{0,4}", text) ? QString()
                                                                 : QStringLiteral("width x height, such as 640x480");
    case SettingBoxes::SampleRate:
        return matches("[1-9][0-9]{0,6}", text) ? QString() : QStringLiteral("a sample rate in Hz, such as 44100");
    default:
        break;
    }
    return {};
}

std::optional<Problem> check(const JobSettings &s)
{
    // Because the first failing box in enum order wins, a bad vbitrate is reported before a bad
    // samplerate.
    for (int i = 0; i < SettingBoxes::BoxCount; ++i) {
        const Box box = Box(i);
        // A video-less format leaves the video boxes out of the job.
        if (!SettingBoxes::isEditable(box) || (!s.hasVideo && SettingBoxes::isVideo(box)))
            continue;
        const QString text = SettingBoxes::value(s, box);
        const QString expected = checkValue(box, text);
        if (!expected.isEmpty())
            return Problem{box, text, expected};
        if (box == SettingBoxes::VideoBitrate && VideoQuality::isLevel(text) && VideoQuality::crf(text, s.videoCodec) < 0)
            return Problem{box, text, QStringLiteral("a bit rate in kbit/s (%1 has no quality levels)").arg(s.videoCodec)};
        if (box == SettingBoxes::VideoBitrate && TargetSize::fromBoxText(text) && !TargetSize::supports(s.videoCodec))
            return Problem{box, text,
                           QStringLiteral("a bit rate in kbit/s (%1 cannot aim at a file size)").arg(s.videoCodec)};
    }
    return std::nullopt;
}

QString bitrateOption(const QString &text)
{
    if (SettingChoices::isAuto(text))
        return {};
    QString value = text;
    // "800K" and "800" both end as "800k". The form is not checked here; check is expected to have
    // passed the text already.
    if (value.endsWith(QLatin1Char('k')) || value.endsWith(QLatin1Char('K')))
        value.chop(1);
    return value + QLatin1Char('k');
}

} // namespace SettingCheck

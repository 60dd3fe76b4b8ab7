/*
 * Passes a speed choice through as the -speed value only when it is faster or smaller and the
 * encoder has presets; balanced, any other choice or another encoder gives an empty value.
 */
#include "engine/profiles/EncoderSpeed.h"

namespace EncoderSpeed {

QStringList names()
{
    return {Faster, Balanced, Smaller};
}

bool supports(const QString &videoCodec)
{
    static const QStringList withPresets = {QStringLiteral("libx264"), QStringLiteral("libx265"),
                                            QStringLiteral("libvpx-vp9"), QStringLiteral("libaom-av1"),
                                            QStringLiteral("libsvtav1")};
    return withPresets.contains(videoCodec);
}

QString option(const QString &speed, const QString &videoCodec)
{
    if ((speed != Faster && speed != Smaller) || !supports(videoCodec))
        return {};
    return speed;
}

} // namespace EncoderSpeed

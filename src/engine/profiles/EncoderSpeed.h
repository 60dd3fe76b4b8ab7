#pragma once
// How long the encoder may take over a file: "faster" (a larger file or a
// poorer picture), "balanced" (each encoder's own default) or "smaller"
// (slower, a smaller file at the same quality). The encoder program maps
// them to each encoder's presets; only encoders with presets take one.

#include <QString>
#include <QStringList>

namespace EncoderSpeed {

inline const QString Faster = QStringLiteral("faster");
inline const QString Balanced = QStringLiteral("balanced");
inline const QString Smaller = QStringLiteral("smaller");

// faster, balanced, smaller.
QStringList names();
// Whether the encoder has presets: libx264, libx265, libvpx-vp9,
// libaom-av1, libsvtav1.
bool supports(const QString &videoCodec);
// The encoder's -speed value for a choice, or empty when the encoder's own
// default stands (balanced, an empty choice, an encoder without presets).
QString option(const QString &speed, const QString &videoCodec);

} // namespace EncoderSpeed

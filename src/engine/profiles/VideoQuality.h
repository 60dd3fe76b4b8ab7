#pragma once
// Quality levels: what the video bit-rate box offers besides bit rates for
// encoders that can hold a constant quality. A level becomes the encoder's
// constant-quality value ("-crf N") in place of a bit rate, each encoder on
// its own scale.

#include <QString>
#include <QStringList>

namespace VideoQuality {

// "Quality: visually lossless", "Quality: high", "Quality: medium",
// "Quality: small file": best first; none for an encoder without constant
// quality (the older MPEG-4 video, hardware encoders, stream copy).
QStringList levels(const QString &videoCodec);

// Every level, best first, whatever the encoder.
QStringList allLevels();

// Whether the text names a level, whatever the encoder.
bool isLevel(const QString &text);

// The encoder's constant-quality value for a level, or -1 when the text is
// no level or the encoder has no such setting.
int crf(const QString &level, const QString &videoCodec);

} // namespace VideoQuality

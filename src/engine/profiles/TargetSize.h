#pragma once
// A target size: what the video bit-rate box takes besides bit rates and
// quality levels ("Size: 25 MB"). The encoder then works out the video's
// rate from the length, the sound and the container and runs two passes;
// here is what the engine needs before and after: the box's text, the
// codecs that can do it, a target that cannot be met refused before the
// run (in the encoder's own words and arithmetic), and sizes as a user
// reads them. A megabyte is a million bytes, as upload limits count them.

#include <QString>
#include <QStringList>

#include <optional>

namespace TargetSize {

// The box's text for a number of bytes: "Size: 25 MB", "Size: 0.7 MB".
QString boxText(qint64 bytes);
// The bytes a box's text asks for; nullopt when it is no size, or not a
// positive one.
std::optional<qint64> fromBoxText(const QString &text);
// Whether the text is meant as a size ("Size:" leads it), read or not.
bool looksLikeSize(const QString &text);
// The form a size takes, in words, for a refusal.
QString expectedForm();

// A size as the command line takes it: bytes, or with k, M or G (powers
// of a thousand), an optional "B": "25M", "700k", "1.5G", "25MB".
std::optional<qint64> fromOption(const QString &text);

// Whether the encoder can aim at a size (a worked-out rate):
// libx264, libx265, libvpx-vp9, libaom-av1 (two passes) and libsvtav1 (one,
// at a variable rate).
bool supports(const QString &videoCodec);
QStringList codecs();
// Why the codec cannot aim at a size, for a refusal.
QString unsupported(const QString &videoCodec);

// A size as a user reads it: "25.3 MB", "812 kB", "40.0 kB".
QString sizeText(qint64 bytes);

// What the rate depends on; any part not known is 0.
struct Facts
{
    double seconds = 0;      // to encode, after the trim
    int width = 0, height = 0;
    double frameRate = 0;
    bool audio = false;          // the output holds sound
    qint64 audioBitsPerSecond = 0; // 0: not known (a copied track)
};

// The sound's rate for an audio bit-rate box and codec, as the encoder
// takes it: the box's kbit/s, else the encoder's default; 0 when only the
// input could tell (a copied or uncompressed track).
qint64 audioRate(const QString &audioBitrateBox, const QString &audioCodec);

// Why the target cannot be met, with the smallest size that would work;
// empty when it can, or when too little is known to tell (the encoder
// then decides before encoding anything).
QString refusal(qint64 bytes, const Facts &facts);

} // namespace TargetSize

#pragma once
// The carrier file plug.exe ends in the encoder program's bytes followed by
// a 4-byte little-endian length (payload + 4). A missing encoder is
// installed from it.

#include <QString>

namespace EncoderCarrier {

// Writes the payload to targetPath (executable) and returns true; false, and
// nothing left behind, when the carrier is missing or damaged, the payload
// is empty or the target cannot be written.
bool extract(const QString &carrierPath, const QString &targetPath);

// True when the encoder at encoderPath can be run, extracted first when it
// is missing or cannot be run.
bool install(const QString &carrierPath, const QString &encoderPath);

} // namespace EncoderCarrier

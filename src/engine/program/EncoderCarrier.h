#pragma once
// The carrier file plug.exe ends in the encoder program's bytes followed by
// a 4-byte little-endian length (payload + 4). The encoder is installed
// from it when missing or when it differs from the one carried.

#include <QString>

namespace EncoderCarrier {

// Writes the payload to targetPath (executable) and returns true; false, and
// nothing left behind, when the carrier is missing or damaged, the payload
// is empty or the target cannot be written.
bool extract(const QString &carrierPath, const QString &targetPath);

// Makes targetPath the carrier's encoder unless it already is. True when an
// encoder can be run there afterwards: the one carried, or the one that
// was there when the carrier is missing or damaged or the target cannot be
// written.
bool install(const QString &carrierPath, const QString &targetPath);

} // namespace EncoderCarrier

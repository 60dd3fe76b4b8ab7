#pragma once
// Which files the queue takes: the extension test every added path passes.

#include <QString>

namespace MediaFiles {

// The supported extensions as one text ("*.3gp;*.3g2;...").
QString supportedExtensions();

// True when the extension of the path's last component (from its last dot,
// lower-cased) is one of supportedExtensions().
bool isSupported(const QString &path);

} // namespace MediaFiles

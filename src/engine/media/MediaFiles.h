#pragma once
// Which files the queue takes: the extension test every added path passes.

#include <QString>

namespace MediaFiles {

// The supported extensions as one text ("*.3gp;*.3g2;...").
QString supportedExtensions();

// Why a file whose name on disk is not valid UTF-8 is not
// converted, and what to do about it. (Qt reads names as UTF-8: such a
// name comes with replacement characters and names no file.)
QString undecodableNameReason();
// True for such a name: it has replacement characters and names no file.
bool isUndecodableName(const QString &path);

// True when the extension of the path's last component (from its last dot,
// lower-cased) is one of supportedExtensions().
bool isSupported(const QString &path);

} // namespace MediaFiles

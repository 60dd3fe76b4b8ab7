#pragma once
// The files a convert request names: files as given, folders by their media
// files (sub-folders only when recursive, narrowed by extension when asked),
// each file once, as absolute paths in a stable order.

#include <QString>
#include <QStringList>

#include <functional>

namespace Inputs {

struct Collected
{
    QStringList files;
    QString error; // a missing input, a file of no media type, nothing at all
    int leftOut = 0; // folder entries passed over by leaveOut
};

// leaveOut, when given, passes over entries of folders (not files named
// on their own): a file that would be its own output, say, so that a
// second run over a folder does not convert the first run's outputs.
Collected collect(const QStringList &inputs, bool recursive, const QStringList &extensions,
                  const std::function<bool(const QString &)> &leaveOut = {});

} // namespace Inputs

#pragma once
// The files a convert request names: files as given, folders by their media
// files (sub-folders only when recursive, narrowed by extension when asked),
// each file once, as absolute paths in a stable order.

#include <QString>
#include <QStringList>

#include <functional>

namespace Inputs {

// An input that fails before anything runs, with the reason.
struct Failure
{
    QString path;
    QString reason;
};

struct Collected
{
    QStringList files;
    // Media files named but missing, and media files whose names (or their
    // folders' names) are not UTF-8: each fails on its own.
    QList<Failure> failures;
    QString error; // a missing folder, a file of no media type, nothing at all
    int leftOut = 0; // folder entries passed over by leaveOut
};

// leaveOut, when given, passes over entries of folders (not files named
// on their own): a file that would be its own output, say, so that a
// second run over a folder does not convert the first run's outputs.
Collected collect(const QStringList &inputs, bool recursive, const QStringList &extensions,
                  const std::function<bool(const QString &)> &leaveOut = {});

} // namespace Inputs

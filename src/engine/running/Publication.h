#pragma once
// How a finished output takes its name without clobbering anything. The
// encoder writes into a partial file that this job alone created (hidden,
// a unique name in the output's folder, the output's extension last since
// FFmpeg goes by it); once the file is checked it is published under the
// output's name by a rename that replaces nothing, or, when the user chose
// to overwrite, by one that replaces the old file in one step. Other
// programs and machines may write to the same folder at the same moment.

#include <QString>

namespace Publication {

// A new, empty partial file for the output at outputPath; path is empty
// and error says why (in words naming the folder) when none can be made.
struct Partial
{
    QString path;
    QString error;
};
Partial createPartial(const QString &outputPath);

// True for a name createPartial() makes: only such a file is ever removed
// as a job's own leftover.
bool isPartialName(const QString &path);

enum class Outcome { Published, NameTaken, Failed };
// Renames the partial file to outputPath. Without replace, a file that
// took the name meanwhile stays and the outcome is NameTaken; with replace
// the old file is replaced in one step. error says why on Failed.
Outcome publish(const QString &partialPath, const QString &outputPath, bool replace, QString *error);

// Removes a job's partial file; a path of any other name is left alone.
void discard(const QString &partialPath);

} // namespace Publication

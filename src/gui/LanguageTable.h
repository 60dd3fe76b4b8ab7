#pragma once
// Every key of the language file with the text it feeds, in reading order.
// Applying a language walks this table; the checks of the shipped language
// files use it too, so the two can never disagree about which keys exist.

#include <QList>
#include <QString>
#include <functional>

class MainWindow;

namespace LanguageTable {

struct Row
{
    QString section;
    QString key;
    // Puts the text into its target (a caption, an action, a held text ...).
    // Targets in a dialog that does not exist are left alone.
    std::function<void(MainWindow &window, const QString &text)> apply;
    // What a key added after the first language files reads as when a file
    // does not have it yet; empty for the original keys, which blank their
    // target when missing.
    QString fallback;
};

// All rows: section App, then frmMain, frmDirectory, frmBatchAdd,
// frmOverWrite, frmUnSupportFormat and frmHelpDialog.
const QList<Row> &rows();

// The section names in reading order.
QStringList sections();

// Reads every row from the file and applies it; a missing file, section or
// key reads as empty and blanks its target like any other text.
void apply(MainWindow &window, const QString &languageFile);

// Gives the later keys their English texts, for the time before a language
// file is applied.
void applyFallbacks(MainWindow &window);

} // namespace LanguageTable

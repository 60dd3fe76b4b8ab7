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
};

// All rows: section App, then frmMain, frmDirectory, frmBatchAdd,
// frmOverWrite, frmUnSupportFormat and frmHelpDialog.
const QList<Row> &rows();

// The section names in reading order.
QStringList sections();

// Reads every row from the file and applies it; a missing file, section or
// key reads as empty and blanks its target like any other text.
void apply(MainWindow &window, const QString &languageFile);

} // namespace LanguageTable

#pragma once
// Lets the user pick the output folder from the whole file system, kept up
// to date while it is open. Modal.

#include "gui/FittedDialog.h"

class FolderTree;
class LanguageTexts;
class QLabel;
class QPushButton;
class QTreeView;

class OutputFolderDialog : public FittedDialog
{
    Q_OBJECT
public:
    explicit OutputFolderDialog(QWidget *parent = nullptr);

    // The folder picked by the last OK, or empty after the last Cancel.
    QString chosenFolder;

    // The folder tree (top node: "/").
    FolderTree *folderTree() const { return m_folderTree; }

    // Selects and opens the folder the next opening starts on: the current
    // output folder when it exists, else the home folder.
    void startAt(const QString &currentFolder);
    void retranslate(const LanguageTexts &texts);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_folderLabel;
    QTreeView *m_folderView;
    FolderTree *m_folderTree;
    QPushButton *m_okButton;
    QPushButton *m_cancelButton;
};

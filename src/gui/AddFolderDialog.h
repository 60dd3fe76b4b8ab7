#pragma once
// Adds every matching file of a folder (and, when ticked, its sub-folders)
// to the queue. The folder is picked in the tree or typed into the path
// field above it; the dialog starts at the user's home folder. Modeless;
// keeps its folder, extension and tick.

#include "gui/FittedDialog.h"

class FolderTree;
class LanguageTexts;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

class AddFolderDialog : public FittedDialog
{
    Q_OBJECT
public:
    explicit AddFolderDialog(QWidget *parent = nullptr);

    // The folder tree (top node: the computer).
    FolderTree *folderTree() const { return m_folderTree; }
    void retranslate(const LanguageTexts &texts);

signals:
    // OK: the folder chosen, whether to walk its sub-folders, and the
    // extension ("*" or empty: any).
    void folderChosen(const QString &folder, bool includeSubfolders, const QString &extension);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The typed path, opened in the tree when it is a folder; false with
    // the reason shown when it is not.
    bool takeTypedPath();
    void accept() override;

    QLabel *m_folderLabel;
    QLineEdit *m_pathEdit;
    QLabel *m_pathProblemLabel;
    QTreeView *m_folderView;
    FolderTree *m_folderTree;
    QCheckBox *m_includeSubfoldersCheck;
    QLabel *m_extensionLabel;
    QLineEdit *m_extensionEdit;
    QLabel *m_extensionHintLabel;
    QPushButton *m_okButton;
    QPushButton *m_cancelButton;
    QString m_noFolderText;
};

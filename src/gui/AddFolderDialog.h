#pragma once
// Adds every matching file of a folder (and, when ticked, its sub-folders)
// to the queue. Modeless; keeps its folder, extension and tick.

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

class FolderTree;

class AddFolderDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AddFolderDialog(QWidget *parent = nullptr);

    QLabel *folderLabel = nullptr;
    QTreeView *folderView = nullptr;
    QCheckBox *includeSubfoldersCheck = nullptr;
    QLabel *extensionLabel = nullptr;
    QLineEdit *extensionEdit = nullptr;
    QLabel *extensionHintLabel = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

    // The folder tree behind folderView (top node: the computer).
    FolderTree *folderTree = nullptr;

signals:
    // OK: the folder chosen, whether to walk its sub-folders, and the
    // extension ("*" or empty: any).
    void folderChosen(const QString &folder, bool includeSubfolders, const QString &extension);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

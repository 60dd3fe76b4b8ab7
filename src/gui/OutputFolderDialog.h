#pragma once
// Lets the user pick the output folder from the whole file system, kept up
// to date while it is open. Modal.

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>

class FolderTree;

class OutputFolderDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OutputFolderDialog(QWidget *parent = nullptr);

    QLabel *folderLabel = nullptr;
    QTreeView *folderView = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

    // The folder picked by the last OK, or empty after the last Cancel.
    QString chosenFolder;

    // The folder tree behind folderView (top node: "/").
    FolderTree *folderTree = nullptr;

    // Selects and opens the folder the next opening starts on: the current
    // output folder when it exists, else the home folder.
    void startAt(const QString &currentFolder);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

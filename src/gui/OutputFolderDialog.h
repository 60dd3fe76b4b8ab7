#pragma once
// Lets the user pick the output folder. Modal; keeps its selection.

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

    // The folder tree behind folderView (top node: the desktop folder).
    FolderTree *folderTree = nullptr;

    // The desktop folder, or the home folder when there is none.
    static QString desktopFolder();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

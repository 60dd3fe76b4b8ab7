#include "gui/OutputFolderDialog.h"

#include "gui/FolderTree.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>

OutputFolderDialog::OutputFolderDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("outputFolderDialog"));
    setWindowTitle(QStringLiteral("Choose a directory"));
    setFixedSize(401, 306);
    setModal(true);

    folderLabel = new QLabel(QStringLiteral("Directory"), this);
    folderLabel->setObjectName(QStringLiteral("folderLabel"));
    folderLabel->setGeometry(16, 16, 177, 13);
    folderView = new QTreeView(this);
    folderView->setObjectName(QStringLiteral("folderView"));
    folderView->setGeometry(16, 32, 377, 225);
    folderTree = FolderTree::showFolder(folderView, QDir::rootPath());
    startAt(QString());
    okButton = new QPushButton(QStringLiteral("&OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setGeometry(80, 269, 83, 30);
    cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setGeometry(232, 269, 83, 30);

    connect(okButton, &QPushButton::clicked, this, [this] {
        chosenFolder = folderTree->selectedPlace();
        accept();
    });
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        chosenFolder.clear();
        reject();
    });
}

void OutputFolderDialog::startAt(const QString &currentFolder)
{
    const QString folder = !currentFolder.isEmpty() && QDir::isAbsolutePath(currentFolder) && QFileInfo(currentFolder).isDir()
                               ? currentFolder
                               : QDir::homePath();
    if (folderTree->selectFolder(folder))
        folderView->expand(folderTree->indexOf(folder));
}

void OutputFolderDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape presses Cancel (which empties chosenFolder); the close box only
    // rejects, leaving chosenFolder as it was.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancelButton->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

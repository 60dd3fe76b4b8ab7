#include "gui/AddFolderDialog.h"

#include "engine/program/TextHelpers.h"
#include "gui/FolderTree.h"

#include <QKeyEvent>

AddFolderDialog::AddFolderDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("addFolderDialog"));
    setWindowTitle(QStringLiteral("Add Files"));
    setFixedSize(402, 271);
    setModal(false);

    folderLabel = new QLabel(QStringLiteral("Directory"), this);
    folderLabel->setObjectName(QStringLiteral("folderLabel"));
    folderLabel->setGeometry(8, 8, 281, 13);
    folderView = new QTreeView(this);
    folderView->setObjectName(QStringLiteral("folderView"));
    folderView->setGeometry(8, 24, 377, 145);
    folderTree = FolderTree::showComputer(folderView);
    includeSubfoldersCheck = new QCheckBox(QStringLiteral("Include Sub Directorie"), this);
    includeSubfoldersCheck->setObjectName(QStringLiteral("includeSubfoldersCheck"));
    includeSubfoldersCheck->setGeometry(8, 176, 361, 21);
    extensionLabel = new QLabel(QStringLiteral("extensionLabel"), this);
    extensionLabel->setObjectName(QStringLiteral("extensionLabel"));
    extensionLabel->setGeometry(4, 208, 101, 15);
    extensionEdit = new QLineEdit(QStringLiteral("*"), this);
    extensionEdit->setObjectName(QStringLiteral("extensionEdit"));
    extensionEdit->setGeometry(98, 205, 35, 21);
    extensionHintLabel = new QLabel(QStringLiteral("extensionHintLabel"), this);
    extensionHintLabel->setObjectName(QStringLiteral("extensionHintLabel"));
    extensionHintLabel->setGeometry(135, 206, 193, 17);
    okButton = new QPushButton(QStringLiteral("&OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setGeometry(80, 237, 83, 30);
    cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setGeometry(224, 237, 83, 30);

    connect(okButton, &QPushButton::clicked, this, [this] {
        const QString folder = folderTree->selectedPlace();
        hide();
        emit folderChosen(folder, includeSubfoldersCheck->isChecked(), TextHelpers::trim(extensionEdit->text()));
    });
    connect(cancelButton, &QPushButton::clicked, this, &QWidget::hide);
}

void AddFolderDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape presses Cancel.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancelButton->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

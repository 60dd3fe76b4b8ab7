/*
 * A fixed-size, non-modal dialog for queueing a whole folder: the user picks a folder in a shell
 * tree, chooses whether subfolders count, and types an extension filter. OK hides the dialog and
 * hands the folder, the subfolder flag and the trimmed filter to the main window's
 * AddFolderToQueue. Cancel and Escape only hide it. The global FrmBatchAdd pointer is cleared when
 * this instance is destroyed.
 */
#include "queue/TFrmBatchAdd.h"

#include "engine/TextHelpers.h"
#include "mainwindow/TfrmMain.h"
#include "queue/ShellFolderTree.h"

#include <QKeyEvent>

TFrmBatchAdd *FrmBatchAdd = nullptr;

TFrmBatchAdd::TFrmBatchAdd(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmBatchAdd"));
    setWindowTitle(QStringLiteral("Add Files"));
    setFixedSize(402, 271);
    setModal(false);

    labelDirectory = new QLabel(QStringLiteral("Directory"), this);
    labelDirectory->setObjectName(QStringLiteral("labelDirectory"));
    labelDirectory->setGeometry(8, 8, 281, 13);
    ShellTreeView = new QTreeView(this);
    ShellTreeView->setObjectName(QStringLiteral("ShellTreeView"));
    ShellTreeView->setGeometry(8, 24, 377, 145);
    // shellTree drives ShellTreeView, and buttonOKClick reads the chosen folder through it, so it
    // has to exist before any button can be clicked.
    shellTree = ShellFolderTree::showComputer(ShellTreeView);
    checkBoxIsSubDirectorie = new QCheckBox(QStringLiteral("Include Sub Directorie"), this);
    checkBoxIsSubDirectorie->setObjectName(QStringLiteral("checkBoxIsSubDirectorie"));
    checkBoxIsSubDirectorie->setGeometry(8, 176, 361, 21);
    labelFileNameExt = new QLabel(QStringLiteral("labelFileNameExt"), this);
    labelFileNameExt->setObjectName(QStringLiteral("labelFileNameExt"));
    labelFileNameExt->setGeometry(4, 208, 101, 15);
    // The filter starts as "*"; surrounding spaces are trimmed off in buttonOKClick.
    editExt = new QLineEdit(QStringLiteral("*"), this);
    editExt->setObjectName(QStringLiteral("editExt"));
    editExt->setGeometry(98, 205, 35, 21);
    labelNoticeFileNameExt = new QLabel(QStringLiteral("labelNoticeFileNameExt"), this);
    labelNoticeFileNameExt->setObjectName(QStringLiteral("labelNoticeFileNameExt"));
    labelNoticeFileNameExt->setGeometry(135, 206, 193, 17);
    buttonOK = new QPushButton(QStringLiteral("&OK"), this);
    buttonOK->setObjectName(QStringLiteral("buttonOK"));
    buttonOK->setGeometry(80, 237, 83, 30);
    buttonCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
    buttonCancel->setGeometry(224, 237, 83, 30);

    connect(buttonOK, &QPushButton::clicked, this, [this] { buttonOKClick(); });
    connect(buttonCancel, &QPushButton::clicked, this, [this] { buttonCancelClick(); });
}

TFrmBatchAdd::~TFrmBatchAdd()
{
    // The global is cleared only while it still refers to this dialog, so a newer instance stored
    // there is left alone.
    if (FrmBatchAdd == this)
        FrmBatchAdd = nullptr;
}

void TFrmBatchAdd::buttonOKClick()
{
    const QString folder = shellTree->selectedParsingName();
    hide();
    const QString extension = TextHelpers::trim(editExt->text());
    const bool includeSubFolders = checkBoxIsSubDirectorie->isChecked();
    // A parent that is a TfrmMain takes the folder; otherwise the global frmMain does. If neither
    // exists, the choice is dropped without a message.
    TfrmMain *target = qobject_cast<TfrmMain *>(parentWidget());
    if (!target)
        target = frmMain;
    if (target)
        target->AddFolderToQueue(folder, includeSubFolders, extension);
}

void TFrmBatchAdd::buttonCancelClick()
{
    hide();
}

void TFrmBatchAdd::keyPressEvent(QKeyEvent *event)
{
    // Escape presses Cancel.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Going through the button runs buttonCancelClick, so Escape only hides the dialog instead
        // of taking QDialog's own reject path. Escape with a modifier, and every other key, falls
        // through to QDialog.
        buttonCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

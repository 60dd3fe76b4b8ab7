/*
 * A modal dialog with a folder tree rooted at the file-system root, plus OK and Cancel buttons.
 * Callers call startAt to select a folder, then exec. OK copies the tree's selected place into
 * chosenFolder and accepts; Cancel or Escape clears it and rejects; the close box rejects without
 * touching it. The constructor and retranslate end with fit once the layout or texts are set.
 */
#include "gui/OutputFolderDialog.h"

#include "gui/FolderTree.h"
#include "gui/LanguageTable.h"
#include "gui/ZendrelApplication.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
constexpr QSize DesignSize(401, 306);
}

OutputFolderDialog::OutputFolderDialog(QWidget *parent)
    : FittedDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint, DesignSize, false)
{
    setObjectName(QStringLiteral("outputFolderDialog"));
    setWindowTitle(QStringLiteral("Choose a directory"));
    setModal(true);

    m_folderLabel = new QLabel(QStringLiteral("Directory"), this);
    m_folderLabel->setObjectName(QStringLiteral("folderLabel"));
    m_folderView = new QTreeView(this);
    m_folderView->setObjectName(QStringLiteral("folderView"));
    m_folderTree = FolderTree::showFolder(m_folderView, QDir::rootPath());
    // An empty path selects the home folder, so a fresh dialog starts there.
    startAt(QString());
    m_okButton = new QPushButton(QStringLiteral("&OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    for (QPushButton *b : {m_okButton, m_cancelButton})
        b->setMinimumSize(83, 30);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(64);
    buttons->addWidget(m_okButton);
    buttons->addStretch(69);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch(70);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 8, 7);
    layout->setSpacing(3);
    layout->addWidget(m_folderLabel);
    layout->addWidget(m_folderView, 1);
    layout->addSpacing(9);
    layout->addLayout(buttons);
    fit();

    connect(m_okButton, &QPushButton::clicked, this, [this] {
        // The tree's selection is read at the moment OK is pressed.
        chosenFolder = m_folderTree->selectedPlace();
        accept();
    });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        chosenFolder.clear();
        reject();
    });
}

void OutputFolderDialog::startAt(const QString &currentFolder)
{
    // Falls back to the home folder for a path that is empty, relative, missing or names a file.
    const QString folder = !currentFolder.isEmpty() && QDir::isAbsolutePath(currentFolder) && QFileInfo(currentFolder).isDir()
                               ? currentFolder
                               : QDir::homePath();
    // The folder is opened in the view only when the tree could select it.
    if (m_folderTree->selectFolder(folder))
        m_folderView->expand(m_folderTree->indexOf(folder));
}

void OutputFolderDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape presses Cancel (which empties chosenFolder); the close box only
    // rejects, leaving chosenFolder as it was.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_cancelButton->click();
        return;
    }
    // Every other key, and Escape with modifiers, goes to the base dialog.
    FittedDialog::keyPressEvent(event);
}

void OutputFolderDialog::retranslate(const LanguageTexts &texts)
{
    const QString section = QStringLiteral("frmDirectory");
    texts.apply(this, section, QStringLiteral("caption"));
    texts.apply(m_folderLabel, section, QStringLiteral("labelDiretroy"));
    texts.apply(m_okButton, section, QStringLiteral("buttonOK"));
    texts.apply(m_cancelButton, section, QStringLiteral("buttonCancel"));
    fit();
}

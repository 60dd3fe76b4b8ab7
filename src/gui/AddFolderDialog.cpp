/*
 * A folder picker that runs without blocking. Its tree view and path field mirror each other, and
 * OK sends the chosen folder, the subfolder choice and the trimmed extension filter out through
 * folderChosen(). When the tree's current item changes, its place is written into the field. A
 * path typed and confirmed with Return or OK is checked and opened in the tree; if it cannot be, a
 * problem line appears under the field. Cancel and Escape only hide the dialog, so its choices are
 * still there the next time it opens.
 */
#include "gui/AddFolderDialog.h"

#include "engine/program/TextHelpers.h"
#include "gui/FolderTree.h"
#include "gui/LanguageTable.h"
#include "gui/ZendrelApplication.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
constexpr QSize DesignSize(402, 271);
}

AddFolderDialog::AddFolderDialog(QWidget *parent)
    : FittedDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint, DesignSize, false)
{
    setObjectName(QStringLiteral("addFolderDialog"));
    setWindowTitle(QStringLiteral("Add Files"));
    setModal(false);

    m_folderLabel = new QLabel(QStringLiteral("Directory"), this);
    m_folderLabel->setObjectName(QStringLiteral("folderLabel"));
    m_pathEdit = new QLineEdit(this);
    m_pathEdit->setObjectName(QStringLiteral("folderPathEdit"));
    m_pathProblemLabel = new QLabel(this);
    m_pathProblemLabel->setObjectName(QStringLiteral("folderPathProblemLabel"));
    m_pathProblemLabel->setTextFormat(Qt::PlainText);
    m_pathProblemLabel->setWordWrap(true);
    m_pathProblemLabel->hide();
    m_folderView = new QTreeView(this);
    m_folderView->setObjectName(QStringLiteral("folderView"));
    m_folderTree = FolderTree::showComputer(m_folderView);
    // The captions given here stand only until retranslate() applies the language's texts to these
    // widgets.
    m_includeSubfoldersCheck = new QCheckBox(QStringLiteral("Include Sub Directorie"), this);
    m_includeSubfoldersCheck->setObjectName(QStringLiteral("includeSubfoldersCheck"));
    m_extensionLabel = new QLabel(QStringLiteral("extensionLabel"), this);
    m_extensionLabel->setObjectName(QStringLiteral("extensionLabel"));
    m_extensionEdit = new QLineEdit(QStringLiteral("*"), this);
    m_extensionEdit->setObjectName(QStringLiteral("extensionEdit"));
    // Wide enough for "mpeg" plus 12 px, never under 35 px: if "mpeg" measures 30 px, the field is
    // 42 px wide.
    m_extensionEdit->setFixedWidth(qMax(35, m_extensionEdit->fontMetrics().horizontalAdvance(QStringLiteral("mpeg")) + 12));
    m_extensionHintLabel = new QLabel(QStringLiteral("extensionHintLabel"), this);
    m_extensionHintLabel->setObjectName(QStringLiteral("extensionHintLabel"));
    m_okButton = new QPushButton(QStringLiteral("&OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // No button is auto-default, so Return in the path field runs takeTypedPath() alone and does
    // not also press OK.
    for (QPushButton *b : {m_okButton, m_cancelButton}) {
        b->setMinimumSize(83, 30);
        b->setAutoDefault(false);
    }

    auto *path = new QHBoxLayout;
    path->addWidget(m_folderLabel);
    path->addWidget(m_pathEdit, 1);
    auto *extension = new QHBoxLayout;
    extension->setSpacing(2);
    extension->addWidget(m_extensionLabel);
    extension->addWidget(m_extensionEdit);
    extension->addWidget(m_extensionHintLabel, 1);
    auto *buttons = new QHBoxLayout;
    // The three stretches share the spare width around the two buttons in the ratio 72:61:95.
    buttons->addStretch(72);
    buttons->addWidget(m_okButton);
    buttons->addStretch(61);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch(95);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 17, 4);
    layout->setSpacing(4);
    layout->addLayout(path);
    layout->addWidget(m_pathProblemLabel);
    layout->addWidget(m_folderView, 1);
    layout->addWidget(m_includeSubfoldersCheck);
    layout->addLayout(extension);
    layout->addLayout(buttons);
    fit();

    // The path field shows the folder picked in the tree; a folder typed
    // into it opens in the tree.
    connect(m_folderView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        // The computer's root is no folder path, so picking it empties the field.
        const QString place = m_folderTree->selectedPlace();
        m_pathEdit->setText(place == FolderTree::computerName() ? QString() : place);
        m_pathProblemLabel->hide();
    });
    connect(m_pathEdit, &QLineEdit::returnPressed, this, &AddFolderDialog::takeTypedPath);
    connect(m_okButton, &QPushButton::clicked, this, &AddFolderDialog::accept);
    // Cancel hides rather than rejects, keeping the tree position and the options for the next
    // opening.
    connect(m_cancelButton, &QPushButton::clicked, this, &QWidget::hide);
    // A first opening starts at the user's own files.
    m_folderTree->selectFolder(QDir::homePath());
    // Expanding the home folder shows its subfolders at once.
    m_folderView->expand(m_folderTree->indexOf(QDir::homePath()));
}

// Returns true when there is nothing new to take: an empty field, or the folder already selected.
// Separators are made alike before comparing, so "C:\x" matches "C:/x". False means the path was
// refused and accept() must stop.
bool AddFolderDialog::takeTypedPath()
{
    QString typed = m_pathEdit->text().trimmed();
    if (typed.isEmpty() || QDir::fromNativeSeparators(typed) == QDir::fromNativeSeparators(m_folderTree->selectedPlace()))
        return true;
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        typed = QDir::homePath() + typed.mid(1);
    // Only an absolute path to an existing folder that the tree manages to select is taken.
    if (QDir::isAbsolutePath(typed) && QFileInfo(typed).isDir() && m_folderTree->selectFolder(typed))
        return true;
    // The message names the path after "~" has been expanded.
    m_pathProblemLabel->setText(QString(m_noFolderText).arg(typed));
    m_pathProblemLabel->show();
    m_pathEdit->setFocus();
    return false;
}

void AddFolderDialog::accept()
{
    if (!takeTypedPath())
        return;
    // Read only after takeTypedPath(), so a typed folder counts even if Return was never pressed.
    const QString folder = m_folderTree->selectedPlace();
    hide();
    emit folderChosen(folder, m_includeSubfoldersCheck->isChecked(), TextHelpers::trim(m_extensionEdit->text()));
}

void AddFolderDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape presses Cancel.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_cancelButton->click();
        return;
    }
    FittedDialog::keyPressEvent(event);
}

void AddFolderDialog::retranslate(const LanguageTexts &texts)
{
    const QString section = QStringLiteral("frmBatchAdd");
    texts.apply(this, section, QStringLiteral("caption"));
    texts.apply(m_folderLabel, section, QStringLiteral("labelDirectory"));
    texts.apply(m_includeSubfoldersCheck, section, QStringLiteral("checkBoxIsSubDirectorie"));
    texts.apply(m_extensionLabel, section, QStringLiteral("labelFileNameExt"));
    texts.apply(m_extensionHintLabel, section, QStringLiteral("labelNoticeFileNameExt"));
    texts.apply(m_okButton, section, QStringLiteral("buttonOK"));
    texts.apply(m_cancelButton, section, QStringLiteral("buttonCancel"));
    // Kept for the message takeTypedPath() shows when a typed folder cannot be opened.
    texts.holdMain(m_noFolderText, QStringLiteral("msgNoSuchFolder"));
    // New captions change the widgets' sizes, so the dialog is fitted again.
    fit();
}

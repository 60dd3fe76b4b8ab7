/*
 * Shows the output folder in a field, with a button that opens the folder dialog and a hidden line
 * beneath them for problems. Folders set by code or by the dialog reach Settings through the
 * field's textChanged. Typed text waits until editing finishes; then takeTypedFolder expands "~",
 * checks the path, and either shows why it is refused or stores it. retranslate supplies the
 * message templates that problemText and takeTypedFolder fill in with arg().
 */
#include "gui/OutputFolderBox.h"

#include "engine/program/Settings.h"
#include "gui/ActionBinding.h"
#include "gui/LanguageTable.h"
#include "gui/OutputFolderDialog.h"
#include "gui/ZendrelApplication.h"

#include <QAction>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

OutputFolderBox::OutputFolderBox(Settings &settings, QWidget *parent)
    : QGroupBox(QStringLiteral("groupBoxOutput"), parent), m_settings(settings)
{
    setObjectName(QStringLiteral("outputBox"));
    setMinimumHeight(39);
    m_chooseAction = new QAction(QStringLiteral("ActionSetDirectory"), this);
    m_chooseAction->setObjectName(QStringLiteral("chooseOutputFolderAction"));
    connect(m_chooseAction, &QAction::triggered, this, &OutputFolderBox::chooseInDialog);

    m_label = new QLabel(QStringLiteral("labelOutput"), this);
    m_label->setObjectName(QStringLiteral("outputLabel"));
    m_label->setMinimumWidth(65);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("outputFolderEdit"));
    m_edit->setText(QStringLiteral("/"));
    m_edit->setClearButtonEnabled(false);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("outputFolderButton"));
    m_button->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_button->setMinimumSize(111, 25);
    ActionBinding::bindButton(m_button, m_chooseAction);
    m_problemLabel = new QLabel(this);
    m_problemLabel->setObjectName(QStringLiteral("outputProblemLabel"));
    m_problemLabel->setWordWrap(true);
    m_problemLabel->setTextFormat(Qt::PlainText);
    // Uses the link colour so the note stands out, and plain text so a path is never read as
    // markup.
    m_problemLabel->setForegroundRole(QPalette::Link);
    m_problemLabel->hide();

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(7, 2, 6, 4);
    grid->setHorizontalSpacing(7);
    grid->setVerticalSpacing(2);
    grid->addWidget(m_label, 0, 0, Qt::AlignVCenter);
    grid->addWidget(m_edit, 0, 1);
    grid->addWidget(m_button, 0, 2);
    grid->addWidget(m_problemLabel, 1, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    // A folder set by the program or the dialog is stored at once (only a
    // real change); a typed one when the field is left and it can be used.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &folder) {
        // setText clears the modified flag while typing sets it, so this stores only program and
        // dialog changes; typed text is stored by takeTypedFolder.
        if (!m_edit->isModified())
            ZendrelApplication::attempt([&] { m_settings.setOutputFolder(folder); });
    });
    connect(m_edit, &QLineEdit::editingFinished, this, &OutputFolderBox::takeTypedFolder);
}

QString OutputFolderBox::folder() const
{
    return m_edit->text();
}

void OutputFolderBox::setFolder(const QString &folder)
{
    showProblem(QString());
    m_edit->setText(folder);
}

QList<QWidget *> OutputFolderBox::tabOrder() const
{
    return {m_edit, m_button};
}

void OutputFolderBox::setRunning(bool running)
{
    // While running, both the field and the choose action are off, so the folder cannot be
    // changed.
    m_edit->setEnabled(!running);
    m_chooseAction->setEnabled(!running);
}

void OutputFolderBox::chooseInDialog()
{
    // Created on first use with the window as parent, unless setDialog supplied one.
    if (!m_dialog)
        m_dialog = new OutputFolderDialog(window());
    m_dialog->startAt(m_edit->text());
    if (m_dialog->exec() == QDialog::Accepted)
        setFolder(m_dialog->chosenFolder);
}

void OutputFolderBox::takeTypedFolder()
{
    // editingFinished also comes on Return or on leaving the field without an edit; unmodified
    // text has already been stored.
    if (!m_edit->isModified())
        return;
    QString typed = m_edit->text().trimmed();
    // Only "~" alone or a leading "~/" is expanded: "~/out" becomes the home path plus "/out".
    // "~user" is left as it is and then fails as not absolute.
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        typed = QDir::homePath() + typed.mid(1);
    if (!QDir::isAbsolutePath(typed)) {
        // The field keeps the refused text and stays modified, so the check runs again the next
        // time the field is left.
        showProblem(QString(m_notFullPathText).arg(typed));
        return;
    }
    // cleanPath removes doubled separators, "." and "..": "/a//b/../c/" gives "/a/c".
    typed = QDir::cleanPath(typed);
    const Runner::FolderProblem problem = Runner::checkOutputFolder(typed);
    // A missing folder is taken, with a note that it is made at conversion; every other problem
    // refuses the folder.
    if (problem != Runner::FolderProblem::None && problem != Runner::FolderProblem::Missing) {
        showProblem(problemText(problem, typed));
        return;
    }
    // Cleared before setText so the textChanged handler stores the cleaned path. Equal text emits
    // no textChanged, so in that case it is stored directly.
    m_edit->setModified(false);
    if (m_edit->text() != typed)
        m_edit->setText(typed); // stored as it changes
    else
        ZendrelApplication::attempt([&] { m_settings.setOutputFolder(typed); });
    showProblem(problem == Runner::FolderProblem::Missing ? QString(m_madeOnConvertText).arg(typed) : QString());
}

void OutputFolderBox::showProblem(const QString &text)
{
    m_problemLabel->setText(text);
    m_problemLabel->setVisible(!text.isEmpty());
}

QString OutputFolderBox::problemText(Runner::FolderProblem problem, const QString &folder) const
{
    switch (problem) {
    case Runner::FolderProblem::Missing:
        return QString(m_missingText).arg(folder);
    case Runner::FolderProblem::NotAFolder:
        return QString(m_notAFolderText).arg(folder);
    case Runner::FolderProblem::NotWritable:
        return QString(m_notWritableText).arg(folder);
    case Runner::FolderProblem::None:
        break;
    }
    return {};
}

void OutputFolderBox::retranslate(const LanguageTexts &texts)
{
    texts.applyMain(this, QStringLiteral("groupBoxOutput"));
    texts.applyMain(m_label, QStringLiteral("labelOutput"));
    texts.applyMain(m_chooseAction, QStringLiteral("ActionSetDirectory"));
    texts.holdMain(m_notFullPathText, QStringLiteral("msgFolderNotFullPath"));
    texts.holdMain(m_missingText, QStringLiteral("msgFolderDoesNotExist"));
    texts.holdMain(m_notAFolderText, QStringLiteral("msgFolderNotAFolder"));
    texts.holdMain(m_notWritableText, QStringLiteral("msgFolderNotWritable"));
    texts.holdMain(m_madeOnConvertText, QStringLiteral("msgFolderMadeOnConvert"));
}

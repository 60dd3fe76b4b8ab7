/*
 * Asks, one job at a time, whether an existing output file is overwritten, skipped or given a new
 * name. askAbout stores the job id, presets Skip, shows the path and opens the dialog without
 * blocking. Each button sets the answer, picking the "all" variant when the box is ticked, and
 * closes the dialog. The finished signal then emits answered with the job id and the answer, so
 * closing with the close box answers too.
 */
#include "gui/OverwriteDialog.h"

#include "gui/ElidedLabel.h"
#include "gui/LanguageTable.h"
#include "gui/ZendrelApplication.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr QSize DesignSize(360, 140);
}

OverwriteDialog::OverwriteDialog(QWidget *parent)
    : FittedDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint, DesignSize, true)
{
    // Dialog border with only a close box.
    setObjectName(QStringLiteral("overwriteDialog"));
    setWindowTitle(QStringLiteral("文件已存在"));
    setModal(true);

    m_questionLabel = new QLabel(QStringLiteral("文件已存在，是否覆盖？"), this);
    m_questionLabel->setObjectName(QStringLiteral("questionLabel"));
    m_questionLabel->setAlignment(Qt::AlignCenter);
    m_questionLabel->setWordWrap(true);
    QFont bold = m_questionLabel->font();
    bold.setBold(true);
    m_questionLabel->setFont(bold);

    // The whole path is in the hint; the label shows as much as fits.
    m_fileLabel = new ElidedLabel(this);
    m_fileLabel->setObjectName(QStringLiteral("fileLabel"));
    m_fileLabel->setAlignment(Qt::AlignCenter);

    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setMinimumSize(100, 27);
        // Buttons do not become default on focus, so Enter keeps pressing auto-name whichever
        // button has focus.
        b->setAutoDefault(false);
        return b;
    };
    m_overwriteButton = button("overwriteButton", QStringLiteral("覆盖"));
    m_skipButton = button("skipButton", QStringLiteral("忽略"));
    m_autoNameButton = button("autoNameButton", QStringLiteral("自动命名"));
    m_autoNameButton->setDefault(true);
    m_autoNameButton->setAutoDefault(true);

    m_applyToAllCheck = new QCheckBox(QStringLiteral("下次不再提示，均依此次选择执行"), this);
    m_applyToAllCheck->setObjectName(QStringLiteral("applyToAllCheck"));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(m_overwriteButton);
    buttons->addWidget(m_skipButton);
    buttons->addWidget(m_autoNameButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 14);
    layout->setSpacing(4);
    layout->addWidget(m_questionLabel);
    layout->addWidget(m_fileLabel);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    layout->addSpacing(8);
    layout->addWidget(m_applyToAllCheck);
    fit();

    connect(m_overwriteButton, &QPushButton::clicked, this, [this] {
        // Overwrite and auto-name accept, while skip rejects; the result code is not read here,
        // because answered carries the choice.
        answerWith(OutputPlanner::Overwrite, OutputPlanner::OverwriteAll);
        accept();
    });
    connect(m_skipButton, &QPushButton::clicked, this, [this] {
        answerWith(OutputPlanner::Skip, OutputPlanner::SkipAll);
        reject();
    });
    connect(m_autoNameButton, &QPushButton::clicked, this, [this] {
        answerWith(OutputPlanner::AutoName, OutputPlanner::AutoNameAll);
        accept();
    });
    // Runs on every close, by a button or the close box, so the caller hears back however the
    // dialog ends.
    connect(this, &QDialog::finished, this, [this] { emit answered(m_jobId, m_answer); });
}

void OverwriteDialog::answerWith(OutputPlanner::Answer once, OutputPlanner::Answer always)
{
    // When the box is ticked the "all" answer is used; for example, Skip becomes SkipAll.
    m_answer = m_applyToAllCheck->isChecked() ? always : once;
}

void OverwriteDialog::askAbout(quint64 jobId, const QString &path)
{
    m_jobId = jobId;
    m_answer = OutputPlanner::Skip; // the close box presses no button
    m_fileLabel->setFullText(path);
    if (QWidget *owner = parentWidget())
        move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    // open() returns at once; the answer comes later through finished.
    open();
}

void OverwriteDialog::retranslate(const LanguageTexts &texts)
{
    const QString section = QStringLiteral("frmOverWrite");
    texts.apply(this, section, QStringLiteral("caption"));
    texts.apply(m_questionLabel, section, QStringLiteral("labelDes"));
    texts.apply(m_overwriteButton, section, QStringLiteral("buttonOverWrite"));
    texts.apply(m_skipButton, section, QStringLiteral("buttonIgnore"));
    texts.apply(m_autoNameButton, section, QStringLiteral("buttonAutoName"));
    texts.apply(m_applyToAllCheck, section, QStringLiteral("checkBoxNotice"));
    fit();
}

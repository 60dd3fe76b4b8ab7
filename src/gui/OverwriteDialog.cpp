#include "gui/OverwriteDialog.h"

OverwriteDialog::OverwriteDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    // Dialog border with only a close box.
    setObjectName(QStringLiteral("overwriteDialog"));
    setWindowTitle(QStringLiteral("文件已存在"));
    setFixedSize(360, 140);
    setModal(true);

    questionLabel = new QLabel(QStringLiteral("文件已存在，是否覆盖？"), this);
    questionLabel->setObjectName(QStringLiteral("questionLabel"));
    questionLabel->setGeometry(10, 12, 340, 24);
    questionLabel->setAlignment(Qt::AlignCenter);
    QFont bold = questionLabel->font();
    bold.setBold(true);
    questionLabel->setFont(bold);

    fileLabel = new QLabel(this);
    fileLabel->setObjectName(QStringLiteral("fileLabel"));
    fileLabel->setGeometry(10, 38, 340, 20);
    fileLabel->setAlignment(Qt::AlignCenter);
    fileLabel->setTextFormat(Qt::PlainText);

    auto button = [this](const char *name, const QString &text, int x) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(x, 66, 100, 27);
        b->setAutoDefault(false);
        return b;
    };
    overwriteButton = button("overwriteButton", QStringLiteral("覆盖"), 20);
    skipButton = button("skipButton", QStringLiteral("忽略"), 130);
    autoNameButton = button("autoNameButton", QStringLiteral("自动命名"), 240);
    autoNameButton->setDefault(true);
    autoNameButton->setAutoDefault(true);

    applyToAllCheck = new QCheckBox(QStringLiteral("下次不再提示，均依此次选择执行"), this);
    applyToAllCheck->setObjectName(QStringLiteral("applyToAllCheck"));
    applyToAllCheck->setGeometry(20, 104, 320, 22);

    connect(overwriteButton, &QPushButton::clicked, this, [this] {
        answerWith(OutputPlanner::Overwrite, OutputPlanner::OverwriteAll);
        accept();
    });
    connect(skipButton, &QPushButton::clicked, this, [this] {
        answerWith(OutputPlanner::Skip, OutputPlanner::SkipAll);
        reject();
    });
    connect(autoNameButton, &QPushButton::clicked, this, [this] {
        answerWith(OutputPlanner::AutoName, OutputPlanner::AutoNameAll);
        accept();
    });
    connect(this, &QDialog::finished, this, [this] { emit answered(m_jobId, m_answer); });
}

void OverwriteDialog::answerWith(OutputPlanner::Answer once, OutputPlanner::Answer always)
{
    m_answer = applyToAllCheck->isChecked() ? always : once;
}

void OverwriteDialog::askAbout(quint64 jobId, const QString &path)
{
    m_jobId = jobId;
    m_answer = OutputPlanner::Skip; // the close box presses no button
    // The whole path is in the hint; the label shows as much as fits.
    fileLabel->setText(fileLabel->fontMetrics().elidedText(path, Qt::ElideMiddle, fileLabel->width()));
    fileLabel->setToolTip(path);
    if (QWidget *owner = parentWidget())
        move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    open();
}

/*
 * Shows the run's state in a group box. The status line and progress bar follow the job converting
 * now, and while a run goes on the box's title carries the whole queue's figures. showJob() keeps
 * the last job line, so showPaused() can prefix it with the paused word and bring it back on
 * resume. showReady() clears that state between runs. retranslate() holds the texts and templates
 * that the show methods fill in.
 */
#include "gui/RunStatusBox.h"

#include "engine/program/Templates.h"
#include "engine/program/TextHelpers.h"
#include "engine/queue/Job.h"
#include "gui/ElidedLabel.h"
#include "gui/LanguageTable.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

RunStatusBox::RunStatusBox(QWidget *parent) : QGroupBox(QStringLiteral("groupBoxStatus"), parent)
{
    setObjectName(QStringLiteral("statusBox"));
    setMinimumHeight(57);
    m_currentFileLabel = new QLabel(QStringLiteral("labelCurrentDecrption"), this);
    m_currentFileLabel->setObjectName(QStringLiteral("currentFileLabel"));
    m_currentProgressLabel = new QLabel(QStringLiteral("labelCurrentProgress"), this);
    m_currentProgressLabel->setObjectName(QStringLiteral("currentProgressLabel"));
    for (QLabel *label : {m_currentFileLabel, m_currentProgressLabel})
        label->setMinimumWidth(81);
    m_statusLine = new ElidedLabel(this);
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    m_statusLine->setFullText(QStringLiteral("labelCurrentInfo"));
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setMaximumHeight(17);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(7, 6, 6, 0);
    grid->setHorizontalSpacing(7);
    grid->setVerticalSpacing(3);
    grid->addWidget(m_currentFileLabel, 0, 0, Qt::AlignVCenter);
    // The status line spans columns 1 and 2, while the bar takes only column 1, so column 2's
    // minimum width leaves a gap to the right of the bar.
    grid->addWidget(m_statusLine, 0, 1, 1, 2, Qt::AlignVCenter);
    grid->addWidget(m_currentProgressLabel, 1, 0, Qt::AlignVCenter);
    grid->addWidget(m_progressBar, 1, 1);
    grid->setColumnMinimumWidth(2, 9);
    // Column 1 takes the spare width, and the empty row 2 takes the spare height, keeping both
    // rows at the top.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
}

void RunStatusBox::setStatus(const QString &text)
{
    m_statusLine->setFullText(text);
}

QString RunStatusBox::statusText() const
{
    return m_statusLine->text();
}

void RunStatusBox::showReady()
{
    // Clearing the pause and the last job line keeps a new run from showing the previous job's
    // line.
    m_paused = false;
    m_lastJobText.clear();
    setStatus(m_readyText);
    m_progressBar->setValue(0);
}

void RunStatusBox::showJob(int row, int count, const Job &job, const JobProgress &progress)
{
    m_progressBar->setValue(progress.percent);
    // row is zero-based: the third of five rows shows "3/5".
    const QString counter = QString::asprintf("%d/%d", row + 1, count);
    m_lastJobText = Templates::format(m_runTemplate, counter) +
                    QStringLiteral(" [%1-%2]").arg(job.startTime, TextHelpers::secondsToClockText(progress.endSeconds)) +
                    QLatin1Char(' ') + job.inputPath;
    // While paused, the line is kept but not shown, so the pause message stays up until resume.
    if (!m_paused)
        setStatus(m_lastJobText);
}

void RunStatusBox::showPaused(bool paused)
{
    m_paused = paused;
    // Before any job, only the paused word shows. Otherwise the word and the job line are joined
    // by a dash.
    if (paused)
        setStatus(m_lastJobText.isEmpty() ? m_pausedText : m_pausedText + QStringLiteral(" — ") + m_lastJobText);
    else if (!m_lastJobText.isEmpty())
        setStatus(m_lastJobText);
}

void RunStatusBox::showQueueFigures(const QueueEstimator::Snapshot &s)
{
    auto clock = [](double seconds) {
        // A negative count of seconds means there is no figure, shown as a dash.
        if (seconds < 0)
            return QStringLiteral("–");
        const qint64 v = qint64(seconds + 0.5);
        // Rounds to whole seconds, with hours unpadded and minutes and seconds as two digits:
        // 3725.4 gives "1:02:05".
        return QStringLiteral("%1:%2:%3").arg(v / 3600).arg(v / 60 % 60, 2, 10, QLatin1Char('0')).arg(v % 60, 2, 10, QLatin1Char('0'));
    };
    // Markers fill in order: files done, files total, whole percent, elapsed, remaining, then
    // speed with one decimal.
    const QString figures = QString(m_figuresTemplate)
                                .arg(s.filesDone)
                                .arg(s.filesTotal)
                                // Truncated so 100 means all of it; the sums behind it may fall
                                // a hair short of 100 when all is done.
                                .arg(int(s.percent + 1e-6))
                                .arg(clock(s.elapsedSeconds), clock(s.remainingSeconds))
                                .arg(s.speed, 0, 'f', 1);
    // Without a title, the figures stand alone.
    setTitle(m_title.isEmpty() ? figures : m_title + QStringLiteral(" — ") + figures);
}

void RunStatusBox::clearQueueFigures()
{
    setTitle(m_title);
}

void RunStatusBox::retranslate(const LanguageTexts &texts)
{
    // The title changes only when the language has it, so the title the figures join otherwise
    // stays as it was.
    if (texts.contains(QStringLiteral("frmMain"), QStringLiteral("groupBoxStatus"))) {
        m_title = texts.main(QStringLiteral("groupBoxStatus")); // the queue's figures join it during a run
        setTitle(m_title);
    }
    texts.applyMain(m_currentFileLabel, QStringLiteral("labelCurrentDecrption"));
    texts.applyMain(m_currentProgressLabel, QStringLiteral("labelCurrentProgress"));
    // A language without this key leaves the ready text and the status line unchanged.
    if (texts.contains(QStringLiteral("frmMain"), QStringLiteral("msgStatusReady"))) {
        // Held, and shown at once in the status line.
        m_readyText = texts.main(QStringLiteral("msgStatusReady"));
        setStatus(m_readyText);
    }
    texts.holdMain(m_runTemplate, QStringLiteral("msgStatusRun"));
    texts.holdMain(m_figuresTemplate, QStringLiteral("msgQueueStatus"));
    texts.holdMain(m_pausedText, QStringLiteral("StatusPaused"));
}

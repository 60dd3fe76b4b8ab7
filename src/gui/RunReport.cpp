/*
 * Turns the summary of a finished run into what the user sees. report() always calls notify()
 * first, which sends a desktop notification unless the run stopped or hit an error. report() then
 * shows the engine's error, nothing for a stopped run, a warning about failures, or a question
 * offering to open the output folder. The counts it shows combine the summary's tallies with a
 * pass over the queue's rows. The boxes are opened without waiting and delete themselves on close,
 * and their answers come back through finished signals.
 */
#include "gui/RunReport.h"

#include "engine/program/DesktopNotifier.h"
#include "engine/program/TextHelpers.h"
#include "engine/queue/JobQueue.h"
#include "engine/queue/QueueEstimator.h"
#include "engine/running/Runner.h"
#include "gui/DesktopLinks.h"
#include "gui/EngineSentences.h"
#include "gui/LanguageTable.h"
#include "gui/UnsupportedFormatDialog.h"
#include "gui/ZendrelApplication.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSet>

RunReport::RunReport(JobQueue *queue, QueueEstimator *estimator, DesktopLinks *links, DesktopNotifier *notifier,
                     QWidget *window)
    : QObject(window), m_queue(queue), m_estimator(estimator), m_links(links), m_notifier(notifier), m_window(window)
{
    // Opens the folder notify() last stored, not one captured here, so each notification opens the
    // folder of the run it was sent for.
    connect(m_notifier, &DesktopNotifier::activated, this, [this] { m_links->open(m_lastOutputFolder); });
}

QString RunReport::outputFolder(const RunSummary &summary) const
{
    // When the summary names no folder, the folder of the queue's first input is used. With an
    // empty queue the summary's empty folder comes back as it is.
    if (!summary.outputFolder.isEmpty() || m_queue->count() == 0)
        return summary.outputFolder;
    return QFileInfo(m_queue->at(0).inputPath).absolutePath();
}

int RunReport::leftToConvert(const RunSummary &summary) const
{
    // Jobs that failed in this run are already in the failed tally, so their ids keep them out of
    // the count of rows left. Example: one Done row, one row Failed in this run and one Failed in
    // an earlier run give 1.
    QSet<quint64> failedNow;
    for (const JobFailure &failure : summary.failures)
        failedNow.insert(failure.jobId);
    int left = 0;
    for (int row = 0; row < m_queue->count(); ++row) {
        const Job &job = m_queue->at(row);
        // Waiting and Stopped rows were never finished, and a row that failed in an earlier run is
        // still to convert.
        if (job.state == JobState::Waiting || job.state == JobState::Stopped ||
            (job.state == JobState::Failed && !failedNow.contains(job.id)))
            ++left;
    }
    return left;
}

bool RunReport::everyRowConverted(const RunSummary &summary) const
{
    // Any failure, skip or unreadable input rules out "all converted" even when the rows show
    // Done. After that each row must be Done, so a run of one row in a longer queue does not
    // count.
    if (summary.failed + summary.skipped + summary.unreadable > 0)
        return false;
    for (int row = 0; row < m_queue->count(); ++row)
        if (m_queue->at(row).state != JobState::Done)
            return false;
    return true;
}

QString RunReport::countsText(const RunSummary &summary) const
{
    // arg() replaces the lowest-numbered marker first, so the template's markers %1 to %5 take
    // converted, failed, skipped, unreadable and left, in that order.
    return QString(m_countsTemplate)
        .arg(summary.converted)
        .arg(summary.failed)
        .arg(summary.skipped)
        .arg(summary.unreadable)
        .arg(leftToConvert(summary));
}

void RunReport::report(const RunSummary &summary)
{
    notify(summary);
    // An error takes precedence over a stop and over failures.
    if (!summary.error.isEmpty()) {
        // The run was abandoned at the job concerned.
        ZendrelApplication::showError(summary.error);
        return;
    }
    if (summary.stopped)
        return;
    if (!summary.failures.isEmpty()) {
        showFailures(summary);
        return;
    }
    // "All files have been converted" only when every row of the queue was.
    const QString done = everyRowConverted(summary) ? m_folderViewText : countsText(summary);
    // The result and the question are parted by an empty line; Yes opens the folder.
    auto *box = new QMessageBox(QMessageBox::Question, ZendrelApplication::title(),
                                done + QStringLiteral("\r\n\r\n") + m_finishInfoText, QMessageBox::Yes | QMessageBox::No,
                                m_window);
    box->setObjectName(QStringLiteral("finishQuestionBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Computed now and captured by value, so the answer opens the folder of this run even if the
    // queue changes before the user clicks.
    const QString folder = outputFolder(summary);
    connect(box, &QMessageBox::finished, this, [this, box, folder] {
        // Only Yes opens the folder; No or closing the box does nothing.
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            m_links->open(folder);
    });
    box->open();
}

void RunReport::notify(const RunSummary &summary)
{
    // One word from the desktop when a queue has run to its end, for users
    // who left the machine alone meanwhile.
    if (!summary.error.isEmpty() || summary.stopped)
        return;
    // Rounds to the nearest second: 12.5 seconds gives 13, and 12.4 gives 12.
    const qint64 seconds = qint64(m_estimator->snapshot().elapsedSeconds + 0.5);
    m_lastOutputFolder = outputFolder(summary);
    m_notifier->notify(QString(m_notifyDoneTemplate).arg(summary.converted).arg(summary.failed),
                       QString(m_notifyTimeTemplate).arg(TextHelpers::secondsToClockText(seconds)));
}

void RunReport::showFailures(const RunSummary &summary)
{
    // Unreadable inputs are set apart only when a codecs dialog was set. Without one they go to
    // the other failures and are listed with their reasons.
    QStringList unreadable, refused, refusals, others;
    for (const JobFailure &failure : summary.failures) {
        const QString reason = EngineSentences::inLanguage(failure.reason, m_texts);
        const QString line = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(failure.inputPath), reason);
        if (failure.kind == FailureKind::InputUnreadable && m_unsupportedFormatDialog) {
            unreadable << line;
        } else if (failure.kind == FailureKind::OutputRefused) {
            refused << line;
            // Each distinct refusal reason is kept once, so two files refused for the same reason
            // name it once.
            if (!refusals.contains(reason))
                refusals << reason;
        } else {
            others << line;
        }
    }
    // An input the encoder cannot read: the codecs dialog, which shows the
    // encoder's reasons when no log was written.
    const auto showUnreadable = [this, formats = summary.failedFormats, unreadable] {
        if (!unreadable.isEmpty())
            m_unsupportedFormatDialog->showFor(formats, unreadable.join(QLatin1Char('\n')));
    };
    // Both lists are empty only when every failure is an unreadable input with a dialog set, so
    // the warning box is skipped.
    if (refused.isEmpty() && others.isEmpty()) {
        showUnreadable();
        return;
    }
    // A refused format or setting is no missing codec: the box names what
    // was refused and offers no download. Other failures give their reasons.
    QStringList info;
    if (!refusals.isEmpty())
        info << m_outputRefusedText.arg(refusals.join(QStringLiteral("; ")));
    if (!others.isEmpty())
        info << m_failedJobsText;
    auto *box = new QMessageBox(QMessageBox::Warning, ZendrelApplication::title(), countsText(summary),
                                QMessageBox::Ok, m_window);
    box->setObjectName(QStringLiteral("failedJobsBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(info.join(QStringLiteral("\n\n")));
    // Lists only refused and other failures, one "path: reason" per line; the unreadable ones
    // belong to the codecs dialog.
    box->setDetailedText((refused + others).join(QLatin1Char('\n')));
    // The codecs dialog, when some inputs need it too, once this is read.
    connect(box, &QMessageBox::finished, this, showUnreadable);
    box->open();
}

void RunReport::retranslate(const LanguageTexts &texts)
{
    // Merged rather than replaced, because failure reasons are put in the language shown from
    // m_texts.
    m_texts.merge(texts);
    texts.holdMain(m_folderViewText, QStringLiteral("msgFolderView"));
    texts.holdMain(m_finishInfoText, QStringLiteral("msgFinishInfo"));
    texts.holdMain(m_countsTemplate, QStringLiteral("msgRunTally"));
    texts.holdMain(m_outputRefusedText, QStringLiteral("msgOutputRefused"));
    texts.holdMain(m_failedJobsText, QStringLiteral("msgFailedJobs"));
    texts.holdMain(m_notifyDoneTemplate, QStringLiteral("msgNotifyDone"));
    texts.holdMain(m_notifyTimeTemplate, QStringLiteral("msgNotifyTime"));
}

#include "gui/RunReport.h"

#include "engine/program/DesktopNotifier.h"
#include "engine/program/TextHelpers.h"
#include "engine/queue/JobQueue.h"
#include "engine/queue/QueueEstimator.h"
#include "engine/running/Runner.h"
#include "gui/DesktopLinks.h"
#include "gui/LanguageTable.h"
#include "gui/UnsupportedFormatDialog.h"
#include "gui/ZendrelApplication.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

RunReport::RunReport(JobQueue *queue, QueueEstimator *estimator, DesktopLinks *links, DesktopNotifier *notifier,
                     QWidget *window)
    : QObject(window), m_queue(queue), m_estimator(estimator), m_links(links), m_notifier(notifier), m_window(window)
{
    connect(m_notifier, &DesktopNotifier::activated, this, [this] { m_links->open(m_lastOutputFolder); });
}

QString RunReport::outputFolder(const RunSummary &summary) const
{
    if (!summary.outputFolder.isEmpty() || m_queue->count() == 0)
        return summary.outputFolder;
    return QFileInfo(m_queue->at(0).inputPath).absolutePath();
}

QString RunReport::countsText(const RunSummary &summary) const
{
    return QString(m_countsTemplate).arg(summary.converted).arg(summary.skipped + summary.unreadable).arg(summary.failed);
}

void RunReport::report(const RunSummary &summary)
{
    notify(summary);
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
    // "All files have been converted" only when they all were.
    const QString done = summary.skipped + summary.unreadable == 0 ? m_folderViewText : countsText(summary);
    auto *box = new QMessageBox(QMessageBox::Question, ZendrelApplication::title(),
                                done + QStringLiteral("\r\n\r\n") + m_finishInfoText, QMessageBox::Yes | QMessageBox::No,
                                m_window);
    box->setObjectName(QStringLiteral("finishQuestionBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    const QString folder = outputFolder(summary);
    connect(box, &QMessageBox::finished, this, [this, box, folder] {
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
    const qint64 seconds = qint64(m_estimator->snapshot().elapsedSeconds + 0.5);
    m_lastOutputFolder = outputFolder(summary);
    m_notifier->notify(QString(m_notifyDoneTemplate).arg(summary.converted).arg(summary.failed),
                       QString(m_notifyTimeTemplate).arg(TextHelpers::secondsToClockText(seconds)));
}

void RunReport::showFailures(const RunSummary &summary)
{
    QStringList lines;
    for (const JobFailure &failure : summary.failures)
        lines << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(failure.inputPath), failure.reason);
    // A format the encoder cannot handle: the codecs dialog, which shows the
    // encoder's reasons when no log was written.
    if (!summary.failedFormats.isEmpty() && m_unsupportedFormatDialog) {
        m_unsupportedFormatDialog->showFor(summary.failedFormats, lines.join(QLatin1Char('\n')));
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, ZendrelApplication::title(), countsText(summary),
                                QMessageBox::Ok, m_window);
    box->setObjectName(QStringLiteral("failedJobsBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(m_failedJobsText);
    box->setDetailedText(lines.join(QLatin1Char('\n')));
    box->open();
}

void RunReport::retranslate(const LanguageTexts &texts)
{
    texts.holdMain(m_folderViewText, QStringLiteral("msgFolderView"));
    texts.holdMain(m_finishInfoText, QStringLiteral("msgFinishInfo"));
    texts.holdMain(m_countsTemplate, QStringLiteral("msgRunCounts"));
    texts.holdMain(m_failedJobsText, QStringLiteral("msgFailedJobs"));
    texts.holdMain(m_notifyDoneTemplate, QStringLiteral("msgNotifyDone"));
    texts.holdMain(m_notifyTimeTemplate, QStringLiteral("msgNotifyTime"));
}

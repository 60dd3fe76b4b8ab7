#pragma once
// What the window says when a run has ended: the question whether to open
// the output folder, the files that failed and why, and one notification
// from the desktop. The counts are the truth about the queue: converted,
// failed, skipped, unreadable and not converted (rows the run left, or rows
// outside a run of one row). Failures are told apart by the engine's
// verdict: inputs it cannot read get the unsupported-format dialog, an
// output format or setting it refused gets a message naming it, others
// their reasons. Nothing here waits: the boxes are opened and answer later.

#include "gui/LanguageTable.h"

#include <QObject>
#include <QString>

class DesktopLinks;
class DesktopNotifier;
class JobQueue;
class QueueEstimator;
class UnsupportedFormatDialog;
class QWidget;
struct RunSummary;

class RunReport : public QObject
{
    Q_OBJECT
public:
    RunReport(JobQueue *queue, QueueEstimator *estimator, DesktopLinks *links, DesktopNotifier *notifier,
              QWidget *window);

    void setUnsupportedFormatDialog(UnsupportedFormatDialog *dialog) { m_unsupportedFormatDialog = dialog; }
    void report(const RunSummary &summary);
    void retranslate(const LanguageTexts &texts);

private:
    void notify(const RunSummary &summary);
    void showFailures(const RunSummary &summary);
    // Rows of the queue still to convert once the run has ended.
    int leftToConvert(const RunSummary &summary) const;
    bool everyRowConverted(const RunSummary &summary) const;
    QString countsText(const RunSummary &summary) const;
    // Where the outputs went: the run's folder, or beside the first input.
    QString outputFolder(const RunSummary &summary) const;

    JobQueue *m_queue;
    QueueEstimator *m_estimator;
    DesktopLinks *m_links;
    DesktopNotifier *m_notifier;
    QWidget *m_window;
    UnsupportedFormatDialog *m_unsupportedFormatDialog = nullptr;
    QString m_lastOutputFolder; // what the notification opens
    QString m_folderViewText, m_finishInfoText, m_countsTemplate, m_failedJobsText, m_outputRefusedText;
    QString m_notifyDoneTemplate, m_notifyTimeTemplate;
    LanguageTexts m_texts; // for the engine's sentences
};

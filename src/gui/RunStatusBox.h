#pragma once
// The status box: what the run is doing now (the status line, whose hint
// always holds the same text, and the progress bar of the job shown) and,
// in its title while a run goes on, the whole queue's figures.

#include <QGroupBox>

#include "engine/queue/QueueEstimator.h"

class ElidedLabel;
class LanguageTexts;
class QLabel;
class QProgressBar;
struct Job;
struct JobProgress;

class RunStatusBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit RunStatusBox(QWidget *parent = nullptr);

    // The idle status line, progress at 0, the box's own title.
    void showReady();
    // The job converting now: "item/count" in the run template, the part of
    // the input it converts and its path.
    void showJob(int row, int count, const Job &job, const JobProgress &progress);
    void showPaused(bool paused);
    // The queue's figures after the box's title; none while idle.
    void showQueueFigures(const QueueEstimator::Snapshot &figures);
    void clearQueueFigures();

    QString statusText() const;
    void retranslate(const LanguageTexts &texts);

private:
    void setStatus(const QString &text);

    QLabel *m_currentFileLabel, *m_currentProgressLabel;
    ElidedLabel *m_statusLine;
    QProgressBar *m_progressBar;
    QString m_title;
    QString m_readyText;
    QString m_runTemplate;   // "%s" takes the "item/count" counter
    QString m_figuresTemplate;
    QString m_pausedText;
    QString m_lastJobText;   // the status line of the job, to come back to after a pause
    bool m_paused = false;
};

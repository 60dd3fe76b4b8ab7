#pragma once
// The queue as the window's list shows it: the engine's rows, plus what the
// window knows besides them. A row without a trimmed duration shows the
// file's own length once it has been probed, marked as such; converting
// rows read "Paused" while the run is paused; the file's hint starts with
// its whole path; a failed row's reason is in the language shown when it is
// one of the engine's sentences; a row whose conversion in chunks was
// interrupted says how far it had come. The edit role gives the row's own
// texts.

#include "engine/chunks/ChunkPlan.h"
#include "gui/LanguageTable.h"

#include <QHash>
#include <QIdentityProxyModel>

class JobQueue;

class QueueViewModel : public QIdentityProxyModel
{
    Q_OBJECT
public:
    explicit QueueViewModel(JobQueue *queue, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void setPaused(bool paused);
    // Rows (by job) whose conversion in chunks was interrupted, and how far
    // each had come.
    void setInterrupted(const QHash<quint64, ChunksDone> &rows);
    bool isInterrupted(quint64 jobId) const { return m_interrupted.contains(jobId); }
    bool isPaused() const { return m_paused; }
    void retranslate(const LanguageTexts &texts);

    QString pausedText() const { return m_pausedText; }
    // How the duration column shows a file's own length ("hh:mm:ss").
    QString lengthShown(const QString &clock) const { return QString(m_lengthTemplate).replace(QLatin1String("%1"), clock); }

private:
    // The length the duration column shows for a row without a trim, or
    // empty.
    QString wholeLength(int row) const;
    // How far the row's interrupted conversion in chunks came, or empty.
    QString interruptedText(int row) const;
    void statusChanged();

    JobQueue *m_queue;
    bool m_paused = false;
    QString m_pausedText;
    QString m_lengthTemplate;
    QString m_lengthHint;
    LanguageTexts m_texts; // for the engine's sentences
    QHash<quint64, ChunksDone> m_interrupted;
    QString m_interruptedTemplate = QStringLiteral("Interrupted, %1 of %2 parts done");
};

/*
 * A proxy that passes the queue's rows through one to one and changes a few roles. An untrimmed,
 * probed row shows the file's own length in italic with the placeholder colour. The status text is
 * replaced for paused and interrupted rows, and tool tips add the input path, the length hint or
 * the interruption. The paused flag and the interrupted map are set from outside, and each change
 * emits dataChanged over the whole status column so the view repaints without the source changing.
 */
#include "gui/QueueViewModel.h"

#include "engine/program/TextHelpers.h"
#include "engine/queue/JobQueue.h"
#include "gui/EngineSentences.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

QueueViewModel::QueueViewModel(JobQueue *queue, QObject *parent) : QIdentityProxyModel(parent), m_queue(queue)
{
    setSourceModel(queue);
}

// The result is empty for a row outside the queue, a row with a trimmed duration, an unprobed row,
// or a length of zero or less. Otherwise the length is rounded to the nearest second; for example,
// 59.6 seconds becomes 60 before being turned into clock text.
QString QueueViewModel::wholeLength(int row) const
{
    if (row < 0 || row >= m_queue->count())
        return {};
    const Job &job = m_queue->at(row);
    if (!job.duration.isEmpty() || !job.probed || job.media.durationSeconds <= 0)
        return {};
    return TextHelpers::secondsToClockText(qint64(job.media.durationSeconds + 0.5));
}

QVariant QueueViewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::EditRole:
        // The edit role returns the source's own display text, which none of the overrides below
        // affect.
        return QIdentityProxyModel::data(index, Qt::DisplayRole);
    case Qt::DisplayRole:
        if (column == JobQueue::DurationColumn) {
            const QString length = wholeLength(row);
            if (!length.isEmpty())
                return lengthShown(length);
        } else if (column == JobQueue::StatusColumn && m_paused && m_queue->at(row).state == JobState::Running) {
            return m_pausedText;
        } else if (column == JobQueue::StatusColumn) {
            const QString interrupted = interruptedText(row);
            if (!interrupted.isEmpty())
                return interrupted;
        }
        break;
    case Qt::FontRole:
        if (column == JobQueue::DurationColumn && !wholeLength(row).isEmpty()) {
            // The italic application font and the placeholder colour mark a length as the file's
            // own rather than a trim.
            QFont font = QGuiApplication::font();
            font.setItalic(true);
            return font;
        }
        break;
    case Qt::ForegroundRole:
        if (column == JobQueue::DurationColumn && !wholeLength(row).isEmpty())
            return QGuiApplication::palette().brush(QPalette::PlaceholderText);
        break;
    case Qt::ToolTipRole: {
        // The engine's hint: what the file holds, why it cannot be read or
        // why its conversion failed.
        const QString hint = EngineSentences::inLanguage(QIdentityProxyModel::data(index, role).toString(), m_texts);
        if (column == JobQueue::FileColumn) {
            const QString path = QDir::toNativeSeparators(m_queue->at(row).inputPath);
            return hint.isEmpty() ? path : path + QLatin1Char('\n') + hint;
        }
        if (column == JobQueue::DurationColumn) {
            const QString length = wholeLength(row);
            if (!length.isEmpty())
                return QString(m_lengthHint).replace(QLatin1String("%1"), length);
        }
        // A narrow column may cut the words short.
        const QString interrupted = column == JobQueue::StatusColumn ? interruptedText(row) : QString();
        if (!interrupted.isEmpty())
            return hint.isEmpty() ? interrupted : interrupted + QLatin1Char('\n') + hint;
        return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
}

void QueueViewModel::setPaused(bool paused)
{
    // When the flag is unchanged, no repaint is signalled.
    if (m_paused == paused)
        return;
    m_paused = paused;
    statusChanged();
}

QString QueueViewModel::interruptedText(int row) const
{
    const Job &job = m_queue->at(row);
    const auto it = m_interrupted.constFind(job.id);
    // Running rows never read as interrupted, even while their job is still in the map.
    if (job.state == JobState::Running || it == m_interrupted.constEnd())
        return {};
    // The template fills in done, then total; for example, 3 and 8 give "Interrupted, 3 of 8 parts
    // done".
    return QString(m_interruptedTemplate).arg(it->done).arg(it->total);
}

void QueueViewModel::setInterrupted(const QHash<quint64, ChunksDone> &rows)
{
    m_interrupted = rows;
    statusChanged();
}

void QueueViewModel::statusChanged()
{
    // An empty model emits nothing, because index(-1, column) would be invalid.
    if (rowCount() > 0)
        emit dataChanged(index(0, JobQueue::StatusColumn), index(rowCount() - 1, JobQueue::StatusColumn));
}

void QueueViewModel::retranslate(const LanguageTexts &texts)
{
    m_texts.merge(texts);
    texts.holdMain(m_pausedText, QStringLiteral("StatusPaused"));
    texts.holdMain(m_interruptedTemplate, QStringLiteral("StatusInterrupted"));
    texts.holdMain(m_lengthTemplate, QStringLiteral("FileLengthShown"));
    texts.holdMain(m_lengthHint, QStringLiteral("FileLengthHint"));
    // The engine's model holds the column titles and the state words.
    static const char *const columns[] = {"ListViewItem0", "ListViewItem1", "ListViewItem2", "ListViewItem3"};
    // A title or state word is set on the queue only when the language has it. A missing first
    // state key leaves all the state words as they were.
    for (int c = 0; c < JobQueue::ColumnCount; ++c)
        if (texts.contains(QStringLiteral("frmMain"), QLatin1String(columns[c])))
            m_queue->setHeaderData(c, Qt::Horizontal, texts.main(QLatin1String(columns[c])));
    static const char *const states[] = {"StatusWaiting", "StatusRunning", "StatusDone", "StatusFailed",
                                         "StatusStopped", "StatusSkipped", "StatusUnreadable"};
    if (texts.contains(QStringLiteral("frmMain"), QLatin1String(states[0]))) {
        QStringList words;
        for (const char *key : states)
            words << texts.main(QLatin1String(key));
        m_queue->setStateTexts(words);
    }
    statusChanged();
}

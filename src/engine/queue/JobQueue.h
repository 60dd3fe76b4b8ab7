#pragma once
// The conversion queue: one row per input file, in conversion order, shown
// by any item view. Paths are unique by exact comparison.

#include "engine/queue/Job.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

class JobQueue : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { FileColumn, StartTimeColumn, DurationColumn, StatusColumn, ColumnCount };
    enum Role { JobIdRole = Qt::UserRole + 1, StateRole };

    explicit JobQueue(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

    // Adds the path as the last row when it is not queued yet and its
    // extension is supported; says whether it did.
    bool addFile(const QString &path) { return addFiles({path}) == 1; }
    // The same for many paths, in one insertion; returns how many it added.
    int addFiles(const QStringList &paths);
    // Adds jobs as the last rows in one insertion, each with a new id, the
    // rest of it as given; a job whose path is queued already (or comes
    // twice) or whose extension is not supported is left out. Returns how
    // many were added.
    int addJobs(QList<Job> jobs) { return insertJobs(count(), std::move(jobs)); }
    // The same, the first of them at the given row.
    int insertJobs(int row, QList<Job> jobs);
    bool contains(const QString &path) const { return m_idOfPath.contains(path); }
    // Makes room for this many rows in all, so rows added a slice at a
    // time never make the indexes grow (and be rebuilt) on the way.
    void reserve(int rows);

    int count() const { return int(m_jobs.size()); }
    const Job &at(int row) const { return m_jobs.at(row); }
    // The row of a job, or -1 when it is no longer queued.
    int rowOf(quint64 id) const;
    // The row holding the path, or -1.
    int rowOf(const QString &path) const;
    const Job *find(quint64 id) const;

    void removeAt(int row);
    void clear();
    // Swaps the row with its neighbour; false at either end.
    bool moveUp(int row);
    bool moveDown(int row);

    void setTrim(int row, const QString &startTime, const QString &duration);
    // The row's own choice of tracks (Job::audioTracks, Job::subtitleTracks).
    void setTracks(int row, const QString &audio, const QString &subtitles);
    // Where this row's output goes instead of the run's folder.
    void setOutputFolder(int row, const QString &folder);

    // Updates from a run. A failure without a kind is of the Other kind.
    void setState(quint64 id, JobState state, const QString &reason = QString(),
                  FailureKind kind = FailureKind::None);
    void setProgress(quint64 id, const JobProgress &progress);
    void setOutputPath(quint64 id, const QString &path);
    void setPartialPath(quint64 id, const QString &path);
    // The published output's size and the size the job aimed at (0: none);
    // the row's status tells the size reached of a job that aimed at one.
    void setOutputSize(quint64 id, qint64 bytes, qint64 targetBytes);
    // The encoder's notes on the output (Job::notes); the row's status
    // tells them once the job is done.
    void setNotes(quint64 id, const QStringList &notes);
    // Starts the job's kept output afresh with its command line.
    void beginOutput(quint64 id, const QString &command);
    // Adds to the job's kept output, whose oldest lines (never the command)
    // go past the limit.
    void appendOutput(quint64 id, const QString &text);
    // How much of each job's output is kept (OutputLimit characters unless
    // set; 0 keeps none, for a front end that never shows it).
    void setOutputLimit(qsizetype characters) { m_outputLimit = characters; }
    // What a probe found for the row of that input; an unreadable file is
    // marked so at once.
    void setMedia(const QString &path, const MediaInfo &info);
    // Removes the rows that converted, passed over or are unreadable.
    void removeFinished();

    // The words of the status column, in the order of JobState; the
    // Running text takes the percentage as "%1".
    void setStateTexts(const QStringList &texts);
    QString stateText(const Job &job) const;

    static constexpr qsizetype OutputLimit = 8 * 1024;

    // Counts the changes to what a job is: rows, order, trims, states,
    // reasons and outputs; not progress, probe findings or kept output.
    quint64 revision() const { return m_revision; }

private:
    Job *findMutable(quint64 id);
    void swapRows(int a, int b);
    void emitRowChanged(int row);

    QList<Job> m_jobs;
    QHash<QString, quint64> m_idOfPath;
    // Rows by id, made again on the next look-up after a removal shifted
    // them: a long queue never searches row by row.
    mutable QHash<quint64, int> m_rowOfId;
    mutable bool m_rowsIndexed = true;
    QString m_headers[ColumnCount];
    QStringList m_stateTexts;
    quint64 m_nextId = 1;
    qsizetype m_outputLimit = OutputLimit;
    quint64 m_revision = 0;
};

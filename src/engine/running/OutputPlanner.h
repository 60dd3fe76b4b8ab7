#pragma once
// Where a job writes: the output folder, the input's name with the format's
// extension, and what to do when a file of that name exists (overwrite,
// skip, or a new automatic name). The planner only decides; when it cannot,
// it says so and the runner asks whoever answers its question.

#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

class OutputPlanner
{
public:
    // Answers to "the output exists": the "All" answers stand for every
    // later case of the run, without asking again.
    enum Answer {
        Skip = 0,
        SkipAll = 2,
        Overwrite = 3,
        OverwriteAll = 4,
        AutoName = 5,
        AutoNameAll = 6,
    };

    // What becomes of a job's output.
    struct Decision
    {
        enum Action { Write, Skip, Ask };
        Action action = Write;
        QString path;         // Write: the name to publish under; Skip, Ask: the file in the way
        bool replace = false; // Write: over the file there, as the user chose
        QString reason;       // Skip: why, in words
    };

    // The answer in force without asking (Skip doubles as "ask"). An "All"
    // answer sets it, and so may a caller before a run; it lasts until
    // endRun().
    Answer rememberedAnswer() const { return m_remembered; }
    void setRememberedAnswer(Answer answer) { m_remembered = answer; }

    // An output that would be the job's own input is skipped instead of
    // given a new name while "skip all" is in force (a command line told to
    // skip what exists).
    void setSkipOwnInput(bool skip) { m_skipOwnInput = skip; }

    // folder (a trailing separator is added when missing) + the input's file
    // name with its extension replaced by "." + extension.
    static QString outputPath(const QString &folder, const QString &inputPath, const QString &extension);

    // Decides a job's output when it is taken up. An output that names the
    // input file itself, or the input of any other queued job, gets an
    // automatic name whatever is in force, and so does a name another job of
    // the run has taken. A name to write is taken for the run.
    Decision decide(const QString &path, const QString &inputPath);
    // The same for a name that was taken when last looked at (a question
    // waits, or the finished output found it taken when it was to be
    // published there): the answer in force, or a question.
    Decision decideTaken(const QString &path);
    // What an answer to the question about the file at path means; an "All"
    // answer is remembered.
    Decision answer(const QString &path, Answer answer);

    // Files no output may be written onto (the queue's inputs), and the
    // names taken by the run so far; both are cleared by beginRun().
    void beginRun(const QStringList &protectedPaths);
    void protect(const QString &inputPath);
    // Forgets the answer in force.
    void endRun() { m_remembered = Skip; }
    void reserve(const QString &path) { m_reserved.insert(path); }

    // The first free name among path, name(1), name(2), ... (the counter
    // goes before the extension).
    QString autoName(const QString &path) const;
    // The same with only the file system to tell what is taken.
    static QString freeName(const QString &path);
    // Where the encoder writes an output until it has finished well:
    // ".<name>.zendrel-part" in the output's folder.
    static QString unfinishedPath(const QString &path);
    // Anything already at the path takes the name: a file, a folder or a
    // link (even one that points nowhere).
    static bool pathTaken(const QString &path);
    // A plain file or a link: what overwriting may replace. A folder, a
    // device or a pipe never is.
    static bool replaceable(const QString &path);
    // True when both paths lead to one existing file, however spelt.
    static bool sameFile(const QString &a, const QString &b);

private:
    bool isProtected(const QString &path) const;
    Decision write(const QString &path, bool replace = false);
    Decision writeAutoName(const QString &path) { return write(autoName(path)); }
    // The answer in force applied to an existing file; Ask when there is none.
    Decision applyRemembered(const QString &path);

    Answer m_remembered = Skip;
    bool m_skipOwnInput = false;
    QSet<QPair<quint64, quint64>> m_protected; // device and inode of each queued input
    QSet<QString> m_reserved;
};

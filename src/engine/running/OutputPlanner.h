#pragma once
// Where a job writes: the output folder, the input's name with the format's
// extension, and what to do when a file of that name exists (overwrite,
// skip, or a new automatic name), asked through a callback so a window can
// show a dialog and a caller without one can answer from a setting.

#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class OutputPlanner
{
public:
    // Answers to "the output exists": the "All" answers stand for every
    // later case, without asking again.
    enum Answer {
        Skip = 0,
        SkipAll = 2,
        Overwrite = 3,
        OverwriteAll = 4,
        AutoName = 5,
        AutoNameAll = 6,
    };
    using Ask = std::function<Answer(const QString &existingPath)>;

    void setAsk(Ask ask) { m_ask = std::move(ask); }
    Answer rememberedAnswer() const { return m_remembered; }
    void setRememberedAnswer(Answer answer) { m_remembered = answer; }

    // folder (a trailing separator is added when missing) + the input's file
    // name with its extension replaced by "." + extension.
    static QString outputPath(const QString &folder, const QString &inputPath, const QString &extension);

    // The path to write, a new automatic name, or an empty text when the job
    // is to be passed over. An output that names the input file itself, or
    // the input of any other queued job, gets an automatic name whatever the
    // answer, and so does a name another job of the run has taken.
    QString resolve(const QString &path, const QString &inputPath);

    // Files no output may be written onto (the queue's inputs), and the
    // names taken by the run so far; both are cleared by beginRun().
    void beginRun(const QStringList &protectedPaths);
    void reserve(const QString &path) { m_reserved.insert(path); }
    void release(const QString &path) { m_reserved.remove(path); }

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
    // True when both paths lead to one existing file, however spelt.
    static bool sameFile(const QString &a, const QString &b);

private:
    bool isProtected(const QString &path) const;

    Ask m_ask;
    Answer m_remembered = Skip; // Skip doubles as "ask"
    QSet<QPair<quint64, quint64>> m_protected; // device and inode of each queued input
    QSet<QString> m_reserved;
};

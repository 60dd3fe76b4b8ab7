#pragma once
// Where a job writes: the output folder, the input's name with the format's
// extension, and what to do when a file of that name exists (overwrite,
// skip, or a new automatic name), asked through a callback so a window can
// show a dialog and a caller without one can answer from a setting.

#include <QString>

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
    // is to be passed over. An output that names the input file itself gets
    // an automatic name whatever the answer.
    QString resolve(const QString &path, const QString &inputPath);

    // The first free name of path, path(1), path(1)(1), ...
    static QString autoName(const QString &path);
    // Anything already at the path takes the name: a file, a folder or a
    // link (even one that points nowhere).
    static bool pathTaken(const QString &path);
    // True when both paths lead to one existing file, however spelt.
    static bool sameFile(const QString &a, const QString &b);

private:
    Ask m_ask;
    Answer m_remembered = Skip; // Skip doubles as "ask"
};

#pragma once
// What the tests of whole runs share: short clips made with FFmpeg, the
// settings they are converted with, and a record of everything a run
// reports.

#include "TestFiles.h"

#include "engine/queue/JobQueue.h"
#include "engine/running/Runner.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTest>

namespace RunFixture {

inline const char *stateName(JobState state)
{
    static const char *const names[] = {"Waiting", "Running", "Done", "Failed", "Stopped", "Skipped", "Unreadable"};
    return names[int(state)];
}

// The folder of the built encoder program, as a runner takes it.
inline QString encoderDir()
{
    return QFileInfo(TestUtil::encoderPath()).absolutePath() + QLatin1Char('/');
}

// An empty folder at the path, whatever was there.
inline void freshFolder(const QString &path)
{
    QDir(path).removeRecursively();
    QVERIFY(QDir().mkpath(path));
}

// The partial files jobs left in a folder (none should be).
inline QStringList partialFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".*.zendrel-part*")}, QDir::Files | QDir::Hidden | QDir::System);
}

inline QStringList states(const JobQueue &queue)
{
    QStringList s;
    for (int row = 0; row < queue.count(); ++row)
        s << QLatin1String(stateName(queue.at(row).state));
    return s;
}

// AVI with MPEG-4 video and MP2 audio, small bitrates. A large size and
// frame rate make the long clip slow to convert.
inline JobSettings settings(const QString &size = QStringLiteral("auto"), const QString &rate = QStringLiteral("auto"))
{
    JobSettings s;
    s.formatName = QStringLiteral("avi");
    s.extension = QStringLiteral("avi");
    s.hasVideo = true;
    s.videoCodec = QStringLiteral("mpeg4");
    s.videoBitrate = QStringLiteral("200");
    s.frameRate = rate;
    s.videoSize = size;
    s.audioCodec = QStringLiteral("mp2");
    s.audioBitrate = QStringLiteral("64");
    s.sampleRate = QStringLiteral("22050");
    s.channels = QStringLiteral("1");
    return s;
}

inline JobSettings slowSettings()
{
    return settings(QStringLiteral("1280x720"), QStringLiteral("25"));
}

// Three one-second clips (one name with blanks and quotes, one Matroska)
// and a long one.
struct Clips
{
    QString a, b, c, longClip;

    void make(const QString &folder)
    {
        QVERIFY(QDir().mkpath(folder));
        a = folder + QStringLiteral("/a.avi");
        b = folder + QStringLiteral("/b clip 'x'.avi");
        c = folder + QStringLiteral("/c.mkv");
        longClip = folder + QStringLiteral("/long.avi");
        const QString shortVideo = QStringLiteral("testsrc=size=160x120:rate=10:duration=1");
        const QString shortAudio = QStringLiteral("sine=frequency=440:duration=1");
        TestUtil::makeClip(a, shortVideo, shortAudio);
        TestUtil::makeClip(b, shortVideo, shortAudio);
        TestUtil::makeClip(c, shortVideo, shortAudio);
        // Ten minutes at one frame a second: cheap to make, slow to convert
        // with slowSettings().
        TestUtil::makeClip(longClip, QStringLiteral("testsrc=size=160x120:rate=1:duration=600"));
    }
};

// Everything a run reports, in order. Events name the job by its row at
// the start: "started 0", "encoder 0", "progress 0 99", "finished 0 Done".
struct RunWatch
{
    QObject context;
    QHash<quint64, int> rows;
    QStringList events;
    QList<RunSummary> summaries;
    QHash<int, qint64> pids;
    QHash<int, QString> output; // everything each job's encoder printed
    QHash<int, JobProgress> lastProgress;
    int runStarts = 0;
    int maxEncoding = 0;
    QList<bool> busy;

    RunWatch(Runner &runner, const JobQueue &q)
    {
        for (int row = 0; row < q.count(); ++row)
            rows.insert(q.at(row).id, row);
        QObject::connect(&runner, &Runner::runStarted, &context, [this] { ++runStarts; });
        QObject::connect(&runner, &Runner::jobStarted, &context,
                         [this](quint64 id) { events << QStringLiteral("started %1").arg(rows.value(id, -1)); });
        QObject::connect(&runner, &Runner::encoderStarted, &context, [this, &runner](quint64 id, qint64 pid) {
            events << QStringLiteral("encoder %1").arg(rows.value(id, -1));
            pids.insert(rows.value(id, -1), pid);
            maxEncoding = qMax(maxEncoding, runner.encodingCount());
        });
        QObject::connect(&runner, &Runner::jobOutput, &context,
                         [this](quint64 id, const QString &text) { output[rows.value(id, -1)] += text; });
        QObject::connect(&runner, &Runner::jobProgress, &context, [this](quint64 id, const JobProgress &p) {
            events << QStringLiteral("progress %1 %2").arg(rows.value(id, -1)).arg(p.percent);
            lastProgress.insert(rows.value(id, -1), p);
        });
        QObject::connect(&runner, &Runner::jobFinished, &context, [this](quint64 id, JobState state) {
            events << QStringLiteral("finished %1 %2").arg(rows.value(id, -1)).arg(QLatin1String(stateName(state)));
        });
        QObject::connect(&runner, &Runner::busyChanged, &context, [this](bool b) { busy << b; });
        QObject::connect(&runner, &Runner::runFinished, &context,
                         [this](const RunSummary &s) { summaries << s; });
    }

    // Waits for the end of the run that makes `runs` runs in all.
    bool waitFinished(int runs = 1)
    {
        QElapsedTimer t;
        t.start();
        while (summaries.size() < runs && t.elapsed() < 60000)
            QTest::qWait(10);
        return summaries.size() == runs;
    }

    // One job's events without its row; a run of progress events is
    // folded into its last one.
    QStringList jobEvents(int row) const
    {
        QStringList r;
        for (const QString &e : events) {
            QStringList w = e.split(QLatin1Char(' '));
            if (w.at(1).toInt() != row)
                continue;
            w.removeAt(1);
            const QString entry = w.join(QLatin1Char(' '));
            if (w.first() == QLatin1String("progress") && !r.isEmpty() && r.last().startsWith(QLatin1String("progress")))
                r.last() = entry;
            else
                r << entry;
        }
        return r;
    }

    // The starts and ends of jobs only, in the order they came.
    QStringList jobBoundaries() const
    {
        QStringList r;
        for (const QString &e : events)
            if (e.startsWith(QLatin1String("started")) || e.startsWith(QLatin1String("finished")))
                r << e;
        return r;
    }
};

} // namespace RunFixture

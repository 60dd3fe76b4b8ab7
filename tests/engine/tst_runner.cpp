// Whole runs of the queue with the real encoder program and FFmpeg on short
// generated clips: order, progress, failures, errors before a job, stop,
// the overwrite question and parallel jobs.
#include "RunFixture.h"
#include "TestFiles.h"

#include "engine/program/Errors.h"
#include "engine/queue/JobQueue.h"
#include "engine/running/Runner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

Q_DECLARE_METATYPE(OutputPlanner::Answer)

using RunFixture::RunWatch;
using RunFixture::settings;
using RunFixture::states;

namespace {

// The encoder's own reason: its last "libm9s: error:" line.
QString encoderReason(const QString &output)
{
    const QStringList lines = output.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (it->startsWith(QLatin1String("libm9s: error: ")))
            return it->mid(15).trimmed();
    return QString();
}

double probedSeconds(const QByteArray &probe)
{
    const int at = probe.indexOf("format.duration=\"");
    return at < 0 ? -1 : probe.mid(at + 17, 8).toDouble();
}

} // namespace

class TestRunner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_encoderDir, m_clips, m_out, m_log;
    QString m_a, m_b, m_c, m_long;

    QString out(const QString &name) const { return m_out + QLatin1Char('/') + name; }

    void enqueue(JobQueue &queue, const QStringList &paths)
    {
        for (const QString &p : paths)
            QVERIFY2(queue.addFile(p), qPrintable(p));
    }

    void prepare(Runner &runner)
    {
        runner.setProgramDir(m_encoderDir);
        runner.setLogPath(m_log);
    }

    void verifyConverted(const QString &path)
    {
        const QByteArray p = TestUtil::probe(path);
        QVERIFY2(p.contains("codec_type=\"video\"") && p.contains("codec_name=\"mpeg4\""), p.constData());
        QVERIFY2(p.contains("codec_type=\"audio\""), p.constData());
        const double seconds = probedSeconds(p);
        QVERIFY2(seconds > 0.5 && seconds < 1.5, p.constData());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_encoderDir = QFileInfo(TestUtil::encoderPath()).absolutePath() + QLatin1Char('/');
        m_clips = m_tmp.filePath(QStringLiteral("clips"));
        m_out = m_tmp.filePath(QStringLiteral("out"));
        m_log = m_tmp.filePath(QStringLiteral("logFile.txt"));
        RunFixture::Clips clips;
        clips.make(m_clips);
        m_a = clips.a;
        m_b = clips.b;
        m_c = clips.c;
        m_long = clips.longClip;
    }

    void init()
    {
        QDir(m_out).removeRecursively();
        QVERIFY(QDir().mkpath(m_out));
        QFile::remove(m_log);
        QDir(m_log).removeRecursively();
    }

    // Whatever a test did, no job leaves its partial file behind.
    void cleanup()
    {
        QCOMPARE(RunFixture::partialFiles(m_out), QStringList());
    }

    // What a run does to files: the repros of lost and half-written data,
    // each on real files, checked byte for byte before and after.
    void dataAndFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("overwrite never touches a queued input") << "queued input";
        QTest::newRow("a failed job keeps the file it was to overwrite") << "failed overwrite";
        QTest::newRow("a stopped job leaves nothing") << "stopped";
        QTest::newRow("an encoder that cannot start leaves nothing") << "no encoder";
    }
    void dataAndFiles()
    {
        QFETCH(QString, kind);
        JobQueue queue;
        Runner runner(&queue);
        prepare(runner);
        RunWatch watch(runner, queue);
        JobSettings s = settings();
        QString folder = m_out;
        QMap<QString, QByteArray> kept; // files that must come through as they were
        QStringList absent;             // names where nothing may be left

        if (kind == QLatin1String("queued input")) {
            // a.avi and a.mpg in one folder, that folder as the output: a.avi's
            // MPEG-1 output would be a.mpg, still waiting in the queue.
            folder = m_tmp.filePath(QStringLiteral("same"));
            QDir(folder).removeRecursively();
            QVERIFY(QDir().mkpath(folder));
            const QString avi = folder + QStringLiteral("/a.avi"), mpg = folder + QStringLiteral("/a.mpg");
            QVERIFY(QFile::copy(m_a, avi));
            QVERIFY(TestUtil::run(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", m_a, "-c:v", "mpeg1video", "-r", "25", "-f", "mpeg", mpg}));
            kept[mpg] = TestUtil::readFile(mpg);
            enqueue(queue, {avi, mpg});
            s.formatName = QStringLiteral("mpeg");
            s.extension = QStringLiteral("mpg");
            s.videoCodec = QStringLiteral("mpeg1video");
            s.frameRate = QStringLiteral("25");
            runner.planner().setRememberedAnswer(OutputPlanner::OverwriteAll);
        } else if (kind == QLatin1String("failed overwrite")) {
            const QString text = m_clips + QStringLiteral("/words.avi");
            TestUtil::writeFile(text, "not a film\n");
            TestUtil::writeFile(out(QStringLiteral("words.avi")), "an earlier output");
            kept[out(QStringLiteral("words.avi"))] = "an earlier output";
            enqueue(queue, {text});
            runner.planner().setRememberedAnswer(OutputPlanner::OverwriteAll);
        } else if (kind == QLatin1String("stopped")) {
            s = settings(QStringLiteral("1280x720"), QStringLiteral("25"));
            enqueue(queue, {m_long});
            absent << out(QStringLiteral("long.avi"));
            connect(&runner, &Runner::jobProgress, &runner, [&runner](quint64, const JobProgress &p) {
                if (p.secondsDone > 0)
                    runner.stop();
            });
        } else {
            const QString empty = m_tmp.filePath(QStringLiteral("no encoder here/"));
            QVERIFY(QDir().mkpath(empty));
            runner.setProgramDir(empty);
            enqueue(queue, {m_a});
            absent << out(QStringLiteral("a.avi"));
        }

        QVERIFY(runner.start(folder, s));
        QVERIFY(watch.waitFinished());
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            QVERIFY2(TestUtil::readFile(it.key()) == it.value(), qPrintable(it.key()));
        for (const QString &path : absent)
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        if (kind == QLatin1String("queued input")) {
            // The output took a new name; the queued input was converted too.
            QCOMPARE(queue.at(0).outputPath, folder + QStringLiteral("/a(1).mpg"));
            QCOMPARE(watch.summaries.last().converted, 2);
            QVERIFY(TestUtil::probe(folder + QStringLiteral("/a(1).mpg")).contains("mpeg1video"));
        }
        if (kind == QLatin1String("failed overwrite"))
            QCOMPARE(watch.summaries.last().failed, 1);
        if (kind == QLatin1String("stopped"))
            QVERIFY(watch.summaries.last().stopped);
    }

    void emptyQueueStartsNothing()
    {
        JobQueue queue;
        Runner runner(&queue);
        prepare(runner);
        runner.setLogEnabled([] { return true; });
        RunWatch watch(runner, queue);
        TestUtil::writeFile(m_log, "kept\r\n");
        QVERIFY(!runner.start(m_out, settings()));
        QVERIFY(!runner.isRunning());
        QCOMPARE(watch.runStarts, 0);
        QVERIFY(watch.events.isEmpty());
        QVERIFY(watch.summaries.isEmpty());
        QCOMPARE(TestUtil::readFile(m_log), QByteArray("kept\r\n"));
    }

    void jobsInListOrder()
    {
        JobQueue queue;
        enqueue(queue, {m_a, m_b, m_c});
        Runner runner(&queue);
        prepare(runner);
        int logAsked = 0;
        runner.setLogEnabled([&] {
            ++logAsked;
            return true;
        });
        RunWatch watch(runner, queue);
        TestUtil::writeFile(m_log, "record of an earlier run\r\n");
        QVERIFY(!m_out.endsWith(QLatin1Char('/')));

        QVERIFY(runner.start(m_out, settings()));
        QVERIFY(runner.isRunning());
        QCOMPARE(runner.encodingCount(), 1);
        QVERIFY(watch.waitFinished());
        QTest::qWait(50); // nothing more comes after the end

        // One job at a time in list order, each taken up by itself when
        // the one before ended.
        QCOMPARE(watch.runStarts, 1);
        QCOMPARE(watch.jobBoundaries(), (QStringList{"started 0", "finished 0 Done", "started 1", "finished 1 Done",
                                                     "started 2", "finished 2 Done"}));
        // Each job's signals in order, its last progress at 99.
        for (int row = 0; row < 3; ++row)
            QCOMPARE(watch.jobEvents(row), (QStringList{"started", "encoder", "progress 99", "finished Done"}));
        QCOMPARE(watch.maxEncoding, 1);
        QCOMPARE(watch.busy.first(), true);
        QCOMPARE(watch.busy.last(), false);

        QCOMPARE(watch.summaries.size(), 1);
        const RunSummary s = watch.summaries.first();
        QCOMPARE(s.converted, 3);
        QCOMPARE(s.failed, 0);
        QCOMPARE(s.skipped, 0);
        QCOMPARE(s.failedFormats, QString());
        QCOMPARE(s.outputFolder, m_out + QLatin1Char('/'));
        QVERIFY(!s.stopped);
        QCOMPARE(s.error, QString());
        QVERIFY(!runner.isRunning());
        QVERIFY(!runner.isEncoding());

        QCOMPARE(states(queue), (QStringList{"Done", "Done", "Done"}));
        const QStringList outputs{out("a.avi"), out("b clip 'x'.avi"), out("c.avi")};
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(queue.at(row).outputPath, outputs[row]);
            QCOMPARE(queue.at(row).progress.percent, 99);
            verifyConverted(outputs[row]);
        }

        // The log holds this run only: each job's command, in order, and
        // what the encoder printed. The setting was asked all along.
        const QString log = QString::fromUtf8(TestUtil::readFile(m_log));
        QVERIFY(!log.contains(QStringLiteral("earlier run")));
        const QString program = m_encoderDir + QStringLiteral("libm9s.exe -i ");
        const int first = log.indexOf(program + m_a);
        const int second = log.indexOf(program + m_b);
        const int third = log.indexOf(program + m_c);
        QVERIFY2(first == 0 && first < second && second < third, qPrintable(log.left(2000)));
        QVERIFY(log.contains(QStringLiteral("=ffmpeg_release_time")));
        QVERIFY(logAsked > 3);
    }

    // A text file named .avi, a vanished input and a damaged one fail with
    // the encoder's own reason; those it cannot decode (all but the vanished
    // one) are formats the encoder cannot handle; the run goes on to the end.
    void failingJobs()
    {
        const QString text = m_clips + QStringLiteral("/notes.avi");
        const QString gone = m_clips + QStringLiteral("/gone.mkv");
        const QString damaged = m_clips + QStringLiteral("/damaged.wmv");
        const QString unknown = m_clips + QStringLiteral("/unknown.avi");
        TestUtil::writeFile(text, "not a video at all\n");
        TestUtil::writeFile(gone, "soon gone");
        TestUtil::writeFile(damaged, QByteArray(4096, 'z'));
        // Video of a kind no decoder knows: the tag is all that names it.
        QVERIFY(TestUtil::run(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-i", m_a, "-map", "0:v", "-c",
                                                        "copy", "-tag:v", "ZZZZ", "-strict", "-1", "-f", "avi", unknown}));
        JobQueue queue;
        enqueue(queue, {m_a, text, gone, damaged, unknown});
        QVERIFY(QFile::remove(gone));
        Runner runner(&queue);
        prepare(runner);
        RunWatch watch(runner, queue);

        QVERIFY(runner.start(m_out, settings()));
        QVERIFY(watch.waitFinished());

        QCOMPARE(states(queue), (QStringList{"Done", "Failed", "Failed", "Failed", "Failed"}));
        for (int row = 1; row < 5; ++row) {
            const QString reason = encoderReason(watch.output.value(row));
            QVERIFY2(!reason.isEmpty(), qPrintable(watch.output.value(row).right(500)));
            QCOMPARE(queue.at(row).failureReason, reason);
        }
        QVERIFY2(queue.at(1).failureReason.contains(QStringLiteral("Invalid data found when processing input")),
                 qPrintable(queue.at(1).failureReason));
        QCOMPARE(queue.at(0).failureReason, QString());

        QVERIFY2(queue.at(2).failureReason.contains(QStringLiteral("No such file or directory")),
                 qPrintable(queue.at(2).failureReason));

        const RunSummary s = watch.summaries.first();
        QCOMPARE(s.converted, 1);
        QCOMPARE(s.failed, 4);
        QCOMPARE(s.failures.size(), 4);
        QStringList failed;
        for (const JobFailure &f : s.failures) {
            failed << f.inputPath;
            QCOMPARE(f.reason, queue.at(int(failed.size())).failureReason); // rows 1 to 4 failed
            QCOMPARE(f.kind, f.inputPath != gone ? FailureKind::InputUnreadable : FailureKind::Other);
            QCOMPARE(queue.at(int(failed.size())).failureKind, f.kind);
        }
        QCOMPARE(failed, (QStringList{text, gone, damaged, unknown}));
        // Only the formats the encoder cannot decode count as failed formats.
        QCOMPARE(s.failedFormats, QStringLiteral(".avi,.wmv,.avi"));
        // Nothing of a failed job stays under its output name.
        for (const QString &name : {QStringLiteral("notes.avi"), QStringLiteral("gone.avi"),
                                    QStringLiteral("damaged.avi"), QStringLiteral("unknown.avi")})
            QVERIFY2(!QFileInfo::exists(out(name)), qPrintable(name));
        QVERIFY(!s.stopped);
        QCOMPARE(s.error, QString());
        verifyConverted(out("a.avi"));
        // Nothing was logged: the log is off unless asked for.
        QVERIFY(!QFileInfo::exists(m_log));
    }

    // A format or setting the encoder refuses is a failure of its own
    // kind, named with its value and the encoder's words, and no failed
    // input format.
    void refusedSettings_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("named");
        QTest::newRow("H.263 at a size it does not have") << "3gp" << "size" << "640x360" << "video size 640x360";
        QTest::newRow("MP3 at a sample rate it does not have") << "mp3" << "samplerate" << "12345"
                                                              << "sample rate 12345";
    }
    void refusedSettings()
    {
        QFETCH(QString, format);
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(QString, named);
        JobSettings s = settings();
        s.formatName = format;
        s.extension = format;
        if (format == QLatin1String("3gp")) {
            s.videoCodec = QStringLiteral("h263");
            s.audioCodec = QStringLiteral("aac");
            s.sampleRate = QStringLiteral("22050");
        } else {
            s.hasVideo = false;
            s.audioCodec = QStringLiteral("libmp3lame");
        }
        (box == QLatin1String("size") ? s.videoSize : s.sampleRate) = value;
        JobQueue queue;
        enqueue(queue, {m_a});
        Runner runner(&queue);
        prepare(runner);
        RunWatch watch(runner, queue);
        QVERIFY(runner.start(m_out, s));
        QVERIFY(watch.waitFinished());
        QCOMPARE(states(queue), QStringList{"Failed"});
        const QString words = encoderReason(watch.output.value(0));
        QVERIFY(!words.isEmpty());
        QCOMPARE(queue.at(0).failureKind, FailureKind::OutputRefused);
        QCOMPARE(queue.at(0).failureReason,
                 QStringLiteral("%1 cannot be written in the %2 format: %3").arg(named, format, words));
        const RunSummary summary = watch.summaries.first();
        QCOMPARE(summary.failures.size(), 1);
        QCOMPARE(summary.failures.first().kind, FailureKind::OutputRefused);
        QCOMPARE(summary.failedFormats, QString());
    }

    void errorBeforeAJob_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("output folder is a file") << "folder";
        QTest::newRow("log cannot be written") << "log";
        QTest::newRow("encoder missing") << "encoder";
    }

    // An error before the encoder starts ends the run with the error: no
    // encoder starts, no row is marked, nothing is written under an output's
    // name, and a new run can start at once. An encoder log that cannot be
    // written is said once and the run goes on without it.
    void errorBeforeAJob()
    {
        QFETCH(QString, kind);
        JobQueue queue;
        enqueue(queue, {m_a, m_b});
        Runner runner(&queue);
        prepare(runner);
        RunWatch watch(runner, queue);
        QString folder = m_out;
        QString expectedError;
        if (kind == QLatin1String("folder")) {
            const QString file = m_tmp.filePath(QStringLiteral("plain-file"));
            TestUtil::writeFile(file, "x");
            folder = file + QStringLiteral("/sub");
            expectedError = QStringLiteral("The output folder %1 is not a folder.").arg(folder);
        } else if (kind == QLatin1String("log")) {
            runner.setLogEnabled([] { return true; });
            QVERIFY(QDir().mkpath(m_log)); // a folder where the log belongs
            QStringList said;
            connect(&runner, &Runner::errorOccurred, this, [&said](const QString &m) { said << m; });
            QVERIFY(runner.start(folder, settings()));
            QVERIFY(watch.waitFinished());
            QCOMPARE(said.size(), 1);
            QVERIFY2(said.first().startsWith(QStringLiteral("Cannot write the encoder log %1: ").arg(m_log)),
                     qPrintable(said.first()));
            QCOMPARE(watch.summaries.first().error, QString());
            QCOMPARE(watch.summaries.first().converted, 2);
            QDir(m_log).removeRecursively();
            return;
        } else {
            const QString empty = m_tmp.filePath(QStringLiteral("no encoder here/"));
            QVERIFY(QDir().mkpath(empty));
            runner.setProgramDir(empty);
            expectedError = QStringLiteral("Cannot run %1libm9s.exe: No such file or directory").arg(empty);
        }

        QVERIFY(runner.start(folder, settings()));
        QVERIFY(watch.waitFinished());
        QCOMPARE(watch.summaries.size(), 1);
        QCOMPARE(watch.summaries.first().error, expectedError);
        QCOMPARE(watch.summaries.first().converted, 0);
        QVERIFY(!watch.summaries.first().stopped);
        QVERIFY(watch.pids.isEmpty());
        QVERIFY(!watch.jobBoundaries().contains(QStringLiteral("started 1")));
        QCOMPARE(states(queue), (QStringList{"Waiting", "Waiting"}));
        QVERIFY(!runner.isRunning());
        QVERIFY(!QFileInfo::exists(out("a.avi")));
        QVERIFY(!QFileInfo::exists(out("b clip 'x'.avi")));

        // With the cause gone a new run converts everything.
        QDir(m_log).removeRecursively();
        runner.setProgramDir(m_encoderDir);
        QVERIFY(runner.start(m_out, settings()));
        QVERIFY(watch.waitFinished(2));
        QCOMPARE(watch.summaries.last().error, QString());
        QCOMPARE(watch.summaries.last().converted, 2);
        QCOMPARE(states(queue), (QStringList{"Done", "Done"}));
        verifyConverted(out("a.avi"));
    }

    // The output is checked while the encoder ends, once it says the file
    // is whole; the verdict waits for the encoder's own. An encoder that
    // says so and then fails leaves nothing published, however well the
    // file read back meanwhile.
    void checkedWhileTheEncoderEnds_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("state");
        QTest::newRow("ends well") << 0 << QStringLiteral("Done");
        QTest::newRow("fails after saying so") << 1 << QStringLiteral("Failed");
    }

    void checkedWhileTheEncoderEnds()
    {
        QFETCH(int, status);
        QFETCH(QString, state);
        // The real encoder, then a pause (the check's verdict comes in
        // meanwhile) and the given status.
        const QString dir = m_tmp.filePath(QStringLiteral("ending%1/").arg(status));
        QVERIFY(QDir().mkpath(dir));
        const QString program = dir + QStringLiteral("libm9s.exe");
        TestUtil::writeFile(program, QStringLiteral("#!/bin/sh\n"
                                                    "if [ \"$1\" = --probe ]; then exec '%1' \"$@\"; fi\n"
                                                    "'%1' \"$@\" || exit $?\n"
                                                    "sleep 0.5\n"
                                                    "exit %2\n")
                                         .arg(TestUtil::encoderPath())
                                         .arg(status)
                                         .toUtf8());
        QVERIFY(QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        JobQueue queue;
        enqueue(queue, {m_a});
        Runner runner(&queue);
        runner.setProgramDir(dir);
        RunWatch watch(runner, queue);

        QVERIFY(runner.start(m_out, settings()));
        QVERIFY(watch.waitFinished());

        QVERIFY2(watch.output.value(0).contains(QStringLiteral("libm9s: written: ")),
                 qPrintable(watch.output.value(0).right(500)));
        QCOMPARE(states(queue), QStringList{state});
        QCOMPARE(QFileInfo::exists(out("a.avi")), status == 0);
        if (status == 0)
            verifyConverted(out("a.avi"));
        else
            QVERIFY(!queue.at(0).failureReason.isEmpty());
    }

    void stopDuringLongJob_data()
    {
        QTest::addColumn<bool>("shutdown");
        QTest::newRow("stop") << false;
        QTest::newRow("shutdown") << true;
    }

    // Stopped once the long job reports progress: it ends within about a
    // second, nothing of its process group stays, later rows are untouched.
    // A shutdown stops everything before it returns and reports nothing.
    void stopDuringLongJob()
    {
        QFETCH(bool, shutdown);
        JobQueue queue;
        enqueue(queue, {m_a, m_long, m_c});
        Runner runner(&queue);
        prepare(runner);
        RunWatch watch(runner, queue);
        QElapsedTimer sinceStop;
        bool asked = false;
        connect(&runner, &Runner::jobOutput, this, [&](quint64 id, const QString &text) {
            if (asked || queue.rowOf(id) != 1 || !text.contains(QStringLiteral("=ffmpeg_release_time")))
                return;
            asked = true;
            // From the event loop, as a click would.
            QTimer::singleShot(0, &runner, [&] {
                sinceStop.start();
                if (shutdown)
                    runner.shutdown();
                else
                    runner.stop();
            });
        });

        QVERIFY(runner.start(m_out, settings(QStringLiteral("1280x720"), QStringLiteral("25"))));
        if (shutdown) {
            QTRY_VERIFY_WITH_TIMEOUT(sinceStop.isValid(), 60000);
            QVERIFY(!runner.isRunning());
            QVERIFY(!runner.isEncoding());
            QTest::qWait(200);
            QVERIFY(watch.summaries.isEmpty());
        } else {
            QVERIFY(watch.waitFinished());
            QVERIFY2(sinceStop.elapsed() < 5000, qPrintable(QString::number(sinceStop.elapsed())));
            QCOMPARE(watch.summaries.size(), 1);
            const RunSummary s = watch.summaries.first();
            QVERIFY(s.stopped);
            QCOMPARE(s.converted, 1);
            QCOMPARE(s.failed, 0);
            QCOMPARE(s.error, QString());
            QCOMPARE(states(queue), (QStringList{"Done", "Stopped", "Waiting"}));
            QCOMPARE(watch.jobEvents(1).last(), QStringLiteral("finished Stopped"));
        }
        QVERIFY(asked);
        QVERIFY(watch.pids.value(1) > 0);
        QVERIFY(TestUtil::processGroupGone(watch.pids.value(1), shutdown ? 1000 : 3000));
        QVERIFY(!watch.jobBoundaries().contains(QStringLiteral("started 2")));
        QCOMPARE(queue.at(2).outputPath, QString());
        QCOMPARE(queue.at(2).progress.percent, 0);
        QVERIFY(!QFileInfo::exists(out("c.avi")));
        verifyConverted(out("a.avi"));
    }

    void overwriteQuestion_data()
    {
        QTest::addColumn<OutputPlanner::Answer>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QString>("result"); // skipped, same or auto
        QTest::newRow("skip") << OutputPlanner::Skip << 2 << "skipped";
        QTest::newRow("skip all") << OutputPlanner::SkipAll << 1 << "skipped";
        QTest::newRow("overwrite") << OutputPlanner::Overwrite << 2 << "same";
        QTest::newRow("overwrite all") << OutputPlanner::OverwriteAll << 1 << "same";
        QTest::newRow("auto name") << OutputPlanner::AutoName << 2 << "auto";
        QTest::newRow("auto name all") << OutputPlanner::AutoNameAll << 1 << "auto";
    }

    // Both outputs exist: the question names the job and the existing path,
    // comes again after a one-time answer, and each answer does what it
    // says. The answer is given from inside the question's own signal.
    void overwriteQuestion()
    {
        QFETCH(OutputPlanner::Answer, answer);
        QFETCH(int, questions);
        QFETCH(QString, result);
        const QStringList existing{out("a.avi"), out("b clip 'x'.avi")};
        const QStringList autoNames{out("a(1).avi"), out("b clip 'x'(1).avi")};
        TestUtil::writeFile(existing[0], "old a");
        TestUtil::writeFile(existing[1], "old b");
        JobQueue queue;
        enqueue(queue, {m_a, m_b});
        Runner runner(&queue);
        prepare(runner);
        QStringList asked;
        connect(&runner, &Runner::outputExists, this, [&](quint64 id, const QString &path) {
            asked << path;
            QCOMPARE(queue.rowOf(id), int(asked.size()) - 1);
            runner.answerOutputExists(id, answer);
        });
        RunWatch watch(runner, queue);

        QVERIFY(runner.start(m_out, settings()));
        QVERIFY(watch.waitFinished());
        QCOMPARE(asked, existing.mid(0, questions));
        const RunSummary s = watch.summaries.first();
        if (result == QLatin1String("skipped")) {
            QCOMPARE(states(queue), (QStringList{"Skipped", "Skipped"}));
            QCOMPARE(s.skipped, 2);
            QCOMPARE(s.converted, 0);
            QVERIFY(watch.pids.isEmpty());
            QCOMPARE(TestUtil::readFile(existing[0]), QByteArray("old a"));
            QCOMPARE(TestUtil::readFile(existing[1]), QByteArray("old b"));
            QCOMPARE(watch.jobEvents(0), (QStringList{"started", "finished Skipped"}));
            QCOMPARE(queue.at(0).failureReason, existing[0] + QStringLiteral(" exists"));
        } else {
            QCOMPARE(states(queue), (QStringList{"Done", "Done"}));
            QCOMPARE(s.converted, 2);
            QCOMPARE(s.skipped, 0);
            const QStringList written = result == QLatin1String("same") ? existing : autoNames;
            for (int row = 0; row < 2; ++row) {
                QCOMPARE(queue.at(row).outputPath, written[row]);
                verifyConverted(written[row]);
            }
            if (result == QLatin1String("auto")) {
                QCOMPARE(TestUtil::readFile(existing[0]), QByteArray("old a"));
                QCOMPARE(TestUtil::readFile(existing[1]), QByteArray("old b"));
            }
        }
    }

    // A question holds only its own job: the rows after it convert while it
    // waits, and the job is taken up once the answer comes, later, from the
    // event loop. An answer "for all files" holds for its run only.
    void questionParksOnlyItsJob()
    {
        TestUtil::writeFile(out("a.avi"), "old a");
        JobQueue queue;
        enqueue(queue, {m_a, m_b, m_c});
        Runner runner(&queue);
        prepare(runner);
        RunWatch watch(runner, queue);
        QList<quint64> asked;
        connect(&runner, &Runner::outputExists, this, [&](quint64 id, const QString &path) {
            asked << id;
            watch.events << QStringLiteral("asked %1").arg(queue.rowOf(id));
            QCOMPARE(path, out("a.avi"));
        });
        // Answered once the third row has converted.
        connect(&runner, &Runner::jobFinished, this, [&](quint64 id, JobState) {
            if (queue.rowOf(id) == 2)
                QTimer::singleShot(10, &runner, [&] { runner.answerOutputExists(asked.value(0), OutputPlanner::OverwriteAll); });
        });

        QVERIFY(runner.start(m_out, settings()));
        QVERIFY(watch.waitFinished());
        QCOMPARE(watch.jobBoundaries(), (QStringList{"started 0", "started 1", "finished 1 Done", "started 2",
                                                     "finished 2 Done", "finished 0 Done"}));
        QCOMPARE(watch.events.indexOf(QStringLiteral("asked 0")), 1);
        QCOMPARE(states(queue), (QStringList{"Done", "Done", "Done"}));
        verifyConverted(out("a.avi"));
        // An answer to a question no longer asked does nothing.
        runner.answerOutputExists(asked.value(0), OutputPlanner::Skip);

        // The next run asks again.
        QVERIFY(runner.start(m_out, settings(), {queue.at(0).id}));
        QTRY_COMPARE(asked.size(), 2);
        runner.answerOutputExists(asked.last(), OutputPlanner::Skip);
        QVERIFY(watch.waitFinished(2));
        QCOMPARE(states(queue), (QStringList{"Skipped", "Done", "Done"}));
        verifyConverted(out("a.avi"));
    }

    // Nobody asked: the job is passed over. A stop while a question waits
    // ends the run at once; the job asked about stays unconverted.
    void unansweredQuestions_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("nobody to ask") << false;
        QTest::newRow("stopped while asking") << true;
    }
    void unansweredQuestions()
    {
        QFETCH(bool, listening);
        TestUtil::writeFile(out("a.avi"), "old a");
        JobQueue queue;
        enqueue(queue, {m_a});
        Runner runner(&queue);
        prepare(runner);
        RunWatch watch(runner, queue);
        if (listening)
            connect(&runner, &Runner::outputExists, this, [&] { QTimer::singleShot(0, &runner, &Runner::stop); });
        QVERIFY(runner.start(m_out, settings()));
        QVERIFY(watch.waitFinished());
        const RunSummary s = watch.summaries.first();
        QCOMPARE(s.stopped, listening);
        QCOMPARE(s.skipped, listening ? 0 : 1);
        QCOMPARE(states(queue), QStringList{listening ? "Waiting" : "Skipped"});
        QCOMPARE(TestUtil::readFile(out("a.avi")), QByteArray("old a"));
        QVERIFY(watch.pids.isEmpty());
    }

    // Two encoders at once, every row converted; a change of the number
    // applies to a running queue at once; each job's lines stay together
    // in the log.
    void parallelJobs()
    {
        const QString d = m_clips + QStringLiteral("/d.avi");
        QFile::remove(d);
        QVERIFY(QFile::copy(m_a, d));
        JobQueue queue;
        const QStringList inputs{m_a, m_b, m_c, d};
        enqueue(queue, inputs);
        Runner runner(&queue);
        prepare(runner);
        runner.setLogEnabled([] { return true; });
        RunWatch watch(runner, queue);

        QVERIFY(runner.start(m_out, settings()));
        QCOMPARE(runner.encodingCount(), 1);
        runner.setMaxParallel(2);
        QCOMPARE(runner.maxParallel(), 2);
        QCOMPARE(runner.encodingCount(), 2);
        QVERIFY(watch.waitFinished());

        QCOMPARE(watch.maxEncoding, 2);
        QCOMPARE(watch.summaries.first().converted, 4);
        QCOMPARE(states(queue), (QStringList{"Done", "Done", "Done", "Done"}));
        for (int row = 0; row < 4; ++row)
            QCOMPARE(watch.jobEvents(row), (QStringList{"started", "encoder", "progress 99", "finished Done"}));
        for (const QString &name : {"a.avi", "b clip 'x'.avi", "c.avi", "d.avi"})
            verifyConverted(out(name));

        // A job's block starts with its command; every line naming an input
        // after it names that job's input.
        const QString log = QString::fromUtf8(TestUtil::readFile(m_log));
        QStringList blocks;
        for (const QString &line : log.split(QStringLiteral("\r\n"))) {
            QString input;
            for (const QString &candidate : inputs)
                if (line.contains(candidate))
                    input = candidate;
            if (input.isEmpty())
                continue;
            if (line.contains(m_encoderDir))
                blocks << input;
            else
                QVERIFY2(!blocks.isEmpty() && blocks.last() == input, qPrintable(log));
        }
        QCOMPARE(blocks.size(), 4);
    }
};

QTEST_GUILESS_MAIN(TestRunner)
#include "tst_runner.moc"

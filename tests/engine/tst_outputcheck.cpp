// The check before "done": real files made with FFmpeg, read back by the
// encoder program's probe mode, and the verdict in words. Then the faults it catches in whole
// runs: a start past the end of the input and an input cut short while it
// was converted.
#include "RunFixture.h"
#include "TestFiles.h"

#include "engine/media/MediaProbe.h"
#include "engine/queue/JobQueue.h"
#include "engine/running/OutputCheck.h"
#include "engine/running/Runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using Expected = OutputCheck::Expected;
Q_DECLARE_METATYPE(OutputCheck::Expected::Stream)

using RunFixture::RunWatch;
using RunFixture::states;

class TestOutputCheck : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;

    // Maps a name into the shared temporary directory. The file need not exist: the "missing" row
    // asks for gone.mp4, which nothing creates.
    QString path(const QString &name) const { return m_tmp.filePath(name); }

    // A stand-in reader: a shell script of the given body.
    QString script(const QString &name, const QByteArray &body)
    {
        // The ".sh" suffix keeps scripts apart from the media files in the same directory, and the
        // "#!/bin/sh" line lets the script be run directly as the program.
        const QString file = path(name + QStringLiteral(".sh"));
        TestUtil::writeFile(file, "#!/bin/sh\n" + body);
        // setPermissions replaces every permission bit, so only the owner can read, write and run
        // the script. The execute bit is what lets OutputCheck start it as its program.
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file;
    }

    // FFmpeg makes the file from lavfi sources with the extra options.
    void make(const QString &name, const QStringList &options)
    {
        // Collects FFmpeg's own output, so a failed run shows FFmpeg's error message in the test
        // log.
        QByteArray said;
        // "-nostdin" keeps FFmpeg from reading the terminal, "-v error" limits its output to
        // errors, and "-y" overwrites a file left from an earlier run. The output path has to come
        // last, after the caller's options.
        const QStringList args = QStringList{"-nostdin", "-v", "error", "-y"} + options + QStringList{path(name)};
        QVERIFY2(TestUtil::run(QStringLiteral("ffmpeg"), args, &said), said.constData());
    }

    // Runs one check with the real encoder and returns what finished carried: an empty string for
    // a pass, otherwise the problem text. The two fallback texts can match no expected verdict, so
    // a timeout or a repeated signal fails the comparison with a readable value.
    QString verdict(const QString &name, const Expected &expected)
    {
        OutputCheck check;
        check.setProgram(TestUtil::encoderPath());
        QSignalSpy finished(&check, &OutputCheck::finished);
        check.start(path(name), expected);
        if (!finished.wait(60000))
            return QStringLiteral("no verdict");
        // Lets a second finished signal arrive, if one is coming, before the count is read.
        // Without this wait, a duplicate verdict sent just after the first would go unseen.
        QTest::qWait(20);
        return finished.size() == 1 ? finished.first().first().toString() : QStringLiteral("several verdicts");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // Two lavfi inputs, a small test picture and a 440 Hz tone. Each has a "%1" where its
        // length in seconds goes.
        const QStringList av{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=%1",
                             "-f", "lavfi", "-i", "sine=frequency=440:duration=%1"};
        // Fills "%1" in every word that holds it. For example, both(4) gives "...duration=4" for
        // the picture and the tone alike and leaves the other words as they are.
        const auto both = [&](int seconds) {
            QStringList o;
            for (const QString &w : av)
                o << (w.contains(QLatin1String("%1")) ? w.arg(seconds) : w);
            return o;
        };
        make(QStringLiteral("good.mp4"), both(4));
        // A 13 s file. The rows below check it against 60 s, 13.25 s and an unknown length.
        make(QStringLiteral("short.mp4"), both(13));
        // Cut at a start past the end of a 2 s input: a container, no frames.
        make(QStringLiteral("empty.mp4"), both(2) + QStringList{"-ss", "10"});
        // Picture only, with no audio stream.
        make(QStringLiteral("silent.mkv"), QStringList{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=4"});
        // A 4 s tone plus one 64x64 PNG frame marked as an attached picture. The file holds a
        // cover picture but no video frames.
        make(QStringLiteral("cover.mp3"), QStringList{"-f", "lavfi", "-i", "sine=duration=4", "-f", "lavfi", "-i",
                                                      "color=size=64x64:duration=1", "-map", "0", "-map", "1",
                                                      "-frames:v", "1", "-disposition:v", "attached_pic", "-c:v", "png"});
        // Raw AAC: FFmpeg guesses its length from the bit rate (63 s here).
        make(QStringLiteral("raw.aac"), QStringList{"-f", "lavfi", "-i", "sine=duration=60", "-f", "lavfi", "-i",
                                                    "anoisesrc=d=60:a=0.3", "-filter_complex", "amix", "-c:a", "aac",
                                                    "-b:a", "128k"});
        // Sound that starts 12 s in: no audio frame in the first seconds.
        make(QStringLiteral("late.mkv"), QStringList{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=20",
                                                     "-f", "lavfi", "-i", "sine=duration=8", "-filter_complex",
                                                     "[1]adelay=12000[a]", "-map", "0", "-map", "[a]"});
        // An mp4 name on plain text, so reading it back fails with FFmpeg's "Invalid data" error.
        TestUtil::writeFile(path(QStringLiteral("text.mp4")), "not a film\n");
        // A named pipe, readable and writable by the owner only. mkfifo returns 0 on success.
        // readerFaults opens it so the reader blocks.
        QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe.mp4"))).constData(), 0600), 0);
        // Two audio tracks, the second French, and a subtitle.
        TestUtil::writeFile(path(QStringLiteral("tracks.srt")), "1\n00:00:00,500 --> 00:00:01,500\nHello\n");
        // Maps all four inputs: video, two audio tracks and the subtitle from the .srt file.
        // "-metadata:s:a:1" tags only the second audio stream, so the first audio track has no
        // language.
        make(QStringLiteral("tracks.mkv"),
             QStringList{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=4", "-f", "lavfi", "-i",
                         "sine=duration=4", "-f", "lavfi", "-i", "sine=duration=4", "-i", path(QStringLiteral("tracks.srt")),
                         "-map", "0", "-map", "1", "-map", "2", "-map", "3", "-metadata:s:a:1", "language=fra"});
    }

    void verdicts_data()
    {
        // Each row gives the file, how video and audio are expected, the expected length, the
        // reason used when nothing was written, and the expected verdict. An empty verdict means
        // the file passes.
        QTest::addColumn<QString>("file");
        QTest::addColumn<Expected::Stream>("video");
        QTest::addColumn<Expected::Stream>("audio");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("whyEmpty");
        QTest::addColumn<QString>("problem");
        const auto A = Expected::Asked, N = Expected::NotAsked, W = Expected::IfWritten;
        // The 4 s file passes at 4 and 4.9 s but fails at 5.2 s, which is 1.2 s off.
        QTest::newRow("as asked") << "good.mp4" << A << A << 4.0 << "" << "";
        QTest::newRow("within a second") << "good.mp4" << A << A << 4.9 << "" << "";
        QTest::newRow("a second and more off") << "good.mp4" << A << A << 5.2 << ""
                                                << "output is 4 s, expected 5.2 s";
        QTest::newRow("cut short") << "short.mp4" << A << A << 60.0 << "" << "output is 13 s, expected 60 s";
        // 13 s against 13.25 s is 0.25 s off, about 2 % of the expected length, and passes.
        QTest::newRow("2 % of a long one") << "short.mp4" << A << A << 13.25 << "" << "";
        // An expected length of 0 means no length is compared, so the 13 s file passes.
        QTest::newRow("length not known") << "short.mp4" << A << A << 0.0 << "" << "";
        // When no frames were written, whyEmpty is added after a colon. The next row shows that
        // IfWritten streams still fail when the file holds no frames at all.
        QTest::newRow("no frames") << "empty.mp4" << A << A << 0.0 << "the start is past the end of the input"
                                   << "no video or audio frames were written: the start is past the end of the input";
        QTest::newRow("no frames, streams as written") << "empty.mp4" << W << W << 0.0 << ""
                                                       << "no video or audio frames were written";
        QTest::newRow("no sound written") << "silent.mkv" << A << A << 4.0 << "" << "no audio frames were written";
        // The same picture-only file passes once audio is NotAsked.
        QTest::newRow("no sound in the input") << "silent.mkv" << A << N << 4.0 << "" << "";
        QTest::newRow("no video written") << "raw.aac" << A << A << 0.0 << "" << "no video frames were written";
        QTest::newRow("cover art is no video") << "cover.mp3" << A << A << 4.0 << "" << "no video frames were written";
        QTest::newRow("sound with cover art") << "cover.mp3" << W << A << 4.0 << "" << "";
        // The length guessed from the bit rate is 63 s, 3 s past the expected 60, yet the row
        // expects a pass.
        QTest::newRow("a length guessed from the bit rate") << "raw.aac" << N << A << 60.0 << "" << "";
        // The audio starts 12 s into a 20 s file, and the row still expects a pass.
        QTest::newRow("sound that starts late") << "late.mkv" << A << A << 20.0 << "" << "";
        QTest::newRow("not media") << "text.mp4" << W << W << 0.0 << "" << "the output cannot be read back: %1: Invalid data found when processing input";
        QTest::newRow("missing") << "gone.mp4" << W << W << 0.0 << "" << "the output cannot be read back: %1: No such file or directory";
    }
    void verdicts()
    {
        QFETCH(QString, file);
        QFETCH(Expected::Stream, video);
        QFETCH(Expected::Stream, audio);
        QFETCH(double, seconds);
        QFETCH(QString, whyEmpty);
        QFETCH(QString, problem);
        Expected expected;
        expected.video = video;
        expected.audio = audio;
        expected.seconds = seconds;
        expected.whyEmpty = whyEmpty;
        // Rows whose text holds "%1" get the file's full path, which is what the reader's error
        // message names.
        QCOMPARE(verdict(file, expected), problem.contains(QLatin1String("%1")) ? problem.arg(path(file)) : problem);
    }

    // The streams the encoder said the output would hold, each found by its
    // place among those of its kind.
    void streamsAsked_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("streams");
        QTest::addColumn<QString>("problem");
        // Labels count tracks by their place within each kind, from 1. "audio track 2 (fra)"
        // matches the second audio stream, whose language is set to fra.
        const QStringList all{"video track 1", "audio track 1", "audio track 2 (fra)", "subtitle track 1"};
        QTest::newRow("all there") << "tracks.mkv" << all << "";
        QTest::newRow("fewer asked") << "tracks.mkv" << QStringList{"video track 1", "audio track 2 (fra)"} << "";
        // tracks.mkv has only two audio tracks, so the third label is reported as missing.
        QTest::newRow("an audio track missing") << "tracks.mkv" << all + QStringList{"audio track 3 (ger)"}
                                                << "audio track 3 (ger) missing";
        QTest::newRow("a subtitle missing") << "good.mp4" << QStringList{"video track 1", "audio track 1", "subtitle track 1 (eng)"}
                                            << "subtitle track 1 (eng) missing";
        // The picture-only mkv has video but no attached picture, so only the cover label is
        // reported.
        QTest::newRow("the cover missing") << "silent.mkv" << QStringList{"video track 1", "cover picture"}
                                           << "cover picture missing";
    }
    void streamsAsked()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, streams);
        QFETCH(QString, problem);
        Expected expected;
        // With video and audio NotAsked, only the stream list decides the verdict.
        expected.video = expected.audio = Expected::NotAsked;
        expected.streams = streams;
        QCOMPARE(verdict(file, expected), problem);
    }

    // One reading process, started ahead of the first check, serves check
    // after check; starting it ahead gives no verdict of its own.
    void readerKeptBetweenChecks()
    {
        OutputCheck check;
        check.setProgram(TestUtil::encoderPath());
        QSignalSpy finished(&check, &OutputCheck::finished);
        // Starts the reader before any check, so processId() already holds a non-zero id.
        check.prepare();
        QSet<qint64> readers{check.processId()};
        for (const char *name : {"good.mp4", "tracks.mkv", "late.mkv"}) {
            check.start(path(QLatin1String(name)), Expected());
            QVERIFY(finished.wait(60000));
            // A default Expected asks for nothing, so each of these readable files passes with an
            // empty verdict.
            QCOMPARE(finished.takeFirst().first().toString(), QString());
            readers << check.processId();
        }
        // The set holds one id only if each check was served by the process started by prepare().
        QCOMPARE(readers.size(), 1);
        QVERIFY(!readers.contains(0));
        // Each verdict was taken off the spy as it came, so an empty spy means prepare() and the
        // checks sent nothing more.
        QVERIFY(finished.isEmpty());
    }

    // A reader that fails: the job fails with the reason, a reader that is
    // slow but shows progress does not, and the next check works.
    void readerFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("problem");
        QTest::newRow("stalls on the file")
            << "stalls" << "the output could not be checked: reading it showed no progress for 0.5 s";
        QTest::newRow("crashes on the file")
            << "crashes" << "the output cannot be read back: reading it crashed the reader (Segmentation fault)";
        QTest::newRow("slow, showing progress") << "slow" << "";
        QTest::newRow("from an earlier version")
            << "earlier" << "the output could not be checked: %1 cannot check files (it answered "
                            "\"{\"ready\":{\"version\":1}}\"); it may be from an earlier version";
        QTest::newRow("missing") << "missing"
                                 << "the output could not be checked: %1 cannot be run (execvp: No such file or directory)";
    }
    void readerFaults()
    {
        QFETCH(QString, fault);
        QFETCH(QString, problem);
        OutputCheck check;
        QSignalSpy finished(&check, &OutputCheck::finished);
        // Starts a check and returns its one verdict. Anything other than exactly one finished
        // signal within 60 s yields a text no row expects.
        const auto verdictOf = [&](const QString &file) {
            check.start(file, Expected());
            return finished.wait(60000) && finished.size() == 1 ? finished.takeFirst().first().toString()
                                                                : QStringLiteral("no single verdict");
        };
        QString program = TestUtil::encoderPath(), file = path(QStringLiteral("good.mp4"));
        if (fault == QLatin1String("stalls") || fault == QLatin1String("crashes")) {
            // Opening a named pipe waits for a writer that never comes.
            file = path(QStringLiteral("pipe.mp4"));
            check.setProgram(program);
            // A first check with the real encoder, on a readable file, gets the reader running
            // before it is pointed at the pipe.
            QCOMPARE(verdictOf(path(QStringLiteral("good.mp4"))), QString());
            // A 0.5 s limit makes the blocked read end as a stall. For the crash, 60 s lets the
            // signal, not the limit, end the check.
            check.setTimeout(fault == QLatin1String("stalls") ? 500 : 60000);
        } else if (fault == QLatin1String("slow")) {
            // Longer than the time limit in all, never silent that long.
            program = script(QStringLiteral("slow"), "echo '{\"ready\":{\"version\":2}}'\n"
                                                     "for i in 1 2 3 4 5 6 7 8 9 10; do sleep 0.4; "
                                                     "echo '{\"reading\":{\"seconds\":'$i'}}'; done\n"
                                                     "echo '{\"streams\":[{\"index\":0,\"codec_type\":\"video\",\"nb_read_frames\":1}],"
                                                     "\"format\":{},\"packets\":{}}'\n"
                                                     "exec cat >/dev/null\n");
            // The script takes about 4 s in all, past the 2 s limit, but never goes more than 0.4
            // s without a line. The expected pass shows the limit measures silence, not total
            // time.
            check.setTimeout(2000);
        } else if (fault == QLatin1String("earlier")) {
            // Answers with an older version and then stays alive reading its input.
            program = script(QStringLiteral("earlier"), "echo '{\"ready\":{\"version\":1}}'\nexec cat >/dev/null\n");
        } else {
            program = path(QStringLiteral("no such encoder"));
        }
        // For stalls and crashes this sets the same program again.
        check.setProgram(program);
        if (fault == QLatin1String("crashes")) {
            check.start(file, Expected());
            // The reader must exist before it can be sent a signal, and it is blocked opening the
            // pipe.
            QVERIFY(check.processId() > 0);
            // Sending SIGSEGV to the reader makes it end as if it had crashed. The verdict is
            // expected to name the signal.
            QCOMPARE(::kill(pid_t(check.processId()), SIGSEGV), 0);
            QVERIFY(finished.wait(60000));
            QCOMPARE(finished.takeFirst().first().toString(), problem);
        } else {
            // Rows with "%1" name the program, the real encoder path or a script.
            QCOMPARE(verdictOf(file), problem.contains(QLatin1String("%1")) ? problem.arg(program) : problem);
        }
        // After any of these failures no reader process is left running.
        QVERIFY(!check.isRunning());
        // The next check has a reader that works.
        check.setProgram(TestUtil::encoderPath());
        check.setTimeout(120000);
        QCOMPARE(verdictOf(path(QStringLiteral("good.mp4"))), QString());
        // After the 20 ms wait there must be no further verdict, including a late one from the
        // failed reader.
        QTest::qWait(20);
        QCOMPARE(finished.size(), 0);
    }

    // A target size is a limit: a file of that size or less passes, a byte
    // more fails, saying by how much.
    void sizeAgainstTarget_data()
    {
        // A slack of -1 puts the target one byte below the file's size.
        QTest::addColumn<qint64>("slack"); // the target less the file's size
        QTest::addColumn<bool>("over");
        QTest::newRow("under") << qint64(1000) << false;
        QTest::newRow("exactly") << qint64(0) << false;
        QTest::newRow("a byte over") << qint64(-1) << true;
    }
    void sizeAgainstTarget()
    {
        QFETCH(qint64, slack);
        QFETCH(bool, over);
        const qint64 size = QFileInfo(path(QStringLiteral("good.mp4"))).size();
        Expected expected;
        expected.maxBytes = size + slack;
        const QString problem = verdict(QStringLiteral("good.mp4"), expected);
        if (!over)
            QCOMPARE(problem, QString());
        else
            QVERIFY2(problem.startsWith(QStringLiteral("the output is ")) &&
                         problem.contains(QStringLiteral("(%1 bytes), over the target size of ").arg(size)),
                     qPrintable(problem));
    }

    // A start past the end of the input: refused before the run once the
    // input's length is known; caught by the check otherwise. Nothing is
    // left under the output's name either way.
    void startPastTheEnd_data()
    {
        QTest::addColumn<bool>("probed");
        QTest::newRow("length known") << true;
        QTest::newRow("length not known yet") << false;
    }
    void startPastTheEnd()
    {
        QFETCH(bool, probed);
        RunFixture::Clips clips;
        clips.make(path(QStringLiteral("clips")));
        const QString out = path(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        JobQueue queue;
        QVERIFY(queue.addFile(clips.a));
        // Asks for a start 10 minutes in, with no end, on a clip shorter than that.
        queue.setTrim(0, QStringLiteral("00:10:00"), QString());
        if (probed) {
            MediaProbe probe(TestUtil::encoderPath());
            QSignalSpy done(&probe, &MediaProbe::probed);
            probe.probe(clips.a);
            QVERIFY(done.wait(30000));
            // The probed signal carries the MediaInfo as its second argument. Handing it to the
            // queue makes the input's length known before the run.
            queue.setMedia(clips.a, done.first().at(1).value<MediaInfo>());
        }
        Runner runner(&queue);
        runner.setProgramDir(RunFixture::encoderDir());
        RunWatch watch(runner, queue);
        QVERIFY(runner.start(out, RunFixture::settings()));
        QVERIFY(watch.waitFinished());
        QCOMPARE(states(queue), QStringList{"Failed"});
        QVERIFY2(queue.at(0).failureReason.contains(QLatin1String("past the end of the input")),
                 qPrintable(queue.at(0).failureReason));
        // When the length was known, no encoder process was started. Without it, an encoder ran
        // and the check caught the empty output.
        QCOMPARE(watch.pids.isEmpty(), probed);
        // Hidden files count too, so no partial output is left behind.
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // An input cut short while it is converted: the encoder ends well at
    // the new end, the check finds the output short of the length probed
    // when the file was added.
    void inputCutShortMeanwhile()
    {
        const QString input = path(QStringLiteral("cut.mkv"));
        TestUtil::makeClip(input, QStringLiteral("testsrc2=size=320x240:rate=25:duration=60"),
                           QStringLiteral("sine=frequency=440:duration=60"));
        const QString out = path(QStringLiteral("cut-out"));
        QVERIFY(QDir().mkpath(out));
        JobQueue queue;
        QVERIFY(queue.addFile(input));
        MediaProbe probe(TestUtil::encoderPath());
        QSignalSpy done(&probe, &MediaProbe::probed);
        probe.probe(input);
        QVERIFY(done.wait(30000));
        queue.setMedia(input, done.first().at(1).value<MediaInfo>());
        Runner runner(&queue);
        runner.setProgramDir(RunFixture::encoderDir());
        RunWatch watch(runner, queue);
        bool cut = false;
        // On the first progress report with time done, the input is cut to a fifth of its size.
        // The flag makes this happen once.
        connect(&runner, &Runner::jobProgress, &watch.context, [&](quint64, const JobProgress &p) {
            if (cut || p.secondsDone <= 0)
                return;
            cut = true;
            QFile file(input);
            QVERIFY(file.resize(file.size() / 5));
        });
        QVERIFY(runner.start(out, RunFixture::slowSettings()));
        QVERIFY(watch.waitFinished());
        QVERIFY(cut);
        QCOMPARE(states(queue), QStringList{"Failed"});
        // The 60 s comes from the probe made when the file was added, not from the input as it is
        // after the cut.
        QVERIFY2(queue.at(0).failureReason.startsWith(QLatin1String("output is ")) &&
                     queue.at(0).failureReason.endsWith(QLatin1String(" s, expected 60 s")),
                 qPrintable(queue.at(0).failureReason));
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

// Runs the tests with a non-GUI application. The event loop it provides is what QSignalSpy::wait
// and qWait run in.
QTEST_GUILESS_MAIN(TestOutputCheck)
#include "tst_outputcheck.moc"

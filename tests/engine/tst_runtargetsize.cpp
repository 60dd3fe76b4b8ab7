// Runs that aim at a file size, with the real encoder on a short clip: the
// file lands within the target and its row tells the size reached; a target
// that cannot be met is refused with the smallest size that works, before
// any encoder starts once the probe has told the input's length (by the
// encoder in the same words otherwise); a pass that lands over is encoded
// again and the log says so; the speed chosen reaches the encoder.
#include "RunFixture.h"
#include "TestFiles.h"

#include "engine/media/MediaProbe.h"
#include "engine/profiles/TargetSize.h"
#include "engine/queue/JobQueue.h"
#include "engine/running/Runner.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using RunFixture::RunWatch;
using RunFixture::states;

class TestRunTargetSize : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_clip; // 4 s, 160x120 at 25 fps, a moving picture; stereo sine
    MediaInfo m_clipMedia;

    QString path(const QString &name) const { return m_tmp.filePath(name); }

    MediaInfo probe(const QString &file)
    {
        MediaProbe prober(TestUtil::encoderPath());
        QSignalSpy done(&prober, &MediaProbe::probed);
        prober.probe(file);
        if (!done.wait(60000))
            return {};
        return done.first().at(1).value<MediaInfo>();
    }

    static JobSettings settings(const QString &format, const QString &ext, const QString &videoCodec,
                                const QString &audioCodec, const QString &audioBitrate, const QString &target)
    {
        JobSettings s;
        s.formatName = format;
        s.extension = ext;
        s.videoCodec = videoCodec;
        s.videoBitrate = target;
        s.frameRate = s.videoSize = s.sampleRate = s.channels = QStringLiteral("auto");
        s.audioCodec = audioCodec;
        s.audioBitrate = audioBitrate;
        return s;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_clip = path(QStringLiteral("clip.mkv"));
        QByteArray said;
        QVERIFY2(TestUtil::run(QStringLiteral("ffmpeg"),
                               {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=4",
                                "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=4", "-ac", "2",
                                "-c:v", "ffv1", "-c:a", "pcm_s16le", m_clip},
                               &said),
                 said.constData());
        m_clipMedia = probe(m_clip);
        QVERIFY(m_clipMedia.readable && m_clipMedia.durationSeconds > 3.9);
    }

    void aimsAtSize_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("videoCodec");
        QTest::addColumn<QString>("audioCodec");
        QTest::addColumn<QString>("audioBitrate");
        QTest::addColumn<QString>("videoSize");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<bool>("probed");   // the probe answered before the run
        QTest::addColumn<QString>("outcome"); // "done" and what the encoder wrote, or why it failed
        QTest::addColumn<bool>("encoderStarts");
        QTest::addColumn<double>("least"); // of the target a finished file reaches

        // x264 writes its settings into the stream: the faster preset's
        // sub-pixel search shows the speed reached it.
        QTest::newRow("x264, faster") << "mp4" << "libx264" << "aac" << "64" << "auto" << "Size: 0.08 MB" << "faster"
                                      << true << "done subme=2 " << true << 0.75;
        QTest::newRow("VP9, before the probe answers") << "webm" << "libvpx-vp9" << "libopus" << "64" << "auto"
                                                       << "Size: 0.08 MB" << "faster" << false << "done" << true
                                                       << 0.75;
        // One pass at a variable rate lands well off the rate it is given:
        // it is encoded again until it lands within 95 % of the target.
        QTest::newRow("SVT-AV1, one pass") << "matroska" << "libsvtav1" << "libopus" << "64" << "auto"
                                           << "Size: 0.09 MB" << "balanced" << true << "done" << true << 0.95;
        QTest::newRow("less than the sound, known from the probe")
            << "mp4" << "libx264" << "aac" << "128" << "auto" << "Size: 0.02 MB" << "balanced" << true
            << "a target size of 20.0 kB is less than the sound alone (64.0 kB at 128 kbit/s); the smallest size that "
               "works is 0.1 MB"
            << false << 0.0;
        QTest::newRow("less than the sound, told by the encoder")
            << "mp4" << "libx264" << "aac" << "128" << "auto" << "Size: 0.02 MB" << "balanced" << false
            << "a target size of 20.0 kB is less than the sound alone (64.0 kB at 128 kbit/s); the smallest size that "
               "works is 0.1 MB"
            << true << 0.0;
        QTest::newRow("too little for the frame size")
            << "mp4" << "libx264" << "aac" << "32" << "640x480" << "Size: 0.04 MB" << "balanced" << true
            << "a target size of 40.0 kB leaves 36 kbit/s for the 640x480 video, below the least it needs "
               "(61 kbit/s); the smallest size that works is 0.1 MB"
            << false << 0.0;
    }
    void aimsAtSize()
    {
        QFETCH(QString, format);
        QFETCH(QString, videoCodec);
        QFETCH(QString, audioCodec);
        QFETCH(QString, audioBitrate);
        QFETCH(QString, videoSize);
        QFETCH(QString, target);
        QFETCH(QString, speed);
        QFETCH(bool, probed);
        QFETCH(QString, outcome);
        QFETCH(bool, encoderStarts);
        QFETCH(double, least);

        const QString out = path(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        RunFixture::freshFolder(out);
        JobQueue queue;
        queue.setStateTexts({"Waiting", "Converting %1 %", "Done", "Failed", "Stopped", "Skipped", "Unreadable"});
        QVERIFY(queue.addFile(m_clip));
        if (probed)
            queue.setMedia(m_clip, m_clipMedia);
        Runner runner(&queue);
        runner.setProgramDir(RunFixture::encoderDir());
        RunWatch watch(runner, queue);
        JobSettings s = settings(format, format, videoCodec, audioCodec, audioBitrate, target);
        s.videoSize = videoSize;
        s.speed = speed;
        QVERIFY(runner.start(out, s));
        QVERIFY(watch.waitFinished());
        QCOMPARE(watch.events.contains(QStringLiteral("encoder 0")), encoderStarts);

        const Job &job = queue.at(0);
        const qint64 bytes = *TargetSize::fromBoxText(target);
        if (!outcome.startsWith(QLatin1String("done"))) {
            QCOMPARE(states(queue), QStringList{"Failed"});
            QCOMPARE(job.failureReason, outcome);
            QCOMPARE(job.failureKind, FailureKind::OutputRefused);
            QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
            return;
        }
        QVERIFY2(states(queue) == QStringList{"Done"}, qPrintable(job.failureReason));
        const qint64 size = QFileInfo(job.outputPath).size();
        QVERIFY2(size <= bytes && size >= bytes * least, qPrintable(QString::number(size)));
        QCOMPARE(job.outputBytes, size);
        QCOMPARE(job.targetBytes, bytes);
        QCOMPARE(queue.stateText(job), QStringLiteral("Done (%1)").arg(TargetSize::sizeText(size)));
        const QByteArray written = outcome.mid(4).toLatin1();
        if (!written.isEmpty())
            QVERIFY2(TestUtil::readFile(job.outputPath).contains(written), written.constData());
        QCOMPARE(RunFixture::partialFiles(out), QStringList());
    }

    // Sound copied from a FLAC track, whose rate nothing told beforehand,
    // makes the first file too big: the encoder encodes it again at a lower
    // rate, the log and the job's notes say so, and the file fits.
    void passOverTargetEncodedAgain()
    {
        const QString noise = path(QStringLiteral("flacnoise.mkv"));
        QByteArray said;
        QVERIFY2(TestUtil::run(QStringLiteral("ffmpeg"),
                               {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                "nullsrc=s=160x120:r=25:d=2,geq=random(1)*255:128:128", "-f", "lavfi", "-i",
                                "anoisesrc=d=2:c=white:r=48000:seed=42", "-ac", "2", "-c:v", "ffv1", "-c:a", "flac", noise},
                               &said),
                 said.constData());
        const QString out = path(QStringLiteral("again"));
        RunFixture::freshFolder(out);
        JobQueue queue;
        QVERIFY(queue.addFile(noise));
        queue.setMedia(noise, probe(noise));
        Runner runner(&queue);
        runner.setProgramDir(RunFixture::encoderDir());
        runner.setLogPath(path(QStringLiteral("again.log")));
        runner.setLogEnabled([] { return true; });
        RunWatch watch(runner, queue);
        QVERIFY(runner.start(out, settings("matroska", "mkv", "libx264", "copy", "auto", "Size: 0.6 MB")));
        QVERIFY(watch.waitFinished());
        const Job &job = queue.at(0);
        QVERIFY2(states(queue) == QStringList{"Done"}, qPrintable(job.failureReason));
        QVERIFY(QFileInfo(job.outputPath).size() <= 600000);
        const QByteArray again = "over the target of 600 kB; encoding the second pass again at";
        QVERIFY2(TestUtil::readFile(path(QStringLiteral("again.log"))).contains(again), "not in the log");
        QVERIFY2(job.notes.join(QLatin1Char('\n')).contains(QString::fromLatin1(again)), qPrintable(job.notes.join('\n')));
    }

    // Noise that SVT-AV1 makes no smaller than about 50 kB whatever rate it
    // is given: a lower rate hardly shrinks the file, so the job stops
    // trying and fails with the smallest size that works, leaving nothing;
    // and that size then works.
    void belowWhatTheEncoderReaches()
    {
        const QString noise = path(QStringLiteral("noise.mkv"));
        QByteArray said;
        QVERIFY2(TestUtil::run(QStringLiteral("ffmpeg"),
                               {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                "nullsrc=s=160x120:r=25:d=2,geq=random(1)*255:128:128", "-c:v", "ffv1", noise},
                               &said),
                 said.constData());
        const MediaInfo media = probe(noise);
        const auto convert = [&](const QString &target, const QString &out, const QString &log) {
            RunFixture::freshFolder(out);
            auto queue = std::make_unique<JobQueue>();
            if (!queue->addFile(noise))
                return queue;
            queue->setMedia(noise, media);
            Runner runner(queue.get());
            runner.setProgramDir(RunFixture::encoderDir());
            runner.setLogPath(log);
            runner.setLogEnabled([] { return true; });
            RunWatch watch(runner, *queue);
            // A number among the settings is no reason to blame one.
            JobSettings s = settings("matroska", "mkv", "libsvtav1", "libopus", "64", target);
            s.channels = QStringLiteral("2");
            if (runner.start(out, s))
                watch.waitFinished();
            return queue;
        };

        const QString out = path(QStringLiteral("floor"));
        const auto refused = convert(QStringLiteral("Size: 0.03 MB"), out, path(QStringLiteral("floor.log")));
        const Job &job = refused->at(0);
        QCOMPARE(states(*refused), QStringList{"Failed"});
        QCOMPARE(job.failureKind, FailureKind::OutputRefused);
        static const QRegularExpression why(QStringLiteral(
            "\\Athe file came out at \\d+\\.\\d kB, over the target of 30.0 kB after \\d attempts \\(a lower rate hardly made it smaller\\); it cannot be made "
            "smaller at these settings; the smallest size that works is about (\\d+\\.\\d) MB\\z"));
        const QRegularExpressionMatch m = why.match(job.failureReason);
        QVERIFY2(m.hasMatch(), qPrintable(job.failureReason));
        QVERIFY2(TestUtil::readFile(path(QStringLiteral("floor.log"))).contains("over the target of 30.0 kB; encoding again at"),
                 "not in the log");
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());

        const QString works = QStringLiteral("Size: %1 MB").arg(m.captured(1));
        const auto fits = convert(works, path(QStringLiteral("fits")), path(QStringLiteral("fits.log")));
        QVERIFY2(states(*fits) == QStringList{"Done"}, qPrintable(fits->at(0).failureReason));
        QVERIFY(QFileInfo(fits->at(0).outputPath).size() <= *TargetSize::fromBoxText(works));
    }
};

QTEST_GUILESS_MAIN(TestRunTargetSize)
#include "tst_runtargetsize.moc"

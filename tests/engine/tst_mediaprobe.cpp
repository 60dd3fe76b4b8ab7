// Media probing with the real ffprobe on short clips made by ffmpeg.
#include "engine/media/MediaProbe.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/stat.h>

class TestMediaProbe : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readsClips_data();
    void readsClips();
    void unreadableFiles_data();
    void unreadableFiles();
    void missingProgram();
    void hungProbeTimesOut();
    void poolRunsAtMostN_data();
    void poolRunsAtMostN();
    void cancelAndClear();
    void infoFromJson_data();
    void infoFromJson();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // A shell script standing in for ffprobe that runs the real one.
    QString writeWrapper(const QString &name, const QByteArray &body);
    // Probes each path and returns the results by path once all arrived.
    static QHash<QString, MediaInfo> probeAll(MediaProbe &probe, const QStringList &paths,
                                              QStringList *order = nullptr);

    QTemporaryDir m_dir;
};

static bool makeClip(const QStringList &inputArgs, const QString &output)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y"} + inputArgs
                                             + QStringList{"file:" + output});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

void TestMediaProbe::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(makeClip({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
                      "sine=frequency=440:duration=1", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"},
                     path("video.mp4")));
    QVERIFY(makeClip({"-f", "lavfi", "-i", "sine=frequency=440:duration=1.5", "-c:a", "libmp3lame"},
                     path("audio.mp3")));
    for (const char *oddName : {"with  blanks.mp4", "-starts with dash.mp4", "quotes ' and \".mp4",
                                "colon:in name.mp4", "ünïcødé 名前.mp4"})
        QVERIFY(QFile::copy(path("video.mp4"), path(QString::fromUtf8(oddName))));
}

QString TestMediaProbe::writeWrapper(const QString &name, const QByteArray &body)
{
    QFile script(path(name));
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\n" + body);
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    return script.fileName();
}

QHash<QString, MediaInfo> TestMediaProbe::probeAll(MediaProbe &probe, const QStringList &paths, QStringList *order)
{
    QHash<QString, MediaInfo> results;
    QObject context;
    QObject::connect(&probe, &MediaProbe::probed, &context, [&](const QString &p, const MediaInfo &info) {
        results.insert(p, info);
        if (order)
            *order << p;
    });
    for (const QString &p : paths)
        probe.probe(p);
    QDeadlineTimer deadline(60000);
    while (results.size() < paths.size() && !deadline.hasExpired())
        QTest::qWait(10);
    return results;
}

void TestMediaProbe::readsClips_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<double>("duration");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("videoCodec");
    QTest::addColumn<QString>("audioCodec");
    QTest::addColumn<double>("frameRate");
    QTest::addColumn<bool>("audioOnly");
    QTest::addColumn<QString>("formatName");

    QTest::newRow("video clip") << "video.mp4" << 1.0 << 160 << 120 << "mpeg4" << "aac" << 25.0 << false
                                << "mov,mp4,m4a,3gp,3g2,mj2";
    QTest::newRow("audio only") << "audio.mp3" << 1.5 << 0 << 0 << "" << "mp3" << 0.0 << true << "mp3";
    // Names that a shell or an option parser would take apart.
    for (const char *oddName : {"with  blanks.mp4", "-starts with dash.mp4", "quotes ' and \".mp4",
                                "colon:in name.mp4", "ünïcødé 名前.mp4"})
        QTest::newRow(oddName) << QString::fromUtf8(oddName) << 1.0 << 160 << 120 << "mpeg4" << "aac" << 25.0
                               << false << "mov,mp4,m4a,3gp,3g2,mj2";
}

void TestMediaProbe::readsClips()
{
    QFETCH(QString, fileName);
    QFETCH(double, duration);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, videoCodec);
    QFETCH(QString, audioCodec);
    QFETCH(double, frameRate);
    QFETCH(bool, audioOnly);
    QFETCH(QString, formatName);

    // Relative to the working folder, so a name can start with "-" or hold
    // a colon that the command line of ffprobe could misread.
    const QString previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    auto restoreFolder = qScopeGuard([&] { QDir::setCurrent(previousFolder); });
    MediaProbe probe;
    QSignalSpy probed(&probe, &MediaProbe::probed);
    probe.probe(fileName);
    QCOMPARE(probed.size(), 0); // never from inside probe()
    QVERIFY(probed.wait(30000));
    QCOMPARE(probed[0][0].toString(), fileName);
    const MediaInfo info = probed[0][1].value<MediaInfo>();
    QVERIFY2(info.readable, qPrintable(info.error));
    QVERIFY(info.error.isEmpty());
    QVERIFY2(qAbs(info.durationSeconds - duration) < 0.1, qPrintable(QString::number(info.durationSeconds)));
    QCOMPARE(info.width, width);
    QCOMPARE(info.height, height);
    QCOMPARE(info.videoCodec, videoCodec);
    QCOMPARE(info.audioCodec, audioCodec);
    QCOMPARE(info.frameRate, frameRate);
    QCOMPARE(info.audioOnly, audioOnly);
    QCOMPARE(info.formatName, formatName);
}

void TestMediaProbe::unreadableFiles_data()
{
    QTest::addColumn<QByteArray>("content"); // "<missing>" or "<folder>" for no file
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("text named .mp4") << QByteArray("Not a video, just text.\n") << "Invalid data";
    QTest::newRow("empty file") << QByteArray() << "Invalid data";
    QTest::newRow("missing file") << QByteArray("<missing>") << "No such file";
    QTest::newRow("folder") << QByteArray("<folder>") << "Is a directory";
}

void TestMediaProbe::unreadableFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, errorPart);
    const QString file = path(QStringLiteral("unreadable %1.mp4").arg(QTest::currentDataTag()));
    if (content == "<folder>") {
        QVERIFY(QDir().mkpath(file));
    } else if (content != "<missing>") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    MediaProbe probe;
    QSignalSpy probed(&probe, &MediaProbe::probed);
    probe.probe(file);
    QVERIFY(probed.wait(30000));
    const MediaInfo info = probed[0][1].value<MediaInfo>();
    QVERIFY(!info.readable);
    QVERIFY2(info.error.contains(errorPart), qPrintable(info.error));
    // The message names the file as the user gave it.
    QVERIFY2(info.error.startsWith(file), qPrintable(info.error));
    QCOMPARE(info.durationSeconds, 0.0);
}

void TestMediaProbe::missingProgram()
{
    MediaProbe probe;
    probe.setProgram(QStringLiteral("/nonexistent/ffprobe"));
    const QStringList paths{path("video.mp4"), path("audio.mp3"), path("with  blanks.mp4")};
    const QHash<QString, MediaInfo> results = probeAll(probe, paths);
    QCOMPARE(results.size(), paths.size());
    for (const MediaInfo &info : results) {
        QVERIFY(!info.readable);
        QVERIFY2(info.error.contains("ffprobe could not be started"), qPrintable(info.error));
    }
    QCOMPARE(probe.runningCount(), 0);
}

void TestMediaProbe::hungProbeTimesOut()
{
    // Opening a named pipe waits for a writer that never comes.
    const QString fifo = path("pipe.mp4");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    MediaProbe probe;
    probe.setTimeout(300);
    QSignalSpy probed(&probe, &MediaProbe::probed);
    probe.probe(fifo);
    QVERIFY(probed.wait(30000));
    const MediaInfo info = probed[0][1].value<MediaInfo>();
    QVERIFY(!info.readable);
    QVERIFY2(info.error.contains("no answer within 0.3 s"), qPrintable(info.error));
    QTRY_COMPARE(probe.runningCount(), 0);
}

void TestMediaProbe::poolRunsAtMostN_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("fileCount");
    QTest::newRow("one at a time") << 1 << 8;
    QTest::newRow("three at a time") << 3 << 30;
}

void TestMediaProbe::poolRunsAtMostN()
{
    QFETCH(int, limit);
    QFETCH(int, fileCount);
    // Each run leaves a mark for as long as it lives and writes down how
    // many marks it sees when it starts: never more than run at once.
    const QString marks = path(QStringLiteral("marks-%1").arg(limit));
    const QString log = path(QStringLiteral("counts-%1.txt").arg(limit));
    QVERIFY(QDir().mkpath(marks));
    qputenv("ZENDREL_MARKS", QFile::encodeName(marks));
    qputenv("ZENDREL_COUNTS", QFile::encodeName(log));
    const QString wrapper = writeWrapper(QStringLiteral("counting-ffprobe"),
                                         "mkdir \"$ZENDREL_MARKS/$$\"\n"
                                         "ls \"$ZENDREL_MARKS\" | wc -l >>\"$ZENDREL_COUNTS\"\n"
                                         "ffprobe \"$@\"; rc=$?\n"
                                         "rmdir \"$ZENDREL_MARKS/$$\"\n"
                                         "exit $rc\n");

    QStringList paths;
    for (int i = 0; i < fileCount; ++i) {
        paths << path(QStringLiteral("pool-%1-%2.mp4").arg(limit).arg(i));
        QVERIFY(QFile::link(path("video.mp4"), paths.last()));
    }
    MediaProbe probe;
    probe.setProgram(wrapper);
    probe.setMaxRunning(limit);
    QStringList order;
    const QHash<QString, MediaInfo> results = probeAll(probe, paths, &order);

    QCOMPARE(results.size(), paths.size());
    for (const MediaInfo &info : results)
        QVERIFY2(info.readable, qPrintable(info.error));
    QFile counts(log);
    QVERIFY(counts.open(QIODevice::ReadOnly));
    int most = 0, runs = 0;
    for (const QByteArray &line : counts.readAll().split('\n')) {
        if (!line.trimmed().isEmpty()) {
            most = std::max(most, line.trimmed().toInt());
            ++runs;
        }
    }
    QCOMPARE(runs, paths.size());
    QCOMPARE(most, limit);
    if (limit == 1)
        QCOMPARE(order, paths); // first in, first out
    QCOMPARE(probe.runningCount(), 0);
    QCOMPARE(probe.pendingCount(), 0);
}

// The process ids the slow stand-in wrote down, one a run.
static QList<pid_t> slowRuns(const QString &pidFile)
{
    QFile file(pidFile);
    QList<pid_t> pids;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                pids << line.trimmed().toInt();
    return pids;
}

void TestMediaProbe::cancelAndClear()
{
    // Paths with "slow" in them keep their probe running until killed.
    const QString pids = path("slow-pids.txt");
    qputenv("ZENDREL_SLOW_PIDS", QFile::encodeName(pids));
    const QString wrapper = writeWrapper(QStringLiteral("slow-ffprobe"),
                                         "case \"$*\" in *slow*) echo $$ >>\"$ZENDREL_SLOW_PIDS\"; exec sleep 60 ;; esac\n"
                                         "exec ffprobe \"$@\"\n");
    const QString slow = path("slow.mp4");
    QVERIFY(QFile::link(path("video.mp4"), slow));
    MediaProbe probe;
    probe.setProgram(wrapper);
    probe.setMaxRunning(1);
    QStringList reported;
    connect(&probe, &MediaProbe::probed, this, [&](const QString &p, const MediaInfo &) { reported << p; });

    // A waiting path and a running one are both dropped; a path asked for
    // twice while waiting is probed once.
    const QString a = path("video.mp4"), b = path("audio.mp3"), c = path("with  blanks.mp4");
    probe.probe(slow);
    probe.probe(a);
    probe.probe(a);
    probe.probe(b);
    probe.probe(c);
    QCOMPARE(probe.pendingCount(), 4);
    QTRY_COMPARE(slowRuns(pids).size(), 1);
    QCOMPARE(probe.runningCount(), 1);
    probe.cancel(b);
    probe.cancel(slow);
    QTRY_COMPARE(reported.size(), 2);
    QCOMPARE(reported, QStringList({a, c}));

    // Clearing a long queue ends its running probe and forgets the rest;
    // the probe takes new paths afterwards.
    probe.probe(slow);
    for (int i = 0; i < 1000; ++i)
        probe.probe(path(QStringLiteral("never probed %1.mp4").arg(i)));
    QTRY_COMPARE(slowRuns(pids).size(), 2);
    QCOMPARE(probe.runningCount(), 1);
    QCOMPARE(probe.pendingCount(), 1000);
    probe.clear();
    QCOMPARE(probe.pendingCount(), 0);
    QTRY_COMPARE(probe.runningCount(), 0);
    probe.probe(b);
    QTRY_COMPARE(reported.size(), 3);
    QCOMPARE(reported.last(), b);

    // Deleting the probe (the window closes) kills what runs, without
    // waiting for it.
    QTest::failOnWarning(QRegularExpression("Destroyed while process"));
    auto doomed = std::make_unique<MediaProbe>();
    doomed->setProgram(wrapper);
    doomed->probe(slow);
    QTRY_COMPARE(slowRuns(pids).size(), 3);
    QCOMPARE(doomed->runningCount(), 1);
    doomed.reset();

    // Every slow run was killed, none just forgotten.
    for (const pid_t pid : slowRuns(pids))
        QTRY_VERIFY2(::kill(pid, 0) == -1 && errno == ESRCH, qPrintable(QString::number(pid)));
}

void TestMediaProbe::infoFromJson_data()
{
    // ffprobe answers this program has to cope with.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("errorPart");
    QTest::addColumn<bool>("audioOnly");
    QTest::addColumn<QString>("videoCodec");
    QTest::addColumn<double>("frameRate");
    QTest::addColumn<double>("duration");

    QTest::newRow("not JSON") << QByteArray("Segmentation fault") << false << "cannot be read" << false << ""
                              << 0.0 << 0.0;
    QTest::newRow("cut short") << QByteArray(R"({"streams": [{"codec_type": "vid)") << false << "cannot be read"
                               << false << "" << 0.0 << 0.0;
    QTest::newRow("no streams") << QByteArray(R"({"format": {"format_name": "tty", "duration": "2.0"}})")
                                << false << "No audio or video stream" << false << "" << 0.0 << 2.0;
    QTest::newRow("subtitles only")
        << QByteArray(R"({"streams": [{"codec_type": "subtitle", "codec_name": "subrip"}],
                          "format": {"format_name": "srt"}})")
        << false << "No audio or video stream" << false << "" << 0.0 << 0.0;
    QTest::newRow("cover art is no video")
        << QByteArray(R"({"streams": [{"codec_type": "audio", "codec_name": "mp3"},
                                      {"codec_type": "video", "codec_name": "mjpeg", "width": 300, "height": 300,
                                       "avg_frame_rate": "0/0", "r_frame_rate": "90000/1",
                                       "disposition": {"attached_pic": 1}}],
                          "format": {"format_name": "mp3", "duration": "183.5"}})")
        << true << "" << true << "" << 0.0 << 183.5;
    QTest::newRow("unknown length, rate from r_frame_rate")
        << QByteArray(R"({"streams": [{"codec_type": "video", "codec_name": "h264", "width": 640, "height": 480,
                                       "avg_frame_rate": "0/0", "r_frame_rate": "30000/1001"}],
                          "format": {"format_name": "h264", "duration": "N/A"}})")
        << true << "" << false << "h264" << 30000.0 / 1001 << 0.0;
}

void TestMediaProbe::infoFromJson()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    QFETCH(QString, errorPart);
    QFETCH(bool, audioOnly);
    QFETCH(QString, videoCodec);
    QFETCH(double, frameRate);
    QFETCH(double, duration);

    const MediaInfo info = MediaProbe::infoFromJson(json);
    QCOMPARE(info.readable, readable);
    QCOMPARE(info.error.isEmpty(), errorPart.isEmpty());
    QVERIFY2(info.error.contains(errorPart), qPrintable(info.error));
    QCOMPARE(info.audioOnly, audioOnly);
    QCOMPARE(info.videoCodec, videoCodec);
    QCOMPARE(info.frameRate, frameRate);
    QCOMPARE(info.durationSeconds, duration);
}

QTEST_GUILESS_MAIN(TestMediaProbe)
#include "tst_mediaprobe.moc"

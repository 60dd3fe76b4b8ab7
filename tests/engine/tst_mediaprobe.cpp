// Media probing with the real encoder program's probe mode on short clips
// made by ffmpeg.
#include "TestFiles.h"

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
    void programCannotProbe_data();
    void programCannotProbe();
    void crashedProbeGoesOn_data();
    void crashedProbeGoesOn();
    void hungProbeTimesOut();
    void fewProcessesForManyFiles_data();
    void fewProcessesForManyFiles();
    void cancelAndClear();
    void infoFromJson_data();
    void infoFromJson();
    void knownStreams_data();
    void knownStreams();

private:
    // Names resolve inside the temporary folder made for this test object.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // A shell script of the given body.
    QString writeWrapper(const QString &name, const QByteArray &body);
    // Probes each path and returns the results by path once all arrived.
    static QHash<QString, MediaInfo> probeAll(MediaProbe &probe, const QStringList &paths,
                                              QStringList *order = nullptr);

    // A QTemporaryDir removes its folder and everything the tests put into it when it is
    // destroyed.
    QTemporaryDir m_dir;
};

// Runs ffmpeg from the search path. -nostdin keeps it from reading the terminal, and -y lets it
// overwrite. The "file:" prefix keeps a colon in the output name from being read as a protocol.
// Its own errors go straight to the test log. Returns true only when it ends normally within 60 s
// with exit code 0.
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
    // A one-second 160×120 test pattern at 25 frames per second with a 440 Hz tone, as mpeg4 video
    // and aac audio; -shortest ends it with the shorter input.
    QVERIFY(makeClip({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
                      "sine=frequency=440:duration=1", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"},
                     path("video.mp4")));
    QVERIFY(makeClip({"-f", "lavfi", "-i", "sine=frequency=440:duration=1.5", "-c:a", "libmp3lame"},
                     path("audio.mp3")));
    // Copies of video.mp4 under names with a double blank, a leading dash, both quote marks, a
    // colon and non-ASCII letters.
    for (const char *oddName : {"with  blanks.mp4", "-starts with dash.mp4", "quotes ' and \".mp4",
                                "colon:in name.mp4", "ünïcødé 名前.mp4"})
        QVERIFY(QFile::copy(path("video.mp4"), path(QString::fromUtf8(oddName))));
}

// Returns an empty string when the file cannot be opened. The body follows a "#!/bin/sh" line, and
// the script is closed before its owner-execute bit is added and its path returned, so the whole
// body is on disk before it can be run.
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
    // The connection is tied to the local context object, so it ends when probeAll returns. A
    // probe answering later can then never write to the locals the lambda captured by reference.
    QObject::connect(&probe, &MediaProbe::probed, &context, [&](const QString &p, const MediaInfo &info) {
        results.insert(p, info);
        if (order)
            *order << p;
    });
    for (const QString &p : paths)
        probe.probe(p);
    // Spins the event loop in 10 ms steps until every path has answered or 60 s have passed. The
    // result may therefore be partial, which is why callers check its size.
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
    // An audio-only file reports no picture: width, height and frame rate are 0 and the video
    // codec is empty.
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
    // a colon that FFmpeg could misread as an option or a protocol.
    const QString previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    // The guard restores the previous folder even when a failed check returns from the test early.
    auto restoreFolder = qScopeGuard([&] { QDir::setCurrent(previousFolder); });
    MediaProbe probe(TestUtil::encoderPath());
    QSignalSpy probed(&probe, &MediaProbe::probed);
    probe.probe(fileName);
    QCOMPARE(probed.size(), 0); // never from inside probe()
    QVERIFY(probed.wait(30000));
    // The path comes back exactly as given, relative here, not resolved to an absolute one.
    QCOMPARE(probed[0][0].toString(), fileName);
    const MediaInfo info = probed[0][1].value<MediaInfo>();
    QVERIFY2(info.readable, qPrintable(info.error));
    QVERIFY(info.error.isEmpty());
    // The duration must be within 0.1 s of the length the clip was made with.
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
    // The data tag goes into the name, e.g. "unreadable missing file.mp4", so each row uses its
    // own path.
    const QString file = path(QStringLiteral("unreadable %1.mp4").arg(QTest::currentDataTag()));
    if (content == "<folder>") {
        // The "folder" case makes a directory that carries an .mp4 name.
        QVERIFY(QDir().mkpath(file));
    } else if (content != "<missing>") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    MediaProbe probe(TestUtil::encoderPath());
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

void TestMediaProbe::programCannotProbe_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("errorPart");
    // A path that does not exist cannot be started, /bin/false ends at once with code 1, and
    // /bin/echo just prints back what it was given, starting with "--probe".
    QTest::newRow("missing") << "/nonexistent/libm9s.exe" << "could not be started";
    QTest::newRow("ends at once") << "/bin/false" << "cannot read media files: it ended with exit code 1";
    QTest::newRow("says why") << "says-why" << "cannot read media files: libm9s: error: unknown option --probe";
    QTest::newRow("answers something else") << "/bin/echo" << "cannot read media files: it answered \"--probe\"";
}

void TestMediaProbe::programCannotProbe()
{
    QFETCH(QString, program);
    QFETCH(QString, errorPart);
    // An encoder program from before the probe mode says so and ends.
    if (program == "says-why")
        program = writeWrapper("old-libm9s", "echo 'libm9s: error: unknown option --probe' >&2\nexit 2\n");
    MediaProbe probe(program);
    QSignalSpy probed(&probe, &MediaProbe::probed);
    QSignalSpy unavailable(&probe, &MediaProbe::unavailable);
    // Three files are queued before the program's failure is known.
    for (const QString &p : {path("video.mp4"), path("audio.mp3"), path("with  blanks.mp4")})
        probe.probe(p);
    // No file is called unreadable for what the program lacks.
    QVERIFY(unavailable.wait(30000));
    // The whole batch ends in a single unavailable signal, not one per file. Nothing is left
    // running or waiting, and no file is reported at all.
    QCOMPARE(unavailable.size(), 1);
    const QString reason = unavailable.at(0).at(0).toString();
    QVERIFY2(reason.contains(errorPart), qPrintable(reason));
    QTRY_COMPARE(probe.runningCount(), 0);
    QCOMPARE(probe.pendingCount(), 0);
    QCOMPARE(probed.size(), 0);

    // Files asked for later are tried again, with a program that works now.
    probe.setProgram(TestUtil::encoderPath());
    // Once setProgram names a working program, a new request succeeds and unavailable is not
    // emitted again.
    QVERIFY(probeAll(probe, {path("video.mp4")}).value(path("video.mp4")).readable);
    QCOMPARE(unavailable.size(), 1);
}

void TestMediaProbe::crashedProbeGoesOn_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("segmentation fault") << SIGSEGV << "crashed the media probe (Segmentation fault)";
    QTest::newRow("killed") << SIGKILL << "crashed the media probe (Killed)";
}

void TestMediaProbe::crashedProbeGoesOn()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, errorPart);
    // The probe crashes while it reads the pipe (opening it waits for a
    // writer); the files queued behind it are read by a new process.
    const QString fifo = path(QStringLiteral("crash %1.mp4").arg(signalNumber));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    MediaProbe probe(TestUtil::encoderPath());
    // With one process at most, the four paths are read strictly in turn by the same process until
    // it dies.
    probe.setMaxRunning(1);
    QHash<QString, MediaInfo> results;
    QStringList order;
    connect(&probe, &MediaProbe::probed, this, [&](const QString &p, const MediaInfo &info) {
        results.insert(p, info);
        order << p;
    });
    const QString first = path("video.mp4"), later = path("audio.mp3"), last = path("with  blanks.mp4");
    for (const QString &p : {first, fifo, later, last})
        probe.probe(p);
    // Once the first clip has answered, the single process is stuck on the pipe, and its pid is
    // the one signalled below.
    QTRY_COMPARE(order, QStringList{first});
    const QList<qint64> crashed = probe.processIds();
    QCOMPARE(crashed.size(), 1);
    QCOMPARE(::kill(pid_t(crashed.first()), signalNumber), 0);

    // All four answers arrive in the order asked. The pipe is reported unreadable with the crash
    // reason, and the two files after it are read by the replacement process.
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 4, 30000);
    QCOMPARE(order, (QStringList{first, fifo, later, last}));
    QVERIFY(!results[fifo].readable);
    QVERIFY2(results[fifo].error.contains(errorPart), qPrintable(results[fifo].error));
    QVERIFY2(results[later].readable, qPrintable(results[later].error));
    QVERIFY2(results[last].readable, qPrintable(results[last].error));
    // The new process stays alive after answering, and it has a different pid from the killed one.
    QCOMPARE(probe.runningCount(), 1);
    QVERIFY(probe.processIds().first() != crashed.first());
}

void TestMediaProbe::hungProbeTimesOut()
{
    // Opening a named pipe waits for a writer that never comes.
    const QString fifo = path("pipe.mp4");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    MediaProbe probe(TestUtil::encoderPath());
    probe.setMaxRunning(1);
    // A 300 ms limit appears in the message as "0.3 s". The lambda raises the limit after the
    // first answer, so the clip queued behind the pipe is not cut off too.
    probe.setTimeout(300);
    QHash<QString, MediaInfo> results;
    connect(&probe, &MediaProbe::probed, this, [&](const QString &p, const MediaInfo &info) {
        results.insert(p, info);
        // What comes after the pipe may take its time on a busy machine.
        probe.setTimeout(60000);
    });
    probe.probe(fifo);
    probe.probe(path("video.mp4"));
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, 30000);
    QVERIFY(!results[fifo].readable);
    QVERIFY2(results[fifo].error.contains("No answer within 0.3 s"), qPrintable(results[fifo].error));
    QVERIFY(results[path("video.mp4")].readable);
}

void TestMediaProbe::fewProcessesForManyFiles_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("fileCount");
    QTest::newRow("one at a time") << 1 << 8;
    QTest::newRow("three at a time") << 3 << 40;
}

void TestMediaProbe::fewProcessesForManyFiles()
{
    QFETCH(int, limit);
    QFETCH(int, fileCount);
    QStringList paths;
    for (int i = 0; i < fileCount; ++i) {
        paths << path(QStringLiteral("pool-%1-%2.mp4").arg(limit).arg(i));
        // Symbolic links give each request its own path while every one of them reads the same
        // clip.
        QVERIFY(QFile::link(path("video.mp4"), paths.last()));
    }
    MediaProbe probe(TestUtil::encoderPath());
    probe.setMaxRunning(limit);
    // Idle processes end 200 ms after their last answer, which lets the final runningCount check
    // reach 0.
    probe.setIdleLifetime(200);
    // Every process that ever answered, seen at each answer.
    QSet<qint64> processes;
    int mostAtOnce = 0;
    // Collects the pids alive at every answer. If processes.size() stays within the limit, the
    // same processes were reused for many files rather than one being started per file.
    connect(&probe, &MediaProbe::probed, this, [&] {
        const QList<qint64> ids = probe.processIds();
        processes.unite(QSet<qint64>(ids.begin(), ids.end()));
        mostAtOnce = std::max(mostAtOnce, probe.runningCount());
    });
    QStringList order;
    const QHash<QString, MediaInfo> results = probeAll(probe, paths, &order);

    QCOMPARE(results.size(), paths.size());
    for (const MediaInfo &info : results)
        QVERIFY2(info.readable, qPrintable(info.error));
    QVERIFY2(processes.size() <= limit, qPrintable(QString::number(processes.size())));
    QVERIFY(mostAtOnce <= limit);
    if (limit == 1)
        QCOMPARE(order, paths); // first in, first out
    QCOMPARE(probe.pendingCount(), 0);
    // With nothing left to do the processes end.
    QTRY_COMPARE(probe.runningCount(), 0);
}

void TestMediaProbe::cancelAndClear()
{
    // Named pipes keep the probe reading them until it is killed.
    const QString slow = path("slow.mp4"), slower = path("slower.mp4");
    for (const QString &pipe : {slow, slower})
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    MediaProbe probe(TestUtil::encoderPath());
    probe.setMaxRunning(1);
    QStringList reported;
    connect(&probe, &MediaProbe::probed, this, [&](const QString &p, const MediaInfo &) { reported << p; });

    // A waiting path and the one being read are both dropped; a path asked
    // for twice while waiting is probed once.
    const QString a = path("video.mp4"), b = path("audio.mp3"), c = path("with  blanks.mp4");
    probe.probe(slow);
    probe.probe(a);
    probe.probe(a);
    probe.probe(b);
    probe.probe(c);
    // slow, a, b and c are waiting; the second request for a added nothing, so 4 and not 5.
    QCOMPARE(probe.pendingCount(), 4);
    // The probe hands waiting paths to its running process ahead of time, so the pending count
    // drops to 0 while the pipe is still being read.
    QTRY_COMPARE(probe.pendingCount(), 0); // all handed to the one process
    const QList<qint64> first = probe.processIds();
    QCOMPARE(first.size(), 1);
    // b, already handed over, and the pipe being read are both cancelled. Only a and c are
    // reported, in that order, and neither cancelled path is reported.
    probe.cancel(b);
    probe.cancel(slow);
    QTRY_COMPARE(reported.size(), 2);
    QCOMPARE(reported, QStringList({a, c}));

    // Clearing a long queue ends the process busy with it and forgets the
    // rest; the probe takes new paths afterwards.
    probe.probe(slower);
    for (int i = 0; i < 1000; ++i)
        probe.probe(path(QStringLiteral("never probed %1.mp4").arg(i)));
    // Waits until the process has taken part of the queue, so clear() has both a busy process and
    // waiting paths to drop.
    QTRY_VERIFY(probe.pendingCount() < 1000);
    const QList<qint64> second = probe.processIds();
    QCOMPARE(second.size(), 1);
    probe.clear();
    QCOMPARE(probe.pendingCount(), 0);
    QTRY_COMPARE(probe.runningCount(), 0);
    // After clear() the probe still takes new work; b is reported and none of the 1000 cleared
    // paths is.
    probe.probe(b);
    QTRY_COMPARE(reported.size(), 3);
    QCOMPARE(reported.last(), b);

    // A program about to end ends the idle process as well, long before
    // its idle lifetime would.
    probe.setIdleLifetime(600000);
    probe.probe(a);
    QTRY_COMPARE(reported.size(), 4);
    QCOMPARE(probe.runningCount(), 1);
    probe.endAll();
    QTRY_COMPARE(probe.runningCount(), 0);

    // Deleting the probe (the window closes) kills what runs, without
    // waiting for it.
    QTest::failOnWarning(QRegularExpression("Destroyed while process"));
    auto doomed = std::make_unique<MediaProbe>(TestUtil::encoderPath());
    doomed->probe(slow);
    QTRY_COMPARE(doomed->processIds().size(), 1);
    const QList<qint64> third = doomed->processIds();
    doomed.reset();

    // Every process busy with a pipe was killed, none just forgotten.
    for (const qint64 pid : first + second + third)
        QTRY_VERIFY2(::kill(pid_t(pid), 0) == -1 && errno == ESRCH, qPrintable(QString::number(pid)));
}

// Only a file whose streams alone decide what is converted is described to
// the encoder program: one video and one audio track at most, nothing else.
void TestMediaProbe::knownStreams_data()
{
    QTest::addColumn<QString>("fileName");
    // The expected text is the part after "size@time". "-" means the file gets no description at
    // all.
    QTest::addColumn<QString>("expected"); // after the file's size and time; "-": none

    const QStringList picture{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1"};
    const QStringList sound{"-f", "lavfi", "-i", "sine=duration=1"};
    // ffv1 video with flac audio, the audio tagged with the language "fra", which appears as
    // ":fra" after "audio".
    QVERIFY(makeClip(picture + sound + QStringList{"-c:v", "ffv1", "-c:a", "flac", "-metadata:s:a", "language=fra"},
                     path("french.mkv")));
    // Three inputs all mapped, so the file holds one video and two audio tracks.
    QVERIFY(makeClip(picture + sound + sound + QStringList{"-map", "0", "-map", "1", "-map", "2", "-c:v", "ffv1", "-c:a", "flac"},
                     path("two sounds.mkv")));
    TestUtil::writeFile(path("words.srt"), "1\n00:00:00,100 --> 00:00:00,900\nHello\n\n");
    // The subtitle file becomes a third input, giving a video plus a subtitle stream.
    QVERIFY(makeClip(picture + QStringList{"-i", path("words.srt"), "-c:v", "ffv1"}, path("subtitled.mkv")));
    TestUtil::writeFile(path("chapters.txt"), ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n");
    // Maps only the picture, but takes the chapter list from the metadata file.
    QVERIFY(makeClip(picture + QStringList{"-i", path("chapters.txt"), "-map", "0", "-map_chapters", "1", "-c:v", "ffv1"},
                     path("chapters.mkv")));
    // BT.2020 primaries, the SMPTE 2084 transfer and the BT.2020 non-constant matrix are written
    // as colour tags on the video.
    QVERIFY(makeClip(picture + QStringList{"-c:v", "ffv1", "-color_primaries", "bt2020", "-color_trc", "smpte2084",
                                           "-colorspace", "bt2020nc"},
                     path("hdr.mkv")));
    // A single PNG frame is stored as the MP3's attached picture next to its audio.
    QVERIFY(makeClip(sound + QStringList{"-f", "lavfi", "-i", "color=red:size=32x32:duration=1", "-frames:v", "1", "-map", "0",
                                         "-map", "1", "-c:a", "libmp3lame", "-c:v", "png", "-disposition:v", "attached_pic"},
                     path("cover.mp3")));

    QTest::newRow("video and sound") << "video.mp4" << ",video,audio";
    QTest::newRow("sound alone") << "audio.mp3" << ",audio";
    QTest::newRow("a language") << "french.mkv" << ",video,audio:fra";
    QTest::newRow("two sound tracks") << "two sounds.mkv" << "-";
    QTest::newRow("a subtitle") << "subtitled.mkv" << "-";
    QTest::newRow("chapters") << "chapters.mkv" << "-";
    QTest::newRow("HDR video") << "hdr.mkv" << "-";
    QTest::newRow("a cover picture") << "cover.mp3" << "-";
}

void TestMediaProbe::knownStreams()
{
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    MediaProbe probe(TestUtil::encoderPath());
    const QString file = path(fileName);
    const QHash<QString, MediaInfo> results = probeAll(probe, {file});
    QVERIFY(results.contains(file));
    const MediaInfo info = results.value(file);
    QVERIFY2(info.readable, qPrintable(info.error));
    const QFileInfo read(file);
    // For a described file, e.g. 5120 bytes last changed at 1234 ms, the expected value is
    // "5120@1234,video,audio"; for "-" it is an empty string.
    QCOMPARE(info.knownStreams, expected == "-" ? QString()
                                                : QString::number(read.size()) + '@' +
                                                      QString::number(read.lastModified().toMSecsSinceEpoch()) + expected);
}

void TestMediaProbe::infoFromJson_data()
{
    // Answers this program has to cope with.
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
    // An error object reported by the program becomes the file's path followed by its text.
    QTest::newRow("file it cannot read")
        << QByteArray(R"({"error":{"code":-2,"string":"No such file or directory"}})") << false
        << "/videos/clip.mp4: No such file or directory" << false << "" << 0.0 << 0.0;
    // A file with no streams is unreadable, yet the container duration of 2.0 s is still read.
    QTest::newRow("no streams") << QByteArray(R"({"format": {"format_name": "tty", "duration": "2.0"}})")
                                << false << "No audio or video stream" << false << "" << 0.0 << 2.0;
    QTest::newRow("subtitles only")
        << QByteArray(R"({"streams": [{"codec_type": "subtitle", "codec_name": "subrip"}],
                          "format": {"format_name": "srt"}})")
        << false << "No audio or video stream" << false << "" << 0.0 << 0.0;
    // A video stream flagged attached_pic is ignored, so the file counts as audio only, with no
    // video codec and no frame rate.
    QTest::newRow("cover art is no video")
        << QByteArray(R"({"streams": [{"codec_type": "audio", "codec_name": "mp3"},
                                      {"codec_type": "video", "codec_name": "mjpeg", "width": 300, "height": 300,
                                       "avg_frame_rate": "0/0", "r_frame_rate": "90000/1",
                                       "disposition": {"attached_pic": 1}}],
                          "format": {"format_name": "mp3", "duration": "183.5"}})")
        << true << "" << true << "" << 0.0 << 183.5;
    // avg_frame_rate "0/0" falls back to r_frame_rate, 30000/1001 ≈ 29.97, and a duration of "N/A"
    // reads as 0.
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

    // Parses an answer directly, with no process involved; the path given here is the one error
    // messages name.
    const MediaInfo info = MediaProbe::infoFromJson(json, "/videos/clip.mp4");
    QCOMPARE(info.readable, readable);
    // The error is empty exactly when no error text is expected. contains("") is always true, so
    // the next check only bites when errorPart has words.
    QCOMPARE(info.error.isEmpty(), errorPart.isEmpty());
    QVERIFY2(info.error.contains(errorPart), qPrintable(info.error));
    QCOMPARE(info.audioOnly, audioOnly);
    QCOMPARE(info.videoCodec, videoCodec);
    QCOMPARE(info.frameRate, frameRate);
    QCOMPARE(info.durationSeconds, duration);
}

QTEST_GUILESS_MAIN(TestMediaProbe)
#include "tst_mediaprobe.moc"

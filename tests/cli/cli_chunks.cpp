// zendrel-cli converting one file in chunks, run as a process on short
// generated clips with the real encoder: the joined file's frames and
// sound, a run killed with SIGKILL and started again, the steps by hand
// with a piece missing or damaged, and what bad requests are told.
#include "TestFiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// The outcome of one CLI run. exitCode stays -1 when the run timed out or did not end normally,
// and in the timeout case out and err stay empty, so a comparison with 0 catches both.
struct Result
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Each field keeps its -1 or empty value when ffprobe reports no stream of that kind, so a missing
// video or sound stream fails the later comparisons instead of passing.
struct Reading
{
    qint64 frames = -1;
    double videoSeconds = -1;
    double soundSeconds = -1;
    QString tag;
};

// Frames decoded, the streams' lengths and the video's tag.
Reading read(const QString &path)
{
    QByteArray json;
    TestUtil::run("ffprobe",
                  {"-v", "error", "-count_frames", "-show_entries",
                   "stream=codec_type,codec_tag_string,nb_read_frames,duration:stream_tags=DURATION", "-of", "json", path},
                  &json, 120000);
    // Streams are read in the order ffprobe lists them; a later stream of the same kind overwrites
    // an earlier one, which is fine for clips that hold one video and one audio stream.
    Reading r;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).object().value("streams").toArray()) {
        const QJsonObject s = v.toObject();
        // When a stream has no usable duration, the DURATION tag in H:MM:SS.fraction form is used
        // instead; for example 00:00:25.025 gives 0*3600 + 0*60 + 25.025 = 25.025 s.
        double seconds = s.value("duration").toString().toDouble();
        if (seconds <= 0) {
            const QStringList hms = s.value("tags").toObject().value("DURATION").toString().split(':');
            if (hms.size() == 3)
                seconds = hms[0].toDouble() * 3600 + hms[1].toDouble() * 60 + hms[2].toDouble();
        }
        if (s.value("codec_type") == "video") {
            // nb_read_frames is only filled because of -count_frames, which decodes every frame;
            // that is why this probe gets a 120 s timeout.
            r.frames = s.value("nb_read_frames").toString().toLongLong();
            r.videoSeconds = seconds;
            r.tag = s.value("codec_tag_string").toString();
        } else if (s.value("codec_type") == "audio") {
            r.soundSeconds = seconds;
        }
    }
    return r;
}

// Hidden entries are included and sorted by name, so a leftover hidden work folder or temporary
// file makes a comparison with the expected listing fail.
QStringList visibleFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Each test gets its own folder holding a copy of the clip, so no two runs share a work folder or
// an output name.
class CliChunks : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_programDir;
    QString m_clip; // 25 s, 160x120, 30000/1001 fps, key frames every 2 s, B-frames; stereo AAC

    // m_programDir ends with a slash, so the program name is appended directly.
    QString cli() const { return m_programDir + QStringLiteral("zendrel-cli"); }

    // Runs the CLI and waits for it. On timeout the process is killed and reaped, and the empty
    // Result is returned; a crash also gives exitCode -1. Output is read only after the process
    // has ended.
    Result run(const QStringList &args, int timeoutMs = 240000,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        p.setProcessEnvironment(environment);
        p.start(cli(), args);
        Result r;
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // A fresh folder holding a copy of the clip.
    QString freshFolder()
    {
        // Static, so every call in any test function gets a new name run1, run2 and so on inside
        // m_tmp.
        static int n = 0;
        const QString folder = m_tmp.filePath(QStringLiteral("run%1").arg(++n));
        QDir().mkpath(folder);
        QFile::copy(m_clip, folder + QStringLiteral("/film.mp4"));
        return folder;
    }

    // The CLI names its work folder on standard error in a line "work folder: PATH"; 13 is the
    // length of that prefix. An empty string comes back when no such line was printed.
    static QString workFolderOf(const Result &plan)
    {
        for (const QString &line : plan.err.split('\n'))
            if (line.startsWith(QLatin1String("work folder: ")))
                return line.mid(13);
        return {};
    }

    // The joined file holds every frame of the input, and its sound ends
    // within a frame of its picture; where the sound's encoder pads it
    // (MP3), as near as in a conversion of the whole file.
    void verifyWhole(const QString &output, const QString &tag = QString(), const QString &whole = QString())
    {
        const Reading r = read(output);
        QCOMPARE(r.frames, read(m_clip).frames);
        // Without a whole-file reference the allowed gap is one frame, 1001/30000 s, about 0.0334
        // s. With one, the gap of that whole conversion is added, so padding by the sound encoder
        // is allowed once but not once per chunk.
        const Reading w = whole.isEmpty() ? Reading{0, 0, 0, QString()} : read(whole);
        QVERIFY2(qAbs(r.videoSeconds - r.soundSeconds) <= qAbs(w.videoSeconds - w.soundSeconds) + 1001.0 / 30000,
                 qPrintable(QStringLiteral("picture %1 s, sound %2 s; whole: %3 s and %4 s")
                                .arg(r.videoSeconds)
                                .arg(r.soundSeconds)
                                .arg(w.videoSeconds)
                                .arg(w.soundSeconds)));
        // An empty tag means the test does not care which tag the container uses.
        if (!tag.isEmpty())
            QCOMPARE(r.tag, tag);
    }

private slots:
    // Builds the 25 s test clip once for all tests. At 30000/1001 fps, -g 60 puts a key frame
    // every 60 frames, about 2 s, and -bf 2 gives B-frames, so frame order differs from display
    // order.
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_programDir = TestUtil::makeProgramDir(m_tmp);
        m_clip = m_tmp.filePath(QStringLiteral("clip.mp4"));
        QByteArray out;
        QVERIFY2(TestUtil::run("ffmpeg",
                               {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc2=size=160x120:rate=30000/1001:duration=25", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=44100:duration=25", "-ac", "2", "-c:v", "libx264",
                                "-g", "60", "-bf", "2", "-c:a", "aac", m_clip},
                               &out),
                 out.constData());
        // 25 s at 30000/1001 fps is about 749 frames; more than 700 shows the clip was written in
        // full before any test uses it.
        QVERIFY(read(m_clip).frames > 700);
    }

    // The whole file, chunk after chunk, with the sound encoded once.
    void convertInChunks_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("paddedSound"); // compared with a conversion of the whole file
        // An empty tag skips the tag check; only H.265 in MP4 is expected to carry hvc1.
        QTest::newRow("H.264 in MP4") << "mp4_h264_aac" << "mp4" << QString() << false;
        QTest::newRow("H.265 in MP4, tagged for players") << "mp4_h265_aac" << "mp4" << "hvc1" << false;
        QTest::newRow("VP9 in WebM") << "webm_vp9_opus" << "webm" << QString() << false;
        QTest::newRow("MPEG-4 and MP3 in AVI") << "avi_mpeg4_mp3" << "avi" << QString() << true;
    }

    // 10 s chunks of the 25 s clip, two encoded at a time. For a format with padded sound, a
    // conversion of the whole file in the same format goes into its own folder and sets the gap
    // the joined file may have.
    void convertInChunks()
    {
        QFETCH(QString, format);
        QFETCH(QString, extension);
        QFETCH(QString, tag);
        QFETCH(bool, paddedSound);
        const QString folder = freshFolder();
        const QString out = folder + QStringLiteral("/out");
        // -o names a folder that does not exist yet; the output and nothing else is expected in it
        // afterwards.
        const Result r = run({"convert", "--chunks", "--chunk-length", "10", "-j", "2", "-f", format, "-o", out,
                              folder + QStringLiteral("/film.mp4")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QString whole;
        if (paddedSound) {
            const QString wholeFolder = folder + QStringLiteral("/whole");
            const Result w = run({"convert", "-f", format, "-o", wholeFolder, folder + QStringLiteral("/film.mp4")});
            QVERIFY2(w.exitCode == 0, qPrintable(w.out + w.err));
            whole = wholeFolder + QStringLiteral("/film.") + extension;
        }
        verifyWhole(out + QStringLiteral("/film.") + extension, tag, whole);
        // The work folder goes once the output is in place.
        QCOMPARE(visibleFiles(out), QStringList{QStringLiteral("film.") + extension});
    }

    // Ended in the middle, the same command again reuses each finished
    // chunk and encodes only the rest. A stop (SIGTERM) leaves no partial
    // file; a kill cannot tidy up, and the next run is not misled by what
    // it left.
    void resumeAfterEnd_data()
    {
        QTest::addColumn<int>("signalNumber");
        // SIGKILL ends the process without any chance to clean up; SIGTERM lets it stop in an
        // orderly way.
        QTest::newRow("killed") << int(SIGKILL);
        QTest::newRow("stopped") << int(SIGTERM);
    }

    // 5 s chunks and one job make chunks finish one after another, so the poll below can catch the
    // run once chunk-0002.mkv exists and end it there.
    void resumeAfterEnd()
    {
        QFETCH(int, signalNumber);
        const QString folder = freshFolder();
        const QStringList command{"convert", "--chunks", "--chunk-length", "5", "-j", "1",
                                  "-f", "mp4_h265_aac", folder + QStringLiteral("/film.mp4")};
        QProcess first;
        first.start(cli(), command);
        QVERIFY(first.waitForStarted());
        QString work;
        QDeadlineTimer deadline(120000);
        // Polls every 20 ms, for up to 120 s, for the hidden work folder named after the input
        // (.film.mp4 followed by more) and its second finished chunk.
        while (!deadline.hasExpired()) {
            const QStringList found = QDir(folder).entryList({QStringLiteral(".film.mp4.*")}, QDir::Dirs | QDir::Hidden);
            if (!found.isEmpty() && QFileInfo::exists(folder + '/' + found.first() + QStringLiteral("/chunk-0002.mkv"))) {
                work = folder + '/' + found.first();
                break;
            }
            QTest::qWait(20);
        }
        QVERIFY2(!work.isEmpty(), "no chunk was finished in time");
        ::kill(pid_t(first.processId()), signalNumber);
        QVERIFY(first.waitForFinished(30000));
        if (signalNumber == SIGTERM) {
            // An orderly stop is expected to exit with 128 plus the signal number, the shell
            // convention for death by a signal, and to leave no file whose name holds
            // zendrel-part.
            QCOMPARE(first.exitCode(), 128 + SIGTERM);
            QCOMPARE(QDir(work).entryList({QStringLiteral("*zendrel-part*")}, QDir::Files | QDir::Hidden), QStringList());
        }

        const QStringList finished = QDir(work).entryList({QStringLiteral("chunk-*.mkv")}, QDir::Files);
        // chunk-0002.mkv was seen, so at least two chunk files must still be there after the
        // signal.
        QVERIFY(finished.size() >= 2);
        // The sound goes first.
        QVERIFY(QFileInfo::exists(work + QStringLiteral("/sound.mp4")));
        // Pieces finished so far: every chunk file plus the sound file, the same way the CLI
        // counts pieces in its message.
        const int done = int(finished.size()) + 1;
        // Chunks are joined only when all are done, so an interrupted run must not have written
        // the output.
        QVERIFY2(!QFileInfo::exists(folder + QStringLiteral("/film(1).mp4")), "no output before the join");
        // Marked, to tell them apart from chunks encoded again.
        const QDateTime marked = QDateTime::fromSecsSinceEpoch(946684800);
        for (const QString &name : finished) {
            QFile chunk(work + '/' + name);
            QVERIFY(chunk.open(QIODevice::ReadWrite));
            QVERIFY(chunk.setFileTime(marked, QFileDevice::FileModificationTime));
        }

        // Planning the same request prints only what is left.
        const Result plan = run({"chunks", "plan", "--chunk-length", "5", "-f", "mp4_h265_aac",
                                 folder + QStringLiteral("/film.mp4")});
        // The plan must find the work folder the first run left, even after a kill.
        QCOMPARE(plan.exitCode, 0);
        QCOMPARE(workFolderOf(plan), work);
        // Chunk files are named chunk-NNNN.mkv, so mid(6, 4) is the number: chunk-0002.mkv gives
        // 2, and no printed command may end in " 2".
        for (const QString &name : finished)
            QVERIFY2(!plan.out.contains(QStringLiteral(" %1\n").arg(name.mid(6, 4).toInt())), qPrintable(plan.out));
        // The plan prints one line per piece left, so lines plus done is the total; for example 3
        // lines with 3 pieces done gives 3 of 6.
        const int total = int(plan.out.count('\n')) + done;

        // Watched while the second run works: the marked chunks stay as they are.
        QProcess second;
        second.start(cli(), command);
        QVERIFY(second.waitForStarted());
        bool untouched = true;
        // Checks the marked chunks every 20 ms until the second run ends; a chunk removed by the
        // join no longer counts.
        while (second.state() != QProcess::NotRunning) {
            for (const QString &name : finished) {
                const QFileInfo chunk(work + '/' + name);
                if (chunk.exists() && chunk.lastModified() != marked)
                    untouched = false;
            }
            second.waitForFinished(20);
        }
        const QString err = QString::fromUtf8(second.readAllStandardError());
        QVERIFY2(second.exitCode() == 0, qPrintable(err));
        QVERIFY2(untouched, "a finished chunk was encoded again");
        QVERIFY2(err.contains(QStringLiteral("%1 of %2 pieces were finished by an earlier run").arg(done).arg(total)),
                 qPrintable(err));
        // Without -o the output goes beside the input; film.mp4 is the input itself, so the output
        // is renamed to film(1).mp4.
        verifyWhole(folder + QStringLiteral("/film(1).mp4"), QStringLiteral("hvc1"));
        // Only the input and the output remain: the hidden work folder has been removed after the
        // join.
        QCOMPARE(visibleFiles(folder), (QStringList{"film(1).mp4", "film.mp4"}));
    }

    // The steps by hand: a join with a piece missing or damaged fails
    // naming it, planning again prints only that piece, and once it is
    // encoded the join makes the whole file.
    void stepsByHand_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("named");
        QTest::newRow("chunk missing") << "missing" << "missing: chunk 2 (planning again";
        QTest::newRow("chunk damaged") << "damaged" << "chunk 2 cannot be read";
        QTest::newRow("sound missing") << "no sound" << "missing: the audio";
    }

    // Runs each step the plan prints through sh. One piece is held back or spoiled, the join must
    // name it, and after that piece alone is encoded the join must succeed.
    void stepsByHand()
    {
        QFETCH(QString, fault);
        QFETCH(QString, named);
        const QString folder = freshFolder();
        const QStringList planCommand{"chunks", "plan", "-f", "mp4_h264_aac", "--chunk-length", "10",
                                      "-o", folder + QStringLiteral("/out"), folder + QStringLiteral("/film.mp4")};
        const Result plan = run(planCommand);
        QVERIFY2(plan.exitCode == 0, qPrintable(plan.err));
        const QString work = workFolderOf(plan);
        QVERIFY2(QFileInfo(work).isDir(), qPrintable(plan.err));
        const QStringList commands = plan.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(commands.size(), 4); // chunks of 10, 10 and 5 s, and the sound
        // left is the last word of the command for the piece held back: chunk number 2, or audio
        // for the sound.
        const QString left = fault == QLatin1String("no sound") ? QStringLiteral("audio") : QStringLiteral("2");
        for (const QString &command : commands) {
            // For a damaged chunk every command runs and chunk 2 is written over afterwards;
            // otherwise the command for the held-back piece is skipped.
            if (fault == QLatin1String("damaged") || !command.endsWith(' ' + left)) {
                QByteArray out;
                QVERIFY2(TestUtil::run("sh", {"-c", command}, &out, 120000), out.constData());
            }
        }
        if (fault == QLatin1String("damaged"))
            TestUtil::writeFile(work + QStringLiteral("/chunk-0002.mkv"), "not a video");

        // A failed join exits with 1, the code for problems with the work folder or its pieces.
        const Result failed = run({"chunks", "join", work});
        QCOMPARE(failed.exitCode, 1);
        QVERIFY2(failed.err.contains(named), qPrintable(failed.err));
        // The output folder holds only the work folder, so a failed join leaves no partial
        // film.mp4 behind.
        QCOMPARE(visibleFiles(folder + QStringLiteral("/out")), QStringList{QFileInfo(work).fileName()});

        // The same plan command again finds the work folder and prints one command, for the
        // missing or unreadable piece only.
        const Result again = run(planCommand);
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(again.out.split('\n', Qt::SkipEmptyParts).size(), 1);
        QVERIFY2(again.out.endsWith(' ' + left + '\n'), qPrintable(again.out));
        QByteArray out;
        // The printed line is a complete shell command, so it runs unchanged through sh.
        QVERIFY2(TestUtil::run("sh", {"-c", again.out}, &out, 120000), out.constData());

        const Result joined = run({"chunks", "join", work});
        QVERIFY2(joined.exitCode == 0, qPrintable(joined.err));
        // The joined file's path is the only thing printed on standard output.
        QCOMPARE(joined.out, folder + QStringLiteral("/out/film.mp4\n"));
        verifyWhole(folder + QStringLiteral("/out/film.mp4"));
        // A successful join removes the work folder.
        QVERIFY(!QFileInfo::exists(work));
    }

    // The printed commands call the program by its plain name when a shell
    // finds this one by it, else by its whole path.
    void printedProgram_data()
    {
        QTest::addColumn<bool>("onPath");
        QTest::newRow("on PATH") << true;
        QTest::newRow("not on PATH") << false;
    }

    // Two runs differing only in PATH; each printed command must name the program the same way.
    void printedProgram()
    {
        QFETCH(bool, onPath);
        const QString folder = freshFolder();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString path = environment.value(QStringLiteral("PATH"));
        // Adding the program folder at the front of PATH lets a shell find this zendrel-cli by its
        // plain name; cleanPath drops the trailing slash of m_programDir.
        environment.insert(QStringLiteral("PATH"), onPath ? QDir::cleanPath(m_programDir) + ':' + path : path);
        const Result plan = run({"chunks", "plan", "-f", "mp4_h264_aac", "--chunk-length", "10",
                                 folder + QStringLiteral("/film.mp4")},
                                240000, environment);
        QVERIFY2(plan.exitCode == 0, qPrintable(plan.err));
        // Off PATH the full path is printed in single quotes, so it stays one shell word.
        const QString word = onPath ? QStringLiteral("zendrel-cli") : '\'' + cli() + '\'';
        for (const QString &command : plan.out.split('\n', Qt::SkipEmptyParts))
            QVERIFY2(command.startsWith(word + QStringLiteral(" chunks encode ")), qPrintable(command));
    }

    // A request that cannot be carried out is told why, and nothing is
    // written.
    void refused_data()
    {
        QTest::addColumn<QStringList>("args"); // WORK: a planned work folder, FILM: the input
        QTest::addColumn<QString>("planFile");  // written over the plan when given
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");

        // Problems with a work folder or its plan exit with 1; requests refused before any work
        // starts exit with 2.
        QTest::newRow("no such work folder") << QStringList{"chunks", "join", "WORK/nowhere"} << QString() << 1
                                             << "is no work folder of a conversion in chunks (no such folder)";
        // A JSON array left open, so the plan cannot be parsed at all.
        QTest::newRow("a broken plan") << QStringList{"chunks", "encode", "WORK", "1"} << "{\"chunks\": [" << 1
                                       << "cannot be used:";
        // Valid JSON holding only the input, so it reads but lacks the rest of a plan.
        QTest::newRow("a plan cut short") << QStringList{"chunks", "join", "WORK"} << "{\"input\": \"FILM\"}" << 1
                                          << "cannot be used: it is incomplete or damaged";
        // The 25 s clip in 10 s chunks gives pieces 1 to 3 and audio, so 7 is out of range.
        QTest::newRow("a piece the plan has not") << QStringList{"chunks", "encode", "WORK", "7"} << QString() << 1
                                                  << "no piece 7 in the plan (the pieces are 1 to 3 and audio)";
        QTest::newRow("a format without video") << QStringList{"chunks", "plan", "-f", "mp3", "FILM"} << QString() << 2
                                                << "the format mp3 holds no video";
        QTest::newRow("a frame rate of its own") << QStringList{"convert", "--chunks", "-f", "mp4_h264_aac", "--set",
                                                                "framerate=25", "FILM"}
                                                 << QString() << 2 << "chunks keep the input's frame rate";
        QTest::newRow("a target size") << QStringList{"chunks", "plan", "-f", "mp4_h264_aac", "--target-size", "5M",
                                                      "FILM"}
                                       << QString() << 2 << "a target size is worked out for the whole file";
        QTest::newRow("a part of the file") << QStringList{"convert", "--chunks", "--start", "00:00:05", "-f",
                                                           "mp4_h264_aac", "FILM"}
                                            << QString() << 2 << "--start and --duration do not go with them";
        QTest::newRow("no chunk length") << QStringList{"chunks", "plan", "--chunk-length", "0", "-f", "mp4_h264_aac",
                                                        "FILM"}
                                         << QString() << 2 << "--chunk-length takes the seconds";
        QTest::newRow("no such input") << QStringList{"chunks", "plan", "-f", "mp4_h264_aac", "FILM.missing"}
                                       << QString() << 2 << "no such file or folder";
        QTest::newRow("unknown step") << QStringList{"chunks", "split", "WORK"} << QString() << 2
                                      << "unknown step \"split\"";
    }

    void refused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, planFile);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString folder = freshFolder();
        const QString film = folder + QStringLiteral("/film.mp4");
        QString work;
        // A work folder is planned only for rows that name WORK. When planFile is given it
        // replaces plan.json, with FILM swapped for the real input path.
        if (args.join(' ').contains(QLatin1String("WORK"))) {
            const Result plan = run({"chunks", "plan", "-f", "mp4_h264_aac", "--chunk-length", "10", film});
            work = workFolderOf(plan);
            QVERIFY2(!work.isEmpty(), qPrintable(plan.err));
            if (!planFile.isNull())
                TestUtil::writeFile(work + QStringLiteral("/plan.json"), planFile.replace("FILM", film).toUtf8());
        }
        args.replaceInStrings(QStringLiteral("WORK"), work);
        args.replaceInStrings(QStringLiteral("FILM"), film);
        // Taken after the setup, so anything the refused run writes in the folder shows up as a
        // difference.
        const QStringList before = visibleFiles(folder);
        const Result r = run(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // A refused request prints nothing on standard output, only its message on standard error.
        QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
        QCOMPARE(visibleFiles(folder), before);
        // The work folder must hold no chunk or sound file (.mkv, .mp4) after the refused request.
        if (!work.isEmpty())
            QCOMPARE(QDir(work).entryList({QStringLiteral("*.mkv"), QStringLiteral("*.mp4")}, QDir::Files | QDir::Hidden),
                     QStringList());
    }
};

QTEST_GUILESS_MAIN(CliChunks)
#include "cli_chunks.moc"

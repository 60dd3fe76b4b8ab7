// zendrel-cli run as a process on short generated clips: real conversions
// with the encoder program and FFmpeg, the exit statuses, the JSON events in
// their order, and a signal in the middle of a run.
#include "TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray OldOutput = "an earlier output the user keeps\n";

// What ffprobe finds: "h264,aac 160x120 2.0s" (codecs in stream order,
// the picture size, the length to a tenth).
QString describeMedia(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries",
                                            "stream=codec_name,width,height:format=duration", "-of", "json", path});
    // A timeout or a nonzero exit gives the word "unreadable", which matches no expected
    // description, so the comparison fails and shows that word.
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return QStringLiteral("unreadable");
    const QJsonObject o = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    QStringList codecs;
    QString size;
    // Every stream adds its codec name in stream order, but only a stream that carries a width
    // sets the size part. With two picture streams the last one wins, and an audio-only file has
    // no size part at all.
    for (const QJsonValue &v : o.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = v.toObject();
        codecs << s.value(QStringLiteral("codec_name")).toString();
        if (s.contains(QStringLiteral("width")))
            size = QStringLiteral(" %1x%2")
                       .arg(s.value(QStringLiteral("width")).toInt())
                       .arg(s.value(QStringLiteral("height")).toInt());
    }
    const QJsonObject format = o.value(QStringLiteral("format")).toObject();
    const double seconds = format.value(QStringLiteral("duration")).toString().toDouble();
    // For example, streams h264 (160x120) and aac with duration "2.023000" give "h264,aac 160x120
    // 2.0s". An mp3 file gives "mp3 2.0s".
    return codecs.join(QLatin1Char(',')) + size + QStringLiteral(" %1s").arg(seconds, 0, 'f', 1);
}

// Files whose names say they were left behind by an overwrite.
QStringList keptFiles(const QString &folder)
{
    QStringList found;
    // Hidden and Subdirectories are set so that a kept file is found whatever its name starts with
    // and in any nested output folder such as made/here.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (it.next().contains(QLatin1String(".zendrel-kept")))
            found << it.filePath();
    return found;
}

// Processes whose parent is this test, as "name state": what a program we
// ran left behind (with this test its children's subreaper). FFmpeg,
// killed with the encoder's process group, is left to whoever adopts it.
QStringList orphans()
{
    QStringList found;
    // Each numeric entry under /proc is a process, and its stat line reads "pid (name) state
    // parent-pid ...".
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // Entries such as "self" convert to 0 and are skipped, as is any process that ended before
        // its stat file could be opened.
        if (!pid.toInt() || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The name is cut between the first '(' and the last ')', because a name may itself hold
        // spaces or parentheses.
        const QByteArray name = text.mid(text.indexOf('(') + 1, text.lastIndexOf(')') - text.indexOf('(') - 1);
        // After ") " the fields start with the state, so fields[0] is the state letter and
        // fields[1] is the parent pid.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // A zombie the program left is listed before the reaping below, so it shows up as "name Z"
        // and fails the test.
        if (fields.size() > 1 && fields[1].toLongLong() == ::getpid() && name != "ffmpeg")
            found << QString::fromUtf8(name + ' ' + fields[0]);
    }
    // Nothing stays a zombie of ours.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    // The zombies are reaped before returning, so a second call does not report the same leftovers
    // again.
    return found;
}

// exitCode stays -1 when the program timed out or did not exit normally, so no expected exit code
// can match those cases.
struct Result
{
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class CliConvert : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_programDir;
    QString m_clip;     // 2 s, 320x240, MPEG-4 video and MP2 audio
    QString m_longClip; // 40 s, 640x480: still converting when the signal comes
    QString m_film;     // 2 s MKV: English and French sound, an English subtitle

    QString cli() const { return m_programDir + QStringLiteral("zendrel-cli"); }

    // The environment defaults to the test's own. formatsOnOffer passes one with XDG_DATA_HOME and
    // PATH changed.
    Result run(const QStringList &args, const QString &workDir,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        p.setWorkingDirectory(workDir);
        p.setProcessEnvironment(env);
        p.start(cli(), args);
        Result r;
        // The limit is two minutes. On a timeout the process is killed and waited for, so it does
        // not outlive the QProcess, and the Result keeps -1 with empty output.
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        // A crash also counts as -1. Output is read only after the process has finished, from what
        // QProcess buffered.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // A fresh work folder with the files the row asks for: "clip", "long",
    // "film", "old" (an earlier output) or "broken" (no media at all).
    QString makeWork(const QStringList &setup)
    {
        // The counter is shared by every call in the run, so each case gets its own folder
        // (work1/, work2/, ...) inside the one m_tmp.
        static int n = 0;
        const QString work = m_tmp.path() + QStringLiteral("/work%1/").arg(++n);
        QDir().mkpath(work);
        for (const QString &entry : setup) {
            // section(..., 1) keeps everything after the first '=', so "in/b<FF>.avi=clip, not
            // UTF-8" yields the kind "clip, not UTF-8".
            const QString path = work + entry.section(QLatin1Char('='), 0, 0);
            const QString kind = entry.section(QLatin1Char('='), 1);
            // Parent folders are created first, so nested paths such as "other/c.avi" can be
            // written.
            QDir().mkpath(QFileInfo(path).absolutePath());
            if (kind == QLatin1String("clip") || kind == QLatin1String("long"))
                QFile::copy(kind == QLatin1String("clip") ? m_clip : m_longClip, path);
            else if (kind == QLatin1String("film"))
                QFile::copy(m_film, path);
            else if (kind == QLatin1String("old"))
                TestUtil::writeFile(path, OldOutput);
            else if (kind == QLatin1String("broken"))
                TestUtil::writeFile(path, QByteArray(4096, 'z'));
            else if (kind == QLatin1String("clip, not UTF-8"))
                TestUtil::writeFile(path, TestUtil::readFile(m_clip)); // renamed below
            else
                TestUtil::writeFile(path, kind.toUtf8());
        }
        // "<FF>" in a name stands for that byte, which is no UTF-8.
        for (const QString &entry : setup) {
            // The renaming waits until every file is written, because Qt can only create the file
            // under its UTF-8 placeholder name. For example, "in/b<FF>.avi" is renamed to "in/b"
            // followed by byte 0xFF and then ".avi".
            const QString path = work + entry.section(QLatin1Char('='), 0, 0);
            if (path.contains(QLatin1String("<FF>"))) {
                QByteArray raw = QFile::encodeName(path);
                raw.replace("<FF>", "\xff");
                ::rename(QFile::encodeName(path).constData(), raw.constData());
            }
        }
        // The returned path ends with '/', so callers append relative names directly.
        return work;
    }

private slots:
    // The clips are made once for all tests. The 40 s clip at 640x480 is long enough that its
    // conversion is still running when signalStopsEverything sends its signal.
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_programDir = TestUtil::makeProgramDir(m_tmp);
        QVERIFY(QFileInfo(cli()).isExecutable());
        m_clip = m_tmp.path() + QStringLiteral("/clip.avi");
        TestUtil::makeClip(m_clip, QStringLiteral("testsrc=size=320x240:rate=25:duration=2"),
                           QStringLiteral("sine=frequency=440:sample_rate=44100:duration=2"));
        m_longClip = m_tmp.path() + QStringLiteral("/long.avi");
        TestUtil::makeClip(m_longClip, QStringLiteral("testsrc=size=640x480:rate=25:duration=40"),
                           QStringLiteral("sine=frequency=440:sample_rate=44100:duration=40"));
        m_film = m_tmp.path() + QStringLiteral("/film.mkv");
        TestUtil::makeFilm(m_film);
    }

    // These files are removed before each test, so a config.ini written by writesTheLogWhenAsked
    // or stalledEncoderFails does not carry over. The same goes for a log or a hardware-encoder
    // list left by an earlier run.
    void init()
    {
        QFile::remove(m_programDir + QStringLiteral("config.ini"));
        QFile::remove(m_programDir + QStringLiteral("logFile.txt"));
        QFile::remove(m_programDir + QStringLiteral("hardware-encoders.txt"));
    }

    // hardware lists the names expected to end in _vaapi, _nvenc or _qsv, in alphabetical order,
    // because that is the order they are collected from the QMap.
    void formatsOnOffer_data()
    {
        QTest::addColumn<bool>("nvencWorks"); // a stand-in FFmpeg first in PATH, for a machine with the card
        QTest::addColumn<bool>("ownProfiles");
        QTest::addColumn<QStringList>("hardware");
        QTest::newRow("this machine") << false << false << QStringList{};
        QTest::newRow("NVENC works") << true << false << QStringList{"mp4_h264_nvenc", "mp4_h265_nvenc"};
        QTest::newRow("the user's own profiles") << false << true << QStringList{};
    }
    // The formats listed: the shipped ones, hardware ones only where their
    // encoder works, the user's own added and replacing shipped ones by name.
    void formatsOnOffer()
    {
        // Each row gets a new temporary home, so profiles and programs from one row never reach
        // the next.
        QFETCH(bool, nvencWorks);
        QFETCH(bool, ownProfiles);
        QFETCH(QStringList, hardware);
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The user's profile folder becomes home/data/zendrel/profile/, away from the real user's
        // data.
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        if (nvencWorks) {
            // An ffmpeg script is written under home/bin, reporting the version 9.1 and encoders
            // h264_nvenc and hevc_nvenc. It is put first in PATH so the program finds it before
            // the system's FFmpeg.
            TestUtil::writeHardwareFfmpeg(home.filePath(QStringLiteral("bin/ffmpeg")), QStringLiteral("9.1"),
                                          {QStringLiteral("h264_nvenc"), QStringLiteral("hevc_nvenc")});
            env.insert(QStringLiteral("PATH"), home.filePath(QStringLiteral("bin")) + QLatin1Char(':') +
                                                   env.value(QStringLiteral("PATH")));
        }
        const QString own = home.filePath(QStringLiteral("data/zendrel/profile/"));
        if (ownProfiles) {
            // The shipped H.265 profile is copied under the shipped H.264 name with its title
            // changed to "My MP4". This checks that a user profile replaces a shipped one of the
            // same name, while mine.pf adds a new name.
            QByteArray plain = TestUtil::readFile(m_programDir + QStringLiteral("profile/mp4_h265_aac.pf"));
            plain.replace("MP4 - H.265 video", "My MP4");
            TestUtil::writeFile(own + QStringLiteral("mp4_h264_aac.pf"), plain);
            TestUtil::writeFile(own + QStringLiteral("mine.pf"),
                                TestUtil::readFile(m_programDir + QStringLiteral("profile/mkv_copy.pf")));
        }
        const Result r = run({"formats"}, m_tmp.path(), env);
        QCOMPARE(r.exitCode, 0);
        QMap<QString, QString> titles;
        // Each output line is "name<TAB>title". Keys are unique, so a name listed twice would keep
        // only its last title.
        for (const QString &line : r.out.split(u'\n', Qt::SkipEmptyParts))
            titles.insert(line.section(u'\t', 0, 0), line.section(u'\t', 1, 1));
        QStringList hardwareListed;
        // QMap keys come back sorted, which fixes the order compared at the next check.
        for (const QString &name : titles.keys())
            if (name.contains(QRegularExpression(QStringLiteral("_(vaapi|nvenc|qsv)$"))))
                hardwareListed << name;
        QCOMPARE(hardwareListed, hardware);
        QCOMPARE(titles.contains(QStringLiteral("mine")), ownProfiles);
        // A missing key gives an empty title, which does not start with "My MP4", so a format that
        // vanished fails the check in the ownProfiles row.
        QCOMPARE(titles.value(QStringLiteral("mp4_h264_aac")).startsWith(QLatin1String("My MP4")), ownProfiles);
        QVERIFY(titles.contains(QStringLiteral("mkv_copy")));
    }

    // A hardware format named on a machine where its encoder does not work
    // is refused before anything is converted.
    // formats --json says which kinds of stream each format keeps.
    void formatsSayWhatTheyHold()
    {
        // The JSON output is an array of objects, each with "name" and a "holds" object.
        const Result r = run({"formats", "--json"}, m_tmp.path());
        QCOMPARE(r.exitCode, 0);
        QMap<QString, QJsonObject> holds;
        for (const QJsonValue &v : QJsonDocument::fromJson(r.out.toUtf8()).array())
            holds.insert(v.toObject().value(QStringLiteral("name")).toString(),
                         v.toObject().value(QStringLiteral("holds")).toObject());
        // The lambda builds "audioTracks value, then each true flag in a fixed order". For
        // example, mp3 gives "one chapters coverArt". An unlisted format gives an empty string.
        const auto said = [&](const char *format) {
            const QJsonObject o = holds.value(QLatin1String(format));
            QStringList kinds{o.value(QStringLiteral("audioTracks")).toString()};
            for (const char *kind : {"subtitles", "chapters", "coverArt", "attachments"})
                if (o.value(QLatin1String(kind)).toBool())
                    kinds << QLatin1String(kind);
            return kinds.join(QLatin1Char(' '));
        };
        QCOMPARE(said("mkv_copy"), QStringLiteral("many subtitles chapters coverArt attachments"));
        QCOMPARE(said("mp4_h264_aac"), QStringLiteral("many subtitles chapters coverArt"));
        QCOMPARE(said("avi_mpeg4_mp3"), QStringLiteral("many"));
        QCOMPARE(said("mp3"), QStringLiteral("one chapters coverArt"));
        QCOMPARE(said("webm_vp9_opus"), QStringLiteral("many subtitles chapters"));
    }

    // The test is skipped where that card's control device exists, because the encoder might then
    // work and the refusal would not happen.
    void hardwareFormatRefusedWhereItDoesNotWork()
    {
        if (QFileInfo::exists(QStringLiteral("/dev/nvidiactl")))
            QSKIP("this machine has an NVIDIA card");
        const QString work = makeWork({"a.avi=clip"});
        const Result r = run({"convert", "-f", "mp4_h264_nvenc", "a.avi"}, work);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.err, QStringLiteral("zendrel-cli: format mp4_h264_nvenc needs the h264_nvenc encoder, which does not "
                                       "work on this machine (zendrel-cli formats lists those that do)\n"));
        // Only the input is left in the folder: the refusal comes before any output or partial
        // file is made.
        QCOMPARE(QDir(work).entryList(QDir::Files | QDir::Hidden), QStringList{"a.avi"});
    }

    // Each row is run by converts() in its own work folder, with setup entries read by makeWork.
    void converts_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        // "path=media description", "path=old", "path=absent", or
        // "out:TEXT" / "err:TEXT" for what the program printed.
        QTest::addColumn<QStringList>("expected");

        // The expected size is 160x120 because rows using this string pass --set size=160x120.
        const QString h264 = QStringLiteral("h264,aac 160x120 2.0s");
        QTest::newRow("a folder and a file, beside each input")
            << QStringList{"in/a.avi=clip", "in/b.avi=clip", "in/notes.txt=text", "other/c.avi=clip"}
            << QStringList{"convert", "-f", "mp4_h264_aac", "--set", "size=160x120", "-j", "2", "in", "other/c.avi"}
            << 0
            << QStringList{"in/a.mp4=" + h264, "in/b.mp4=" + h264, "other/c.mp4=" + h264, "in/notes.mp4=absent",
                           "out:converted 3, failed 0, skipped 0"};
        QTest::newRow("one output folder, trimmed")
            << QStringList{"in/a.avi=clip"}
            << QStringList{"convert", "-f", "mp4_h264_aac", "--set", "size=160x120", "-o", "made/here", "--start",
                           "00:00:01", "--duration", "00:00:01", "in/a.avi"}
            << 0 << QStringList{"made/here/a.mp4=h264,aac 160x120 1.0s", "in/a.mp4=absent"};
        QTest::newRow("an audio format from a video")
            << QStringList{"a.avi=clip"} << QStringList{"convert", "-f", "mp3", "a.avi"} << 0
            << QStringList{"a.mp3=mp3 2.0s"};
        // a.mp4 already exists, so the new output takes the next free name, a(1).mp4, and the old
        // file keeps OldOutput.
        QTest::newRow("rename is the default")
            << QStringList{"a.avi=clip", "a.mp4=old"}
            << QStringList{"convert", "-f", "mp4_h264_aac", "--set", "size=160x120", "a.avi"} << 0
            << QStringList{"a.mp4=old", "a(1).mp4=" + h264};
        // Only a.avi has an existing output. Its conversion is skipped while b.avi converts, and
        // the summary says so.
        QTest::newRow("skip leaves the existing output")
            << QStringList{"a.avi=clip", "a.mp4=old", "b.avi=clip"}
            << QStringList{"convert", "-f", "mp4_h264_aac", "--set", "size=160x120", "--if-exists", "skip", "."} << 0
            << QStringList{"a.mp4=old", "a(1).mp4=absent", "b.mp4=" + h264, "out:skipped"};
        QTest::newRow("overwrite replaces it")
            << QStringList{"a.avi=clip", "a.mp4=old"}
            << QStringList{"convert", "-f", "mp4_h264_aac", "--set", "size=160x120", "--if-exists", "overwrite",
                           "a.avi"}
            << 0 << QStringList{"a.mp4=" + h264, "a(1).mp4=absent"};
        // Exit code 1 marks a run in which at least one job failed while the others still
        // converted.
        QTest::newRow("a failed job leaves nothing, the others convert")
            << QStringList{"in/a.avi=clip", "in/broken.avi=broken"}
            << QStringList{"convert", "-f", "mp4_h264_aac", "--set", "size=160x120", "in"} << 1
            << QStringList{"in/a.mp4=" + h264, "in/broken.mp4=absent", "out:FAILED", "out:Invalid data"};
        // The broken input fails, and the file being overwritten must still hold OldOutput
        // afterwards.
        QTest::newRow("a failed overwrite keeps the earlier file")
            << QStringList{"broken.avi=broken", "broken.mp4=old"}
            << QStringList{"convert", "-f", "mp4_h264_aac", "--if-exists", "overwrite", "broken.avi"} << 1
            << QStringList{"broken.mp4=old", "broken(1).mp4=absent"};
        // Every track of the film, each as the format holds it, or named.
        QTest::newRow("every track kept")
            << QStringList{"film.mkv=film"} << QStringList{"convert", "-f", "mp4_h264_aac", "film.mkv"} << 0
            << QStringList{"film.mp4=h264,aac,aac,mov_text 160x120 2.0s"};
        // The film's two sound tracks become two mp3 streams and the English subtitle is dropped
        // with a message. The expected length is 2.1s here, as ffprobe reports it for this avi.
        QTest::newRow("what the format cannot hold is said")
            << QStringList{"film.mkv=film"} << QStringList{"convert", "-f", "avi_mpeg4_mp3", "film.mkv"} << 0
            << QStringList{"film.avi=mpeg4,mp3,mp3 160x120 2.1s",
                           "out:left out subtitle track 1 (eng): the avi format holds no subtitles"};
        // A copy starts on the key frame before the start (the film's only
        // one, at its beginning), ends where the trim does, and is checked
        // for that length.
        QTest::newRow("keep streams, trimmed")
            << QStringList{"film.mkv=film"}
            << QStringList{"convert", "-f", "mkv_copy", "--start", "00:00:01", "--duration", "00:00:01", "film.mkv"} << 0
            << QStringList{"film(1).mkv=h264,aac,opus,subrip 160x120 2.0s",
                           "out:the copied video starts on its key frame at 0.0",
                           "out: s before the start asked for"};
        // Only the French sound is kept and subtitles are dropped, so the output has one aac
        // stream and no mov_text.
        QTest::newRow("a choice of tracks")
            << QStringList{"film.mkv=film"}
            << QStringList{"convert", "-f", "mp4_h264_aac", "--audio", "fra", "--subtitles", "none", "film.mkv"} << 0
            << QStringList{"film.mp4=h264,aac 160x120 2.0s"};
        // Exit code 2 is for arguments refused before any job runs, and no output is made.
        QTest::newRow("a choice of tracks that does not read")
            << QStringList{"film.mkv=film"} << QStringList{"convert", "-f", "mp4_h264_aac", "--audio", "fra;eng", "film.mkv"}
            << 2 << QStringList{"film.mp4=absent", "err:--audio takes all, first"};
        QTest::newRow("unknown format")
            << QStringList{"a.avi=clip"} << QStringList{"convert", "-f", "mp5", "a.avi"} << 2
            << QStringList{"a.mp4=absent", "err:unknown format \"mp5\""};
        // A missing input among others counts as a failed job, with exit 1, rather than a refused
        // command line, which would exit 2.
        QTest::newRow("one missing input among others")
            << QStringList{"a.avi=clip", "c.avi=clip"}
            << QStringList{"convert", "-f", "mp4_h264_aac", "--set", "size=160x120", "a.avi", "b.avi", "c.avi"} << 1
            << QStringList{"a.mp4=" + h264, "c.mp4=" + h264, "b.mp4=absent", "out:FAILED", "out:no such file or folder",
                           "out:converted 2, failed 1"};
        // A missing folder, unlike the missing file in the row above, refuses the whole command
        // with exit 2 before a.avi is converted.
        QTest::newRow("missing folder")
            << QStringList{"a.avi=clip"} << QStringList{"convert", "-f", "mp4_h264_aac", "a.avi", "nowhere"} << 2
            << QStringList{"a.mp4=absent", "err:no such file or folder: nowhere"};
        QTest::newRow("a start past the end of the input")
            << QStringList{"a.avi=clip"}
            << QStringList{"convert", "-f", "mp4_h264_aac", "--start", "00:10:00", "a.avi"} << 1
            << QStringList{"a.mp4=absent", "out:FAILED", "out:past the end of the input"};
        // Qt cannot name such a file: it fails with the reason, the others
        // convert.
        QTest::newRow("a name that is not UTF-8")
            << QStringList{"in/a.avi=clip", "in/b<FF>.avi=clip, not UTF-8"}
            << QStringList{"convert", "-f", "mp4_h264_aac", "--set", "size=160x120", "in"} << 1
            << QStringList{"in/a.mp4=" + h264, "out:FAILED", "out:the name is not valid UTF-8",
                           "out:converted 1, failed 1, skipped 0"};
        // A target size: the file fits and the size reached is said; one
        // that cannot be met fails with the smallest size that works;
        // what cannot be asked is refused before anything runs.
        QTest::newRow("a target size")
            << QStringList{"a.avi=clip"}
            << QStringList{"convert", "-f", "mp4_h264_aac", "--set", "size=160x120", "--set", "abitrate=64",
                           "--target-size", "100k", "--set", "speed=faster", "a.avi"}
            << 0 << QStringList{"a.mp4=" + h264, "out:, the target was 100 kB)"};
        QTest::newRow("a target size, as JSON")
            << QStringList{"a.avi=clip"}
            << QStringList{"convert", "-f", "webm_vp9_opus", "--set", "size=160x120", "--set", "vbitrate=Size: 0.1 MB",
                           "--json", "a.avi"}
            << 0 << QStringList{"a.webm=vp9,opus 160x120 2.0s", "out:\"target-bytes\":100000", "out:\"bytes\":"};
        // 20k is too small even for the audio, so the job fails and reports the smallest size that
        // would work.
        QTest::newRow("a target size that cannot be met")
            << QStringList{"a.avi=clip"}
            << QStringList{"convert", "-f", "mp4_h264_aac", "--set", "size=160x120", "--target-size", "20k", "a.avi"}
            << 1
            << QStringList{"a.mp4=absent", "out:FAILED", "out:is less than the sound alone",
                           "out:the smallest size that works is 0.1 MB"};
        // a.avi is the input, so an output would be named a(1).avi. Its absence shows nothing
        // started.
        QTest::newRow("a target size for a codec without two passes")
            << QStringList{"a.avi=clip"} << QStringList{"convert", "-f", "avi_mpeg4_mp3", "--target-size", "1M", "a.avi"}
            << 2 << QStringList{"a(1).avi=absent", "err:mpeg4 cannot aim at a file size"};
        QTest::newRow("a target size that does not read")
            << QStringList{"a.avi=clip"} << QStringList{"convert", "-f", "mp4_h264_aac", "--target-size", "1 MB", "a.avi"}
            << 2 << QStringList{"a.mp4=absent", "err:--target-size takes a size in bytes"};
        // The profile's video codec is fixed, so changing it is refused with exit 2.
        QTest::newRow("refused setting")
            << QStringList{"a.avi=clip"}
            << QStringList{"convert", "-f", "mp4_h265_aac", "--set", "vcodec=libx264", "a.avi"} << 2
            << QStringList{"a.mp4=absent", "err:vcodec be changed"};
    }

    void converts()
    {
        QFETCH(QStringList, setup);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QStringList, expected);
        // Each row gets a new folder, so outputs from one row never satisfy another row's checks.
        const QString work = makeWork(setup);
        const Result r = run(args, work);
        // On a wrong exit code the message shows the code followed by stdout and stderr.
        QVERIFY2(r.exitCode == exitCode, qPrintable(QStringLiteral("exit %1\n%2%3").arg(r.exitCode).arg(r.out, r.err)));
        for (const QString &e : expected) {
            if (e.startsWith(QLatin1String("out:")) || e.startsWith(QLatin1String("err:"))) {
                // A prefix of "out:" checks stdout and "err:" checks stderr, and the text after
                // the four-character prefix only has to appear somewhere in it.
                const QString &text = e.startsWith(QLatin1String("out:")) ? r.out : r.err;
                QVERIFY2(text.contains(e.mid(4)), qPrintable(e + QStringLiteral(" in:\n") + text));
                continue;
            }
            // Other entries are "path=want", where want is absent, old, or a describeMedia string
            // compared exactly.
            const QString path = work + e.section(QLatin1Char('='), 0, 0);
            const QString want = e.section(QLatin1Char('='), 1);
            if (want == QLatin1String("absent"))
                QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
            else if (want == QLatin1String("old"))
                QCOMPARE(TestUtil::readFile(path), OldOutput);
            else
                QCOMPARE(describeMedia(path), want);
        }
        // No ".zendrel-kept" file may remain in any row, whether the overwrite succeeded or
        // failed.
        QCOMPARE(keptFiles(work), QStringList());
        // Qt's own removal of the work folder cannot see names that are not UTF-8.
        for (const QString &entry : std::as_const(setup))
            if (entry.contains(QLatin1String("<FF>")))
                ::unlink(QFile::encodeName(work + entry.section(QLatin1Char('='), 0, 0)).replace("<FF>", "\xff").constData());
    }

    // The encoder log is written when config.ini asks for it, as the
    // window writes it.
    void writesTheLogWhenAsked()
    {
        // The config is written with CRLF line ends in a [setting] section, and init removes it
        // again before the next test.
        TestUtil::writeFile(m_programDir + QStringLiteral("config.ini"), "[setting]\r\nlogfile=1\r\n");
        const QString work = makeWork({"a.avi=clip"});
        const Result r = run({"convert", "-f", "mp4_h264_aac", "--set", "size=160x120", "a.avi"}, work);
        QCOMPARE(r.exitCode, 0);
        const QByteArray log = TestUtil::readFile(m_programDir + QStringLiteral("logFile.txt"));
        // The log holds the encoder's command line with the absolute input path, built from work,
        // which ends with '/'.
        QVERIFY2(log.contains("libm9s.exe -i " + work.toUtf8() + "a.avi"), log.constData());
        QVERIFY(log.contains("ffmpeg_release_time="));
    }

    // --json: one event a line; for each job started, its progress, then its
    // end; the jobs in queue order one at a time; the queue's end last.
    void jsonEventsInOrder()
    {
        // The middle file is damaged, so the run ends with exit 1, two files done and one failed.
        const QString work = makeWork({"1.avi=clip", "2.avi=broken", "3.avi=clip"});
        const Result r = run({"convert", "-f", "mp4_h264_aac", "--set", "size=160x120", "--json", "."}, work);
        QCOMPARE(r.exitCode, 1);
        QStringList sequence;
        int lastPercent = -1;
        double queuePercent = 0;
        QJsonObject last;
        // Every non-empty stdout line must parse as a JSON object on its own.
        for (const QString &line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QJsonParseError error;
            const QJsonObject e = QJsonDocument::fromJson(line.toUtf8(), &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(line));
            const QString event = e.value(QStringLiteral("event")).toString();
            // An event with no job number gives "0", for example queue-ended.
            const QString job = QString::number(e.value(QStringLiteral("job")).toInt());
            // The queue's share never goes back.
            if (e.contains(QStringLiteral("queue"))) {
                const double percent = e.value(QStringLiteral("queue")).toObject().value(QStringLiteral("percent")).toDouble();
                QVERIFY2(percent >= queuePercent, qPrintable(line));
                queuePercent = percent;
            }
            if (event == QLatin1String("progress")) {
                // Percentages only grow; repeats are not sent.
                const int percent = e.value(QStringLiteral("percent")).toInt();
                QVERIFY(percent >= lastPercent);
                lastPercent = percent;
                // Consecutive progress events of one job collapse into a single "progress N"
                // entry, so the comparison does not depend on how many were sent.
                if (!sequence.last().startsWith(QLatin1String("progress")))
                    sequence << QStringLiteral("progress ") + job;
                continue;
            }
            // Any non-progress event resets the floor, so the next job's percentages may start
            // again from 0.
            lastPercent = -1;
            if (event == QLatin1String("job-started"))
                sequence << QStringLiteral("started ") + job + QLatin1Char(' ') +
                                QFileInfo(e.value(QStringLiteral("output")).toString()).fileName();
            else if (event == QLatin1String("job-ended"))
                sequence << QStringLiteral("ended %1 %2%3%4")
                                .arg(job, e.value(QStringLiteral("state")).toString(),
                                     e.contains(QStringLiteral("reason")) ? QStringLiteral(" (reason)") : QString(),
                                     e.contains(QStringLiteral("kind")) ? QLatin1Char(' ') + e.value(QStringLiteral("kind")).toString()
                                                                        : QString());
            else
                sequence << event;
            // Only non-progress events are kept here, so after the loop this holds the last of
            // them, which must be queue-ended with the totals.
            last = e;
        }
        // The damaged file may be found unreadable by its probe before its
        // turn, and then no encoder starts for it.
        sequence.removeAll(QStringLiteral("started 2 2.mp4"));
        sequence.removeAll(QStringLiteral("progress 2"));
        // The expected order shows jobs running one at a time. Job 2 ends as failed with a reason
        // and kind input-unreadable before job 3 starts.
        QCOMPARE(sequence, (QStringList{"started 1 1.mp4", "progress 1", "ended 1 done",
                                        "ended 2 failed (reason) input-unreadable", "started 3 3.mp4", "progress 3",
                                        "ended 3 done", "queue-ended"}));
        // The final event carries the totals and the exit code, matching the process's exit code
        // of 1.
        QCOMPARE(last.value(QStringLiteral("converted")).toInt(), 2);
        QCOMPARE(last.value(QStringLiteral("failed")).toInt(), 1);
        QCOMPARE(last.value(QStringLiteral("exit")).toInt(), 1);
        QVERIFY(!QFileInfo::exists(work + QStringLiteral("2.mp4")));
    }

    // An encoder that makes no progress (its input a named pipe nobody
    // writes to) fails as stalled after the time set by the option or by
    // config.ini; the rest is converted, and no child of the program (the
    // probe still waiting on the pipe) outlives it.
    void stalledEncoderFails_data()
    {
        // config is written to config.ini only when it is not empty, and option is added to the
        // command line, so each row sets the 2 s limit one way.
        QTest::addColumn<QString>("config");
        QTest::addColumn<QStringList>("option");
        QTest::newRow("--stall-timeout") << "" << QStringList{"--stall-timeout", "2"};
        QTest::newRow("config.ini") << "[setting]\r\nstallTimeout=2\r\n" << QStringList{};
    }
    // The inputs are given in the order clip.mp4 then a.avi, so the job that stalls comes first
    // and a.avi must still convert after it.
    void stalledEncoderFails()
    {
        QFETCH(QString, config);
        QFETCH(QStringList, option);
        if (!config.isEmpty())
            TestUtil::writeFile(m_programDir + QStringLiteral("config.ini"), config.toUtf8());
        const QString work = makeWork({"a.avi=clip"});
        // A named pipe stands at clip.mp4 and nothing ever writes to it, so reading it blocks.
        QCOMPARE(::mkfifo(QFile::encodeName(work + QStringLiteral("clip.mp4")).constData(), 0600), 0);
        // Children the program leaves behind become ours.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        const Result r = run(QStringList{"convert", "-f", "mp4_h264_aac", "--set", "size=160x120", "--json"} + option +
                                 QStringList{"clip.mp4", "a.avi"},
                             work);
        // The setting is cleared right after the run, so processes started by later tests are not
        // adopted.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 0), 0);
        QCOMPARE(r.exitCode, 1);
        // The reason uses the limit from either source, 2 s in both rows.
        QVERIFY2(r.out.contains(QLatin1String("\"reason\":\"stalled: no progress for 2 s\"")), qPrintable(r.out));
        QCOMPARE(describeMedia(work + QStringLiteral("a.mp4")), QStringLiteral("h264,aac 160x120 2.0s"));
        // No child of the program may be left, whether running or a zombie.
        QCOMPARE(orphans(), QStringList());
        // QDir::System lists the pipe. The exact list shows that no partial output was left beside
        // it.
        QCOMPARE(QDir(work).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 (QStringList{"a.avi", "a.mp4", "clip.mp4"}));
    }

    // A signal mid-run stops both encoders as Stop does, removes their
    // unfinished outputs, puts back a file being overwritten, and ends the
    // program with 128 + the signal's number; no encoder process is left.
    void signalStopsEverything_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }

    void signalStopsEverything()
    {
        // Files 1 and 2 take about 40 s each and 2.mp4 is overwritten. With -j 2, file 3 is still
        // waiting when the signal comes.
        QFETCH(int, signalNumber);
        const QString work = makeWork({"1.avi=long", "2.avi=long", "2.mp4=old", "3.avi=clip"});
        QProcess p;
        p.setWorkingDirectory(work);
        // The program is started directly instead of through run(), so it can be signalled while
        // running.
        p.start(cli(), {"convert", "-f", "mp4_h264_aac", "--if-exists", "overwrite", "-j", "2", "--json", "."});
        QVERIFY(p.waitForStarted());

        // Wait until both encoders run and one has written something.
        QList<qint64> encoders;
        // converting becomes true once a progress event reports seconds-done above 0, a sign that
        // an encoder has started writing.
        bool converting = false;
        // pending holds stdout bytes after the last newline, so a JSON line split across reads is
        // parsed whole.
        QByteArray pending;
        QElapsedTimer clock;
        clock.start();
        // The wait lasts at most 60 s of wall time, checking for new output every second.
        while (!(encoders.size() == 2 && converting) && clock.elapsed() < 60000) {
            p.waitForReadyRead(1000);
            pending += p.readAllStandardOutput();
            qsizetype nl;
            while ((nl = pending.indexOf('\n')) >= 0) {
                const QJsonObject e = QJsonDocument::fromJson(pending.left(nl)).object();
                pending.remove(0, nl + 1);
                if (e.value(QStringLiteral("event")) == QLatin1String("job-started"))
                    encoders << e.value(QStringLiteral("pid")).toInteger();
                if (e.value(QStringLiteral("event")) == QLatin1String("progress") &&
                    e.value(QStringLiteral("seconds-done")).toDouble() > 0)
                    converting = true;
            }
        }
        // Both jobs must have reported a pid, and their process groups must still be running
        // before the signal is sent.
        QCOMPARE(encoders.size(), 2);
        QVERIFY(converting);
        for (qint64 pid : encoders)
            QVERIFY(TestUtil::processGroupAlive(pid));

        ::kill(pid_t(p.processId()), signalNumber);
        // The program gets 10 s to stop its encoders and exit.
        QVERIFY(p.waitForFinished(10000));
        // A normal exit with 128 plus the number shows the program handled the signal and exited
        // by itself. SIGINT (2) gives 130 and SIGTERM (15) gives 143.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 128 + signalNumber);
        for (qint64 pid : encoders)
            QVERIFY2(TestUtil::processGroupGone(pid), qPrintable(QString::number(pid)));

        // Lines already read while waiting stay in pending, so they are joined with the rest
        // before counting.
        const QString out = QString::fromUtf8(pending + p.readAllStandardOutput());
        // Both running jobs end as stopped, and the waiting third is reported as not started.
        QCOMPARE(out.count(QLatin1String("\"state\":\"stopped\"")), 2);
        QVERIFY(out.contains(QLatin1String("\"not-started\":1")));
        // The queue's figures tell the truth: nothing is done.
        QJsonObject lastQueue;
        // The queue object of the last job-ended event gives the figures after the stop.
        for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QJsonObject e = QJsonDocument::fromJson(line.toUtf8()).object();
            if (e.value(QStringLiteral("event")) == QLatin1String("job-ended"))
                lastQueue = e.value(QStringLiteral("queue")).toObject();
        }
        // None of the three files counts as done, and the percentage stays below half.
        QCOMPARE(lastQueue.value(QStringLiteral("files-done")).toInt(), 0);
        QCOMPARE(lastQueue.value(QStringLiteral("files-total")).toInt(), 3);
        QVERIFY2(lastQueue.value(QStringLiteral("percent")).toDouble() < 50, qPrintable(out.right(600)));
        QVERIFY(!QFileInfo::exists(work + QStringLiteral("1.mp4")));
        // File 2 was being overwritten, so its earlier content must be back exactly.
        QCOMPARE(TestUtil::readFile(work + QStringLiteral("2.mp4")), OldOutput);
        QVERIFY(!QFileInfo::exists(work + QStringLiteral("3.mp4")));
        // Putting back the overwritten file leaves no kept copy behind.
        QCOMPARE(keptFiles(work), QStringList());
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(CliConvert)
#include "cli_convert.moc"

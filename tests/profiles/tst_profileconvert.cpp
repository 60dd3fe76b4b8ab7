// Every shipped profile converts a short generated clip through the real
// encoder program at its defaults, and ffprobe finds what the profile
// promises. With ZENDREL_PROFILE_SWEEP=1 it also converts at every value
// each box lists (slow; run it after editing the shipped profiles).
#include "TestUtil.h"

#include "mainwindow/TfrmMain.h"
#include "engine/Profile.h"

#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <array>

namespace {

// What ffprobe calls the streams each encoder writes.
const QMap<QString, QString> CodecNames = {
    {"mpeg4", "mpeg4"},         {"libxvid", "mpeg4"},        {"msmpeg4v2", "msmpeg4v2"},
    {"libx264", "h264"},        {"libvpx", "vp8"},           {"libvpx-vp9", "vp9"},
    {"libtheora", "theora"},    {"flv", "flv1"},             {"h263", "h263"},
    {"wmv1", "wmv1"},           {"wmv2", "wmv2"},            {"mpeg1video", "mpeg1video"},
    {"mpeg2video", "mpeg2video"}, {"libmp3lame", "mp3"},     {"aac", "aac"},
    {"libvorbis", "vorbis"},    {"libopus", "opus"},         {"ac3", "ac3"},
    {"mp2", "mp2"},             {"wmav1", "wmav1"},          {"wmav2", "wmav2"},
    {"flac", "flac"},           {"pcm_s16le", "pcm_s16le"},  {"pcm_u8", "pcm_u8"},
    {"pcm_s24le", "pcm_s24le"},
};

// Asks ffprobe for each stream's type, codec, picture size, sample rate and channel count as JSON
// and returns the "streams" array. A probe that runs past 60 s or exits non-zero gives an empty
// array, which convert() reports as "ffprobe found no streams".
QJsonArray probeStreams(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {"-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height,sample_rate,channels",
                 "-of", "json", path});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value(QStringLiteral("streams")).toArray();
}

// Returns the first stream whose codec_type equals type, or an empty object when none does.
// Callers test isEmpty() to tell whether a video or audio stream exists, so a file with two audio
// streams is judged by its first.
QJsonObject stream(const QJsonArray &streams, const QString &type)
{
    for (const QJsonValue &s : streams)
        if (s.toObject().value(QStringLiteral("codec_type")).toString() == type)
            return s.toObject();
    return {};
}

// A box reading "auto" in any letter case leaves the value to the program, so the checks below
// compare nothing for it.
bool isAuto(const QString &text) { return text.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0; }

// The eight boxes everyValue() steps through, by index. The first four are the picture's and are
// skipped through the test b < 4 for profiles without video, so this order must be kept.
std::array<QComboBox *, 8> boxes()
{
    return {frmMain->ComboBoxVideoCodec, frmMain->comboBoxVideoBitrate, frmMain->comboBoxFrameRate,
            frmMain->comboBoxVideoSize,  frmMain->ComboBoxAudioCodec,   frmMain->comboBoxAudioBitrate,
            frmMain->comboBoxSampleRate, frmMain->comboBoxChannel};
}

} // namespace

class tst_ProfileConvert : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Program folder made by makeProgramDir, in which the program is started.
    QString m_dir;
    // The generated 1 s input clip every job converts.
    QString m_input;
    // Counts convert() calls so each job writes to its own output name.
    int m_jobs = 0;

    // Finds the format entry whose item data is a path ending in this file name, selects it and
    // runs ActionChangeProfileExecute so the boxes reload that profile's defaults. Returns false
    // when no entry matches, which the tests treat as a failure.
    bool selectProfile(const QString &file)
    {
        QComboBox *format = frmMain->ComboBoxFormatSelect;
        for (int i = 0; i < format->count(); ++i) {
            if (QFileInfo(format->itemData(i).toString()).fileName() == file) {
                format->setCurrentIndex(i);
                frmMain->ActionChangeProfileExecute();
                return true;
            }
        }
        return false;
    }

    // Runs the job the boxes describe; returns the output's streams, or an
    // empty list with the encoder's complaint in `why`.
    QJsonArray convert(QString &why)
    {
        // The counter keeps names apart; for example, the third job with extension mp4 writes
        // out3.mp4 in the temporary folder.
        const QString out = m_tmp.path() + QStringLiteral("/out%1.").arg(++m_jobs) + frmMain->CurrentExtension;
        TestUtil::writeFile(out, "temp"); // the runner's placeholder
        // The returned command text is used only in failure messages. The words actually run are
        // read from LastJobArguments after this call, so the call must come first.
        const QString command =
            frmMain->BuildJobCommand(m_input, out, QStringLiteral("00:00:00"), QString());
        QStringList words = frmMain->LastJobArguments;
        // The first word is the program to start; the rest are its arguments.
        const QString program = words.takeFirst();
        QProcess encoder;
        // Merged channels make the log below hold output and error text together.
        encoder.setProcessChannelMode(QProcess::MergedChannels);
        // Standard input stays open, as in a run: its end means "stop".
        encoder.start(program, words);
        // A job still running after 180 s is killed. A killed process does not have NormalExit, so
        // it is reported as failed.
        if (!encoder.waitForFinished(180000)) {
            encoder.kill();
            encoder.waitForFinished();
        }
        const QByteArray log = encoder.readAll();
        if (encoder.exitStatus() != QProcess::NormalExit || encoder.exitCode() != 0) {
            // Only the last 1500 characters of the log go into why, enough for the encoder's final
            // complaint.
            why = command + QStringLiteral("\nexit code %1\n").arg(encoder.exitCode()) +
                  QString::fromLocal8Bit(log.right(1500));
            return {};
        }
        const QJsonArray streams = probeStreams(out);
        if (streams.isEmpty())
            why = command + QStringLiteral("\nffprobe found no streams");
        // Each output is removed after probing, so a long sweep does not pile files up in the
        // temporary folder.
        QFile::remove(out);
        return streams;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_dir = TestUtil::makeProgramDir(m_tmp, true);
        m_input = m_tmp.path() + QStringLiteral("/clip.mp4");
        // Generates a 1 s, 160x120, 25 fps H.264 clip with 44.1 kHz stereo AAC. 160x120 is the
        // size defaults() expects when the size box reads "auto".
        QProcess gen;
        gen.start(QStringLiteral("ffmpeg"),
                  {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                   "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=44100:duration=1", "-ac", "2", "-c:v", "libx264", "-pix_fmt",
                   "yuv420p", "-c:a", "aac", "-shortest", m_input});
        QVERIFY(gen.waitForFinished(60000));
        QCOMPARE(gen.exitCode(), 0);
        // Collects errors reported while the program starts; the empty list that follows shows
        // startup raised none.
        TestUtil::ErrorRecorder errors;
        TestUtil::startProgram(m_dir);
        QCOMPARE(errors.texts, QStringList());
    }

    void cleanupTestCase() { TestUtil::stopProgram(); }

    void defaults_data()
    {
        QTest::addColumn<QString>("file");
        // One row per .pf file in the source tree's data/profile folder, in name order, each row
        // named after its file.
        const QStringList files = QDir(TestUtil::sourceDir() + QStringLiteral("/data/profile"))
                                      .entryList({QStringLiteral("*.pf")}, QDir::Files, QDir::Name);
        for (const QString &f : files)
            QTest::newRow(qPrintable(f)) << f;
    }
    void defaults()
    {
        QFETCH(QString, file);
        QVERIFY(selectProfile(file));
        const Profile &p = *frmMain->VideoProfile;
        QString why;
        const QJsonArray streams = convert(why);
        QVERIFY2(!streams.isEmpty(), qPrintable(why));

        const QJsonObject video = stream(streams, QStringLiteral("video"));
        const QJsonObject audio = stream(streams, QStringLiteral("audio"));
        // A video stream must exist exactly when the profile says it has video, and every profile
        // must give audio.
        QCOMPARE(!video.isEmpty(), p.hasVideo);
        QVERIFY(!audio.isEmpty());
        if (p.hasVideo) {
            // CodecNames maps the encoder's name to ffprobe's, so libx264 must come out as h264. A
            // codec absent from the map yields an empty string and fails the comparison.
            if (!isAuto(frmMain->ComboBoxVideoCodec->currentText()))
                QCOMPARE(video.value(QStringLiteral("codec_name")).toString(),
                         CodecNames.value(frmMain->ComboBoxVideoCodec->currentText()));
            const QString size = frmMain->comboBoxVideoSize->currentText();
            const QString got = QStringLiteral("%1x%2").arg(video.value(QStringLiteral("width")).toInt())
                                    .arg(video.value(QStringLiteral("height")).toInt());
            // An "auto" size keeps the input's 160x120.
            QCOMPARE(got, isAuto(size) ? QStringLiteral("160x120") : size);
        }
        if (!isAuto(frmMain->ComboBoxAudioCodec->currentText()))
            QCOMPARE(audio.value(QStringLiteral("codec_name")).toString(),
                     CodecNames.value(frmMain->ComboBoxAudioCodec->currentText()));
        const QString rate = frmMain->comboBoxSampleRate->currentText();
        if (!isAuto(rate))
            QCOMPARE(audio.value(QStringLiteral("sample_rate")).toString(), rate);
        const QString channels = frmMain->comboBoxChannel->currentText();
        if (!isAuto(channels))
            QCOMPARE(audio.value(QStringLiteral("channels")).toInt(), channels.toInt());
    }

    // Every value of every box the user may change, the others at their
    // defaults.
    void everyValue_data() { defaults_data(); }
    void everyValue()
    {
        if (qEnvironmentVariableIntValue("ZENDREL_PROFILE_SWEEP") != 1)
            QSKIP("set ZENDREL_PROFILE_SWEEP=1 to convert at every listed value");
        QFETCH(QString, file);
        QVERIFY(selectProfile(file));
        const bool hasVideo = frmMain->VideoProfile->hasVideo;
        QStringList failures;
        // Each box is swept on its own. Disabled boxes are skipped, and so are the four picture
        // boxes for audio-only profiles.
        for (int b = 0; b < 8; ++b) {
            QComboBox *box = boxes()[b];
            if (!box->isEnabled() || (b < 4 && !hasVideo))
                continue;
            for (int i = 0; i < box->count(); ++i) {
                // Reselecting restores every default, so the value set in the previous pass does
                // not carry into this job.
                QVERIFY(selectProfile(file)); // back to the defaults
                box->setCurrentIndex(i);
                QString why;
                const QJsonArray streams = convert(why);
                // A job passes when it has streams, one of them audio, and has video exactly when
                // the profile does. Codec names and sizes are not compared here.
                const bool ok = !streams.isEmpty() && !stream(streams, QStringLiteral("audio")).isEmpty() &&
                                stream(streams, QStringLiteral("video")).isEmpty() != hasVideo;
                if (!ok)
                    failures << box->objectName() + QLatin1Char('=') + box->itemText(i) + QLatin1Char(' ') + why;
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1String("\n"))));
    }
};

ZENDREL_TEST_MAIN(tst_ProfileConvert)
#include "tst_profileconvert.moc"

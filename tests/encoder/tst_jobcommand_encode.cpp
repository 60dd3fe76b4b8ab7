// The job command's word list starts the real encoder on real media, with
// paths that hold blanks and quotes.
#include "TestUtil.h"

#include "app/TfrmCommon.h"
#include "mainwindow/TfrmMain.h"
#include "engine/Profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using TestUtil::run;
using TestUtil::setBox;

namespace {

} // namespace

// Runs the encoder from the command's word list on a clip whose folder and file names hold blanks
// and quotes.
class TestJobCommandEncode : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_programDir;
    QString m_input;
    TestUtil::ErrorRecorder *m_errors = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_programDir = TestUtil::makeProgramDir(m_tmp, true);
        // Made before start-up, so any error box during the run is recorded rather than waiting
        // for a click.
        m_errors = new TestUtil::ErrorRecorder;
        TestUtil::startProgram(m_programDir);
        QVERIFY(frmMain);

        // Both the folder "my clips" and the file name hold a blank, and the name holds double
        // quotes.
        m_input = m_tmp.filePath(QStringLiteral("my clips/a \"short\" clip.avi"));
        QVERIFY(QDir().mkpath(QFileInfo(m_input).path()));
        QByteArray log;
        // FFmpeg makes a one-second 160x120 test picture at 10 frames a second with a 440 Hz tone,
        // as MPEG-4 and MP2; its log is shown when this fails.
        QVERIFY2(run(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-f",
                      "lavfi", "-i", "sine=frequency=440:duration=1", "-c:v", "mpeg4", "-c:a", "mp2", m_input},
                     &log),
                 log.constData());
    }

    void cleanupTestCase()
    {
        TestUtil::stopProgram();
        delete m_errors;
    }

    void encode_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("videoCodec");
        QTest::addColumn<QString>("audioCodec");
        QTest::addColumn<QString>("outputName");

        QTest::newRow("avi, blanks") << "avi" << "avi" << "mpeg4" << "mp2" << "out dir/a \"short\" clip.avi";
        // The second row writes single quotes into the name, the first double quotes.
        QTest::newRow("asf with its tag") << "asf" << "asf" << "mpeg4" << "wmav2" << "out dir/a 'short' clip.asf";
    }

    void encode()
    {
        QFETCH(QString, format);
        QFETCH(QString, extension);
        QFETCH(QString, videoCodec);
        QFETCH(QString, audioCodec);
        QFETCH(QString, outputName);

        const QString output = m_tmp.filePath(outputName);
        // The runner leaves a placeholder there before the encoder starts.
        TestUtil::writeFile(output, "temp\r\n");

        setBox(frmMain->ComboBoxVideoCodec, videoCodec);
        setBox(frmMain->comboBoxVideoBitrate, QStringLiteral("200"));
        setBox(frmMain->comboBoxFrameRate, QStringLiteral("auto"));
        setBox(frmMain->comboBoxVideoSize, QStringLiteral("auto"));
        setBox(frmMain->ComboBoxAspect, QStringLiteral("auto"));
        setBox(frmMain->ComboBoxAudioCodec, audioCodec);
        setBox(frmMain->comboBoxAudioBitrate, QStringLiteral("64"));
        setBox(frmMain->comboBoxSampleRate, QStringLiteral("22050"));
        setBox(frmMain->comboBoxChannel, QStringLiteral("1"));
        frmMain->CurrentFormat = format;
        frmMain->CurrentExtension = extension;
        frmMain->VideoProfile->hasVideo = true;

        // Only the word list is used; the command text is ignored here.
        frmMain->BuildJobCommand(m_input, output, QStringLiteral("00:00:00"), QString());
        const QStringList words = frmMain->LastJobArguments;
        QCOMPARE(words.first(), m_programDir + QStringLiteral("libm9s.exe"));

        QByteArray log;
        // The first word is the program and the rest are its arguments, passed as they are.
        QVERIFY2(run(words.first(), words.mid(1), &log), log.constData());
        QVERIFY2(QFileInfo(output).size() > 1000, log.constData());

        QByteArray probe;
        // ffprobe prints one codec_type line for each stream; the output needs both a video and an
        // audio stream.
        QVERIFY(run(QStringLiteral("ffprobe"),
                    {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", output}, &probe));
        QVERIFY2(probe.contains("video") && probe.contains("audio"), probe.constData());
        // The input must still have content after the encode.
        QCOMPARE(TestUtil::readFile(m_input).isEmpty(), false);
    }
};

// Defines main with ZendrelApplication and the default error sink.
ZENDREL_TEST_MAIN(TestJobCommandEncode)
#include "tst_jobcommand_encode.moc"

// The encoder log "logFile.txt" in the program folder: record format,
// open-append-close per record, deletion, and a log that cannot be written.
#include "TestUtil.h"

#include "engine/Errors.h"
#include "app/TfrmCommon.h"
#include "mainwindow/TfrmMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// One running program serves the whole case: initTestCase starts it, cleanupTestCase stops it, and
// init gives each test function the original program folder with no log file or folder left
// behind.
class TestLog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_programTmp;
    QString m_programDir;
    // The path comes from concatenating the program folder and the file name with no separator
    // added, the same form that logPath expects LogFilePath to return.
    QString m_log;
    TestUtil::ErrorRecorder *m_errors = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(m_programTmp.isValid());
        m_programDir = TestUtil::makeProgramDir(m_programTmp, false);
        // The recorder is created before the program starts and deleted only after it stops, so it
        // covers every test function.
        m_errors = new TestUtil::ErrorRecorder;
        TestUtil::startProgram(m_programDir);
        QVERIFY(frmMain);
        m_log = m_programDir + QStringLiteral("logFile.txt");
    }

    void cleanupTestCase()
    {
        TestUtil::stopProgram();
        delete m_errors;
    }

    void init()
    {
        // unwritable points ProgramDir at a plain file, so resetting it here stops a failed row
        // from affecting later functions.
        frmCommon->ProgramDir = m_programDir;
        QFile::remove(m_log);
        // The "folder" row of unwritable leaves the log path as a directory, which QFile::remove
        // alone would not clear.
        QDir(m_log).removeRecursively();
    }

    void logPath()
    {
        QCOMPARE(frmMain->LogFilePath(), m_programDir + QStringLiteral("logFile.txt"));
    }

    // Each call adds the text unchanged and CR LF; line breaks and bare
    // carriage returns inside a record stay as they are.
    void records()
    {
        frmMain->AppendLog(QStringLiteral("first"));
        // The expected "\r\r\n" shows that a trailing CR is kept, not trimmed, before CR LF is
        // added.
        frmMain->AppendLog(QStringLiteral("a line that ended in CR LF\r"));
        frmMain->AppendLog(QStringLiteral("raw\nchunk\rwith breaks"));
        // An empty record still adds a bare CR LF.
        frmMain->AppendLog(QString());
        frmMain->AppendLog(QStringLiteral("/home/ünï/视频 clip.avi"));
        // The non-ASCII path is expected on disk as its UTF-8 bytes.
        QCOMPARE(TestUtil::readFile(m_log),
                 QByteArray("first\r\n"
                            "a line that ended in CR LF\r\r\n"
                            "raw\nchunk\rwith breaks\r\n"
                            "\r\n")
                     + QStringLiteral("/home/ünï/视频 clip.avi").toUtf8() + "\r\n");
    }

    // Nothing stays open between calls: a log removed or replaced in between
    // is created anew or appended to as it is on disk.
    void openedAndClosedPerRecord()
    {
        frmMain->AppendLog(QStringLiteral("one"));
        QVERIFY(QFile::remove(m_log));
        frmMain->AppendLog(QStringLiteral("two"));
        QCOMPARE(TestUtil::readFile(m_log), QByteArray("two\r\n"));

        QVERIFY(QFile::remove(m_log));
        // "kept" has no line end, so "keptthree\r\n" shows the record goes at the file's current
        // end.
        TestUtil::writeFile(m_log, "kept");
        frmMain->AppendLog(QStringLiteral("three"));
        QCOMPARE(TestUtil::readFile(m_log), QByteArray("keptthree\r\n"));
    }

    void deleteLog()
    {
        // Texts from earlier functions are cleared, so the check below sees only what the two
        // deletions raise.
        m_errors->texts.clear();
        frmMain->AppendLog(QStringLiteral("earlier run"));
        QVERIFY(QFileInfo::exists(m_log));
        frmMain->DeleteLogFile();
        QVERIFY(!QFileInfo::exists(m_log));
        frmMain->DeleteLogFile(); // no log: nothing to do, no error
        QVERIFY(m_errors->texts.isEmpty());
        frmMain->AppendLog(QStringLiteral("this run"));
        QCOMPARE(TestUtil::readFile(m_log), QByteArray("this run\r\n"));
    }

    void unwritable_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("text");
        // Each row pairs a way of blocking the log with the ZError message expected.
        QTest::newRow("log is a folder") << "folder" << "I/O error 5";
        QTest::newRow("program folder is a file") << "file" << "File not found";
    }

    void unwritable()
    {
        QFETCH(QString, how);
        QFETCH(QString, text);

        QTemporaryDir tmp;
        if (how == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(m_log));
        } else {
            const QString notAFolder = tmp.filePath(QStringLiteral("plain"));
            TestUtil::writeFile(notAFolder, "x");
            // The log path becomes ".../plain/logFile.txt", and its parent is a file.
            frmCommon->ProgramDir = notAFolder + QLatin1Char('/');
        }

        // The flag tells a missing exception apart from a wrong one, which the QCOMPAREs inside
        // the catch report.
        bool raised = false;
        try {
            frmMain->AppendLog(QStringLiteral("record"));
        } catch (const ZError &e) {
            raised = true;
            QCOMPARE(e.kind(), ZError::InOut);
            QCOMPARE(e.message(), text);
        }
        QVERIFY(raised);
        // These restores run only when every check passes, and init repeats them before the next
        // function.
        frmCommon->ProgramDir = m_programDir;
        QDir(m_log).removeRecursively();
    }
};

ZENDREL_TEST_MAIN(TestLog)
#include "tst_log.moc"

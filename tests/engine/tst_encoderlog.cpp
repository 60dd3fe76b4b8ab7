// The encoder log: record format, open-append-close per record, removal,
// and a log that cannot be written.
#include "TestFiles.h"

#include "engine/running/EncoderLog.h"
#include "engine/program/Errors.h"
#include "engine/program/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestEncoderLog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_path;

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_path = m_tmp.filePath(QStringLiteral("logFile.txt"));
    }
    void init()
    {
        QFile::remove(m_path);
        QDir(m_path).removeRecursively();
    }

    // The log lives in the program folder.
    void logPath()
    {
        const Settings settings(m_tmp.path() + QLatin1Char('/'));
        QCOMPARE(settings.logFilePath(), m_tmp.path() + QStringLiteral("/logFile.txt"));
        QCOMPARE(EncoderLog(m_path).path(), m_path);
    }

    // Each record is the text unchanged and CR LF; line breaks and bare
    // carriage returns inside a record stay as they are.
    void records()
    {
        const EncoderLog log(m_path);
        log.append(QStringLiteral("first"));
        log.append(QStringLiteral("a line that ended in CR LF\r"));
        log.append(QStringLiteral("raw\nchunk\rwith breaks"));
        log.append(QString());
        log.append(QStringLiteral("/home/ünï/视频 clip.avi"));
        QCOMPARE(TestUtil::readFile(m_path),
                 QByteArray("first\r\n"
                            "a line that ended in CR LF\r\r\n"
                            "raw\nchunk\rwith breaks\r\n"
                            "\r\n") +
                     QStringLiteral("/home/ünï/视频 clip.avi").toUtf8() + "\r\n");
    }

    // Nothing stays open between records: a log removed or replaced in
    // between is created anew or appended to as it is on disk.
    void openedAndClosedPerRecord()
    {
        const EncoderLog log(m_path);
        log.append(QStringLiteral("one"));
        QVERIFY(QFile::remove(m_path));
        log.append(QStringLiteral("two"));
        QCOMPARE(TestUtil::readFile(m_path), QByteArray("two\r\n"));

        QVERIFY(QFile::remove(m_path));
        TestUtil::writeFile(m_path, "kept");
        log.append(QStringLiteral("three"));
        QCOMPARE(TestUtil::readFile(m_path), QByteArray("keptthree\r\n"));
    }

    void removeLog()
    {
        const EncoderLog log(m_path);
        log.append(QStringLiteral("earlier run"));
        QVERIFY(log.exists());
        log.remove();
        QVERIFY(!log.exists());
        QVERIFY(!QFileInfo::exists(m_path));
        log.remove(); // no log: nothing to do, no error
        log.append(QStringLiteral("this run"));
        QCOMPARE(TestUtil::readFile(m_path), QByteArray("this run\r\n"));
    }

    void unwritable_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("text");
        QTest::newRow("log is a folder") << "folder" << "I/O error 5";
        QTest::newRow("program folder is a file") << "file" << "File not found";
        QTest::newRow("no path") << "empty" << "File not found";
    }
    void unwritable()
    {
        QFETCH(QString, how);
        QFETCH(QString, text);

        EncoderLog log(m_path);
        if (how == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(m_path));
        } else if (how == QLatin1String("file")) {
            const QString notAFolder = m_tmp.filePath(QStringLiteral("plain"));
            TestUtil::writeFile(notAFolder, "x");
            log.setPath(notAFolder + QStringLiteral("/logFile.txt"));
        } else {
            log.setPath(QString());
        }

        try {
            log.append(QStringLiteral("record"));
            QFAIL("no error");
        } catch (const ZError &e) {
            QCOMPARE(e.kind(), ZError::InOut);
            QCOMPARE(e.message(), text);
        }
        QVERIFY(!QFileInfo(m_path).isFile());
    }
};

QTEST_GUILESS_MAIN(TestEncoderLog)
#include "tst_encoderlog.moc"

// The status line and the progress bar follow the running job: the
// window's view of the progress the engine reads from the encoder's
// markers. A stand-in encoder program prints exactly the markers a case
// needs (the marker rules themselves are the engine's, tested there).
#include "TestUtil.h"

#include "engine/queue/JobQueue.h"
#include "engine/running/Runner.h"
#include "gui/MainWindow.h"
#include "gui/UnsupportedFormatDialog.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
const QString kTemplate = QStringLiteral("Converting %s:");

QString dur(const QString &v)
{
    return QStringLiteral("ffmpeg_release_duration=") + v + QStringLiteral("=ffmpeg_release_duration");
}
QString tim(const QString &v)
{
    return QStringLiteral("ffmpeg_release_time=") + v + QStringLiteral("=ffmpeg_release_time");
}
} // namespace

class TestProgress : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_dir, m_out, m_script;
    QStringList m_paths;

    // What the window showed at each progress report of the middle row.
    struct Seen
    {
        QStringList status, tips;
        QList<int> bars;
    };

    // Three rows; the middle one gets the trim. Every job prints `output`.
    Seen run(const QString &start, const QString &duration, const QString &output)
    {
        TestUtil::writeFile(m_script, output.toUtf8() + "\n");
        MainWindow *w = mainWindow();
        mainWindow()->queue()->clear();
        for (const QString &p : std::as_const(m_paths))
            mainWindow()->queue()->addFile(p);
        w->queue()->setTrim(1, start, duration);
        Seen seen;
        QObject context;
        const quint64 middle = w->queue()->at(1).id;
        connect(w->runner(), &Runner::jobProgress, &context, [&](quint64 id, const JobProgress &) {
            if (id != middle)
                return;
            seen.status << TestUtil::control<QLabel>("statusLine")->text();
            seen.tips << TestUtil::control<QLabel>("statusLine")->toolTip();
            seen.bars << TestUtil::control<QProgressBar>("progressBar")->value();
        });
        TestUtil::answerNextModal(QStringLiteral("No")); // the finish question
        TestUtil::action("convertAction")->trigger();
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(!w->runner()->isRunning(), 20000);
            QTRY_VERIFY(!QApplication::activeModalWidget());
        }();
        return seen;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_dir = TestUtil::makeProgramDir(m_tmp, false);
        // The stand-in prints the case's markers, reads nothing, and ends
        // well. With no carrier beside it, nothing installs over it.
        QVERIFY(QFile::remove(m_dir + QStringLiteral("plug.exe")));
        m_script = m_tmp.filePath(QStringLiteral("markers.txt"));
        TestUtil::writeFile(m_dir + QStringLiteral("libm9s.exe"),
                            QStringLiteral("#!/bin/sh\ncat '%1'\n").arg(m_script).toUtf8());
        QFile::setPermissions(m_dir + QStringLiteral("libm9s.exe"), QFile::ReadOwner | QFile::ExeOwner);
        TestUtil::writeFile(m_dir + QStringLiteral("config.ini"), "[setting]\r\ndisplayHelpDialog=0\r\n");
        m_out = m_tmp.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(m_out));
        // Real media: the window probes each file it adds and passes over
        // the ones that are not. Two hours long (a frame a minute), so the
        // trims below start inside the file whenever its probe comes back.
        m_paths << m_tmp.filePath(QStringLiteral("a.avi"));
        TestUtil::makeClip(m_paths.last(), QStringLiteral("testsrc=size=64x48:rate=1/60:duration=7300"));
        for (const QString &name : {QStringLiteral("b clip.avi"), QStringLiteral("c.avi")}) {
            m_paths << m_tmp.filePath(name);
            QVERIFY(QFile::copy(m_paths.first(), m_paths.last()));
        }
        // The status texts of a language file of its own.
        TestUtil::writeFile(m_dir + QStringLiteral("language/en.ini"),
                            "[frmMain]\r\nmsgStatusRun=" + kTemplate.toUtf8() + "\r\nmsgStatusReady=Ready\r\n");
        TestUtil::startProgram(m_dir);
        QVERIFY(mainWindow());
        mainWindow()->show();
        QTRY_VERIFY(mainWindow()->firstPaintDone());
        TestUtil::control<QLineEdit>("outputFolderEdit")->setText(m_out);
        mainWindow()->runner()->planner().setRememberedAnswer(OutputPlanner::OverwriteAll);
    }
    void cleanupTestCase() { TestUtil::stopProgram(); }

    void statusLine_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("bar");
        QTest::addColumn<QString>("endText");
        const QString z = QStringLiteral("00:00:00");
        QTest::newRow("length then time") << z << "" << dur("00:03:20.00") + "\n" + tim("100.00") << 50 << "00:03:20";
        QTest::newRow("trimmed item") << "00:01:00" << "00:02:00" << tim("60.4") << 50 << "00:03:00";
        QTest::newRow("bar stops at 99") << z << "00:00:10" << tim("10.0") << 99 << "00:00:10";
        QTest::newRow("start without leading hour digit") << "1:00:00" << "" << dur("02:00:00.00") + "\n" + tim("900")
                                                          << 25 << "02:00:00";
        // A marker whose value does not read is passed over: no error box,
        // the last good value stays.
        QTest::newRow("bad value passed over") << z << "" << dur("00:00:10.00") + "\n" + tim("5.0") + "\n" + tim("x1")
                                               << 50 << "00:00:10";
    }
    void statusLine()
    {
        QFETCH(QString, start);
        QFETCH(QString, duration);
        QFETCH(QString, output);
        QFETCH(int, bar);
        QFETCH(QString, endText);
        TestUtil::ErrorRecorder errors;
        const Seen seen = run(start, duration, output);
        QVERIFY(!seen.status.isEmpty());
        const QString expected = QStringLiteral("Converting 2/3: [%1-%2] %3").arg(start, endText, m_paths[1]);
        QCOMPARE(seen.status.last(), expected);
        QCOMPARE(seen.tips.last(), expected); // the hint carries the same text
        QCOMPARE(seen.bars.last(), bar);
        QCOMPARE(errors.texts, QStringList());
        // After the run the status line is ready again and the bar empty.
        QCOMPARE(TestUtil::control<QLabel>("statusLine")->text(), QStringLiteral("Ready"));
        QCOMPARE(TestUtil::control<QProgressBar>("progressBar")->value(), 0);
    }
};

ZENDREL_TEST_MAIN(TestProgress)
#include "tst_progress.moc"

// The desktop notification at a queue's end, as the window sends it, against
// a stand-in notification daemon on a private session bus (the test runs
// under dbus-run-session). Real encodes of short generated clips.
#include "TestUtil.h"

#include "engine/queue/JobQueue.h"
#include "engine/running/OutputPlanner.h"
#include "engine/running/Runner.h"
#include "gui/DesktopLinks.h"
#include "gui/MainWindow.h"

#include "FakeServiceProcess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

MainWindow *w()
{
    return mainWindow();
}

// The notifications the daemon has been sent so far. The window's calls and
// this one share the program's connection and reach the daemon in order:
// once it has answered this one, it has reported every earlier one.
QList<QJsonObject> notifications(FakeServiceProcess &daemon)
{
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities")));
    const int seen = int(daemon.events(QStringLiteral("notify")).size());
    daemon.waitFor(QStringLiteral("notify"), seen + 1, 300); // reports still in the pipe
    return daemon.events(QStringLiteral("notify"));
}

} // namespace

class TestQueueNotify : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_dir, m_clips, m_out;
    QStringList m_opened; // what would have opened on the desktop

    QString clip(const QString &name) const { return m_clips + QLatin1Char('/') + name; }

    void enqueue(const QStringList &names)
    {
        mainWindow()->queue()->clear();
        for (const QString &name : names)
            mainWindow()->queue()->addFile(clip(name));
        QCOMPARE(w()->queue()->count(), names.size());
        // Looked at before the run, so a file removed now fails in the encoder.
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                for (int row = 0; row < w()->queue()->count(); ++row)
                    if (!w()->queue()->at(row).probed)
                        return false;
                return true;
            }(),
            20000);
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void oneNotificationWhenTheQueueEnds_data();
    void oneNotificationWhenTheQueueEnds();
    void noNotificationWhenStopped();
    void noDaemonLeavesTheRunAsBefore();
};

void TestQueueNotify::initTestCase()
{
    // Never the desktop's own bus: the notifications would pop up there.
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "run under dbus-run-session (ctest does)");
    QVERIFY(m_tmp.isValid());
    m_dir = TestUtil::makeProgramDir(m_tmp, true);
    TestUtil::writeFile(m_dir + QStringLiteral("config.ini"), "[setting]\r\ndisplayHelpDialog=0\r\nlogfile=0\r\n");
    m_clips = m_tmp.filePath(QStringLiteral("clips"));
    m_out = m_tmp.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(m_clips));
    const QString video = QStringLiteral("testsrc=size=160x120:rate=10:duration=1");
    const QString audio = QStringLiteral("sine=frequency=440:duration=1");
    TestUtil::makeClip(clip(QStringLiteral("a.avi")), video, audio);
    TestUtil::makeClip(clip(QStringLiteral("b.avi")), video, audio);
    // Long enough to be stopped while it converts.
    TestUtil::makeClip(clip(QStringLiteral("busy.avi")),
                       QStringLiteral("testsrc2=size=320x240:rate=25:duration=20,noise=alls=60:allf=t"));

    DesktopLinks::openHook() = [this](const QString &target) { m_opened << target; };
    TestUtil::startProgram(m_dir);
    QVERIFY(w());
    w()->show();
    QVERIFY(QTest::qWaitForWindowExposed(w()));
    TestUtil::selectFormat(QStringLiteral("avi_mpeg4_mp3.pf"));
}

void TestQueueNotify::cleanupTestCase()
{
    TestUtil::stopProgram();
    DesktopLinks::openHook() = nullptr;
}

void TestQueueNotify::init()
{
    m_opened.clear();
    QDir(m_out).removeRecursively();
    QVERIFY(QDir().mkpath(m_out));
    TestUtil::control<QLineEdit>("outputFolderEdit")->setText(m_out);
    QFile::remove(clip(QStringLiteral("gone.mkv")));
    QVERIFY(QFile::copy(clip(QStringLiteral("a.avi")), clip(QStringLiteral("gone.mkv"))));
    // An output already there is passed over without a question.
    w()->runner()->planner().setRememberedAnswer(OutputPlanner::SkipAll);
}

void TestQueueNotify::cleanup()
{
    if (w() && w()->runner()->isRunning()) {
        // A failed check left a run going: end it before the next test.
        w()->runner()->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!w()->runner()->isRunning(), 10000);
    }
}

void TestQueueNotify::oneNotificationWhenTheQueueEnds_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("outputThere"); // an output that exists before the run
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("finish"); // the window's word after the run, as before
    QTest::newRow("all converted") << QStringList{"a.avi", "b.avi"} << "" << "Converted 2 files, 0 failed"
                                   << "question";
    QTest::newRow("one failed") << QStringList{"a.avi", "gone.mkv"} << "" << "Converted 1 files, 1 failed"
                                << "failedJobsBox";
    QTest::newRow("one passed over") << QStringList{"a.avi", "b.avi"} << "b.avi" << "Converted 1 files, 0 failed"
                                     << "question";
}

void TestQueueNotify::oneNotificationWhenTheQueueEnds()
{
    QFETCH(QStringList, files);
    QFETCH(QString, outputThere);
    QFETCH(QString, summary);
    QFETCH(QString, finish);
    FakeServiceProcess daemon;
    QVERIFY(daemon.start(QStringLiteral(FAKE_NOTIFICATIONS_PROGRAM), {"--first-id", "30"}));
    enqueue(files);
    if (!outputThere.isEmpty())
        TestUtil::writeFile(m_out + QLatin1Char('/') + outputThere, "an older output");
    QFile::remove(clip(QStringLiteral("gone.mkv")));

    // The window's word comes after the notification went out, as it did
    // before there was one.
    QString finishSeen;
    bool notifiedFirst = false;
    TestUtil::answerNextModal(finish == QLatin1String("question") ? QStringLiteral("No") : QStringLiteral("OK"),
                              [&](QWidget *modal) {
                                  auto *box = qobject_cast<QMessageBox *>(modal);
                                  finishSeen = modal->objectName() == QLatin1String("finishQuestionBox") && box &&
                                                       box->standardButtons() == (QMessageBox::Yes | QMessageBox::No)
                                                   ? QStringLiteral("question")
                                                   : modal->objectName();
                                  notifiedFirst = daemon.waitFor(QStringLiteral("notify"));
                              });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(TestUtil::runToEnd([] { TestUtil::action("convertAction")->trigger(); }));
    const qint64 runSeconds = clock.elapsed() / 1000;
    QCOMPARE(finishSeen, finish);
    QVERIFY(notifiedFirst);

    const QList<QJsonObject> calls = notifications(daemon);
    QCOMPARE(calls.size(), 1);
    const QJsonObject call = calls.first();
    QCOMPARE(call.value("summary").toString(), summary);
    const QRegularExpressionMatch time =
        QRegularExpression(QStringLiteral("^Total time (\\d\\d):(\\d\\d):(\\d\\d)$")).match(call.value("body").toString());
    QVERIFY2(time.hasMatch(), qPrintable(call.value("body").toString()));
    const int seconds = time.captured(1).toInt() * 3600 + time.captured(2).toInt() * 60 + time.captured(3).toInt();
    QVERIFY2(seconds <= runSeconds + 1, qPrintable(call.value("body").toString()));
    QCOMPARE(call.value("actions").toArray(), QJsonArray({"default", "Open folder"}));
    QVERIFY(m_opened.isEmpty());

    // Clicking it opens the output folder.
    daemon.send("invoke " + QByteArray::number(call.value("id").toInteger()) + " default");
    QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, 10000);
    QCOMPARE(QDir::cleanPath(m_opened.first()), QDir::cleanPath(m_out));
}

void TestQueueNotify::noNotificationWhenStopped()
{
    FakeServiceProcess daemon;
    QVERIFY(daemon.start(QStringLiteral(FAKE_NOTIFICATIONS_PROGRAM)));
    enqueue({QStringLiteral("busy.avi"), QStringLiteral("a.avi")});
    QObject context;
    bool stopping = false;
    connect(w()->runner(), &Runner::jobProgress, &context, [&] {
        if (!std::exchange(stopping, true))
            QTimer::singleShot(0, w(), [] { TestUtil::action("convertAction")->trigger(); });
    });
    TestUtil::ErrorRecorder errors;
    QVERIFY(TestUtil::runToEnd([] { TestUtil::action("convertAction")->trigger(); }));
    QVERIFY(stopping);
    QVERIFY(!QApplication::activeModalWidget()); // a stopped run ends without a word
    QCOMPARE(notifications(daemon).size(), 0);
    QVERIFY(errors.texts.isEmpty());
}

void TestQueueNotify::noDaemonLeavesTheRunAsBefore()
{
    // Nothing owns the notification name on this bus.
    enqueue({QStringLiteral("a.avi")});
    TestUtil::ErrorRecorder errors;
    bool asked = false;
    TestUtil::answerNextModal(QStringLiteral("No"), [&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        asked = box && box->text().startsWith(TestUtil::mainText("msgFolderView"));
    });
    QVERIFY(TestUtil::runToEnd([] { TestUtil::action("convertAction")->trigger(); }));
    QVERIFY(asked);
    QTest::qWait(500); // the bus's error answer arrives meanwhile
    QVERIFY2(errors.texts.isEmpty(), qPrintable(errors.texts.join(QLatin1Char('\n'))));
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(QFileInfo::exists(m_out + QStringLiteral("/a.avi")));
    QVERIFY(m_opened.isEmpty());
    QVERIFY(TestUtil::action("convertAction")->isEnabled());
}

ZENDREL_TEST_MAIN(TestQueueNotify)
#include "tst_queuenotify.moc"

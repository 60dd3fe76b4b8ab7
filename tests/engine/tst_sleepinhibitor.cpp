// The sleep lock against a stand-in login manager on a private session bus
// (the test runs under dbus-run-session).
#include "engine/program/SleepInhibitor.h"

#include "FakeServiceProcess.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Each slot creates its own FakeServiceProcess and SleepInhibitor as locals, so the events a test
// reads come only from its own run.
class TestSleepInhibitor : public QObject
{
    Q_OBJECT
private slots:
    void acquireTakesOneLock();
    void lockIsGivenBack_data();
    void lockIsGivenBack();
    void unavailableIsReportedOnce_data();
    void unavailableIsReportedOnce();
};

void TestSleepInhibitor::acquireTakesOneLock()
{
    FakeServiceProcess login;
    QVERIFY(login.start(QStringLiteral(FAKE_LOGIN1_PROGRAM)));
    SleepInhibitor inhibitor(nullptr, QDBusConnection::sessionBus());
    QSignalSpy unavailable(&inhibitor, &SleepInhibitor::unavailable);

    inhibitor.acquire(QStringLiteral("Converting 3 files"));
    inhibitor.acquire(QStringLiteral("Converting 3 files")); // while the first is on its way
    // Right after acquire the lock is not yet held: isHeld turns true only once the bus reply has
    // been handled, which needs the event loop that QTRY_VERIFY spins.
    QVERIFY(!inhibitor.isHeld());
    QTRY_VERIFY(inhibitor.isHeld());
    inhibitor.acquire(QStringLiteral("Converting 3 files")); // while held

    QVERIFY(login.waitFor(QStringLiteral("inhibit")));
    // Three acquire calls, one still pending and one while held, must add up to exactly one
    // inhibit call on the login manager.
    const QList<QJsonObject> calls = login.events(QStringLiteral("inhibit"));
    QCOMPARE(calls.size(), 1);
    // The fake reports the call's signature, here four string arguments, followed by each argument
    // by name.
    QCOMPARE(calls[0].value("signature").toString(), QStringLiteral("ssss"));
    QCOMPARE(calls[0].value("what").toString(), QStringLiteral("sleep:idle"));
    QCOMPARE(calls[0].value("who").toString(), QStringLiteral("Zendrel"));
    QCOMPARE(calls[0].value("why").toString(), QStringLiteral("Converting 3 files"));
    QCOMPARE(calls[0].value("mode").toString(), QStringLiteral("block"));

    // The lock holds until we let go of it.
    QTest::qWait(50);
    // The 50 ms wait gives an early close of the descriptor time to reach the fake before checking
    // that nothing was released.
    QVERIFY(login.events(QStringLiteral("released")).isEmpty());
    inhibitor.release();
    QVERIFY(!inhibitor.isHeld());
    QVERIFY(login.waitFor(QStringLiteral("released")));
    // A second release with nothing held must leave the object fit for the acquire below.
    inhibitor.release();

    // A later run takes a lock of its own.
    inhibitor.acquire(QStringLiteral("Converting 1 files"));
    QTRY_VERIFY(inhibitor.isHeld());
    // A count of 2, not 1, shows that the released lock is not reused and a fresh inhibit call is
    // made.
    QCOMPARE(login.events(QStringLiteral("inhibit")).size(), 2);
    QCOMPARE(unavailable.size(), 0);
}

// However a lock ends, the login manager sees its descriptor closed.
enum class LockEnd { ReleaseWhenHeld, ReleaseBeforeAnswer, DeleteWhenHeld };
// Registering LockEnd as a metatype lets it serve as a QTest data column.
Q_DECLARE_METATYPE(LockEnd)

void TestSleepInhibitor::lockIsGivenBack_data()
{
    QTest::addColumn<LockEnd>("end");
    QTest::newRow("release when held") << LockEnd::ReleaseWhenHeld;
    QTest::newRow("release before the answer") << LockEnd::ReleaseBeforeAnswer;
    QTest::newRow("object deleted when held") << LockEnd::DeleteWhenHeld;
}

void TestSleepInhibitor::lockIsGivenBack()
{
    QFETCH(LockEnd, end);
    FakeServiceProcess login;
    QVERIFY(login.start(QStringLiteral(FAKE_LOGIN1_PROGRAM)));
    auto inhibitor = std::make_unique<SleepInhibitor>(nullptr, QDBusConnection::sessionBus());

    inhibitor->acquire(QStringLiteral("Converting 2 files"));
    // This release comes before the inhibit reply is in; the row still expects the inhibit call to
    // arrive and the lock to be reported released.
    if (end == LockEnd::ReleaseBeforeAnswer) {
        inhibitor->release();
    } else {
        QTRY_VERIFY(inhibitor->isHeld());
        // reset() destroys the inhibitor while it holds the lock, so the destructor alone has to
        // give the lock back.
        if (end == LockEnd::ReleaseWhenHeld)
            inhibitor->release();
        else
            inhibitor.reset();
    }

    QVERIFY(login.waitFor(QStringLiteral("inhibit")));
    QVERIFY2(login.waitFor(QStringLiteral("released")), "the lock's descriptor is still open");
    // After reset the pointer is null, so isHeld is checked only in the two release rows.
    if (inhibitor)
        QVERIFY(!inhibitor->isHeld());
}

void TestSleepInhibitor::unavailableIsReportedOnce_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("reasonPart");
    QTest::newRow("no login manager") << "none" << "No login manager";
    QTest::newRow("lock refused") << "refuse" << "refused";
    QTest::newRow("bus not connected") << "disconnected" << "Not connected";
}

void TestSleepInhibitor::unavailableIsReportedOnce()
{
    QFETCH(QString, situation);
    QFETCH(QString, reasonPart);
    FakeServiceProcess login;
    // Only the refuse row starts the fake; the other two rows run with no login manager on the
    // bus.
    if (situation == QLatin1String("refuse"))
        QVERIFY(login.start(QStringLiteral(FAKE_LOGIN1_PROGRAM), {QStringLiteral("--refuse")}));
    // A bus address whose path does not exist yields a connection named "nowhere" that is not
    // connected.
    const QDBusConnection bus = situation == QLatin1String("disconnected")
        ? QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere"))
        : QDBusConnection::sessionBus();
    SleepInhibitor inhibitor(nullptr, bus);
    QSignalSpy unavailable(&inhibitor, &SleepInhibitor::unavailable);

    inhibitor.acquire(QStringLiteral("Converting 5 files"));
    // unavailable must not fire from inside acquire; it is seen only once unavailable.wait() runs
    // the event loop.
    QCOMPARE(unavailable.size(), 0); // never from inside acquire()
    QVERIFY(unavailable.wait());
    // On failure the message shows the actual reason text.
    QVERIFY2(unavailable[0][0].toString().contains(reasonPart), qPrintable(unavailable[0][0].toString()));
    QVERIFY(!inhibitor.isHeld());

    // The next run goes on without a lock and without a second report.
    inhibitor.release();
    // After one failure, the 200 ms wait shows that a new acquire neither takes a lock nor emits
    // unavailable a second time.
    inhibitor.acquire(QStringLiteral("Converting 5 files"));
    QTest::qWait(200);
    QCOMPARE(unavailable.size(), 1);
    QVERIFY(!inhibitor.isHeld());
}

QTEST_GUILESS_MAIN(TestSleepInhibitor)
#include "tst_sleepinhibitor.moc"

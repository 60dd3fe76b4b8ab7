// The end-of-queue notification against a stand-in notification daemon on a
// private session bus (the test runs under dbus-run-session).
#include "engine/program/DesktopNotifier.h"

#include "FakeServiceProcess.h"

#include <QDBusMessage>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

class TestDesktopNotifier : public QObject
{
    Q_OBJECT
private slots:
    void notifySendsArguments_data();
    void notifySendsArguments();
    void onlyOurActionActivates();
    void unavailableIsReportedOnce_data();
    void unavailableIsReportedOnce();
};

void TestDesktopNotifier::notifySendsArguments_data()
{
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("actionLabel"); // empty: the default one
    // An empty label leaves the notifier on its default action label, which the check on the sent
    // actions expects to be "Open folder".
    QTest::newRow("queue report") << "Converted 38 files, 2 failed" << "Total time 0:12:40" << "";
    // Summary and body are compared exactly with what the daemon recorded, so markup, quotes, the
    // ampersand, the line break and non-Latin text must all reach the bus unescaped.
    QTest::newRow("markup, quotes, accents, lines, own label")
        << "Konvertiert: 3 Dateien <b>\"ä\"</b>" << QString::fromUtf8("Zeit 1:02 & mehr\nzweite Zeile 名")
        << QString::fromUtf8("Ordner öffnen");
    QTest::newRow("empty body") << "Converted 1 file" << "" << "";
}

void TestDesktopNotifier::notifySendsArguments()
{
    QFETCH(QString, summary);
    QFETCH(QString, body);
    QFETCH(QString, actionLabel);
    // Each data row starts its own daemon, so the events read below hold only this row's calls.
    FakeServiceProcess daemon;
    QVERIFY(daemon.start(QStringLiteral(FAKE_NOTIFICATIONS_PROGRAM)));
    DesktopNotifier notifier(nullptr, QDBusConnection::sessionBus());
    if (!actionLabel.isEmpty())
        notifier.setActionLabel(actionLabel);
    // The spy exists before notify() so that any report of an unavailable service is caught.
    QSignalSpy unavailable(&notifier, &DesktopNotifier::unavailable);

    notifier.notify(summary, body);
    QVERIFY(daemon.waitFor(QStringLiteral("notify")));
    const QJsonObject call = daemon.events(QStringLiteral("notify")).constFirst();
    // This is the argument list of the Notify method in the freedesktop notification spec: app
    // name, replaces id, icon, summary, body, actions, hints, expire timeout.
    QCOMPARE(call.value("signature").toString(), QStringLiteral("susssasa{sv}i"));
    QCOMPARE(call.value("app_name").toString(), QStringLiteral("Zendrel"));
    // A replaces id of 0 asks for a new notification rather than an update of an earlier one.
    QCOMPARE(call.value("replaces_id").toInteger(), 0);
    QCOMPARE(call.value("app_icon").toString(), QStringLiteral("zendrel"));
    QCOMPARE(call.value("summary").toString(), summary);
    QCOMPARE(call.value("body").toString(), body);
    // Actions go as key and label pairs; the single pair has the key "default".
    QCOMPARE(call.value("actions").toArray(), QJsonArray({"default", actionLabel.isEmpty() ? "Open folder" : actionLabel}));
    QCOMPARE(call.value("hints").toArray(), QJsonArray());
    // A timeout of -1 leaves the expiry to the notification server.
    QCOMPARE(call.value("expire_timeout").toInt(), -1);
    QCOMPARE(unavailable.size(), 0);
}

// Everything the daemon sent before it answers this call reaches our slots
// before the answer comes back: afterwards, handling those posted events
// settles what the earlier signals did.
static void roundTripToDaemon()
{
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities")));
    QCoreApplication::processEvents();
}

void TestDesktopNotifier::onlyOurActionActivates()
{
    FakeServiceProcess daemon;
    // The daemon numbers its notifications from 41, so this notify gets id 41 and the next one 42.
    QVERIFY(daemon.start(QStringLiteral(FAKE_NOTIFICATIONS_PROGRAM), {"--first-id", "41"}));
    DesktopNotifier notifier(nullptr, QDBusConnection::sessionBus());
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);

    notifier.notify(QStringLiteral("Converted 2 files"), QStringLiteral("Total time 0:00:05"));
    QVERIFY(daemon.waitFor(QStringLiteral("notify")));
    QCOMPARE(daemon.events(QStringLiteral("notify"))[0].value("id").toInteger(), 41);

    daemon.send("invoke 40 default");      // another program's notification
    daemon.send("invoke 41 other-action"); // an action we never offered
    daemon.send("invoke 41 default");
    // The counts passed to waitFor are running totals: three sends here, three more later make 6.
    QVERIFY(daemon.waitFor(QStringLiteral("sent"), 3));
    roundTripToDaemon();
    // Only the third invoke names both our id and the action we offered, so exactly one activation
    // is expected.
    QCOMPARE(activated.size(), 1);

    // Once closed, the notification is no longer ours; a new one is.
    daemon.send("close 41");
    // After the close, an invoke on id 41 must not count, even with the default action.
    daemon.send("invoke 41 default");
    notifier.notify(QStringLiteral("Converted 1 file"), QString());
    // This is the second notify call in total, which the daemon answers with id 42.
    QVERIFY(daemon.waitFor(QStringLiteral("notify"), 2));
    roundTripToDaemon(); // our side has the new id
    daemon.send("invoke 42 default");
    QVERIFY(daemon.waitFor(QStringLiteral("sent"), 6));
    roundTripToDaemon();
    // The count goes from 1 to 2 only through the invoke on 42; the invoke on the closed 41 added
    // nothing.
    QCOMPARE(activated.size(), 2);
}

void TestDesktopNotifier::unavailableIsReportedOnce_data()
{
    QTest::addColumn<bool>("daemonFails");
    QTest::addColumn<QString>("reasonPart");
    // No daemon is started, so no service owns the notification name on the bus.
    QTest::newRow("no daemon") << false << "No notification service";
    QTest::newRow("daemon fails") << true << "Display is gone";
}

void TestDesktopNotifier::unavailableIsReportedOnce()
{
    QFETCH(bool, daemonFails);
    QFETCH(QString, reasonPart);
    FakeServiceProcess daemon;
    if (daemonFails)
        QVERIFY(daemon.start(QStringLiteral(FAKE_NOTIFICATIONS_PROGRAM), {"--fail"}));
    DesktopNotifier notifier(nullptr, QDBusConnection::sessionBus());
    QSignalSpy unavailable(&notifier, &DesktopNotifier::unavailable);
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);

    notifier.notify(QStringLiteral("Converted 4 files"), QStringLiteral("Total time 0:01:00"));
    QCOMPARE(unavailable.size(), 0); // never from inside notify()
    // The report comes later through the event loop, after the failed call returns.
    QVERIFY(unavailable.wait());
    QVERIFY2(unavailable[0][0].toString().contains(reasonPart), qPrintable(unavailable[0][0].toString()));

    // A second notify after a failure must not report again within the wait below.
    notifier.notify(QStringLiteral("Converted 4 files"), QStringLiteral("Total time 0:01:00"));
    QTest::qWait(200);
    QCOMPARE(unavailable.size(), 1);
    QCOMPARE(activated.size(), 0);
}

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "tst_desktopnotifier.moc"

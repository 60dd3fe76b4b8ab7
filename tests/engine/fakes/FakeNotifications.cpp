// A stand-in notification daemon: reports each Notify with its arguments
// and hands out ids from a given first one (so a client that ignores the
// returned id is caught). Commands on stdin:
//   invoke ID KEY   emits ActionInvoked(ID, KEY)
//   close ID        emits NotificationClosed(ID, 2)
// With --fail it answers every Notify with an error.
#include "FakeBusService.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QJsonArray>

namespace {

// The same path and interface serve registration in main and the signals that command() builds, so
// clients listening on the registered object receive them.
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

class FakeNotifications : public QDBusVirtualObject
{
public:
    // firstId seeds m_nextId, so the first Notify gets exactly that id; fail turns every Notify
    // into an error reply.
    FakeNotifications(uint firstId, bool fail) : m_nextId(firstId), m_fail(fail) {}

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Messages for any other interface are left unhandled by returning false.
        if (message.interface() != interface)
            return false;
        QDBusConnection bus = connection;
        // GetCapabilities is answered before the fail check, so a daemon started with --fail still
        // reports "actions" and "body".
        if (message.member() == QLatin1String("GetCapabilities")) {
            bus.send(message.createReply(QStringList{QStringLiteral("actions"), QStringLiteral("body")}));
            return true;
        }
        if (message.member() != QLatin1String("Notify"))
            return false;
        if (m_fail) {
            bus.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("Display is gone")));
            return true;
        }
        const QVariantList args = message.arguments();
        // a{sv} arrives unmarshalled; only its keys matter here.
        QStringList hintKeys;
        // The hints are read only when a seventh argument exists and is still a QDBusArgument;
        // otherwise hintKeys stays empty and the event reports an empty list.
        if (args.size() > 6 && args[6].canConvert<QDBusArgument>()) {
            QVariantMap hints;
            args[6].value<QDBusArgument>() >> hints;
            hintKeys = hints.keys();
        }
        // Post-increment: with the default first id 7, the first Notify gets 7 and the next gets
        // 8.
        const uint id = m_nextId++;
        // The ids go into JSON as qint64, so a uint above the int range keeps its value.
        printEvent({{QStringLiteral("event"), QStringLiteral("notify")},
                    {QStringLiteral("id"), qint64(id)},
                    {QStringLiteral("signature"), message.signature()},
                    {QStringLiteral("app_name"), args.value(0).toString()},
                    {QStringLiteral("replaces_id"), qint64(args.value(1).toUInt())},
                    {QStringLiteral("app_icon"), args.value(2).toString()},
                    {QStringLiteral("summary"), args.value(3).toString()},
                    {QStringLiteral("body"), args.value(4).toString()},
                    {QStringLiteral("actions"), QJsonArray::fromStringList(args.value(5).toStringList())},
                    {QStringLiteral("hints"), QJsonArray::fromStringList(hintKeys)},
                    {QStringLiteral("expire_timeout"), args.value(7).toInt()}});
        // The reply carries the same id the event just reported, so the test can match what the
        // client was told.
        bus.send(message.createReply(id));
        return true;
    }

    void command(const QByteArray &line)
    {
        // Words are split on single spaces; "invoke 7 default" emits ActionInvoked(7, "default"),
        // while a doubled space adds an empty word, changes the count and makes the line an
        // unknown command.
        const QList<QByteArray> words = line.split(' ');
        QDBusMessage signal;
        if (words.value(0) == "invoke" && words.size() == 3) {
            signal = QDBusMessage::createSignal(path, interface, QStringLiteral("ActionInvoked"));
            signal << words[1].toUInt() << QString::fromUtf8(words[2]);
        } else if (words.value(0) == "close" && words.size() == 2) {
            signal = QDBusMessage::createSignal(path, interface, QStringLiteral("NotificationClosed"));
            // Close reason 2 is the one the notification spec defines as dismissed by the user.
            signal << words[1].toUInt() << uint(2);
        } else {
            std::fprintf(stderr, "fake notifications: unknown command: %s\n", line.constData());
            return;
        }
        QDBusConnection::sessionBus().send(signal);
        // The "sent" event is printed only after the signal is handed to the bus, so a test
        // waiting for it knows the signal has gone out.
        printEvent({{QStringLiteral("event"), QStringLiteral("sent")}, {QStringLiteral("command"), QString::fromUtf8(line)}});
    }

private:
    uint m_nextId;
    bool m_fail;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype firstAt = args.indexOf(QStringLiteral("--first-id"));
    // A value of 0 for firstAt would be the program name, so only later positions count;
    // "--first-id" with nothing after it yields 0.
    const uint firstId = firstAt > 0 ? args.value(firstAt + 1).toUInt() : 7;
    FakeNotifications daemon(firstId, args.contains(QStringLiteral("--fail")));
    // The lambda captures daemon by reference; commands is declared later, so it is destroyed
    // first and never calls a destroyed daemon.
    StdinCommands commands([&daemon](const QByteArray &line) { daemon.command(line); });
    if (!registerFake(QStringLiteral("org.freedesktop.Notifications"), path, &daemon))
        return 1;
    return app.exec();
}

// A stand-in login manager: answers Inhibit with one end of a socket pair
// and reports when the caller closes its end, which is how a real one sees
// a lock given back. With --refuse it denies every lock.
#include "FakeBusService.h"

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include <sys/socket.h>

namespace {

class FakeLogin1 : public QDBusVirtualObject
{
public:
    explicit FakeLogin1(bool refuse) : m_refuse(refuse) {}

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.login1.Manager")
            || message.member() != QLatin1String("Inhibit"))
            return false;
        const QVariantList args = message.arguments();
        const int lock = ++m_locks;
        printEvent({{QStringLiteral("event"), QStringLiteral("inhibit")},
                    {QStringLiteral("lock"), lock},
                    {QStringLiteral("signature"), message.signature()},
                    {QStringLiteral("what"), args.value(0).toString()},
                    {QStringLiteral("who"), args.value(1).toString()},
                    {QStringLiteral("why"), args.value(2).toString()},
                    {QStringLiteral("mode"), args.value(3).toString()}});
        QDBusConnection bus = connection;
        if (m_refuse) {
            bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                              QStringLiteral("Permission denied")));
            return true;
        }
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            bus.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("socketpair failed")));
            return true;
        }
        // The reply carries its own copy of the caller's end.
        bus.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
        ::close(ends[1]);
        watchForClose(lock, ends[0]);
        return true;
    }

private:
    // Our end reads end-of-file once every copy of the other end is closed.
    void watchForClose(int lock, int fd)
    {
        auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, lock, fd] {
            char byte;
            if (::read(fd, &byte, 1) > 0)
                return;
            printEvent({{QStringLiteral("event"), QStringLiteral("released")}, {QStringLiteral("lock"), lock}});
            notifier->setEnabled(false);
            notifier->deleteLater();
            ::close(fd);
        });
    }

    bool m_refuse;
    int m_locks = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    FakeLogin1 login(app.arguments().contains(QStringLiteral("--refuse")));
    StdinCommands commands([](const QByteArray &) {});
    if (!registerFake(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"), &login))
        return 1;
    return app.exec();
}

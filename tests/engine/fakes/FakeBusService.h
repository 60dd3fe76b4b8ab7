#pragma once
// What the stand-in bus services share: they report each call as one JSON
// line on stdout (the test reads them) and take commands as lines on stdin.
// They connect to the session bus, which the tests run as a private one.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusVirtualObject>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <cstdio>
#include <functional>
#include <unistd.h>

inline void printEvent(const QJsonObject &event)
{
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// Calls onLine for each line on stdin; quits the program when stdin ends,
// so a fake never outlives the test that started it.
class StdinCommands : public QObject
{
public:
    explicit StdinCommands(std::function<void(const QByteArray &)> onLine)
        : m_onLine(std::move(onLine)), m_notifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] {
            char chunk[512];
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n <= 0) {
                QCoreApplication::quit();
                return;
            }
            m_buffer.append(chunk, n);
            qsizetype end;
            while ((end = m_buffer.indexOf('\n')) >= 0) {
                const QByteArray line = m_buffer.left(end).trimmed();
                m_buffer.remove(0, end + 1);
                if (!line.isEmpty())
                    m_onLine(line);
            }
        });
    }

private:
    std::function<void(const QByteArray &)> m_onLine;
    QSocketNotifier m_notifier;
    QByteArray m_buffer;
};

// Owns the service name and the object path, then says "ready"; exits with
// a message when the name is taken (a real service on a shared bus).
inline bool registerFake(const QString &service, const QString &path, QDBusVirtualObject *object)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "fake %s: no session bus: %s\n", qPrintable(service),
                     qPrintable(bus.lastError().message()));
        return false;
    }
    if (!bus.registerVirtualObject(path, object) || !bus.registerService(service)) {
        std::fprintf(stderr, "fake %s: cannot own the name (run the test under dbus-run-session): %s\n",
                     qPrintable(service), qPrintable(bus.lastError().message()));
        return false;
    }
    printEvent({{QStringLiteral("event"), QStringLiteral("ready")}});
    return true;
}

#include "engine/program/SleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QTimer>

#include <unistd.h>

namespace {
const QString loginService = QStringLiteral("org.freedesktop.login1");
const QString loginPath = QStringLiteral("/org/freedesktop/login1");
const QString loginInterface = QStringLiteral("org.freedesktop.login1.Manager");
}

SleepInhibitor::SleepInhibitor(QObject *parent, QDBusConnection bus) : QObject(parent), m_bus(bus) {}

SleepInhibitor::~SleepInhibitor()
{
    // A reply still in flight is dropped with the watcher; the descriptor it
    // carries is closed by Qt, so the lock cannot outlive us either way.
    closeLock();
}

void SleepInhibitor::acquire(const QString &why)
{
    m_wanted = true;
    if (isHeld() || m_pending)
        return;
    if (!m_bus.isConnected()) {
        const QString detail = m_bus.lastError().message();
        reportUnavailable(detail.isEmpty() ? QStringLiteral("Not connected to the bus of the login manager.")
                                           : QStringLiteral("Not connected to the bus of the login manager: %1").arg(detail));
        return;
    }
    if (!(m_bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
        reportUnavailable(QStringLiteral("The bus connection cannot pass the file descriptor of a sleep lock."));
        return;
    }

    QDBusMessage call = QDBusMessage::createMethodCall(loginService, loginPath, loginInterface,
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:idle") << QStringLiteral("Zendrel") << why << QStringLiteral("block");
    m_pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(m_pending, &QDBusPendingCallWatcher::finished, this, &SleepInhibitor::inhibitAnswered);
}

void SleepInhibitor::release()
{
    m_wanted = false;
    closeLock();
}

void SleepInhibitor::inhibitAnswered(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
    if (reply.isError()) {
        const QDBusError error = reply.error();
        reportUnavailable(error.type() == QDBusError::ServiceUnknown
                              ? QStringLiteral("No login manager on the bus to keep the machine awake (%1).").arg(error.message())
                              : QStringLiteral("The login manager refused a sleep lock: %1").arg(error.message()));
        return;
    }
    // Taking the descriptor out of the shared reply leaves us its only owner,
    // so closing it in release() really ends the lock.
    QDBusUnixFileDescriptor lock = reply.value();
    const int fd = lock.isValid() ? lock.takeFileDescriptor() : -1;
    if (fd < 0) {
        reportUnavailable(QStringLiteral("The login manager answered without a lock."));
        return;
    }
    if (!m_wanted) {
        // Released while the answer was on its way.
        ::close(fd);
        return;
    }
    m_lockFd = fd;
}

void SleepInhibitor::reportUnavailable(const QString &reason)
{
    if (m_reported)
        return;
    m_reported = true;
    // Queued, so a caller never sees the signal from inside acquire().
    QTimer::singleShot(0, this, [this, reason] { emit unavailable(reason); });
}

void SleepInhibitor::closeLock()
{
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

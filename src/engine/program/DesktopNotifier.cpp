/*
 * Sends each notification to the freedesktop notification service over D-Bus and listens for its
 * signals. notify subscribes to ActionInvoked and NotificationClosed, then calls Notify
 * asynchronously. notifyAnswered stores the id the daemon returns, and the two slots use that set
 * to react only to this object's notifications. Every failure goes through reportUnavailable.
 */
#include "engine/program/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

namespace {
const QString notifyService = QStringLiteral("org.freedesktop.Notifications");
const QString notifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString notifyInterface = QStringLiteral("org.freedesktop.Notifications");
// The action a click on the notification itself invokes.
const QString defaultAction = QStringLiteral("default");
}

DesktopNotifier::DesktopNotifier(QObject *parent, QDBusConnection bus) : QObject(parent), m_bus(bus) {}

void DesktopNotifier::notify(const QString &summary, const QString &body)
{
    if (!m_bus.isConnected()) {
        const QString detail = m_bus.lastError().message();
        reportUnavailable(detail.isEmpty() ? QStringLiteral("Not connected to the session bus.")
                                           : QStringLiteral("Not connected to the session bus: %1").arg(detail));
        return;
    }
    // Tried again on every notify until both subscriptions succeed.
    if (!m_subscribed) {
        // Subscribing to the well-known name makes Qt accept these signals
        // only from the process that owns it, not from any client.
        m_subscribed = m_bus.connect(notifyService, notifyPath, notifyInterface, QStringLiteral("ActionInvoked"),
                                     this, SLOT(onActionInvoked(uint, QString)))
                       && m_bus.connect(notifyService, notifyPath, notifyInterface,
                                        QStringLiteral("NotificationClosed"), this,
                                        SLOT(onNotificationClosed(uint, uint)));
    }

    QDBusMessage call = QDBusMessage::createMethodCall(notifyService, notifyPath, notifyInterface,
                                                       QStringLiteral("Notify"));
    // Notify's arguments in order: application name, 0 so the new notification replaces none, icon
    // name, summary, body, actions as key and label pairs, no hints, and -1 for the daemon's own
    // expiry time.
    call << QStringLiteral("Zendrel") << uint(0) << QStringLiteral("zendrel") << summary << body
         << QStringList{defaultAction, m_actionLabel} << QVariantMap() << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopNotifier::notifyAnswered);
}

void DesktopNotifier::notifyAnswered(QDBusPendingCallWatcher *watcher)
{
    // Deferred so the watcher stays valid while its reply is read below.
    watcher->deleteLater();
    QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError()) {
        const QDBusError error = reply.error();
        reportUnavailable(error.type() == QDBusError::ServiceUnknown
                              ? QStringLiteral("No notification service on the desktop (%1).").arg(error.message())
                              : QStringLiteral("The notification service failed: %1").arg(error.message()));
        return;
    }
    // An ActionInvoked that arrives before this answer finds no id in the set and is ignored.
    m_shownIds.insert(reply.value());
}

void DesktopNotifier::onActionInvoked(uint id, const QString &actionKey)
{
    if (actionKey == defaultAction && m_shownIds.contains(id))
        emit activated();
}

void DesktopNotifier::onNotificationClosed(uint id, uint /*reason*/)
{
    m_shownIds.remove(id);
}

void DesktopNotifier::reportUnavailable(const QString &reason)
{
    if (m_reported)
        return;
    m_reported = true;
    // Emitted from the event loop on a zero timer, so a failure found inside notify reaches
    // listeners only after notify returns.
    QTimer::singleShot(0, this, [this, reason] { emit unavailable(reason); });
}

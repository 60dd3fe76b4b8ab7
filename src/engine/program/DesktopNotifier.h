#pragma once
// Tells the desktop that a queue has ended, as one notification with an
// "Open folder" action. The text is the caller's; this class only delivers it
// and reports a click on the notification. Everything is asynchronous.

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

class QDBusPendingCallWatcher;

class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    // The bus is injectable so tests can run a stand-in notification daemon
    // on a private bus.
    explicit DesktopNotifier(QObject *parent = nullptr, QDBusConnection bus = QDBusConnection::sessionBus());

    // Shows a new notification; each call shows one of its own.
    void notify(const QString &summary, const QString &body);
    // The label of the notification's action, in the user's language.
    void setActionLabel(const QString &label) { m_actionLabel = label; }

signals:
    // The user chose the action of one of our notifications (the caller
    // opens the output folder).
    void activated();
    // At most once per object, never from inside notify(): no notification
    // daemon on the bus or the call failed.
    void unavailable(const QString &reason);

private slots:
    // Slots for the daemon's signals, subscribed by name through the bus.
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    void notifyAnswered(QDBusPendingCallWatcher *watcher);
    void reportUnavailable(const QString &reason);

    QDBusConnection m_bus;
    QString m_actionLabel = QStringLiteral("Open folder");
    // The notifications we showed that are still open; the daemon's signals
    // go to every client, so anything else is not ours.
    QSet<uint> m_shownIds;
    bool m_subscribed = false;
    bool m_reported = false;
};

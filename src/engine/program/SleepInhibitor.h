#pragma once
// Keeps the machine from sleeping while a conversion run goes on, through the
// login manager's inhibitor lock. The lock is a file descriptor the login
// manager hands out; it holds as long as we keep that descriptor open.
// Everything is asynchronous: acquire() returns at once and the lock is held
// when the answer arrives. A machine without a login manager (containers,
// other init systems) just runs without the lock: unavailable() says why.

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>

class QDBusPendingCallWatcher;

class SleepInhibitor : public QObject
{
    Q_OBJECT
public:
    // The bus is injectable so tests can put a stand-in login manager on a
    // private session bus.
    explicit SleepInhibitor(QObject *parent = nullptr, QDBusConnection bus = QDBusConnection::systemBus());
    ~SleepInhibitor() override;

    // Asks for the lock, giving "why" as the reason the login manager shows
    // (for instance "Converting 38 files"). Does nothing when the lock is
    // held or already asked for.
    void acquire(const QString &why);
    // Gives the lock back; an answer still on its way is given back as soon
    // as it arrives. Does nothing when no lock is held or asked for.
    void release();
    bool isHeld() const { return m_lockFd >= 0; }

signals:
    // At most once per object, never from inside acquire(): no login manager
    // on the bus, the call failed or was refused, or the answer was unusable.
    void unavailable(const QString &reason);

private:
    void inhibitAnswered(QDBusPendingCallWatcher *watcher);
    void reportUnavailable(const QString &reason);
    void closeLock();

    QDBusConnection m_bus;
    QPointer<QDBusPendingCallWatcher> m_pending;
    int m_lockFd = -1;
    bool m_wanted = false;
    bool m_reported = false;
};

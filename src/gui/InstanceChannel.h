#pragma once
// One window per set of settings: a second start hands the files it was
// given to the window already open (over a local socket) instead of
// opening another, so the desktop's "Open with" adds to the queue the user
// is looking at.

#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>

class QLocalServer;
class QTimer;

class InstanceChannel : public QObject
{
    Q_OBJECT
public:
    explicit InstanceChannel(QObject *parent = nullptr);

    // The socket of the window that uses this config.ini: a program folder
    // of its own, or another user's, is another window. It lives only in a
    // folder nobody else can reach: the runtime folder, else a folder of the
    // user's own in the temporary folder. Empty when neither will do; then
    // no files are handed over, and every start opens a window of its own.
    static QString socketPath(const QString &configFile);
    // A real folder (no link) that this user owns and nobody else may enter.
    static bool isPrivateFolder(const QString &folder);

    enum class HandOver { Taken, NoWindow, Failed };
    // Gives the paths to the window listening on the socket and waits (at
    // most timeoutMs) for it to confirm. NoWindow: nobody listens (a file
    // left by a program that ended counts as nobody). Runs before any
    // window exists, so the short wait holds up nothing.
    static HandOver handOver(const QString &socketPath, const QStringList &paths, QString *error,
                             int timeoutMs = 3000);

    // Listens on the socket, taking over one that a program that ended
    // left behind. False (with the reason) when it cannot.
    bool listen(const QString &socketPath, QString *error);

    // The most a request may carry; more is someone else's data.
    static constexpr qint64 RequestLimit = 4 * 1024 * 1024;
    // A connection that has sent no whole request in this time is closed,
    // and more than this many at once are refused: idle or flooding senders
    // cannot use up the window's open files.
    static constexpr int IdleTimeoutMs = 5000;
    static constexpr int ConnectionLimit = 16;
    // A request of many paths is passed on this many at a time, one slice
    // per turn of the event loop: the window adding them stays responsive.
    static constexpr int SliceSize = 256;

signals:
    // Absolute paths, in the order they were given; a long request in
    // several slices, requests one after another.
    void filesReceived(const QStringList &paths);

private:
    void takeConnection();
    // Passes on the next slice of the oldest request; true when more waits.
    bool passOnSlice();

    QLocalServer *m_server;
    struct Request
    {
        QJsonArray paths;
        qsizetype next = 0;
    };
    std::deque<Request> m_requests; // received, not all passed on
    QTimer *m_slicer;               // runs while slices wait
};

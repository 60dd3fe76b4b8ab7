#include "gui/InstanceChannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A request is one JSON array of paths on one line; the answer is "ok".
const QByteArray Answer = QByteArrayLiteral("ok\n");

} // namespace

InstanceChannel::InstanceChannel(QObject *parent)
    : QObject(parent), m_server(new QLocalServer(this)), m_slicer(new QTimer(this))
{
    // A timer, not a posted call: the window's own events get a turn
    // between two slices.
    m_slicer->setInterval(0);
    connect(m_slicer, &QTimer::timeout, this, [this] {
        if (!passOnSlice())
            m_slicer->stop();
    });
    // Only this user may hand files to the window.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (m_server->hasPendingConnections())
            takeConnection();
    });
}

QString InstanceChannel::socketPath(const QString &configFile)
{
    const QByteArray key = QFileInfo(configFile).absoluteFilePath().toUtf8();
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
    // Whoever can create the socket's name receives the files. The runtime
    // folder is the user's own; in the shared temporary folder only a folder
    // this user made, closed to others, will do: one someone else made first
    // is never used.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !isPrivateFolder(folder)) {
        folder = QDir::tempPath() + QStringLiteral("/zendrel-%1").arg(getuid());
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
        if (!isPrivateFolder(folder))
            return {};
    }
    return QStringLiteral("%1/zendrel-%2-%3.socket").arg(folder).arg(getuid()).arg(hash);
}

bool InstanceChannel::isPrivateFolder(const QString &folder)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

InstanceChannel::HandOver InstanceChannel::handOver(const QString &socketPath, const QStringList &paths,
                                                    QString *error, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return HandOver::NoWindow;
    QByteArray request = QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact);
    request += '\n';
    if (request.size() > RequestLimit) {
        if (error)
            *error = QStringLiteral("Too many files to hand to the open Zendrel window at once.");
        return HandOver::Failed;
    }
    socket.write(request);
    QByteArray answer;
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(timeoutMs)) {
    }
    while (!answer.endsWith('\n') && socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    if (answer == Answer)
        return HandOver::Taken;
    if (error)
        *error = socket.error() == QLocalSocket::UnknownSocketError
                     ? QStringLiteral("The open Zendrel window did not answer.")
                     : QStringLiteral("The open Zendrel window did not answer: %1").arg(socket.errorString());
    return HandOver::Failed;
}

bool InstanceChannel::listen(const QString &socketPath, QString *error)
{
    if (m_server->listen(socketPath))
        return true;
    // A socket nobody answers on was left by a program that ended. One that
    // answers belongs to a window that started at the same moment.
    if (m_server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalSocket probe;
        probe.connectToServer(socketPath);
        if (probe.waitForConnected(1000)) {
            if (error)
                *error = QStringLiteral("Another Zendrel window listens on %1.").arg(socketPath);
            return false;
        }
        QLocalServer::removeServer(socketPath);
        if (m_server->listen(socketPath))
            return true;
    }
    if (error)
        *error = m_server->errorString();
    return false;
}

void InstanceChannel::takeConnection()
{
    QLocalSocket *socket = m_server->nextPendingConnection();
    if (m_server->findChildren<QLocalSocket *>(Qt::FindDirectChildrenOnly).size() > ConnectionLimit) {
        delete socket;
        return;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(IdleTimeoutMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        if (socket->bytesAvailable() > RequestLimit) {
            socket->abort();
            return;
        }
        if (!socket->canReadLine())
            return;
        const QJsonDocument doc = QJsonDocument::fromJson(socket->readLine());
        if (!doc.isArray()) {
            socket->abort();
            return;
        }
        socket->write(Answer);
        socket->disconnectFromServer();
        m_requests.push_back({doc.array(), 0});
        // A short request reaches the window at once, as before; the rest
        // of a long one follows a slice per turn.
        if (!m_slicer->isActive() && passOnSlice())
            m_slicer->start();
    });
}

bool InstanceChannel::passOnSlice()
{
    if (m_requests.empty())
        return false;
    Request &request = m_requests.front();
    const qsizetype end = std::min(request.paths.size(), request.next + SliceSize);
    // A request of no usable path is still told, as one empty list.
    const bool first = request.next == 0;
    QStringList paths;
    for (; request.next < end; ++request.next) {
        const QString path = request.paths.at(request.next).toString();
        // Relative paths meant the sender's folder, which is not ours.
        if (QDir::isAbsolutePath(path))
            paths << QDir::cleanPath(path);
    }
    if (request.next >= request.paths.size())
        m_requests.pop_front();
    if (!paths.isEmpty() || first)
        emit filesReceived(paths);
    return !m_requests.empty();
}

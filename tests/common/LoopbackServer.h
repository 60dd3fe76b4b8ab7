#pragma once
// A real HTTP server on loopback for the error report's tests.

#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace LoopbackHttp {

// One received request, split at the blank line after the headers.
struct Request
{
    QByteArray requestLine;
    QList<QByteArray> headers;
    QByteArray body;

    // Compares names case-insensitively after trimming and returns the trimmed value of the first
    // match. It returns an empty array when no line matches, and a line that starts with a colon
    // never matches.
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &h : headers) {
            const qsizetype colon = h.indexOf(':');
            if (colon > 0 && h.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return h.mid(colon + 1).trimmed();
        }
        return {};
    }
    // Unlike header(), this matches the name exactly as given, case included, with the colon right
    // after it: "Host" counts "Host: x" but not "host: x".
    int headerCount(const QByteArray &name) const
    {
        int n = 0;
        for (const QByteArray &h : headers)
            n += h.startsWith(name + ':') ? 1 : 0;
        return n;
    }
};

// A blocking HTTP server in a thread of its own, so a report sent by a
// blocking call cannot stall it. It reads one whole request per connection, answers with the bytes it is
// given and closes the connection (HTTP/1.0).
class LoopbackServer : public QThread
{
public:
    explicit LoopbackServer(QByteArray response) : m_response(std::move(response))
    {
        start();
        // Waits for run() to release, which happens only after m_port is set; without this, url()
        // could read port 0.
        m_ready.acquire();
    }
    ~LoopbackServer() override
    {
        // run() checks the flag between 50 ms accept waits, so wait() returns soon after any
        // connection in progress is done.
        m_stop.storeRelaxed(1);
        wait();
    }

    QString url(const QString &path = QStringLiteral("/bug_report_submit.php")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    QList<Request> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

protected:
    void run() override
    {
        QTcpServer server;
        // Port 0 lets the system choose a free port, which serverPort() then reports.
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        m_ready.release();
        while (!m_stop.loadRelaxed()) {
            if (!server.waitForNewConnection(50))
                continue;
            QTcpSocket *socket = server.nextPendingConnection();
            const Request request = readRequest(socket);
            {
                QMutexLocker lock(&m_mutex);
                m_requests << request;
            }
            socket->write(m_response);
            socket->waitForBytesWritten(5000);
            socket->disconnectFromHost();
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(5000);
            delete socket;
        }
    }

private:
    static Request readRequest(QTcpSocket *socket)
    {
        QByteArray data;
        qsizetype headerEnd = -1;
        qsizetype length = 0;
        // Keeps reading until the headers and Content-Length bytes of body have arrived, or until
        // 5 s pass with no data; without Content-Length, a request ends at the blank line.
        while (true) {
            if (headerEnd < 0) {
                headerEnd = data.indexOf("\r\n\r\n");
                if (headerEnd >= 0) {
                    for (const QByteArray &line : data.left(headerEnd).split('\n')) {
                        // The mid(15) below skips exactly the 15 characters of "content-length:".
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    }
                }
            }
            if (headerEnd >= 0 && data.size() >= headerEnd + 4 + length)
                break;
            if (!socket->waitForReadyRead(5000))
                break;
            data += socket->readAll();
        }
        Request r;
        const QList<QByteArray> lines = data.left(headerEnd).split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            if (line.endsWith('\r'))
                line.chop(1);
            if (i == 0)
                r.requestLine = line;
            else
                r.headers << line;
        }
        r.body = data.mid(headerEnd + 4);
        return r;
    }

    QByteArray m_response;
    quint16 m_port = 0;
    QSemaphore m_ready;
    QAtomicInt m_stop;
    mutable QMutex m_mutex;
    QList<Request> m_requests;
};

// With HTTP/1.0 and no Content-Length, the client takes the body to be everything up to the close
// that run() performs.
inline QByteArray okAnswer(const QByteArray &body)
{
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body;
}

// A port nobody listens on.
inline quint16 closedPort()
{
    QTcpServer probe;
    // Binds port 0 and closes again, so the port returned is one the system just had free.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace LoopbackHttp

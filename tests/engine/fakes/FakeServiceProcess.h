#pragma once
// Runs one stand-in bus service for a test and collects the events it
// reports (one JSON object a line on its stdout).

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

class FakeServiceProcess
{
public:
    FakeServiceProcess()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readEvents(); });
    }
    ~FakeServiceProcess()
    {
        // The fake quits when its stdin closes.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }

    // Starts the fake and waits until it owns its bus name.
    bool start(const QString &program, const QStringList &arguments = {})
    {
        m_process.start(program, arguments);
        return waitFor(QStringLiteral("ready"));
    }

    void send(const QByteArray &command) { m_process.write(command + '\n'); }

    // The events of one kind so far, oldest first.
    QList<QJsonObject> events(const QString &kind) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject &e : m_events)
            if (e.value(QLatin1String("event")).toString() == kind)
                found << e;
        return found;
    }

    bool waitFor(const QString &kind, int count = 1, int milliseconds = 10000)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (events(kind).size() < count) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
                readEvents();
                return events(kind).size() >= count;
            }
            QTest::qWait(5);
        }
        return true;
    }

private:
    void readEvents()
    {
        while (m_process.canReadLine())
            m_events << QJsonDocument::fromJson(m_process.readLine()).object();
    }

    QProcess m_process;
    QList<QJsonObject> m_events;
};

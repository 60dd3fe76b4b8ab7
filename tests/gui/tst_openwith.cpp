// The window's command line with the real program: files given at start go
// into the queue, a second start hands its files to the window already
// open and ends, a socket left by a program that was killed is taken over,
// and a bad command line is refused. The queue is watched through the file
// the window keeps it in.
#include "TestFiles.h"

#include "engine/program/AppPaths.h"
#include "gui/InstanceChannel.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QSet>
#include <QtTest>

#include <csignal>

class TestOpenWith : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_dir, m_program, m_clips, m_queueFile;
    std::vector<std::unique_ptr<QProcess>> m_windows;

    QProcess *startWindow(const QStringList &args)
    {
        auto process = std::make_unique<QProcess>();
        process->setWorkingDirectory(m_clips);
        process->setProgram(m_program);
        process->setArguments(args);
        process->start();
        m_windows.push_back(std::move(process));
        return m_windows.back().get();
    }

    // The inputs of the saved queue, as a set.
    QSet<QString> queued() const
    {
        QFile file(m_queueFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QSet<QString> inputs;
        for (const QJsonValue &row : QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("jobs")).toArray())
            inputs << row.toObject().value(QStringLiteral("input")).toString();
        return inputs;
    }

    QString clip(const QString &name) const { return m_clips + QLatin1Char('/') + name; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_dir = TestUtil::makeProgramDir(m_tmp, true);
        m_program = m_dir + QStringLiteral("zendrel");
        QVERIFY(QFile::copy(TestUtil::programDir() + QStringLiteral("/zendrel"), m_program));
        QVERIFY(QFile::setPermissions(m_program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        TestUtil::writeFile(m_dir + QStringLiteral("config.ini"), "[setting]\r\ndisplayHelpDialog=0\r\n");
        m_queueFile = AppPaths::forProgramDir(m_dir).stateDir + QStringLiteral("queue.json");
        m_clips = m_tmp.filePath(QStringLiteral("clips"));
        // What the queue holds is what counts here, not what the files are.
        for (const char *name : {"a.avi", "b.mkv", "sub/c.avi", "d.mp4"})
            TestUtil::writeFile(clip(QLatin1String(name)), "not converted in this test");
    }

    void cleanup()
    {
        for (auto &process : m_windows) {
            process->kill();
            process->waitForFinished();
        }
        m_windows.clear();
    }

    void filesGoToTheOpenWindow()
    {
        QFile::remove(m_queueFile);
        // Relative paths mean the folder the program was started in; a
        // folder adds its media files.
        QProcess *window = startWindow({QStringLiteral("a.avi"), QStringLiteral("sub")});
        QTRY_COMPARE_WITH_TIMEOUT(queued(), (QSet<QString>{clip("a.avi"), clip("sub/c.avi")}), 20000);

        // A second start gives its files to that window and ends; so does a
        // start with no files (the window comes to the front).
        for (const QStringList &args : {QStringList{QStringLiteral("b.mkv")}, QStringList{}}) {
            QProcess second;
            second.setWorkingDirectory(m_clips);
            second.start(m_program, args);
            QVERIFY(second.waitForFinished(20000));
            QCOMPARE(second.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.exitCode(), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(queued(), (QSet<QString>{clip("a.avi"), clip("sub/c.avi"), clip("b.mkv")}), 20000);
        QCOMPARE(window->state(), QProcess::Running);

        // A window killed outright leaves its socket behind; the next start
        // opens a window of its own, with the saved queue and its file.
        ::kill(window->processId(), SIGKILL);
        QVERIFY(window->waitForFinished(10000));
        QProcess *next = startWindow({clip(QStringLiteral("d.mp4"))});
        QTRY_COMPARE_WITH_TIMEOUT(
            queued(), (QSet<QString>{clip("a.avi"), clip("sub/c.avi"), clip("b.mkv"), clip("d.mp4")}), 20000);
        QCOMPARE(next->state(), QProcess::Running);
    }

    // Whatever arrives on the socket: only a line holding a JSON array is a
    // request, only absolute paths are taken, and the sender hears "ok".
    void requestsOnTheSocket_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QStringList>("received");
        QTest::newRow("paths") << QByteArray(R"(["/x/a.avi","/x/../y/b.mkv"])" "\n") << true
                               << QStringList{"/x/a.avi", "/y/b.mkv"};
        QTest::newRow("relative dropped") << QByteArray(R"(["a.avi","/x/c.avi",3])" "\n") << true
                                          << QStringList{"/x/c.avi"};
        QTest::newRow("no files") << QByteArray("[]\n") << true << QStringList{};
        QTest::newRow("not json") << QByteArray("hello\n") << false << QStringList{};
        QTest::newRow("not an array") << QByteArray(R"({"a":1})" "\n") << false << QStringList{};
        QTest::newRow("no end of line, too long")
            << QByteArray(InstanceChannel::RequestLimit + 1024, '[') << false << QStringList{};
    }

    void requestsOnTheSocket()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, answered);
        QFETCH(QStringList, received);
        InstanceChannel channel;
        const QString path = m_tmp.filePath(QStringLiteral("test.socket"));
        QString error;
        QVERIFY2(channel.listen(path, &error), qPrintable(error));
        QList<QStringList> got;
        connect(&channel, &InstanceChannel::filesReceived, this, [&](const QStringList &paths) { got << paths; });

        QLocalSocket socket;
        socket.connectToServer(path);
        QVERIFY(socket.waitForConnected(5000));
        socket.write(request);
        QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QLocalSocket::UnconnectedState, 10000);
        QCOMPARE(socket.readAll(), answered ? QByteArray("ok\n") : QByteArray());
        QCOMPARE(got, answered ? QList<QStringList>{received} : QList<QStringList>{});
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--no-such-option")} << 2
                                        << QStringLiteral("Unknown option 'no-such-option'");
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("[FILE...]");
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0 << QStringLiteral("Zendrel ");
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(m_program, args);
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), exitCode);
        const QString output = QString::fromLocal8Bit(process.readAll());
        QVERIFY2(output.contains(said), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestOpenWith)
#include "tst_openwith.moc"

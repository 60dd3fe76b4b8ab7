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
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QProcess>
#include <QSet>
#include <QTimer>
#include <QtTest>

#include <csignal>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

    // The socket lives only in a folder of this user's alone: the runtime
    // folder, else a folder of the user's own made in the temporary folder.
    // One that someone else made, that others may enter or that is a link
    // is never used: then there is no socket at all.
    void socketOnlyInAPrivateFolder_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected"); // "runtime", "own" or "none"
        QTest::newRow("runtime folder") << "runtime" << "runtime";
        QTest::newRow("no runtime folder: own folder made") << "no runtime" << "own";
        QTest::newRow("own folder open to others") << "open" << "none";
        QTest::newRow("own folder is a link") << "link" << "none";
        QTest::newRow("own folder made by another user") << "other user" << "none";
    }

    void socketOnlyInAPrivateFolder()
    {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        // Short: a socket's whole path has room for about 100 bytes.
        const QString root = m_tmp.filePath(QStringLiteral("s%1").arg(qHash(QByteArray(QTest::currentDataTag())) % 10000));
        const QString runtime = root + QStringLiteral("/run"), temp = root + QStringLiteral("/tmp");
        const QString own = temp + QStringLiteral("/zendrel-%1").arg(getuid());
        QVERIFY(QDir().mkpath(runtime) && QDir().mkpath(temp));
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR"), savedTemp = qgetenv("TMPDIR");
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
            qputenv("TMPDIR", savedTemp);
        });
        qputenv("TMPDIR", QFile::encodeName(temp));
        if (setup == QLatin1String("runtime")) {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        } else {
            // No runtime folder to be had: the name Qt falls back on is taken
            // by a file.
            qunsetenv("XDG_RUNTIME_DIR");
            TestUtil::writeFile(temp + QStringLiteral("/runtime-") + QString::fromLocal8Bit(getpwuid(getuid())->pw_name), "");
        }
        if (setup == QLatin1String("open")) {
            QVERIFY(QDir().mkpath(own));
            QVERIFY(::chmod(QFile::encodeName(own).constData(), 0755) == 0);
        } else if (setup == QLatin1String("link")) {
            QVERIFY(QFile::link(runtime, own));
        } else if (setup == QLatin1String("other user")) {
            QVERIFY(QDir().mkpath(own));
            QVERIFY(::chmod(QFile::encodeName(own).constData(), 0700) == 0);
            if (::chown(QFile::encodeName(own).constData(), 65534, 65534) != 0)
                QSKIP("only root can make a folder another user's");
        }

        const QString path = InstanceChannel::socketPath(m_dir + QStringLiteral("config.ini"));
        const QString folder = expected == QLatin1String("runtime") ? runtime : expected == QLatin1String("own") ? own : QString();
        if (folder.isEmpty()) {
            QCOMPARE(path, QString());
            return;
        }
        QCOMPARE(QFileInfo(path).absolutePath(), folder);
        QVERIFY(InstanceChannel::isPrivateFolder(folder));
        InstanceChannel channel;
        QString error;
        QVERIFY2(channel.listen(path, &error), qPrintable(error));
    }

    // A sender that connects and says nothing (or half a request) is cut
    // off after a while; a flood of them is held to a few connections at a
    // time, and once they are gone a request is served again.
    void idleAndFloodingConnections()
    {
        InstanceChannel channel;
        const QString path = m_tmp.filePath(QStringLiteral("flood.socket"));
        QString error;
        QVERIFY2(channel.listen(path, &error), qPrintable(error));
        auto *server = channel.findChild<QLocalServer *>();
        QVERIFY(server);
        qsizetype mostHeld = 0;
        connect(server, &QLocalServer::newConnection, this, [&] {
            mostHeld = qMax(mostHeld, server->findChildren<QLocalSocket *>(Qt::FindDirectChildrenOnly).size());
        });

        std::vector<std::unique_ptr<QLocalSocket>> flood;
        for (int i = 0; i < 200; ++i) {
            flood.push_back(std::make_unique<QLocalSocket>());
            QLocalSocket *sender = flood.back().get();
            if (i % 2)
                connect(sender, &QLocalSocket::connected, this, [sender] { sender->write("[\"/x/half a request"); });
            sender->connectToServer(path);
        }
        const auto allClosed = [&] {
            return std::all_of(flood.begin(), flood.end(),
                               [](const auto &s) { return s->state() == QLocalSocket::UnconnectedState; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(allClosed(), InstanceChannel::IdleTimeoutMs + 30000);
        QVERIFY2(mostHeld <= InstanceChannel::ConnectionLimit, qPrintable(QString::number(mostHeld)));

        QList<QStringList> got;
        connect(&channel, &InstanceChannel::filesReceived, this, [&](const QStringList &paths) { got << paths; });
        QLocalSocket socket;
        socket.connectToServer(path);
        QVERIFY(socket.waitForConnected(5000));
        socket.write(R"(["/x/a.avi"])" "\n");
        QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QLocalSocket::UnconnectedState, 10000);
        QCOMPARE(socket.readAll(), QByteArray("ok\n"));
        QCOMPARE(got, QList<QStringList>{QStringList{QStringLiteral("/x/a.avi")}});
    }

    // A request of many paths reaches the window in slices, with other
    // events handled between them; every path arrives, in order, and a
    // request sent meanwhile comes after it.
    void longRequestInSlices()
    {
        InstanceChannel channel;
        const QString path = m_tmp.filePath(QStringLiteral("long.socket"));
        QString error;
        QVERIFY2(channel.listen(path, &error), qPrintable(error));
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(0);
        QList<QStringList> got;
        QList<int> ticksAt;
        connect(&channel, &InstanceChannel::filesReceived, this, [&](const QStringList &paths) {
            got << paths;
            ticksAt << ticks;
        });

        QStringList sent, expected;
        for (int i = 0; i < 3 * InstanceChannel::SliceSize + 7; ++i) {
            sent << QStringLiteral("/x/%1.avi").arg(i);
            expected << sent.last();
            if (i % 100 == 0)
                sent << QStringLiteral("relative.avi");
        }
        QLocalSocket big, small;
        for (QLocalSocket *socket : {&big, &small}) {
            socket->connectToServer(path);
            QVERIFY(socket->waitForConnected(5000));
        }
        big.write(QJsonDocument(QJsonArray::fromStringList(sent)).toJson(QJsonDocument::Compact) + '\n');
        QVERIFY(big.waitForBytesWritten(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!got.isEmpty(), 10000);
        small.write(R"(["/y/last.avi"])" "\n");
        expected << QStringLiteral("/y/last.avi");
        const auto all = [&] {
            QStringList joined;
            for (const QStringList &slice : got)
                joined << slice;
            return joined;
        };
        QTRY_COMPARE_WITH_TIMEOUT(all().size(), expected.size(), 10000);
        QCOMPARE(all(), expected);
        QCOMPARE(got.size(), 5);
        for (int i = 0; i < got.size(); ++i) {
            QVERIFY(got.at(i).size() <= InstanceChannel::SliceSize);
            if (i > 0)
                QVERIFY2(ticksAt.at(i) > ticksAt.at(i - 1), "no other event between two slices");
        }
        QCOMPARE(big.readAll(), QByteArray("ok\n"));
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

// The encoder process with real child processes (/bin/sh).
#include "TestFiles.h"

#include "engine/running/EncoderProcess.h"
#include "engine/program/Errors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>

namespace {

// Everything the process reports, in the order it reports it.
struct Recorder
{
    // Each signal is stored as one tagged string, in arrival order: "running", "out:" plus a line,
    // "err:" plus a chunk, or "ended". Tests compare whole lists, so a signal that comes in the
    // wrong order fails the comparison.
    QStringList events;
    // Set when any signal is delivered on a thread other than the application's main thread.
    // outputLinesAndEndOrder requires it to stay false.
    bool offThread = false;
    // Connects the four signals with p as the context object, so the connections end when p is
    // destroyed.
    void attach(EncoderProcess *p)
    {
        // Each connection gets its own copy of note, and every copy writes to the same Recorder
        // through the captured this. Comparing the current thread with qApp->thread() catches a
        // delivery from a worker thread.
        auto note = [this](const QString &e) {
            if (QThread::currentThread() != qApp->thread())
                offThread = true;
            events << e;
        };
        QObject::connect(p, &EncoderProcess::started, p, [note] { note("running"); });
        QObject::connect(p, &EncoderProcess::outputLine, p, [note](const QString &s) { note("out:" + s); });
        QObject::connect(p, &EncoderProcess::errorOutput, p, [note](const QString &s) { note("err:" + s); });
        QObject::connect(p, &EncoderProcess::finished, p, [note](bool) { note("ended"); });
    }
    // Strips the four-character "out:" tag and keeps order and empty lines. For example, events
    // {"running", "out:x", "out:", "ended"} give {"x", ""}.
    QStringList outputs() const
    {
        QStringList r;
        for (const QString &e : events)
            if (e.startsWith("out:"))
                r << e.mid(4);
        return r;
    }
    // Joins the error chunks with nothing between them, because error output arrives as raw
    // chunks, not as lines.
    QString errors() const
    {
        QString r;
        for (const QString &e : events)
            if (e.startsWith("err:"))
                r += e.mid(4);
        return r;
    }
};

// The script is the single third argument, so only the shell interprets any syntax inside it.
QStringList sh(const QString &script)
{
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"), script};
}

// Polls every 20 ms and processes events through qWait, because the end is reported through the
// event loop. Returns false if the process still runs after ms milliseconds (10 s by default).
bool waitEnded(EncoderProcess &p, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (p.isRunning() && t.elapsed() < ms)
        QTest::qWait(20);
    return !p.isRunning();
}

// True once no process with that id exists any more (a zombie counts as gone).
bool processGone(qint64 pid, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    do {
        // Signal 0 only checks whether the id exists. A nonzero result means no process has it.
        if (::kill(pid_t(pid), 0) != 0)
            return true;
        // A zombie still answers kill(pid, 0), so its state letter is read from /proc. The letter
        // is two bytes after the last ')', which copes with a command name that contains
        // parentheses: in "12 (sh) Z" close is 6 and the letter is at 8.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray s = stat.readAll();
            const int close = s.lastIndexOf(')');
            if (close > 0 && s.mid(close + 2, 1) == "Z")
                return true;
        }
        // Retries every 20 ms until ms milliseconds (3 s by default) have passed.
        QThread::msleep(20);
    } while (t.elapsed() < ms);
    return false;
}

} // namespace

class TestEncoderProcess : public QObject
{
    Q_OBJECT
private slots:
    void outputLinesAndEndOrder_data();
    void outputLinesAndEndOrder();
    void errorIsRawAndUnsplit();
    void startReportsRunningBeforeReturn();
    void startFailureIsAnOsError_data();
    void startFailureIsAnOsError();
    void noShellAndInheritedFolder();
    void sendLineReachesChild();
    void stopCooperativeChild();
    void stopKillsStubbornChildAndItsChildren();
    void destructionStopsChildSilently();
    void exitVerdict_data();
    void exitVerdict();
};

void TestEncoderProcess::outputLinesAndEndOrder_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected");
    // The rest after the last line feed comes once more at the end, also
    // when it is empty; a CR before the line feed stays.
    QTest::newRow("crlf and rest") << "printf 'a\\r\\nb\\nc'" << QStringList{"out:a\r", "out:b", "out:c", "ended"};
    // The rest after the last line feed is empty here and is still delivered, so "x\n" gives "x"
    // and then "".
    QTest::newRow("ends in lf") << "printf 'x\\n'" << QStringList{"out:x", "out:", "ended"};
    // With no output at all, one empty line still comes before "ended".
    QTest::newRow("no output") << "exit 0" << QStringList{"out:", "ended"};
    // Every line feed closes a line, even when nothing comes before it. So "\n\nz\n" gives "", "",
    // "z" and then the empty rest.
    QTest::newRow("empty lines") << "printf '\\n\\nz\\n'" << QStringList{"out:", "out:", "out:z", "out:", "ended"};
    // The sleeps split the output over separate reads. Lines are joined across reads, so "ab",
    // "c\nd" and "e\n" give "abc", "de" and "".
    QTest::newRow("split over reads") << "printf 'ab'; sleep 0.2; printf 'c\\nd'; sleep 0.2; printf 'e\\n'"
                                      << QStringList{"out:abc", "out:de", "out:", "ended"};
}

void TestEncoderProcess::outputLinesAndEndOrder()
{
    QFETCH(QString, script);
    QFETCH(QStringList, expected);
    EncoderProcess p;
    Recorder rec;
    rec.attach(&p);
    p.start(sh(script));
    QVERIFY(waitEnded(p));
    // A copy, so the first event can be taken off without changing the recorder.
    QStringList got = rec.events;
    // "running" always comes before any output line.
    QCOMPARE(got.takeFirst(), QStringLiteral("running"));
    QCOMPARE(got, expected);
    QVERIFY(!rec.offThread);
}

void TestEncoderProcess::errorIsRawAndUnsplit()
{
    EncoderProcess p;
    Recorder rec;
    rec.attach(&p);
    p.start(sh("printf 'e1\\r\\ne2\\n' >&2; printf 'o1\\n'"));
    QVERIFY(waitEnded(p));
    // The error chunks joined together equal the exact bytes written, with CR and LF kept.
    QCOMPARE(rec.errors(), QStringLiteral("e1\r\ne2\n"));
    // Standard output is still split into lines, with the empty rest at the end.
    QCOMPARE(rec.outputs(), (QStringList{"o1", ""}));
    QCOMPARE(rec.events.last(), QStringLiteral("ended"));
    // A chunk holding both lines comes as one delivery, line feeds inside.
    QVERIFY(rec.events.contains(QStringLiteral("err:e1\r\ne2\n")));
}

void TestEncoderProcess::startReportsRunningBeforeReturn()
{
    EncoderProcess p;
    Recorder rec;
    rec.attach(&p);
    // started is emitted inside start itself, so "running" is recorded before the event loop runs
    // at all.
    p.start(sh("sleep 0.3"));
    QCOMPARE(rec.events, QStringList{"running"});
    QVERIFY(p.isRunning());
    QVERIFY(p.processId() > 0);
    // A second start while one runs is refused.
    QVERIFY_THROWS_EXCEPTION(ZError, p.start(sh("exit 0")));
    QVERIFY(waitEnded(p));
    QCOMPARE(rec.events.last(), QStringLiteral("ended"));
    // Once the process has ended, the id reads 0.
    QCOMPARE(p.processId(), 0);
}

// One row names a path that does not exist; the other names a folder, which cannot be executed.
// The reason is the system's error text.
void TestEncoderProcess::startFailureIsAnOsError_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QStringLiteral("/nonexistent/folder/libm9s.exe") << "No such file or directory";
    QTest::newRow("a folder") << QDir::tempPath() << "Permission denied";
}

void TestEncoderProcess::startFailureIsAnOsError()
{
    QFETCH(QString, program);
    QFETCH(QString, reason);
    EncoderProcess p;
    Recorder rec;
    rec.attach(&p);
    try {
        // The program is run directly, not through a shell, so the failure comes from executing
        // it.
        p.start({program, QStringLiteral("-i"), QStringLiteral("x")});
        QFAIL("no error raised");
    } catch (const ZError &e) {
        QCOMPARE(e.kind(), ZError::OS);
        QCOMPARE(e.message(), QStringLiteral("Cannot run %1: %2").arg(program, reason));
    }
    QVERIFY(!p.isRunning());
    // Lets any queued signal arrive, then checks that a failed start emitted nothing, not even
    // "ended".
    QCoreApplication::processEvents();
    QVERIFY(rec.events.isEmpty());
    // The object stays usable.
    p.start(sh("exit 0"));
    QVERIFY(waitEnded(p));
}

void TestEncoderProcess::noShellAndInheritedFolder()
{
    // Words reach the child as they are: blanks, quotes, "$", ";" and a
    // leading "-" are no shell syntax here.
    const QStringList odd{"a b", "it's", "$HOME;rm", "-x", "\"q\""};
    EncoderProcess p;
    Recorder rec;
    rec.attach(&p);
    // sh -c takes the first word after the script as $0, so "sh" fills that slot and the odd words
    // become $@. The script prints each word on its own line and then pwd.
    p.start(QStringList{"/bin/sh", "-c", "for w in \"$@\"; do printf '%s\\n' \"$w\"; done; pwd", "sh"} + odd);
    QVERIFY(waitEnded(p));
    // The pwd line must equal the test's current folder, which shows that the child runs in the
    // caller's working folder. The final empty entry is the rest after the last line feed.
    QCOMPARE(rec.outputs(), (odd + QStringList{QDir::currentPath(), QString()}));
}

void TestEncoderProcess::sendLineReachesChild()
{
    EncoderProcess p;
    Recorder rec;
    rec.attach(&p);
    p.start(sh("read a; echo \"got:$a\"; read b; echo \"got:$b\""));
    // Both lines are sent before the child reads; each shell read receives one of them.
    p.sendLine(QStringLiteral("hello"));
    p.sendLine(QStringLiteral("q"));
    QVERIFY(waitEnded(p));
    QCOMPARE(rec.outputs(), (QStringList{"got:hello", "got:q", ""}));
    // After waitEnded nothing runs, so sendLine throws.
    QVERIFY_THROWS_EXCEPTION(ZError, p.sendLine(QStringLiteral("q"))); // nothing runs
}

void TestEncoderProcess::stopCooperativeChild()
{
    EncoderProcess p;
    Recorder rec;
    rec.attach(&p);
    // The child ends only after reading two lines. Its output shows that stop sent "q" and then
    // "quit".
    p.start(sh("read a; read b; echo \"bye:$a:$b\"; exit 0"));
    QElapsedTimer t;
    t.start();
    p.stop();
    QVERIFY(p.isRunning()); // the stop only asks
    QVERIFY(waitEnded(p));
    // The child read "q" and "quit" and left well before the kill.
    QVERIFY(t.elapsed() < 900);
    QCOMPARE(rec.outputs(), (QStringList{"bye:q:quit", ""}));
    // Exit code 0 counts as success.
    QVERIFY(p.lastExitSucceeded());
    p.stop(); // nothing runs: nothing happens
    QCoreApplication::processEvents();
    // A stop with nothing running adds no second "ended".
    QCOMPARE(rec.events.count("ended"), 1);
}

void TestEncoderProcess::stopKillsStubbornChildAndItsChildren()
{
    EncoderProcess p;
    Recorder rec;
    rec.attach(&p);
    // The shell ignores TERM, INT and HUP, so only a kill ends it. The background sleep prints its
    // pid as the first line and is the shell's own child.
    p.start(sh("trap '' TERM INT HUP; sleep 30 & echo $!; wait"));
    const qint64 shellPid = p.processId();
    // Processes events for up to 5 s until the first output line, the sleep's pid, arrives.
    QTRY_VERIFY_WITH_TIMEOUT(!rec.outputs().isEmpty(), 5000);
    const qint64 childPid = rec.outputs().first().toLongLong();
    QVERIFY(childPid > 0);
    QElapsedTimer t;
    t.start();
    p.stop(300);
    QVERIFY(waitEnded(p));
    // The stop was given a 300 ms grace; the 50 ms below that allows for timer granularity.
    QVERIFY(t.elapsed() >= 250); // it was given its time first
    QCOMPARE(rec.events.last(), QStringLiteral("ended"));
    QVERIFY(!p.lastExitSucceeded());
    // Ending by kill counts as a crash, not as a failed exit code.
    QVERIFY(p.lastExitCrashed());
    QVERIFY(processGone(shellPid));
    // The shell's own child is ended too, not only the process that was started.
    QVERIFY(processGone(childPid));
}

void TestEncoderProcess::destructionStopsChildSilently()
{
    auto p = std::make_unique<EncoderProcess>();
    int ended = 0;
    // guard, not p, is the context of the connection, so the lambda stays connected while p is
    // destroyed.
    QObject guard;
    QObject::connect(p.get(), &EncoderProcess::finished, &guard, [&](bool) { ++ended; });
    p->start(sh("trap '' TERM; sleep 30"));
    const qint64 pid = p->processId();
    // Destroying a running object must end the child, which ignores TERM, without emitting
    // finished.
    p.reset();
    QVERIFY(processGone(pid));
    QCOMPARE(ended, 0);
}

void TestEncoderProcess::exitVerdict_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("code");
    QTest::newRow("exit 0") << "exit 0" << true << 0;
    QTest::newRow("exit 1") << "exit 1" << false << 1;
    QTest::newRow("exit 4") << "exit 4" << false << 4;
    // The shell kills itself. Code -1 marks this row, which is checked through lastExitCrashed
    // instead of lastExitCode.
    QTest::newRow("signal") << "kill -KILL $$" << false << -1;
}

void TestEncoderProcess::exitVerdict()
{
    QFETCH(QString, script);
    QFETCH(bool, ok);
    QFETCH(int, code);
    EncoderProcess p;
    QSignalSpy finished(&p, &EncoderProcess::finished);
    p.start(sh(script));
    QVERIFY(waitEnded(p));
    // Exactly one finished signal, whose bool argument is the same verdict as lastExitSucceeded.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), ok);
    QCOMPARE(p.lastExitSucceeded(), ok);
    if (code >= 0)
        QCOMPARE(p.lastExitCode(), code);
    else
        QVERIFY(p.lastExitCrashed());
}

QTEST_GUILESS_MAIN(TestEncoderProcess)
#include "tst_encoderprocess.moc"

// The command line probes files beside running encoders at idle priority:
// the probe process, held on a named pipe it waits to read, shows its nice
// value and scheduling policy in /proc.
#include "TestFiles.h"

#include "engine/media/MediaProbe.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>

class CliProbePriority : public QObject
{
    Q_OBJECT

private slots:
    void priority_data()
    {
        QTest::addColumn<bool>("idle");
        QTest::addColumn<int>("nice");
        QTest::addColumn<int>("policy");
        QTest::newRow("normal") << false << ::getpriority(PRIO_PROCESS, 0) << 0; // SCHED_OTHER
        QTest::newRow("idle") << true << 19 << 5;                               // SCHED_IDLE
    }

    void priority()
    {
        QFETCH(bool, idle);
        QTemporaryDir tmp;
        const QString pipe = tmp.path() + QStringLiteral("/any.avi");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

        MediaProbe probe(TestUtil::encoderPath());
        probe.setIdlePriority(idle);
        probe.probe(pipe);
        QTRY_COMPARE(probe.processIds().size(), 1);
        // The priority is set before the program is loaded: once /proc
        // names it, the figures are final.
        const QString statPath = QStringLiteral("/proc/%1/stat").arg(probe.processIds().first());
        QTRY_VERIFY(TestUtil::readFile(statPath).contains("(libm9s.exe)"));
        // Fields after the command's closing parenthesis: state is the
        // first, nice the 17th, policy the 39th.
        const QByteArray stat = TestUtil::readFile(statPath);
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        QVERIFY(fields.size() > 38);
        QTEST(fields.at(16).toInt(), "nice");
        QTEST(fields.at(38).toInt(), "policy");
        probe.clear();
    }
};

QTEST_GUILESS_MAIN(CliProbePriority)
#include "cli_probepriority.moc"

// The command line probes files beside running encoders at idle priority.
// A stand-in ffprobe (a shell script) answers with its own nice value as the
// length and its scheduling policy as the picture width.
#include "TestFiles.h"

#include "engine/media/MediaProbe.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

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
        const QString script = tmp.path() + QStringLiteral("/ffprobe");
        TestUtil::writeFile(script, "#!/bin/bash\n"
                                    "read -r -a stat < /proc/$$/stat\n"
                                    "printf '{\"streams\":[{\"codec_type\":\"video\",\"width\":%s,\"height\":1}],"
                                    "\"format\":{\"duration\":\"%s\"}}' \"${stat[40]}\" \"$(nice)\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        MediaProbe probe;
        probe.setProgram(script);
        probe.setIdlePriority(idle);
        QSignalSpy probed(&probe, &MediaProbe::probed);
        probe.probe(tmp.path() + QStringLiteral("/any.avi"));
        QVERIFY(probed.wait(10000));
        const MediaInfo info = probed.at(0).at(1).value<MediaInfo>();
        QVERIFY2(info.readable, qPrintable(info.error));
        QTEST(int(info.durationSeconds), "nice");
        QTEST(info.width, "policy");
    }
};

QTEST_GUILESS_MAIN(CliProbePriority)
#include "cli_probepriority.moc"

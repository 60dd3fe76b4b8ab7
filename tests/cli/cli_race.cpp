// Two zendrel-cli processes started together write the same output name
// into one folder (a.avi and a.mkv, both to a.mp4), ten times for each
// --if-exists answer: both outputs come out whole (with "skip": one output
// and an honest skip; with "overwrite": one whole output, the later), and
// nothing else is left in the folder.
#include "TestFiles.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The length ffprobe reads, to the tenth; -1 when the file does not read.
double seconds(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_packets", "-show_entries", "format=duration", "-of",
                                            "csv=p=0", path});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return -1;
    return std::round(probe.readAllStandardOutput().trimmed().toDouble() * 10) / 10;
}

// The state a run's --json output gives its one job, with its reason.
QString jobEnd(const QByteArray &events)
{
    for (const QByteArray &line : events.split('\n')) {
        const QJsonObject e = QJsonDocument::fromJson(line).object();
        if (e.value(QStringLiteral("event")) == QLatin1String("job-ended"))
            return e.value(QStringLiteral("state")).toString() +
                   (e.contains(QStringLiteral("reason")) ? QLatin1Char(' ') + e.value(QStringLiteral("reason")).toString()
                                                         : QString());
    }
    return QStringLiteral("no end");
}

} // namespace

class CliRace : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_cli, m_avi, m_mkv;

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_cli = TestUtil::makeProgramDir(m_tmp) + QStringLiteral("zendrel-cli");
        QVERIFY(QDir().mkpath(m_tmp.filePath(QStringLiteral("in"))));
        m_avi = m_tmp.filePath(QStringLiteral("in/a.avi"));
        m_mkv = m_tmp.filePath(QStringLiteral("in/a.mkv"));
        // Two lengths tell the outputs apart; small pictures at a low rate
        // keep the encoding short beside the race it is here for.
        TestUtil::makeClip(m_avi, QStringLiteral("testsrc=size=160x120:rate=10:duration=2"),
                           QStringLiteral("sine=frequency=440:duration=2"));
        TestUtil::makeClip(m_mkv, QStringLiteral("testsrc2=size=160x120:rate=10:duration=3"),
                           QStringLiteral("sine=frequency=660:duration=3"));
    }

    void sameOutputName_data()
    {
        QTest::addColumn<QString>("ifExists");
        QTest::newRow("rename") << "rename";
        QTest::newRow("skip") << "skip";
        QTest::newRow("overwrite") << "overwrite";
    }
    void sameOutputName()
    {
        QFETCH(QString, ifExists);
        for (int round = 1; round <= 10; ++round) {
            const QString folder = m_tmp.filePath(QStringLiteral("out-%1-%2").arg(ifExists).arg(round));
            QProcess runs[2];
            const QString inputs[2] = {m_avi, m_mkv};
            for (int i = 0; i < 2; ++i)
                runs[i].start(m_cli, {"convert", "-f", "mp4_h264_aac", "--set", "size=160x120", "--if-exists", ifExists,
                                      "--json", "-o", folder, inputs[i]});
            QStringList ends;
            for (QProcess &run : runs) {
                QVERIFY(run.waitForFinished(120000));
                QCOMPARE(run.exitCode(), 0);
                ends << jobEnd(run.readAllStandardOutput());
            }
            const QString where = QStringLiteral("round %1: %2").arg(round).arg(ends.join(QStringLiteral(" / ")));
            const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
            if (ifExists == QLatin1String("rename")) {
                QCOMPARE(ends, (QStringList{"done", "done"}));
                QCOMPARE(files, (QStringList{"a(1).mp4", "a.mp4"}));
                QList<double> lengths{seconds(folder + QStringLiteral("/a.mp4")), seconds(folder + QStringLiteral("/a(1).mp4"))};
                std::sort(lengths.begin(), lengths.end());
                QVERIFY2(lengths == (QList<double>{2.0, 3.0}), qPrintable(where));
            } else if (ifExists == QLatin1String("skip")) {
                ends.sort();
                QCOMPARE(ends.first(), QStringLiteral("done"));
                QCOMPARE(ends.last(), QStringLiteral("skipped %1/a.mp4 exists").arg(folder));
                QCOMPARE(files, QStringList{"a.mp4"});
                const double length = seconds(folder + QStringLiteral("/a.mp4"));
                QVERIFY2(length == 2.0 || length == 3.0, qPrintable(where));
            } else {
                QCOMPARE(ends, (QStringList{"done", "done"}));
                QCOMPARE(files, QStringList{"a.mp4"});
                const double length = seconds(folder + QStringLiteral("/a.mp4"));
                QVERIFY2(length == 2.0 || length == 3.0, qPrintable(where));
            }
        }
    }
};

QTEST_GUILESS_MAIN(CliRace)
#include "cli_race.moc"

// Publishing outputs without clobbering: the job's own partial file, the
// rename that replaces nothing, and what a run does when another program
// takes an output's name while the job converts; real files, the real
// encoder program on short clips.
#include "RunFixture.h"
#include "TestFiles.h"

#include "engine/queue/JobQueue.h"
#include "engine/running/Publication.h"
#include "engine/running/Runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(OutputPlanner::Answer)

using RunFixture::RunWatch;
using RunFixture::states;

namespace {

const QByteArray Theirs = "written by another program meanwhile\n";

mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

} // namespace

class TestPublication : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_out;
    RunFixture::Clips m_clips;

    QString out(const QString &name) const { return m_out + QLatin1Char('/') + name; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_clips.make(m_tmp.filePath(QStringLiteral("clips")));
        m_out = m_tmp.filePath(QStringLiteral("out"));
    }

    void init() { RunFixture::freshFolder(m_out); }

    void cleanup()
    {
        QCOMPARE(RunFixture::partialFiles(m_out), QStringList());
    }

    // Hidden, in the output's folder, the extension last, a name of its
    // own each time, made empty with the usual permissions; a long name is
    // cut to fit.
    void partialFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("start");     // how the partial's name starts
        QTest::addColumn<QString>("extension"); // how it ends
        QTest::newRow("plain") << "clip.mp4" << ".clip." << ".mp4";
        QTest::newRow("no extension") << "clip" << ".clip." << ".zendrel-part";
        QTest::newRow("dots and blanks") << "my clip.v2.mkv" << ".my clip.v2." << ".mkv";
        QTest::newRow("long name") << QString(250, QChar(u'é')) + QStringLiteral(".webm") << ".éé" << ".webm";
    }
    void partialFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, start);
        QFETCH(QString, extension);
        const QString output = out(name);
        const mode_t umask = ::umask(0);
        ::umask(umask);
        const Publication::Partial first = Publication::createPartial(output);
        const Publication::Partial second = Publication::createPartial(output);
        QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
        QVERIFY(first.path != second.path);
        for (const QString &path : {first.path, second.path}) {
            const QFileInfo info(path);
            QCOMPARE(info.absolutePath(), m_out);
            QVERIFY2(info.fileName().startsWith(start), qPrintable(info.fileName()));
            QVERIFY2(info.fileName().endsWith(extension), qPrintable(info.fileName()));
            QVERIFY(QFile::encodeName(info.fileName()).size() <= 255);
            QCOMPARE(info.size(), 0);
            QCOMPARE(modeOf(path), mode_t(0666 & ~umask));
            QVERIFY(Publication::isPartialName(path));
        }
        QVERIFY(!QFileInfo::exists(output));
        Publication::discard(first.path);
        Publication::discard(second.path);
    }

    void noPartialWhereNoneCanBeMade_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a file where the folder should be") << "file" << "Not a directory";
        QTest::newRow("a folder without write permission") << "locked" << "Permission denied";
    }
    void noPartialWhereNoneCanBeMade()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString folder = m_tmp.filePath(kind);
        if (kind == QLatin1String("file")) {
            TestUtil::writeFile(folder, "a file");
        } else {
            if (::geteuid() == 0)
                QSKIP("root writes into any folder");
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        const Publication::Partial partial = Publication::createPartial(folder + QStringLiteral("/a.mp4"));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(partial.path.isEmpty());
        QCOMPARE(partial.error, QStringLiteral("cannot write into the folder %1: %2").arg(folder, reason));
    }

    // The rename that replaces nothing leaves a file that took the name
    // alone; overwriting replaces it in one step; only a job's own partial
    // file is ever removed.
    void publishing()
    {
        const QString output = out(QStringLiteral("a.mp4"));
        QString error;
        Publication::Partial partial = Publication::createPartial(output);
        TestUtil::writeFile(partial.path, "ours");
        QCOMPARE(Publication::publish(partial.path, output, false, &error), Publication::Outcome::Published);
        QCOMPARE(TestUtil::readFile(output), QByteArray("ours"));
        QVERIFY(!QFileInfo::exists(partial.path));

        partial = Publication::createPartial(output);
        TestUtil::writeFile(partial.path, "newer");
        QCOMPARE(Publication::publish(partial.path, output, false, &error), Publication::Outcome::NameTaken);
        QCOMPARE(TestUtil::readFile(output), QByteArray("ours"));
        QCOMPARE(TestUtil::readFile(partial.path), QByteArray("newer"));
        QCOMPARE(Publication::publish(partial.path, output, true, &error), Publication::Outcome::Published);
        QCOMPARE(TestUtil::readFile(output), QByteArray("newer"));

        Publication::discard(output);
        QVERIFY(QFileInfo::exists(output));
    }

    // Another program takes the output's name while the job converts: the
    // run never replaces it unless told to overwrite. With "rename" the job
    // takes the next free name, with "skip" it is passed over and its file
    // removed, with no answer in force the question comes (here answered
    // with "overwrite").
    void nameTakenMeanwhile_data()
    {
        QTest::addColumn<OutputPlanner::Answer>("inForce");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("published"); // where the conversion ends up; empty: nowhere
        QTest::addColumn<bool>("asked");
        QTest::newRow("rename") << OutputPlanner::AutoNameAll << "Done" << "a(1).avi" << false;
        QTest::newRow("skip") << OutputPlanner::SkipAll << "Skipped" << "" << false;
        QTest::newRow("overwrite in force") << OutputPlanner::OverwriteAll << "Done" << "a.avi" << false;
        QTest::newRow("asked, overwrite") << OutputPlanner::Skip << "Done" << "a.avi" << true;
    }
    void nameTakenMeanwhile()
    {
        QFETCH(OutputPlanner::Answer, inForce);
        QFETCH(QString, state);
        QFETCH(QString, published);
        QFETCH(bool, asked);
        JobQueue queue;
        QVERIFY(queue.addFile(m_clips.a));
        Runner runner(&queue);
        runner.setProgramDir(RunFixture::encoderDir());
        runner.planner().setRememberedAnswer(inForce);
        RunWatch watch(runner, queue);
        connect(&runner, &Runner::encoderStarted, &watch.context,
                [&] { TestUtil::writeFile(out(QStringLiteral("a.avi")), Theirs); });
        QStringList questions;
        connect(&runner, &Runner::outputExists, &watch.context, [&](quint64 id, const QString &path) {
            questions << path;
            QCOMPARE(queue.at(0).state, JobState::Running); // converted, waiting for its name
            runner.answerOutputExists(id, OutputPlanner::Overwrite);
        });

        QVERIFY(runner.start(m_out, RunFixture::settings()));
        QVERIFY(watch.waitFinished());
        QCOMPARE(states(queue), QStringList{state});
        QCOMPARE(questions, asked ? QStringList{out(QStringLiteral("a.avi"))} : QStringList());
        if (published != QLatin1String("a.avi"))
            QCOMPARE(TestUtil::readFile(out(QStringLiteral("a.avi"))), Theirs);
        if (!published.isEmpty()) {
            QCOMPARE(queue.at(0).outputPath, out(published));
            QVERIFY(TestUtil::probe(out(published)).contains("codec_name=\"mpeg4\""));
        } else {
            QCOMPARE(queue.at(0).failureReason, out(QStringLiteral("a.avi")) + QStringLiteral(" exists"));
        }
        QCOMPARE(QDir(m_out).entryList(QDir::Files | QDir::Hidden).size(), published == QLatin1String("a(1).avi") ? 2 : 1);
    }

    // A job that fails or is stopped removes only its own partial file:
    // whatever another program put under the output's name meanwhile stays.
    void failureLeavesOthersFiles_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("failed") << false;
        QTest::newRow("stopped") << true;
    }
    void failureLeavesOthersFiles()
    {
        QFETCH(bool, stop);
        const QString broken = m_tmp.filePath(QStringLiteral("clips/broken.avi"));
        TestUtil::writeFile(broken, QByteArray(4096, 'z'));
        JobQueue queue;
        QVERIFY(queue.addFile(stop ? m_clips.longClip : broken));
        Runner runner(&queue);
        runner.setProgramDir(RunFixture::encoderDir());
        RunWatch watch(runner, queue);
        const QString output = out(stop ? QStringLiteral("long.avi") : QStringLiteral("broken.avi"));
        connect(&runner, &Runner::encoderStarted, &watch.context, [&] { TestUtil::writeFile(output, Theirs); });
        if (stop)
            connect(&runner, &Runner::jobProgress, &runner, [&](quint64, const JobProgress &p) {
                if (p.secondsDone > 0)
                    runner.stop();
            });
        QVERIFY(runner.start(m_out, RunFixture::slowSettings()));
        QVERIFY(watch.waitFinished());
        QCOMPARE(states(queue), QStringList{stop ? "Stopped" : "Failed"});
        QCOMPARE(TestUtil::readFile(output), Theirs);
    }
};

QTEST_GUILESS_MAIN(TestPublication)
#include "tst_publication.moc"

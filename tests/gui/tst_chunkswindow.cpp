// Long files in chunks from the window: the Tools menu's "Split long files"
// kept in config.ini; a file converted in chunks is one row whose progress
// only moves on; a stopped one leaves nothing under the output's name, says
// how far it came, and its row menu resumes it from there.
#include "TestUtil.h"

#include "engine/program/IniFile.h"
#include "engine/queue/JobQueue.h"
#include "engine/running/Runner.h"
#include "gui/MainWindow.h"
#include "gui/OutputFolderBox.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

QStringList chunkFiles(const QString &folder)
{
    QStringList found;
    for (const QString &work : QDir(folder).entryList({QStringLiteral(".*.zendrel-chunks")}, QDir::Dirs | QDir::Hidden))
        found += QDir(folder + QLatin1Char('/') + work).entryList({QStringLiteral("chunk-*.mkv")}, QDir::Files);
    return found;
}

} // namespace

class TestChunksWindow : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_program, m_clip, m_out;

    void start()
    {
        TestUtil::startProgram(m_program);
        QVERIFY(mainWindow());
        mainWindow()->show();
        QTRY_VERIFY(mainWindow()->firstPaintDone());
        TestUtil::control<OutputFolderBox>("outputBox")->setFolder(m_out);
        TestUtil::selectFormat(QStringLiteral("mp4_h264_aac.pf"));
    }
    QString config() const { return m_program + QStringLiteral("config.ini"); }
    int keptAbove() const { return Ini::readInteger(config(), QStringLiteral("choices"), QStringLiteral("splitAbove"), -1); }

private slots:
    void initTestCase()
    {
        m_program = TestUtil::makeProgramDir(m_tmp);
        // Chunks of two seconds: the length is kept in config.ini only.
        TestUtil::writeFile(config(), "[choices]\nchunkSeconds=2\n[setting]\ndisplayHelpDialog=0\n");
        m_clip = m_tmp.filePath(QStringLiteral("lecture.mkv"));
        TestUtil::makeClip(m_clip, QStringLiteral("testsrc2=size=160x120:rate=25:duration=12"),
                           QStringLiteral("sine=frequency=440:duration=12"));
        m_out = m_tmp.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(m_out));
        start();
    }
    void cleanupTestCase() { TestUtil::stopProgram(); }

    // Off at first; a length chosen in the menu is marked and kept, Off too.
    void choiceKept()
    {
        QVERIFY(TestUtil::action("splitOffAction")->isChecked());
        TestUtil::action("splitAction10")->trigger();
        QVERIFY(TestUtil::action("splitAction10")->isChecked());
        QVERIFY(!TestUtil::action("splitOffAction")->isChecked());
        QCOMPARE(keptAbove(), 600);
        TestUtil::action("splitOffAction")->trigger();
        QCOMPARE(keptAbove(), 0);
        QVERIFY(TestUtil::action("splitOffAction")->isChecked());
    }

    void stoppedRowResumes()
    {
        // Files longer than a second, as config.ini may say; the next start
        // reads it.
        TestUtil::stopProgram();
        Ini::writeInteger(config(), QStringLiteral("choices"), QStringLiteral("splitAbove"), 1);
        start();
        QVERIFY(!TestUtil::action("splitOffAction")->isChecked());
        MainWindow *w = mainWindow();
        w->queue()->clear();
        w->queue()->addFile(m_clip);
        QTRY_VERIFY_WITH_TIMEOUT(w->queue()->at(0).probed, 20000);

        QSignalSpy planned(w->runner(), &Runner::chunksPlanned);
        QList<int> percents;
        connect(w->runner(), &Runner::jobProgress, this, [&](quint64, const JobProgress &p) { percents << p.percent; });
        TestUtil::action("convertAction")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(chunkFiles(m_out).size() >= 2, 120000);
        QCOMPARE(planned.size(), 1);
        const int total = planned.first().at(2).toInt();
        QVERIFY(total >= 6); // six chunks of two seconds and the sound
        // Convert turned Stop.
        TestUtil::action("convertAction")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!w->runner()->isRunning(), 30000);
        QCOMPARE(w->queue()->count(), 1);
        QCOMPARE(w->queue()->at(0).state, JobState::Stopped);
        QVERIFY(!QFileInfo::exists(m_out + QStringLiteral("/lecture.mp4")));
        for (int i = 1; i < percents.size(); ++i)
            QVERIFY2(percents.at(i) >= percents.at(i - 1), qPrintable(QStringLiteral("%1 after %2").arg(percents.at(i)).arg(percents.at(i - 1))));

        // The row says how far it came.
        QTreeView *view = TestUtil::control<QTreeView>("queueView");
        const QModelIndex status = view->model()->index(0, JobQueue::StatusColumn);
        static const QRegularExpression said(QStringLiteral("\\AInterrupted, (\\d+) of (\\d+) parts done\\z"));
        QRegularExpressionMatch m;
        QTRY_VERIFY2((m = said.match(status.data().toString())).hasMatch(), qPrintable(status.data().toString()));
        QCOMPARE(m.captured(2).toInt(), total);
        const int done = m.captured(1).toInt();
        QVERIFY(done >= 2);

        // Resume: the finished pieces are used again, the rest encoded.
        TestUtil::selectRow(0);
        QAction *resume = TestUtil::queuePanel()->findChild<QAction *>(QStringLiteral("resumeChunksAction"));
        QVERIFY(resume);
        emit TestUtil::control<QMenu>("queueContextMenu")->aboutToShow();
        QVERIFY(resume->isEnabled());
        percents.clear();
        TestUtil::ModalWatch finishBox(QStringLiteral("close"));
        QVERIFY(TestUtil::runToEnd([resume] { resume->trigger(); }));
        QCOMPARE(planned.size(), 2);
        QCOMPARE(planned.last().at(1).toInt(), done);
        QCOMPARE(w->queue()->count(), 1);
        QCOMPARE(w->queue()->at(0).state, JobState::Done);
        QVERIFY(QFileInfo::exists(m_out + QStringLiteral("/lecture.mp4")));
        for (int i = 1; i < percents.size(); ++i)
            QVERIFY(percents.at(i) >= percents.at(i - 1));
        QCOMPARE(status.data().toString(), TestUtil::mainText("StatusDone"));
        emit TestUtil::control<QMenu>("queueContextMenu")->aboutToShow();
        QVERIFY(!resume->isEnabled());
    }
};

ZENDREL_TEST_MAIN(TestChunksWindow)
#include "tst_chunkswindow.moc"

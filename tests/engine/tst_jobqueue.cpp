// The conversion queue as a model: the add rules, the list operations, the
// texts a view shows and the updates a run makes. Qt's model tester watches
// every change.
#include "TestFiles.h"

#include "engine/queue/JobQueue.h"
#include "engine/media/MediaFiles.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Rows = QList<QStringList>;

namespace {

// What a view shows: file, start time and duration of every row.
Rows rows(const JobQueue &queue)
{
    // Reads each row through the model's data() with the default display role, from FileColumn
    // through DurationColumn inclusive, so every entry comes out as {path, start, duration} in the
    // order the expectations below are written.
    Rows r;
    for (int row = 0; row < queue.rowCount(); ++row) {
        QStringList texts;
        for (int column = JobQueue::FileColumn; column <= JobQueue::DurationColumn; ++column)
            texts << queue.data(queue.index(row, column)).toString();
        r << texts;
    }
    return r;
}

// Reads inputPath through count() and at() instead of through data(), so the stored path is
// checked apart from what the view is given.
QStringList paths(const JobQueue &queue)
{
    QStringList p;
    for (int row = 0; row < queue.count(); ++row)
        p << queue.at(row).inputPath;
    return p;
}

// Adds the rows with their own trims; a row is {path, start, duration}.
void fill(JobQueue &queue, const Rows &r)
{
    // A QVERIFY failure here returns from fill() only; the calling test is still marked failed but
    // goes on running its own lines.
    for (const QStringList &row : r) {
        QVERIFY(queue.addFile(row.at(0)));
        // The row just added is the last one, count() - 1. A missing start falls back to
        // "00:00:00", and a missing duration makes row.value(2) return an empty QString, so a row
        // of {path} alone gets the same texts a plain addFile gives.
        queue.setTrim(queue.count() - 1, row.value(1, QStringLiteral("00:00:00")), row.value(2));
    }
}

} // namespace

// init() gives every test function a fresh queue and a fresh model tester, and cleanup() drops
// both, so no rows, ids or limits carry over from one test to the next.
class TestJobQueue : public QObject
{
    Q_OBJECT

    std::unique_ptr<JobQueue> m_queue;
    // Watches m_queue from the first signal on; a broken model contract fails the running test
    // function.
    std::unique_ptr<QAbstractItemModelTester> m_tester;

private slots:
    void init()
    {
        m_queue = std::make_unique<JobQueue>();
        // In QtTest mode the tester reports a broken model rule as a failure of the current test
        // instead of aborting the whole run.
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_queue.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    void cleanup()
    {
        // The tester goes first so it never outlives the model it is connected to.
        m_tester.reset();
        m_queue.reset();
    }

    // ---- adding ----------------------------------------------------------

    void addRules_data()
    {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("expected");
        // longPath is "/v/" plus six 200-character folders joined by five slashes plus
        // "/clip.avi": 3 + 1200 + 5 + 9 = 1217 characters.
        const QString longName = QString(200, QLatin1Char('n'));
        const QString longPath =
            QStringLiteral("/v/") + QStringList(6, longName).join(QLatin1Char('/')) + QStringLiteral("/clip.avi");
        // The second, identical path is refused, so only one row remains.
        QTest::newRow("duplicate exact") << QStringList{"/v/a.avi", "/v/a.avi"} << QStringList{"/v/a.avi"};
        // The duplicate test compares paths case-sensitively, so both spellings stay queued.
        QTest::newRow("case differs") << QStringList{"/v/a.avi", "/v/A.avi"} << QStringList{"/v/a.avi", "/v/A.avi"};
        // Upper-case and mixed-case extensions are matched against the lower-case list.
        QTest::newRow("upper-case extension") << QStringList{"/v/clip.MP4", "/v/clip.Avi", "/v/x.MKV"}
                                              << QStringList{"/v/clip.MP4", "/v/clip.Avi", "/v/x.MKV"};
        // No extension at all, or a known extension with extra characters after it, is refused.
        QTest::newRow("unsupported") << QStringList{"/v/clip", "/v/clip.mpeg4", "/v/clip.avi2", "/v/clip.txt"}
                                     << QStringList{};
        // The extension is a whole entry of the list, never a piece of one.
        QTest::newRow("pieces of extensions") << QStringList{"/v/main.c", "/v/util.h", "/v/calc.m", "/v/README.", "/v/clip.mp",
                                                             "/v/clip.h26", "/v/clip.a", "/v/clip.avi;*"}
                                              << QStringList{};
        // Only the last part of the path counts; a ".avi" in a folder name, or a trailing slash,
        // leaves no file extension.
        QTest::newRow("dot only in a folder") << QStringList{"/v.avi/clip", "/v/x.avi/"} << QStringList{};
        // A name that is only ".avi" still ends in a supported extension and is taken.
        QTest::newRow("name is the extension") << QStringList{"/v/.avi"} << QStringList{"/v/.avi"};
        // Non-ASCII capitals are not folded, so "ÀVI" and "AVİ" do not compare equal to "avi" and
        // both paths are refused.
        QTest::newRow("only A-Z are lowered") << QStringList{"/v/clip.ÀVI", "/v/clip.AVİ"} << QStringList{};
        // Blanks, accented letters and a leading blank are stored as given, never trimmed or
        // normalised.
        QTest::newRow("blanks and letters kept")
            << QStringList{"/v/my clips/vidéo ñandú 1.avi", " /v/lead.avi"}
            << QStringList{"/v/my clips/vidéo ñandú 1.avi", " /v/lead.avi"};
        // The duplicate test still holds at 1217 characters: the second add is refused.
        QTest::newRow("1000+ characters") << QStringList{longPath, longPath} << QStringList{longPath};
    }
    void addRules()
    {
        QFETCH(QStringList, added);
        QFETCH(QStringList, expected);
        for (const QString &p : added) {
            const int before = m_queue->count();
            // The count must grow by one exactly when addFile reports the path as taken, and stay
            // the same when it is refused.
            const bool taken = m_queue->addFile(p);
            QCOMPARE(m_queue->count(), before + (taken ? 1 : 0));
            // A new row is the last one, from the start, to the end.
            if (taken)
                QCOMPARE(rows(*m_queue).last(), (QStringList{p, "00:00:00", ""}));
        }
        QCOMPARE(paths(*m_queue), expected);
        for (const QString &p : expected)
            QVERIFY(m_queue->contains(p));

        // Many at once follow the same rules, in one insertion.
        JobQueue batch;
        QSignalSpy inserted(&batch, &JobQueue::rowsInserted);
        QCOMPARE(batch.addFiles(added), expected.size());
        QCOMPARE(paths(batch), expected);
        QCOMPARE(inserted.size(), expected.isEmpty() ? 0 : 1);
    }

    // Rows are found by id and by path whatever changed them: an insertion
    // in the middle, removals, moves, finished rows going in runs.
    void rowsFoundAfterEveryChange()
    {
        fill(*m_queue, {{"/v/a.avi"}, {"/v/b.avi"}, {"/v/c.avi"}, {"/v/d.avi"}, {"/v/e.avi"}, {"/v/f.avi"}});
        QSet<quint64> gone;
        // Each row's id and path must map back to that very row, and find(id) must return the
        // address of the element at(row) holds, not a copy. Every removed id must be unknown to
        // both rowOf and find.
        auto everyRowFound = [&] {
            for (int row = 0; row < m_queue->count(); ++row) {
                const Job &job = m_queue->at(row);
                if (m_queue->rowOf(job.id) != row || m_queue->rowOf(job.inputPath) != row || m_queue->find(job.id) != &job)
                    return false;
            }
            for (const quint64 id : std::as_const(gone))
                if (m_queue->rowOf(id) != -1 || m_queue->find(id))
                    return false;
            return true;
        };
        QVERIFY(everyRowFound());
        // Three jobs are inserted at row 2. jobs[1] repeats a queued path and is skipped, so
        // insertJobs returns 2. x and y keep their given order at rows 2 and 3, and c moves down
        // to row 4.
        QList<Job> jobs(3);
        jobs[0].inputPath = QStringLiteral("/v/x.avi");
        jobs[0].startTime = QStringLiteral("00:00:05");
        jobs[1].inputPath = QStringLiteral("/v/a.avi"); // queued already
        jobs[2].inputPath = QStringLiteral("/v/y.avi");
        QCOMPARE(m_queue->insertJobs(2, jobs), 2);
        QCOMPARE(paths(*m_queue),
                 (QStringList{"/v/a.avi", "/v/b.avi", "/v/x.avi", "/v/y.avi", "/v/c.avi", "/v/d.avi", "/v/e.avi", "/v/f.avi"}));
        // Fields the caller set on an inserted job, such as its start time, are kept.
        QCOMPARE(m_queue->at(2).startTime, QStringLiteral("00:00:05"));
        QVERIFY(everyRowFound());
        // Removing a gives b,x,y,c,d,e,f. moveDown(0) then gives x,b,y,c,d,e,f, and moveUp(4)
        // swaps d above c, which is the order checked next.
        gone << m_queue->at(0).id;
        m_queue->removeAt(0);
        QVERIFY(everyRowFound());
        QVERIFY(m_queue->moveDown(0));
        QVERIFY(m_queue->moveUp(4));
        QVERIFY(everyRowFound());
        QCOMPARE(paths(*m_queue),
                 (QStringList{"/v/x.avi", "/v/b.avi", "/v/y.avi", "/v/d.avi", "/v/c.avi", "/v/e.avi", "/v/f.avi"}));
        // x, y and e f finish: three runs of finished rows, three removals.
        for (const char *name : {"/v/x.avi", "/v/y.avi", "/v/e.avi", "/v/f.avi"}) {
            const int row = m_queue->rowOf(QString::fromLatin1(name));
            QVERIFY(row >= 0);
            gone << m_queue->at(row).id;
            m_queue->setState(m_queue->at(row).id, JobState::Done);
        }
        QSignalSpy removed(m_queue.get(), &JobQueue::rowsRemoved);
        m_queue->removeFinished();
        QCOMPARE(removed.size(), 3);
        QCOMPARE(paths(*m_queue), (QStringList{"/v/b.avi", "/v/d.avi", "/v/c.avi"}));
        QVERIFY(everyRowFound());
        // A path removed with the finished rows can be queued again, so the path lookup forgot it.
        QVERIFY(m_queue->addFile("/v/x.avi"));
        QVERIFY(everyRowFound());
    }

    // The classic 45 types come first, then today's containers and audio
    // files, which a new user queues as a matter of course.
    void supportedExtensionsText()
    {
        const QString s = MediaFiles::supportedExtensions();
        QVERIFY(s.startsWith(QLatin1String("*.3gp;*.3g2;*.avi;")));
        QVERIFY(s.contains(QLatin1String("*.flv;*.rm;*.ra;")));
        QVERIFY(s.contains(QLatin1String("*.nsv;*.mts;")));
        // The prefix up to and including "*.mts" (its index plus its 5 characters) has no trailing
        // ';', so splitting it gives exactly 45 entries, the last of them "*.mts".
        QCOMPARE(s.left(s.indexOf(QLatin1String("*.mts")) + 5).split(QLatin1Char(';')).size(), 45);
        // The list holds lower-case patterns only; addRules shows that upper-case file extensions
        // still match.
        QCOMPARE(s, s.toLower());
        // These newer types are checked through isSupported rather than through the text, so their
        // place in the list is not fixed by this test.
        for (const char *name : {"a.webm", "a.m4v", "a.ts", "a.m2ts", "a.opus", "a.flac", "a.m4a", "a.ogg", "a.oga"})
            QVERIFY2(MediaFiles::isSupported(QString::fromLatin1(name)), name);
    }

    // The duplicate test follows every change of the rows.
    void duplicateTestFollowsRowChanges()
    {
        fill(*m_queue, {{"/v/a.avi"}, {"/v/b.avi"}, {"/v/c.avi"}});
        // Removing b leaves a,c. Re-adding b appends it, giving a,c,b. Two moves up then give
        // b,a,c, and the refusals that follow show the lookup follows rows after moves.
        m_queue->removeAt(1);
        QVERIFY(!m_queue->contains("/v/b.avi"));
        QVERIFY(m_queue->addFile("/v/b.avi"));
        QCOMPARE(paths(*m_queue), (QStringList{"/v/a.avi", "/v/c.avi", "/v/b.avi"}));
        QVERIFY(m_queue->moveUp(2));
        QVERIFY(m_queue->moveUp(1));
        QVERIFY(!m_queue->addFile("/v/b.avi"));
        QVERIFY(!m_queue->addFile("/v/a.avi"));
        QCOMPARE(paths(*m_queue), (QStringList{"/v/b.avi", "/v/a.avi", "/v/c.avi"}));
        // clear() also empties the duplicate lookup, so a path cleared away is taken again.
        m_queue->clear();
        QVERIFY(!m_queue->contains("/v/a.avi"));
        QVERIFY(m_queue->addFile("/v/a.avi"));
        QCOMPARE(paths(*m_queue), QStringList{"/v/a.avi"});
    }

    // Many rows: every path added again is refused and the queue keeps its
    // order. A duplicate test that walked the rows would crawl here.
    void duplicateTestOnManyRows()
    {
        m_tester.reset(); // it would check the whole model on every insert
        // Folder i % 97 and the number i in the name make all 50000 paths distinct while spreading
        // them over 97 folders.
        const int count = 50000;
        for (int i = 0; i < count; ++i)
            QVERIFY(m_queue->addFile(QStringLiteral("/videos/%1/clip %2.avi").arg(i % 97).arg(i)));
        // Re-adding in reverse order refuses every path, including those added first, long ago.
        for (int i = count - 1; i >= 0; --i)
            QVERIFY(!m_queue->addFile(QStringLiteral("/videos/%1/clip %2.avi").arg(i % 97).arg(i)));
        QCOMPARE(m_queue->count(), count);
        QCOMPARE(m_queue->at(count - 1).inputPath, QStringLiteral("/videos/%1/clip %2.avi").arg((count - 1) % 97).arg(count - 1));
        // Removes row 25000, whose path is "/videos/71/clip 25000.avi" (25000 % 97 = 71). Only
        // that path becomes free again, and re-adding it appends a row and restores the count of
        // 50000.
        m_queue->removeAt(count / 2);
        QVERIFY(m_queue->addFile(QStringLiteral("/videos/%1/clip %2.avi").arg((count / 2) % 97).arg(count / 2)));
        QCOMPARE(m_queue->count(), count);
    }

    // ---- list operations ---------------------------------------------------

    void removeAt()
    {
        // removeAt on an empty queue is a no-op, and the model tester sees no signal.
        m_queue->removeAt(0); // empty queue
        fill(*m_queue, {{"/v/a.avi"}, {"/v/b.avi", "00:01:00", "00:00:10"}, {"/v/c.avi", "00:00:02", ""}});
        const quint64 idC = m_queue->at(2).id;
        // Row -1 and row 3, which equals count(), are out of range and ignored.
        m_queue->removeAt(-1);
        m_queue->removeAt(3);
        QCOMPARE(m_queue->count(), 3);
        QSignalSpy removed(m_queue.get(), &JobQueue::rowsRemoved);
        m_queue->removeAt(1);
        QCOMPARE(removed.size(), 1);
        // Argument 1 of rowsRemoved(parent, first, last) is the first removed row.
        QCOMPARE(removed.first().at(1).toInt(), 1);
        QCOMPARE(rows(*m_queue), (Rows{{"/v/a.avi", "00:00:00", ""}, {"/v/c.avi", "00:00:02", ""}}));
        // c's id now maps to row 1, after the rows below the removed one shifted up.
        QCOMPARE(m_queue->rowOf(idC), 1);
    }

    void clear()
    {
        // clear() reports itself as a model reset, not as removed rows.
        QSignalSpy reset(m_queue.get(), &JobQueue::modelReset);
        // An already empty queue emits no reset at all.
        m_queue->clear(); // nothing to do
        QCOMPARE(reset.size(), 0);
        fill(*m_queue, {{"/v/a.avi"}, {"/v/b.avi"}});
        const quint64 idA = m_queue->at(0).id;
        m_queue->clear();
        QCOMPARE(reset.size(), 1);
        QCOMPARE(m_queue->rowCount(), 0);
        QVERIFY(!m_queue->contains("/v/a.avi"));
        QCOMPARE(m_queue->find(idA), nullptr);
        // A new row never takes the id of one gone.
        QVERIFY(m_queue->addFile("/v/a.avi"));
        // Ids are not restarted by clear(), so an id seen before cannot point at a new row.
        QVERIFY(m_queue->at(0).id != idA);
    }

    void moves_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("up");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<int>("selectedAfter");
        // The data tags count rows from 1, while the row column is zero-based. selectedAfter is -1
        // where the row does not exist, so nothing was ever selected.
        QTest::newRow("up from row 3") << 2 << true << true << QStringList{"a", "c", "b", "d"} << 1;
        QTest::newRow("down from row 2") << 1 << false << true << QStringList{"a", "c", "b", "d"} << 2;
        QTest::newRow("up on the first row") << 0 << true << false << QStringList{"a", "b", "c", "d"} << 0;
        QTest::newRow("down on the last row") << 3 << false << false << QStringList{"a", "b", "c", "d"} << 3;
        QTest::newRow("no such row") << -1 << true << false << QStringList{"a", "b", "c", "d"} << -1;
        QTest::newRow("no such row below") << 4 << false << false << QStringList{"a", "b", "c", "d"} << -1;
    }
    void moves()
    {
        QFETCH(int, row);
        QFETCH(bool, up);
        QFETCH(bool, moved);
        QFETCH(QStringList, order);
        QFETCH(int, selectedAfter);
        // Each row carries its own times, which move with it.
        const QHash<QString, QStringList> times{{"a", {"00:00:01", ""}},
                                                {"b", {"00:00:02", "00:01:00"}},
                                                {"c", {"1:00:03", "00:02:00"}},
                                                {"d", {"00:00:04", ""}}};
        // Each fill call adds one row with that letter's start and duration. c's "1:00:03" is kept
        // as written, with a one-digit hour.
        for (const QString &n : {"a", "b", "c", "d"})
            fill(*m_queue, {{"/v/" + n + ".avi", times[n].at(0), times[n].at(1)}});

        // A view's selection and current row follow the moved row.
        QItemSelectionModel selection(m_queue.get());
        // Only an existing row gets selected. For -1 and 4 the current index stays invalid, and
        // its row() reads -1 below.
        if (row >= 0 && row < m_queue->count())
            selection.setCurrentIndex(m_queue->index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QSignalSpy rowsMoved(m_queue.get(), &JobQueue::rowsMoved);

        // moveUp or moveDown is picked by up. Each returns whether a row actually moved, which is
        // false at either end and for rows that do not exist.
        QCOMPARE(up ? m_queue->moveUp(row) : m_queue->moveDown(row), moved);

        Rows expected;
        for (const QString &n : order)
            expected << QStringList{"/v/" + n + ".avi", times[n].at(0), times[n].at(1)};
        QCOMPARE(rows(*m_queue), expected);
        // A real move emits exactly one rowsMoved and a refused move none, which is what lets the
        // selection model shift its indexes along with the row.
        QCOMPARE(rowsMoved.size(), moved ? 1 : 0);
        QCOMPARE(selection.currentIndex().row(), selectedAfter);
        const QModelIndexList selected = selection.selectedRows();
        QCOMPARE(selected.size(), selectedAfter >= 0 ? 1 : 0);
        if (selectedAfter >= 0)
            QCOMPARE(selected.first().row(), selectedAfter);
        for (const QString &n : order)
            QVERIFY(m_queue->contains("/v/" + n + ".avi"));
    }

    // ---- what a view shows -------------------------------------------------

    // The status column: each state in words (the running one with its
    // percentage), the failure's reason as the hint; the state goes with
    // its row when rows move.
    void statusColumn()
    {
        fill(*m_queue, {{"/v/a.avi"}, {"/v/b.avi"}});
        // status() reads the display text and hint() the tool tip of StatusColumn for a row.
        auto status = [this](int row) { return m_queue->data(m_queue->index(row, JobQueue::StatusColumn)).toString(); };
        auto hint = [this](int row) {
            return m_queue->data(m_queue->index(row, JobQueue::StatusColumn), Qt::ToolTipRole).toString();
        };
        QCOMPARE(m_queue->headerData(JobQueue::StatusColumn, Qt::Horizontal).toString(), QStringLiteral("Status"));
        QCOMPARE(status(0), QStringLiteral("Waiting"));
        const quint64 a = m_queue->at(0).id, b = m_queue->at(1).id;
        m_queue->setState(a, JobState::Running);
        // Only the percentage is set; the status text uses nothing else from the progress here.
        JobProgress p;
        p.percent = 42;
        m_queue->setProgress(a, p);
        QCOMPARE(status(0), QStringLiteral("Converting 42 %"));
        m_queue->setState(b, JobState::Failed, QStringLiteral("Invalid data found when processing input"));
        QCOMPARE(status(1), QStringLiteral("Failed"));
        QCOMPARE(hint(1), QStringLiteral("Invalid data found when processing input"));
        m_queue->setOutputPath(a, QStringLiteral("/out/a.avi"));
        m_queue->setOutputPath(b, QStringLiteral("/out/b.avi"));
        // b moves above a, and each row's status text goes with it.
        QVERIFY(m_queue->moveUp(1));
        QCOMPARE(status(0), QStringLiteral("Failed"));
        QCOMPARE(status(1), QStringLiteral("Converting 42 %"));
        // Everything a run gave the row goes with it, either way it moves.
        for (const bool aOnTop : {false, true}) {
            const int rowA = aOnTop ? 0 : 1, rowB = 1 - rowA;
            QCOMPARE(m_queue->at(rowA).id, a);
            QCOMPARE(m_queue->at(rowA).state, JobState::Running);
            QCOMPARE(m_queue->at(rowA).progress.percent, 42);
            QCOMPARE(m_queue->at(rowA).outputPath, QStringLiteral("/out/a.avi"));
            QCOMPARE(m_queue->at(rowB).state, JobState::Failed);
            QCOMPARE(hint(rowB), QStringLiteral("Invalid data found when processing input"));
            QCOMPARE(m_queue->at(rowB).outputPath, QStringLiteral("/out/b.avi"));
            QVERIFY(m_queue->moveDown(0));
        }
        QCOMPARE(status(0), QStringLiteral("Failed"));
        // The words come from the window's language.
        m_queue->setStateTexts({"W", "C %1", "D", "F", "S", "P", "U"});
        QCOMPARE(status(1), QStringLiteral("C 42"));
    }

    // What a probe found: the file's hint; a file that is no media is marked
    // unreadable at once; finished rows go on request.
    void mediaAndFinishedRows()
    {
        fill(*m_queue, {{"/v/a.avi"}, {"/v/notes.avi"}, {"/v/c.avi"}});
        MediaInfo film;
        film.readable = true;
        // 200 seconds are shown as 0:03:20 (3 × 60 + 20), followed by width×height and the video
        // and audio codecs.
        film.durationSeconds = 200;
        film.width = 1280;
        film.height = 720;
        film.videoCodec = QStringLiteral("h264");
        film.audioCodec = QStringLiteral("aac");
        m_queue->setMedia(QStringLiteral("/v/a.avi"), film);
        QCOMPARE(m_queue->data(m_queue->index(0, JobQueue::FileColumn), Qt::ToolTipRole).toString(),
                 QStringLiteral("0:03:20, 1280×720, h264 / aac"));
        // A MediaInfo with only an error set marks its row Unreadable as soon as setMedia runs.
        MediaInfo text;
        text.error = QStringLiteral("Invalid data found when processing input");
        m_queue->setMedia(QStringLiteral("/v/notes.avi"), text);
        QCOMPARE(m_queue->at(1).state, JobState::Unreadable);
        QCOMPARE(m_queue->data(m_queue->index(1, JobQueue::StatusColumn)).toString(), QStringLiteral("Unreadable"));

        m_queue->setState(m_queue->at(0).id, JobState::Done);
        // removeFinished drops the Done row a and also the Unreadable notes.avi, leaving only c.
        m_queue->removeFinished();
        QCOMPARE(rows(*m_queue), (Rows{{"/v/c.avi", "00:00:00", ""}}));

        // A job keeps only the end of what the encoder printed, and nothing
        // for a front end that never shows it.
        const quint64 c = m_queue->at(0).id;
        // The first append fills the output to exactly OutputLimit; the second pushes the oldest
        // characters out so that the size stays at the limit.
        m_queue->appendOutput(c, QString(JobQueue::OutputLimit, QLatin1Char('a')));
        m_queue->appendOutput(c, QStringLiteral("the end"));
        QCOMPARE(m_queue->at(0).output.size(), JobQueue::OutputLimit);
        QVERIFY(m_queue->at(0).output.endsWith(QStringLiteral("the end")));
        // Begun with its command, the output keeps it first and loses whole
        // lines only, never the start of one.
        m_queue->beginOutput(c, QStringLiteral("libm9s.exe -i /v/c.avi"));
        for (int n = 0; n < 2000; ++n)
            m_queue->appendOutput(c, QStringLiteral("line %1\n").arg(n));
        // Every appended line ends in "\n", so the split leaves an empty last element, and the
        // newest line is the one before it.
        const QStringList kept = m_queue->at(0).output.split(QLatin1Char('\n'));
        QVERIFY(m_queue->at(0).output.size() <= JobQueue::OutputLimit);
        QCOMPARE(kept.first(), QStringLiteral("libm9s.exe -i /v/c.avi"));
        QCOMPARE(kept.at(kept.size() - 2), QStringLiteral("line 1999"));
        QVERIFY2(kept.at(1).startsWith(QStringLiteral("line ")) &&
                     kept.at(2) == QStringLiteral("line %1").arg(kept.at(1).mid(5).toInt() + 1),
                 qPrintable(kept.mid(0, 3).join(QLatin1Char('|'))));
        m_queue->appendOutput(c, QStringLiteral("the end"));
        // A limit of 0 stops appending altogether. "more" is not added, but the text already held
        // stays.
        m_queue->setOutputLimit(0);
        m_queue->appendOutput(c, QStringLiteral("more"));
        QVERIFY(m_queue->at(0).output.endsWith(QStringLiteral("the end")));
        QVERIFY(m_queue->addFile(QStringLiteral("/v/d.avi")));
        // A row added after the limit became 0 collects no output at all.
        m_queue->appendOutput(m_queue->at(1).id, QStringLiteral("said"));
        QVERIFY(m_queue->at(1).output.isEmpty());
    }

    void trimAndRowTexts()
    {
        fill(*m_queue, {{"/v/a.avi"}, {"/v/b clip.mkv"}});
        // The three texts of a row, and each row's state after them.
        QCOMPARE(m_queue->columnCount(), 4);
        QSignalSpy changed(m_queue.get(), &JobQueue::dataChanged);
        // One setTrim emits a single dataChanged from FileColumn to StatusColumn of that row only.
        // The times are stored exactly as given, e.g. "1:30:00".
        m_queue->setTrim(1, QStringLiteral("1:30:00"), QStringLiteral("00:00:20"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex(), m_queue->index(1, JobQueue::FileColumn));
        QCOMPARE(changed.first().at(1).toModelIndex(), m_queue->index(1, JobQueue::StatusColumn));
        QCOMPARE(rows(*m_queue), (Rows{{"/v/a.avi", "00:00:00", ""}, {"/v/b clip.mkv", "1:30:00", "00:00:20"}}));
        QCOMPARE(m_queue->at(1).startTime, QStringLiteral("1:30:00"));
        QCOMPARE(m_queue->at(1).duration, QStringLiteral("00:00:20"));

        // Rows that are not there change nothing.
        m_queue->setTrim(2, QStringLiteral("00:00:09"), QString());
        m_queue->setTrim(-1, QStringLiteral("00:00:09"), QString());
        QCOMPARE(changed.size(), 1);

        // The id and state roles; no text outside the columns.
        QCOMPARE(m_queue->data(m_queue->index(0, 0), JobQueue::JobIdRole).value<quint64>(), m_queue->at(0).id);
        QCOMPARE(m_queue->data(m_queue->index(0, 0), JobQueue::StateRole).value<JobState>(), JobState::Waiting);
        QVERIFY(!m_queue->data(m_queue->index(0, 0), Qt::DecorationRole).isValid());
    }

    void headers()
    {
        QCOMPARE(m_queue->headerData(JobQueue::FileColumn, Qt::Horizontal).toString(), QStringLiteral("File"));
        QCOMPARE(m_queue->headerData(JobQueue::StartTimeColumn, Qt::Horizontal).toString(), QStringLiteral("Start Time"));
        QCOMPARE(m_queue->headerData(JobQueue::DurationColumn, Qt::Horizontal).toString(), QStringLiteral("Duration"));

        // A translation puts its own texts in.
        QSignalSpy changed(m_queue.get(), &JobQueue::headerDataChanged);
        // A display-role text for an existing horizontal section is accepted and emits
        // headerDataChanged once.
        QVERIFY(m_queue->setHeaderData(JobQueue::StartTimeColumn, Qt::Horizontal, QStringLiteral("开始时间")));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(m_queue->headerData(JobQueue::StartTimeColumn, Qt::Horizontal).toString(), QStringLiteral("开始时间"));
        // ColumnCount is one past the last column, and vertical sections and non-display roles are
        // refused too. None of these emits a signal or touches the other headers.
        QVERIFY(!m_queue->setHeaderData(JobQueue::ColumnCount, Qt::Horizontal, QStringLiteral("x")));
        QVERIFY(!m_queue->setHeaderData(0, Qt::Vertical, QStringLiteral("x")));
        QVERIFY(!m_queue->setHeaderData(0, Qt::Horizontal, QStringLiteral("x"), Qt::ToolTipRole));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(m_queue->headerData(JobQueue::FileColumn, Qt::Horizontal).toString(), QStringLiteral("File"));
    }

    // ---- updates from a run ------------------------------------------------

    void runUpdates()
    {
        fill(*m_queue, {{"/v/a.avi"}, {"/v/b.avi"}});
        const quint64 id = m_queue->at(1).id;
        QSignalSpy changed(m_queue.get(), &JobQueue::dataChanged);
        // A run update must report the whole row, column 0 through ColumnCount - 1, in a single
        // dataChanged.
        auto lastChangeIsRow = [&](int row) {
            return changed.last().at(0).toModelIndex() == m_queue->index(row, 0) &&
                   changed.last().at(1).toModelIndex() == m_queue->index(row, JobQueue::ColumnCount - 1);
        };

        m_queue->setState(id, JobState::Running);
        QCOMPARE(changed.size(), 1);
        QVERIFY(lastChangeIsRow(1));
        QCOMPARE(m_queue->data(m_queue->index(1, 0), JobQueue::StateRole).value<JobState>(), JobState::Running);

        JobProgress progress;
        progress.secondsDone = 3;
        progress.secondsToDo = 10;
        progress.percent = 30;
        m_queue->setProgress(id, progress);
        QCOMPARE(changed.size(), 2);
        QVERIFY(lastChangeIsRow(1));
        QCOMPARE(m_queue->find(id)->progress.percent, 30);

        // Failing keeps the last progress; only the reason is added.
        m_queue->setState(id, JobState::Failed, QStringLiteral("Invalid data found when processing input"));
        QCOMPARE(changed.size(), 3);
        QCOMPARE(m_queue->at(1).failureReason, QStringLiteral("Invalid data found when processing input"));
        QCOMPARE(m_queue->at(1).progress.percent, 30);

        // Waiting again starts afresh: no reason, no progress.
        m_queue->setState(id, JobState::Waiting);
        QCOMPARE(changed.size(), 4);
        QCOMPARE(m_queue->at(1).failureReason, QString());
        QCOMPARE(m_queue->at(1).progress.percent, 0);

        // The output path lands on the job with that id only; row 0 stays without one.
        m_queue->setOutputPath(id, QStringLiteral("/out/b.avi"));
        QCOMPARE(m_queue->at(1).outputPath, QStringLiteral("/out/b.avi"));
        QCOMPARE(m_queue->at(0).outputPath, QString());

        // A job removed meanwhile: the updates go nowhere.
        m_queue->removeAt(1);
        QCOMPARE(m_queue->rowOf(id), -1);
        QCOMPARE(m_queue->find(id), nullptr);
        changed.clear();
        // Updates by the id of a removed job find nothing, emit no signal and leave the remaining
        // row untouched.
        m_queue->setState(id, JobState::Done);
        m_queue->setProgress(id, progress);
        m_queue->setOutputPath(id, QStringLiteral("/out/x.avi"));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(m_queue->at(0).state, JobState::Waiting);
    }
};

QTEST_GUILESS_MAIN(TestJobQueue)
#include "tst_jobqueue.moc"

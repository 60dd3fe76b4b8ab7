// The row's choice of tracks: the row menu's dialog lists the file's audio
// and subtitle tracks from its probe, the choice stays the row's own, goes
// into the encoder's command and into the saved queue, in both languages.
#include "TestUtil.h"

#include "engine/queue/JobQueue.h"
#include "engine/queue/QueueStore.h"
#include "gui/MainWindow.h"
#include "gui/TrackDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// Drives one running program window through a row's choice of tracks. initTestCase builds a
// program folder with the help dialog turned off and a generated film, starts the program and
// waits for its window to be active. choiceIsTheRowsOwn queues the film and an unreadable file,
// waits for both probes, then sets the choice, reopens it, cancels and saves. inTheWindowsLanguage
// opens row 0 again without adding anything, so it relies on the queue the earlier slot left and
// on the slots running in declared order.
class TestTracks : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    // The running program's window, fetched once after startProgram; every test slot reads the
    // queue and store through it.
    MainWindow *w = nullptr;
    // Path of the generated film inside the temporary folder; it is queued as row 0.
    QString m_film;

    // Opens the dialog on a row as the row menu does.
    TrackDialog *openDialog(int row)
    {
        TestUtil::selectRow(row);
        // The menu's entries follow the row.
        emit TestUtil::control<QMenu>("queueContextMenu")->aboutToShow();
        // A disabled entry means the row offers nothing to choose, so null is returned without
        // triggering it; callers treat null as "no dialog".
        if (!TestUtil::action("tracksAction")->isEnabled())
            return nullptr;
        TestUtil::action("tracksAction")->trigger();
        auto *dialog = TestUtil::dialog<TrackDialog>();
        // A dialog that is found but not visible also counts as not opened.
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }
    // Renders each box as "[x] " or "[ ] " plus its label, so one comparison checks order, label
    // and checked state together; a checked box labelled "1 – eng" becomes "[x] 1 – eng".
    static QStringList texts(const QList<QCheckBox *> &boxes)
    {
        QStringList t;
        for (const QCheckBox *b : boxes)
            t << (b->isChecked() ? "[x] " : "[ ] ") + b->text();
        return t;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        const QString dir = TestUtil::makeProgramDir(m_tmp);
        // The settings file is written before startProgram so the program starts with
        // displayHelpDialog set to 0.
        TestUtil::writeFile(dir + QStringLiteral("config.ini"), "[setting]\ndisplayHelpDialog=0\n");
        m_film = m_tmp.filePath(QStringLiteral("film.mkv"));
        TestUtil::makeFilm(m_film);
        TestUtil::startProgram(dir);
        w = mainWindow();
        QVERIFY(w);
        w->show();
        // Waits until the window is active before any test drives its actions.
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    void cleanupTestCase() { TestUtil::stopProgram(); }

    void choiceIsTheRowsOwn()
    {
        const QString junk = m_tmp.filePath(QStringLiteral("junk.mkv"));
        // A file named like a film but holding plain text, so its probe finds no tracks.
        TestUtil::writeFile(junk, "no film at all\n");
        w->queue()->addFile(m_film);
        w->queue()->addFile(junk);
        QCOMPARE(w->queue()->count(), 2);
        // Nothing to choose from in a file with no tracks.
        QTRY_VERIFY_WITH_TIMEOUT(w->queue()->at(0).probed && w->queue()->at(1).probed, 30000);
        QVERIFY(!openDialog(1));

        TrackDialog *dialog = openDialog(0);
        QVERIFY(dialog);
        QCOMPARE(texts(dialog->audioBoxes()),
                 QStringList({"[x] 1 – eng, aac, mono", "[x] 2 – fra, opus, mono, Français"}));
        QCOMPARE(texts(dialog->subtitleBoxes()), QStringList({"[x] 1 – eng, subrip"}));
        // Index 0 of the burn box is the no-burn entry, so by default every track is kept and
        // nothing is burned.
        QCOMPARE(dialog->burnBox()->currentIndex(), 0);
        // French sound alone, the English subtitle drawn into the picture.
        dialog->audioBoxes().at(0)->setChecked(false);
        dialog->subtitleBoxes().at(0)->setChecked(false);
        dialog->burnBox()->setCurrentIndex(1);
        // Only pressing OK writes the choice back into the row; the checks below read the job
        // directly.
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        const Job &job = w->queue()->at(0);
        // With audio 1 off, audio 2 on, subtitle 1 off and burn index 1, the row stores audio "2"
        // and subtitles "burn:1".
        QCOMPARE(job.audioTracks, QStringLiteral("2"));
        QCOMPARE(job.subtitleTracks, QStringLiteral("burn:1"));
        // Row 1 was never edited, so its audio field stays empty: the choice does not spread to
        // other rows.
        QCOMPARE(w->queue()->at(1).audioTracks, QString());

        // Shown again as chosen; cancelling changes nothing.
        dialog = openDialog(0);
        QVERIFY(dialog);
        QCOMPARE(texts(dialog->audioBoxes()),
                 QStringList({"[ ] 1 – eng, aac, mono", "[x] 2 – fra, opus, mono, Français"}));
        QCOMPARE(texts(dialog->subtitleBoxes()), QStringList({"[ ] 1 – eng, subrip"}));
        QCOMPARE(dialog->burnBox()->currentIndex(), 1);
        // A box is changed and then the dialog rejected; the unchanged "2" shows that only OK
        // writes back.
        dialog->audioBoxes().at(0)->setChecked(true);
        dialog->reject();
        QCOMPARE(w->queue()->at(0).audioTracks, QStringLiteral("2"));

        // Kept in the saved queue.
        w->queueStore()->saveNow();
        // The queue file is a JSON object whose "jobs" array holds the rows in queue order.
        const QJsonArray rows = QJsonDocument::fromJson(TestUtil::readFile(w->queueStore()->path()))
                                    .object().value(QStringLiteral("jobs")).toArray();
        QCOMPARE(rows.at(0).toObject().value(QStringLiteral("audio")).toString(), QStringLiteral("2"));
        QCOMPARE(rows.at(0).toObject().value(QStringLiteral("subtitles")).toString(), QStringLiteral("burn:1"));
        // A row with no choice leaves the key out entirely rather than storing an empty string.
        QVERIFY(!rows.at(1).toObject().contains(QStringLiteral("audio")));
    }

    // The dialog speaks the window's language.
    void inTheWindowsLanguage()
    {
        // Row 0 still comes from the previous slot; switching the language must retranslate the
        // dialog and the menu action.
        TestUtil::action("chineseAction")->trigger();
        TrackDialog *dialog = openDialog(0);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("音轨和字幕"));
        QCOMPARE(dialog->burnBox()->itemText(0), QStringLiteral("（无）"));
        QCOMPARE(TestUtil::action("tracksAction")->text(), QStringLiteral("音轨和字幕(&T)..."));
        dialog->reject();
        TestUtil::action("englishAction")->trigger();
        // The action's text follows the language back, including its "&" accelerator marker.
        QCOMPARE(TestUtil::action("tracksAction")->text(), QStringLiteral("&Tracks..."));
        dialog = openDialog(0);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Tracks"));
        dialog->reject();
    }
};

ZENDREL_TEST_MAIN(TestTracks)
#include "tst_tracks.moc"

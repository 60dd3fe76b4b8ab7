// The queue's rows: the add rules, the list operations and the edit panel.
#include "TestUtil.h"

#include "engine/queue/JobQueue.h"
#include "engine/media/MediaFiles.h"
#include "gui/MainWindow.h"
#include "gui/TrimPanel.h"
#include "gui/ZendrelApplication.h"

#include <QDir>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Rows = QList<QStringList>;

// Drives the queue through the shown window as a user would: rows are read back from the list's
// model, changes go through the window's actions, mouse and keys, and the edit panel is checked
// against the row it shows. Each case starts from init's empty queue and closed panel, so no case
// depends on rows or typing left by another.
class TestQueue : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Set once in initTestCase; every helper that maps places into window coordinates needs it
    // before any case runs.
    MainWindow *w = nullptr;

    // The rows as the list shows them.
    Rows rows() const
    {
        // Each row as the list shows it: path, start and duration, in the first three columns. A
        // file added with no trim reads {path, "00:00:00", ""}.
        Rows r;
        const QAbstractItemModel *model = TestUtil::control<QTreeView>("queueView")->model();
        // Display text is read, so comparisons hold against what the user sees rather than the
        // queue's own storage.
        for (int i = 0; i < model->rowCount(); ++i)
            r << QStringList{model->index(i, 0).data().toString(), model->index(i, 1).data().toString(),
                             model->index(i, 2).data().toString()};
        return r;
    }
    QStringList paths() const
    {
        // Only the first column, for cases that care about order and membership and not times.
        QStringList p;
        for (const QStringList &r : rows())
            p << r.at(0);
        return p;
    }
    // The row the list shows selected, or -1.
    int selectedRow() const
    {
        // With several rows selected, the first index the selection model returns is taken; an
        // empty selection gives -1.
        const QModelIndexList sel = TestUtil::control<QTreeView>("queueView")->selectionModel()->selectedRows();
        return sel.isEmpty() ? -1 : sel.first().row();
    }
    void fill(const Rows &r)
    {
        // setTrim targets count() - 1, the row just appended, so each path passed here must be one
        // the queue accepts as new.
        for (const QStringList &row : r) {
            mainWindow()->queue()->addFile(row.at(0));
            // value() supplies "00:00:00" for a missing start and an empty duration for a missing
            // one, so {"/v/a.avi"} gives the plain defaults.
            w->queue()->setTrim(w->queue()->count() - 1, row.value(1, QStringLiteral("00:00:00")), row.value(2));
        }
    }
    // The middle of a row, in the list viewport's coordinates.
    QPoint rowPoint(int row) const
    {
        // visualRect is in viewport coordinates, which is where the mouse helpers below send their
        // events.
        return TestUtil::control<QTreeView>("queueView")->visualRect(TestUtil::control<QTreeView>("queueView")->model()->index(row, 0)).center();
    }
    void clickRow(int row, Qt::MouseButton button = Qt::LeftButton)
    {
        // Sent to the viewport, not the view, because the view's item hits are worked out there.
        QTest::mouseClick(TestUtil::control<QTreeView>("queueView")->viewport(), button, {}, rowPoint(row));
    }
    // Opens the edit panel on a row as a user does: a double click.
    void openPanel(int row)
    {
        // A left double click on the row's middle; the checks after it make every caller fail
        // early if the panel did not open on that same row.
        QTest::mouseDClick(TestUtil::control<QTreeView>("queueView")->viewport(), Qt::LeftButton, {}, rowPoint(row));
        QVERIFY(TestUtil::control<TrimPanel>("trimPanel")->isVisible());
        QCOMPARE(TestUtil::control<TrimPanel>("trimPanel")->row(), row);
    }
    // The row's and the panel's places in the window.
    QRect rowRect(int row) const
    {
        // The row's rectangle is moved from viewport into window coordinates so it can be tested
        // against panelRect, which uses the same frame.
        const QRect r = TestUtil::control<QTreeView>("queueView")->visualRect(TestUtil::control<QTreeView>("queueView")->model()->index(row, 0));
        return QRect(TestUtil::control<QTreeView>("queueView")->viewport()->mapTo(w, r.topLeft()), r.size());
    }
    // The panel's origin mapped into the window, with its size, to compare with rows and with the
    // list.
    QRect panelRect() const { return QRect(TestUtil::control<TrimPanel>("trimPanel")->mapTo(w, QPoint(0, 0)), TestUtil::control<TrimPanel>("trimPanel")->size()); }
    // A time field's text as stored: blanks trimmed.
    static QString timeFieldText(const QLineEdit *field) { return field->displayText().remove('_').trimmed(); }
    // Digits typed into a time field, as it shows them.
    static QString timeOf(const QString &typed)
    {
        // Colons are dropped and the first six digits regrouped in pairs: "011005" gives
        // "01:10:05", and "00:75:00" stays "00:75:00", out-of-range values included.
        QString digits = typed;
        digits.remove(':');
        return digits.left(2) + ':' + digits.mid(2, 2) + ':' + digits.mid(4, 2);
    }
    // Puts the cursor at pos and types text into a time field.
    void typeAt(QLineEdit *field, int pos, const QString &text)
    {
        // Focus is given as a click gives it, then the cursor placed, so the typed keys go in from
        // pos on.
        field->setFocus(Qt::MouseFocusReason);
        field->setCursorPosition(pos);
        QTest::keyClicks(field, text);
    }

private slots:
    void initTestCase()
    {
        // Everything the program writes lives in this temporary folder and goes with it.
        QVERIFY(m_tmp.isValid());
        const QString dir = TestUtil::makeProgramDir(m_tmp);
        // The settings file exists before start, so the program reads it when it starts.
        TestUtil::writeFile(dir + QStringLiteral("config.ini"), "[setting]\ndisplayHelpDialog=0\n");
        TestUtil::startProgram(dir);
        w = mainWindow();
        QVERIFY(w);
        w->show();
        // Later focus checks compare the application's focus widget, which needs the window
        // active.
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    void cleanupTestCase() { TestUtil::stopProgram(); }
    void init()
    {
        // Empties the queue and puts both time fields back to zero so a panel opened by the next
        // case starts from known values.
        mainWindow()->queue()->clear();
        for (QLineEdit *f : {TestUtil::control<QLineEdit>("trimStartEdit"), TestUtil::control<QLineEdit>("trimDurationEdit")})
            f->setText(QStringLiteral("00:00:00"));
        // A panel left open by the previous case would otherwise still hold its row.
        TestUtil::control<TrimPanel>("trimPanel")->hide();
        // A box or another window from the previous case may have taken activation; focus
        // assertions need it back.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }

    // ---- adding ----------------------------------------------------------

    void addRules_data()
    {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("expected");
        // Six 200-character folder names make a path of 1217 characters: 3 for "/v/", 1205 for the
        // names and their slashes, 9 for "/clip.avi".
        const QString longName = QString(200, QLatin1Char('n'));
        const QString longPath = QStringLiteral("/v/") + QStringList(6, longName).join(QLatin1Char('/')) + QStringLiteral("/clip.avi");
        // The second exact copy is refused.
        QTest::newRow("duplicate exact") << QStringList{"/v/a.avi", "/v/a.avi"} << QStringList{"/v/a.avi"};
        // The duplicate test compares paths case-sensitively, so both rows stay.
        QTest::newRow("case differs") << QStringList{"/v/a.avi", "/v/A.avi"} << QStringList{"/v/a.avi", "/v/A.avi"};
        // Extensions match whatever their case.
        QTest::newRow("upper-case extension") << QStringList{"/v/clip.MP4", "/v/clip.Avi", "/v/x.MKV"}
                                              << QStringList{"/v/clip.MP4", "/v/clip.Avi", "/v/x.MKV"};
        // No extension, or one that is not on the list, adds nothing.
        QTest::newRow("unsupported") << QStringList{"/v/clip", "/v/clip.mpeg4", "/v/clip.avi2", "/v/clip.txt"} << QStringList{};
        // An extension must match whole: a prefix of a known one, or an empty one after the dot,
        // is refused.
        QTest::newRow("pieces of extensions") << QStringList{"/v/main.c", "/v/util.h", "/v/calc.m", "/v/README.", "/v/clip.h26"}
                                              << QStringList{};
        // A dot in a folder name does not count, nor does a path ending in a slash.
        QTest::newRow("dot only in a folder") << QStringList{"/v.avi/clip", "/v/x.avi/"} << QStringList{};
        // A name that is only a dot and a known extension is taken.
        QTest::newRow("name is the extension") << QStringList{"/v/.avi"} << QStringList{"/v/.avi"};
        // Only ASCII capitals are lowered, so accented or dotted capitals leave an extension that
        // matches nothing.
        QTest::newRow("only A-Z are lowered") << QStringList{"/v/clip.ÀVI", "/v/clip.AVİ"} << QStringList{};
        // Blanks, accents and a leading space are kept as given, not trimmed or changed.
        QTest::newRow("blanks and letters kept")
            << QStringList{"/v/my clips/vidéo ñandú 1.avi", " /v/lead.avi"}
            << QStringList{"/v/my clips/vidéo ñandú 1.avi", " /v/lead.avi"};
        QTest::newRow("1000+ characters") << QStringList{longPath, longPath} << QStringList{longPath};
    }
    void addRules()
    {
        QFETCH(QStringList, added);
        QFETCH(QStringList, expected);
        for (const QString &p : added) {
            // The count before each add tells a taken path from a refused one, which adds no row.
            const int before = int(rows().size());
            mainWindow()->queue()->addFile(p);
            // A new row is there at once, as the last row, with the start
            // time "00:00:00" and an empty duration.
            if (rows().size() == before + 1)
                QCOMPARE(rows().last(), (QStringList{p, "00:00:00", ""}));
        }
        // Refused paths leave no trace, and taken ones keep the order they came in.
        QCOMPARE(paths(), expected);
        // The queue's own membership test agrees with what the list shows.
        for (const QString &p : expected)
            QVERIFY(w->queue()->contains(p));
    }

    // The extension list itself is the engine's (tst_jobqueue); the window
    // takes what it takes, the classic types and today's alike.
    void todaysTypesAreTaken()
    {
        // One older type and three newer ones, all expected to be taken in order.
        for (const char *name : {"/v/a.avi", "/v/b.webm", "/v/c.flac", "/v/d.m2ts"})
            mainWindow()->queue()->addFile(QString::fromLatin1(name));
        QCOMPARE(paths(), (QStringList{"/v/a.avi", "/v/b.webm", "/v/c.flac", "/v/d.m2ts"}));
    }

    // The duplicate test follows every change of the rows.
    void duplicateTestFollowsRowChanges()
    {
        // Rows a, b, c; removing row 1 must free b's path for a new add.
        fill({{"/v/a.avi"}, {"/v/b.avi"}, {"/v/c.avi"}});
        TestUtil::selectRow(1);
        TestUtil::action("removeAction")->trigger();
        QVERIFY(!w->queue()->contains("/v/b.avi"));
        mainWindow()->queue()->addFile("/v/b.avi");
        // The re-added b goes to the end: [a, c, b].
        QCOMPARE(paths(), (QStringList{"/v/a.avi", "/v/c.avi", "/v/b.avi"}));
        TestUtil::selectRow(2);
        // Two moves up take b from row 2 to row 0, giving [b, a, c]; both adds after it must then
        // be refused as duplicates.
        TestUtil::action("moveUpAction")->trigger();
        TestUtil::action("moveUpAction")->trigger();
        mainWindow()->queue()->addFile("/v/b.avi");
        mainWindow()->queue()->addFile("/v/a.avi");
        QCOMPARE(paths(), (QStringList{"/v/b.avi", "/v/a.avi", "/v/c.avi"}));
        // After Clear, a is a new path again and is taken.
        mainWindow()->queue()->clear();
        QVERIFY(!w->queue()->contains("/v/a.avi"));
        mainWindow()->queue()->addFile("/v/a.avi");
        QCOMPARE(paths(), QStringList{"/v/a.avi"});
    }

    // ---- list operations ---------------------------------------------------

    void removeSelected()
    {
        // Remove on an empty queue with nothing selected must do nothing and raise nothing.
        TestUtil::action("removeAction")->trigger(); // empty queue, nothing selected
        fill({{"/v/a.avi"}, {"/v/b.avi", "00:01:00", "00:00:10"}, {"/v/c.avi"}});
        // Rows but no selection: still nothing removed.
        TestUtil::action("removeAction")->trigger(); // nothing selected
        QCOMPARE(paths().size(), 3);
        TestUtil::selectRow(1);
        // Remove asks no question, unlike Clear All.
        TestUtil::action("removeAction")->trigger(); // no question
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(paths(), (QStringList{"/v/a.avi", "/v/c.avi"}));
        // Nothing stays selected, so a second Remove removes nothing.
        QCOMPARE(selectedRow(), -1);
        // With the selection gone, a second Remove leaves both rows.
        TestUtil::action("removeAction")->trigger();
        QCOMPARE(paths().size(), 2);
    }

    void clearAll_data()
    {
        // rowCount rows are added before Clear All; rowsAfter is what the answer leaves.
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("OK") << 3 << "OK" << 0;
        QTest::newRow("Cancel") << 3 << "Cancel" << 3;
        QTest::newRow("close box") << 2 << "close" << 2;
        // Clear All asks even with no rows.
        QTest::newRow("empty queue still asks") << 0 << "OK" << 0;
    }
    void clearAll()
    {
        QFETCH(int, rowCount);
        QFETCH(QString, answer);
        QFETCH(int, rowsAfter);
        for (int i = 0; i < rowCount; ++i)
            mainWindow()->queue()->addFile(QStringLiteral("/v/%1.avi").arg(i));
        // The message text is set here so the box's text can be compared to a known string.
        TestUtil::mainText("msgClearAll") = QStringLiteral("Remove every file from the list?");
        // Set by the checker, so a Clear All that showed no box at all fails the case.
        bool asked = false;
        // The checker sees the box before it is answered: text, title, parent, and exactly the OK
        // and Cancel buttons.
        TestUtil::answerNextModal(answer, [&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            asked = true;
            QCOMPARE(box->text(), TestUtil::mainText("msgClearAll"));
            QCOMPARE(box->windowTitle(), ZendrelApplication::title());
            QCOMPARE(box->parentWidget(), w);
            QCOMPARE(box->buttons().size(), 2);
            QVERIFY(box->button(QMessageBox::Ok));
            QVERIFY(box->button(QMessageBox::Cancel));
        });
        TestUtil::action("clearAllAction")->trigger();
        QVERIFY(asked);
        QCOMPARE(rows().size(), rowsAfter);
        // After an accepted clear, the duplicate test must have forgotten the old paths too.
        if (rowsAfter == 0)
            QVERIFY(!w->queue()->contains("/v/0.avi"));
    }

    void moves_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<int>("selectedAfter");
        // Row 2 (c) goes above b and the selection follows it to row 1.
        QTest::newRow("up from row 3") << 2 << true << QStringList{"a", "c", "b", "d"} << 1;
        QTest::newRow("down from row 2") << 1 << false << QStringList{"a", "c", "b", "d"} << 2;
        // Moves at either end leave the order and the selection as they were.
        QTest::newRow("up on the first row") << 0 << true << QStringList{"a", "b", "c", "d"} << 0;
        QTest::newRow("down on the last row") << 3 << false << QStringList{"a", "b", "c", "d"} << 3;
        // With nothing selected neither move does anything and nothing becomes selected.
        QTest::newRow("nothing selected") << -1 << true << QStringList{"a", "b", "c", "d"} << -1;
    }
    void moves()
    {
        QFETCH(int, selected);
        QFETCH(bool, up);
        QFETCH(QStringList, order);
        QFETCH(int, selectedAfter);
        // Each row carries its own times, which move with it.
        const QHash<QString, QStringList> times{{"a", {"00:00:01", ""}},
                                                {"b", {"00:00:02", "00:01:00"}},
                                                {"c", {"1:00:03", "00:02:00"}},
                                                {"d", {"00:00:04", ""}}};
        // Each row gets its own start and duration, c with a one-digit hour, so the check below
        // proves the times travel with their row.
        for (const QString &n : {"a", "b", "c", "d"})
            fill({{"/v/" + n + ".avi", times[n].at(0), times[n].at(1)}});
        if (selected >= 0)
            TestUtil::selectRow(selected);
        else
            TestUtil::control<QTreeView>("queueView")->clearSelection();
        (up ? TestUtil::action("moveUpAction") : TestUtil::action("moveDownAction"))->trigger();
        Rows expected;
        for (const QString &n : order)
            expected << QStringList{"/v/" + n + ".avi", times[n].at(0), times[n].at(1)};
        QCOMPARE(rows(), expected);
        QCOMPARE(selectedRow(), selectedAfter);
        // The current index follows the selection, not only the selected row.
        if (selectedAfter >= 0)
            QCOMPARE(TestUtil::control<QTreeView>("queueView")->currentIndex().row(), selectedAfter);
        // Moving keeps each path known to the duplicate test.
        for (const QString &n : order)
            QVERIFY(w->queue()->contains("/v/" + n + ".avi"));
    }

    // ---- the edit panel ------------------------------------------------------

    // A double click or Enter opens the panel; a single click or the right
    // button does not.
    void panelOpens_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("opens");
        // A single click selects a row but must not open the panel.
        QTest::newRow("single click") << "click" << 1 << false;
        // A double click with the right button must not open it either.
        QTest::newRow("right double click") << "right double" << 1 << false;
        QTest::newRow("double click") << "double" << 1 << true;
        QTest::newRow("Enter") << "enter" << 1 << true;
        // The last of six rows, to check the panel still fits in the list when placed near the
        // bottom.
        QTest::newRow("double click on the last row") << "double" << 5 << true;
    }
    void panelOpens()
    {
        QFETCH(QString, how);
        QFETCH(int, row);
        QFETCH(bool, opens);
        // Row 1 has a one-digit hour and a duration; row 5 has a start only, so the empty duration
        // shows as zero.
        fill({{"/v/a.avi"}, {"/v/b.avi", "1:30:00", "00:00:20"}, {"/v/c.avi"}, {"/v/d.avi"}, {"/v/e.avi"},
              {"/v/f.avi", "00:00:05"}});
        QWidget *viewport = TestUtil::control<QTreeView>("queueView")->viewport();
        if (how == "click") {
            clickRow(row);
        } else if (how == "right double") {
            QTest::mouseDClick(viewport, Qt::RightButton, {}, rowPoint(row));
        } else if (how == "double") {
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, rowPoint(row));
        } else {
            // Enter only opens the panel on a selected row while the list has the focus.
            TestUtil::selectRow(row);
            TestUtil::control<QTreeView>("queueView")->setFocus();
            QTest::keyClick(TestUtil::control<QTreeView>("queueView"), Qt::Key_Return);
        }
        QCOMPARE(TestUtil::control<TrimPanel>("trimPanel")->isVisible(), opens);
        if (!opens) {
            // A panel not opened is on no row.
            QCOMPARE(TestUtil::control<TrimPanel>("trimPanel")->row(), -1);
            return;
        }
        QCOMPARE(TestUtil::control<TrimPanel>("trimPanel")->row(), row);
        const Rows r = rows();
        QCOMPARE(TestUtil::control<QLabel>("trimFileNameLabel")->text(), r.at(row).at(0));
        QCOMPARE(timeFieldText(TestUtil::control<QLineEdit>("trimStartEdit")), r.at(row).at(1));
        // An empty duration is shown in the field as "00:00:00".
        QCOMPARE(timeFieldText(TestUtil::control<QLineEdit>("trimDurationEdit")), r.at(row).at(2).isEmpty() ? "00:00:00" : r.at(row).at(2));
        QCOMPARE(selectedRow(), row);
        // Opening puts the cursor in the start field, ready to type.
        QCOMPARE(QApplication::focusWidget(), TestUtil::control<QLineEdit>("trimStartEdit"));
        // The row stays in sight, the panel within the list.
        QVERIFY(!panelRect().intersects(rowRect(row)));
        const QRect list(TestUtil::control<QTreeView>("queueView")->mapTo(w, QPoint(0, 0)), TestUtil::control<QTreeView>("queueView")->size());
        QVERIFY(list.contains(panelRect()));
    }

    // The panel shows the selected row and closes when rows go or move.
    void panelFollowsTheList_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("rowAfter"); // -1: closed
        // Selecting another row moves the panel to it.
        QTest::newRow("another row selected") << "select 2" << 2;
        // The Down key in the list moves the selection from row 0 to row 1, and the panel with it.
        QTest::newRow("Down key") << "down" << 1;
        QTest::newRow("nothing selected") << "unselect" << -1;
        QTest::newRow("Remove") << "remove" << -1;
        // Removing any row, not only the one shown, closes the panel.
        QTest::newRow("Remove of another row") << "remove 2" << -1;
        QTest::newRow("Move Down") << "move down" << -1;
        QTest::newRow("Move Up") << "move up" << -1;
        QTest::newRow("Clear All") << "clear" << -1;
        // Adding at the end keeps the panel on row 0 with the typing still in place.
        QTest::newRow("a file added at the end") << "add" << 0;
    }
    void panelFollowsTheList()
    {
        QFETCH(QString, action);
        QFETCH(int, rowAfter);
        fill({{"/v/a.avi", "00:00:01"}, {"/v/b.avi", "00:00:02"}, {"/v/c.avi", "00:00:03", "00:00:30"}});
        openPanel(0);
        // Typing "11" into row 0's duration first, so the cases show whether pending typing
        // survives the action.
        typeAt(TestUtil::control<QLineEdit>("trimDurationEdit"), 0, "11");
        if (action == "select 2") {
            TestUtil::selectRow(2);
        } else if (action == "down") {
            TestUtil::control<QTreeView>("queueView")->setFocus();
            QTest::keyClick(TestUtil::control<QTreeView>("queueView"), Qt::Key_Down);
        } else if (action == "unselect") {
            TestUtil::control<QTreeView>("queueView")->clearSelection();
        } else if (action == "remove") {
            TestUtil::action("removeAction")->trigger();
        } else if (action == "remove 2") {
            w->queue()->removeAt(2);
        } else if (action == "move down") {
            TestUtil::action("moveDownAction")->trigger();
        } else if (action == "move up") {
            // Move Up needs a row above, so the panel is opened on row 1 first.
            TestUtil::selectRow(1);
            openPanel(1);
            TestUtil::action("moveUpAction")->trigger();
        } else if (action == "clear") {
            // Clear All asks; OK lets it go ahead.
            TestUtil::answerNextModal("OK");
            TestUtil::action("clearAllAction")->trigger();
        } else {
            mainWindow()->queue()->addFile("/v/z.avi");
        }
        QCOMPARE(TestUtil::control<TrimPanel>("trimPanel")->row(), rowAfter);
        QCOMPARE(TestUtil::control<TrimPanel>("trimPanel")->isVisible(), rowAfter >= 0);
        // Row 0, the add case, is left out: its fields still hold the typing and are checked
        // through OK below.
        if (rowAfter > 0) {
            // Shown afresh: the other row's values, the typing abandoned.
            const QStringList r = rows().at(rowAfter);
            QCOMPARE(TestUtil::control<QLabel>("trimFileNameLabel")->text(), r.at(0));
            QCOMPARE(timeFieldText(TestUtil::control<QLineEdit>("trimStartEdit")), r.at(1));
            QCOMPARE(timeFieldText(TestUtil::control<QLineEdit>("trimDurationEdit")), r.at(2).isEmpty() ? "00:00:00" : r.at(2));
            QVERIFY(!panelRect().intersects(rowRect(rowAfter)));
        }
        // OK stores into the row shown, and nowhere once closed.
        const Rows before = rows();
        if (rowAfter >= 0) {
            // "02" over the first two start digits: "00:00:03" becomes "02:00:03".
            typeAt(TestUtil::control<QLineEdit>("trimStartEdit"), 0, "02");
            QTest::mouseClick(TestUtil::control<QPushButton>("trimOkButton"), Qt::LeftButton);
            Rows expected = before;
            expected[rowAfter][1] = "02" + before.at(rowAfter).at(1).mid(2);
            // Only the add case keeps the earlier "11", which makes row 0's empty duration
            // "11:00:00".
            if (rowAfter == 0) // still the row typed into
                expected[0][2] = "11:00:00";
            QCOMPARE(rows(), expected);
        }
        // Either OK just closed the panel or the action had already closed it.
        QVERIFY(!TestUtil::control<TrimPanel>("trimPanel")->isVisible());
    }

    void panelStores_data()
    {
        QTest::addColumn<QString>("startBefore");
        QTest::addColumn<QString>("durationBefore");
        QTest::addColumn<int>("startPos");
        QTest::addColumn<QString>("startKeys");
        QTest::addColumn<int>("durationPos");
        QTest::addColumn<QString>("durationKeys");
        QTest::addColumn<QString>("startAfter");
        QTest::addColumn<QString>("durationAfter");
        // A key "D" stands for Delete, "B" for backspace.
        QTest::newRow("no changes") << "00:00:00" << "" << -1 << "" << -1 << "" << "00:00:00" << "";
        QTest::newRow("times typed") << "00:00:00" << "" << 0 << "011005" << 0 << "000130" << "01:10:05" << "00:01:30";
        // Delete at 0 blanks the first hour digit, which is allowed and stored with one hour
        // digit: "0:00:00".
        QTest::newRow("blank first hour digit") << "00:00:00" << "00:00:00" << 0 << "D" << 0 << "D"
                                                << "0:00:00" << "0:00:00";
        // "00" over the minutes of "00:05:00" gives all zeros, which is stored as no duration.
        QTest::newRow("zero duration in full is none") << "00:00:07" << "00:05:00" << -1 << "" << 3 << "00" << "00:00:07" << "";
        QTest::newRow("short hour kept") << "1:30:00" << "2:00:00" << -1 << "" << -1 << "" << "1:30:00" << "2:00:00";
        // Only digits go in: "1" and "2" fill the hour, the rest is dropped, giving "12:00:00".
        QTest::newRow("letters and blanks ignored in duration") << "00:00:00" << "" << -1 << "" << 0 << "a 1x-2:"
                                                                << "00:00:00" << "12:00:00";
        // The cursor at 8 is after the last digit; Backspace clears the 6 and the 7 takes its
        // place: "12:34:57".
        QTest::newRow("backspace in duration") << "00:00:00" << "12:34:56" << -1 << "" << 8 << "B7" << "00:00:00"
                                               << "12:34:57";
    }
    void panelStores()
    {
        QFETCH(QString, startBefore);
        QFETCH(QString, durationBefore);
        QFETCH(int, startPos);
        QFETCH(QString, startKeys);
        QFETCH(int, durationPos);
        QFETCH(QString, durationKeys);
        QFETCH(QString, startAfter);
        QFETCH(QString, durationAfter);
        TestUtil::ErrorRecorder errors;
        fill({{"/v/a.avi", startBefore, durationBefore}});
        openPanel(0);
        // D and B are the only letters turned into keys, so the letters in "a 1x-2:" are typed as
        // they are.
        auto type = [](QLineEdit *field, int pos, const QString &keys) {
            if (pos < 0)
                return;
            field->setFocus(Qt::MouseFocusReason);
            field->setCursorPosition(pos);
            for (const QChar c : keys) {
                if (c == QLatin1Char('D'))
                    QTest::keyClick(field, Qt::Key_Delete);
                else if (c == QLatin1Char('B'))
                    QTest::keyClick(field, Qt::Key_Backspace);
                else
                    QTest::keyClicks(field, QString(c));
            }
        };
        type(TestUtil::control<QLineEdit>("trimStartEdit"), startPos, startKeys);
        type(TestUtil::control<QLineEdit>("trimDurationEdit"), durationPos, durationKeys);
        QTest::mouseClick(TestUtil::control<QPushButton>("trimOkButton"), Qt::LeftButton);
        // Whatever is typed, storing raises no error here.
        QVERIFY(errors.texts.isEmpty());
        QVERIFY(!TestUtil::control<TrimPanel>("trimPanel")->isVisible());
        QCOMPARE(rows().first(), (QStringList{"/v/a.avi", startAfter, durationAfter}));
    }

    void cancelOnlyHides()
    {
        fill({{"/v/a.avi", "00:00:05", "00:00:09"}});
        openPanel(0);
        // The duration typed over with "11" must not reach the row.
        typeAt(TestUtil::control<QLineEdit>("trimDurationEdit"), 0, "11");
        QTest::mouseClick(TestUtil::control<QPushButton>("trimCancelButton"), Qt::LeftButton);
        QVERIFY(!TestUtil::control<TrimPanel>("trimPanel")->isVisible());
        QCOMPARE(rows().first(), (QStringList{"/v/a.avi", "00:00:05", "00:00:09"}));
    }

    // Minutes and seconds below 60, any hours; a start within the file's
    // known length. A refused time names its field and keeps the panel open.
    void panelChecksTimes_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("duration");
        // A length of 0 means the length is not known, and then any start is accepted.
        QTest::addColumn<double>("length"); // 0: unknown
        QTest::addColumn<QString>("error"); // empty: stored
        QTest::newRow("minutes 99") << "00:99:00" << "000000" << 0.0 << "Start 00:99:00: the minutes must be below 60.";
        QTest::newRow("seconds 60") << "00:00:60" << "000000" << 0.0 << "Start 00:00:60: the seconds must be below 60.";
        QTest::newRow("duration minutes 75") << "000000" << "00:75:00" << 0.0
                                             << "Length 00:75:00: the minutes must be below 60.";
        QTest::newRow("hours any") << "99:59:59" << "12:00:00" << 0.0 << "";
        // A start equal to the length is refused too: the start must be below it.
        QTest::newRow("start at the end") << "00:00:20" << "000000" << 20.0
                                          << "Start 00:00:20 is not within the file: it is 00:00:20 long.";
        // 3725.5 seconds is 01:02:05.5, just below the typed 3726.
        QTest::newRow("start past the end") << "01:02:06" << "000000" << 3725.5
                                            << "Start 01:02:06 is not within the file: it is 01:02:05.5 long.";
        QTest::newRow("start within") << "00:00:19" << "00:00:30" << 20.0 << "";
        QTest::newRow("length unknown") << "09:00:00" << "000000" << 0.0 << "";
    }
    void panelChecksTimes()
    {
        QFETCH(QString, start);
        QFETCH(QString, duration);
        QFETCH(double, length);
        QFETCH(QString, error);
        // The labels are set to fixed texts because the expected messages begin with these field
        // names.
        TestUtil::control<QLabel>("trimStartLabel")->setText("Start:");
        TestUtil::control<QLabel>("trimDurationLabel")->setText("Length:");
        TestUtil::ErrorRecorder errors;
        fill({{"/v/a.avi", "00:00:05", "00:00:09"}});
        openPanel(0);
        // The known length set on the panel must read back unchanged before the times are checked.
        TestUtil::control<TrimPanel>("trimPanel")->setKnownLength(length);
        QCOMPARE(TestUtil::control<TrimPanel>("trimPanel")->knownLength(), length);
        // Colons are removed because the field places its own separators; the digits are typed
        // from the start.
        typeAt(TestUtil::control<QLineEdit>("trimStartEdit"), 0, QString(start).remove(':'));
        typeAt(TestUtil::control<QLineEdit>("trimDurationEdit"), 0, QString(duration).remove(':'));
        QTest::keyClick(TestUtil::control<QLineEdit>("trimDurationEdit"), Qt::Key_Return); // as OK
        if (error.isEmpty()) {
            QVERIFY2(errors.texts.isEmpty(), qPrintable(errors.texts.join('\n')));
            QVERIFY(!TestUtil::control<TrimPanel>("trimPanel")->isVisible());
            const QString d = timeOf(duration);
            // An all-zero duration is stored empty, as in panelStores.
            QCOMPARE(rows().first(), (QStringList{"/v/a.avi", timeOf(start), d == "00:00:00" ? "" : d}));
            return;
        }
        // Exactly one error, the row untouched and the panel still open.
        QCOMPARE(errors.texts, QStringList{error});
        QVERIFY(TestUtil::control<TrimPanel>("trimPanel")->isVisible());
        QCOMPARE(rows().first(), (QStringList{"/v/a.avi", "00:00:05", "00:00:09"}));
        // The focus goes to the field the message names: duration for a Length message, start
        // otherwise.
        QCOMPARE(QApplication::focusWidget(), error.contains("Length") ? TestUtil::control<QLineEdit>("trimDurationEdit") : TestUtil::control<QLineEdit>("trimStartEdit"));
    }

    // The length belongs to the row shown: another row starts unknown and
    // says so.
    void knownLengthIsPerRow()
    {
        fill({{"/v/a.avi"}, {"/v/b.avi"}});
        // Counts each time the panel is shown on a row.
        QSignalSpy shown(TestUtil::control<TrimPanel>("trimPanel"), &TrimPanel::rowShown);
        openPanel(0);
        TestUtil::control<TrimPanel>("trimPanel")->setKnownLength(42);
        TestUtil::selectRow(1);
        // Two showings: opening on row 0, then following the selection to row 1.
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.last().first().toInt(), 1);
        // Row 1 starts with an unknown length, not row 0's 42.
        QCOMPARE(TestUtil::control<TrimPanel>("trimPanel")->knownLength(), 0.0);
        // A negative length is read back as unknown.
        TestUtil::control<TrimPanel>("trimPanel")->setKnownLength(-3);
        QCOMPARE(TestUtil::control<TrimPanel>("trimPanel")->knownLength(), 0.0);
    }

    // A changed time field with a required digit blank cannot be left.
    void gapInTimeField_data()
    {
        QTest::addColumn<bool>("durationField");
        QTest::addColumn<int>("gap");
        // Cursor 1 is the second hour digit, 7 the last seconds digit, 3 the first minute digit;
        // unlike the first hour digit, these cannot be blank.
        QTest::newRow("start, hour") << false << 1;
        QTest::newRow("start, seconds") << false << 7;
        QTest::newRow("duration, minutes") << true << 3;
    }
    void gapInTimeField()
    {
        QFETCH(bool, durationField);
        QFETCH(int, gap);
        TestUtil::ErrorRecorder errors;
        fill({{"/v/a.avi", "00:00:05", "00:00:09"}});
        openPanel(0);
        QLineEdit *field = durationField ? TestUtil::control<QLineEdit>("trimDurationEdit") : TestUtil::control<QLineEdit>("trimStartEdit");
        const QString before = field->displayText();
        field->setFocus(Qt::MouseFocusReason);
        field->setCursorPosition(gap);
        // Delete blanks the digit and marks the field as changed by the user.
        QTest::keyClick(field, Qt::Key_Delete);
        QVERIFY(field->isModified());

        // Leaving it for the list: error, focus kept, cursor on the gap.
        TestUtil::control<QTreeView>("queueView")->setFocus(Qt::MouseFocusReason);
        // One error box text, the focus held in the field and the cursor put back on the gap.
        QCOMPARE(errors.texts, QStringList{"Invalid input value.  Use escape key to abandon changes"});
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(field->cursorPosition(), gap);

        // OK stores nothing and keeps the panel open.
        QTest::mouseClick(TestUtil::control<QPushButton>("trimOkButton"), Qt::LeftButton);
        // OK checks again and raises a second error instead of storing.
        QCOMPARE(errors.texts.size(), 2);
        QVERIFY(TestUtil::control<TrimPanel>("trimPanel")->isVisible());
        QCOMPARE(rows().first(), (QStringList{"/v/a.avi", "00:00:05", "00:00:09"}));

        // Escape abandons the changes; then the field can be left.
        field->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(field, Qt::Key_Escape);
        // Escape puts back the text the field had before the Delete.
        QCOMPARE(field->displayText(), before);
        TestUtil::control<QTreeView>("queueView")->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), TestUtil::control<QTreeView>("queueView"));
        // Once abandoned, leaving raises no further error.
        QCOMPARE(errors.texts.size(), 2);
    }

    // With the real error box: one box, and the focus is back in the field
    // after it closes (the box taking the focus is no attempt to leave).
    void gapWithRealErrorBox()
    {
        fill({{"/v/a.avi"}});
        openPanel(0);
        QLineEdit *field = TestUtil::control<QLineEdit>("trimStartEdit");
        field->setFocus(Qt::MouseFocusReason);
        // Delete at 4 blanks the second minute digit.
        field->setCursorPosition(4);
        QTest::keyClick(field, Qt::Key_Delete);
        // The real message box for once.
        const auto sink = std::exchange(ZendrelApplication::errorSink(), nullptr);
        QStringList boxes;
        QTimer closer;
        // Every 20 ms any message box up is recorded and closed with OK.
        connect(&closer, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                boxes << box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        closer.start(20);
        // Tab is the attempt to leave the field; 300 ms gives time for the box to come and go.
        QTest::keyClick(field, Qt::Key_Tab);
        QTest::qWait(300);
        closer.stop();
        ZendrelApplication::errorSink() = sink;
        QCOMPARE(boxes, QStringList{"Invalid input value.  Use escape key to abandon changes"});
        // The window's focus widget is checked rather than the application's, as the window may
        // not be active again yet.
        QCOMPARE(w->focusWidget(), field); // takes the focus when the window is active again
        QCOMPARE(field->cursorPosition(), 4);
        // The gap is abandoned so no later focus change raises the error again.
        QTest::keyClick(field, Qt::Key_Escape);
    }

    // Window switches do not check the field; an unchanged field is never checked.
    void noCheckWithoutChange()
    {
        TestUtil::ErrorRecorder errors;
        fill({{"/v/a.avi"}});
        openPanel(0);
        // Text set by the program does not mark the field as changed, so leaving it raises
        // nothing.
        TestUtil::control<QLineEdit>("trimStartEdit")->setText(QStringLiteral("1")); // set by the program, not typed
        TestUtil::control<QLineEdit>("trimStartEdit")->setFocus(Qt::MouseFocusReason);
        TestUtil::control<QTreeView>("queueView")->setFocus(Qt::TabFocusReason);
        QVERIFY(errors.texts.isEmpty());
        // No text, so this only focuses the field and puts the cursor at 6, the first seconds
        // digit.
        typeAt(TestUtil::control<QLineEdit>("trimStartEdit"), 6, "");
        QTest::keyClick(TestUtil::control<QLineEdit>("trimStartEdit"), Qt::Key_Delete);
        // A focus-out for a window switch is sent straight to the field; even with a blanked
        // digit, it must not be checked.
        QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(TestUtil::control<QLineEdit>("trimStartEdit"), &away);
        QVERIFY(errors.texts.isEmpty());
    }

    void timeSeparatorIsColon()
    {
        for (QLineEdit *f : {TestUtil::control<QLineEdit>("trimStartEdit"), TestUtil::control<QLineEdit>("trimDurationEdit")}) {
            // Six digits set by the program come out with the colons placed between the pairs.
            f->setText(QStringLiteral("123456"));
            QCOMPARE(f->text(), QStringLiteral("12:34:56"));
        }
    }
};

ZENDREL_TEST_MAIN(TestQueue)
#include "tst_queue.moc"

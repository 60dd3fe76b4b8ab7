// The sources of files: the folder walk and the batch-add dialog, drops from
// the desktop and the open dialog, over real temporary folder trees.
#include "QueueTestHelpers.h"
#include "TestUtil.h"

#include "engine/media/FolderScanner.h"
#include "engine/program/IniFile.h"
#include "engine/media/MediaFiles.h"
#include "gui/AddFolderDialog.h"
#include "gui/FolderTree.h"
#include "engine/queue/JobQueue.h"
#include "gui/MainWindow.h"
#include "gui/OpenFilesDialog.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <unistd.h>

class TestAddFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_program;
    QTemporaryDir m_files;
    QString root; // the generated tree
    int m_pipeWriter = -1;
    MainWindow *w = nullptr;

    // The file column as the list shows it.
    QStringList paths() const
    {
        QStringList p;
        const QAbstractItemModel *model = TestUtil::control<QTreeView>("queueView")->model();
        for (int i = 0; i < model->rowCount(); ++i)
            p << model->index(i, 0).data().toString();
        return p;
    }
    // A walk runs from the event loop: starts one and waits for its end.
    bool walk(const QString &folder, bool subFolders, const QString &extension)
    {
        QSignalSpy finished(w->folderScanner(), &FolderScanner::finished);
        w->addFolder(folder, subFolders, extension);
        return finished.wait(10000);
    }
    // Presses OK in the batch-add dialog and waits for the walk it starts.
    bool batchOk()
    {
        QSignalSpy finished(w->folderScanner(), &FolderScanner::finished);
        QTest::mouseClick(TestUtil::inDialog<QPushButton>(TestUtil::dialog<AddFolderDialog>(), "okButton"), Qt::LeftButton);
        return finished.wait(10000);
    }
    static QStringList sorted(QStringList l)
    {
        l.sort();
        return l;
    }
    // The patterns of a Qt name filter "label (p1 p2)".
    static QStringList patternsOf(const QString &filter)
    {
        const qsizetype open = filter.lastIndexOf('(');
        return filter.mid(open + 1, filter.size() - open - 2).split(' ', Qt::SkipEmptyParts);
    }
    // Paths relative to the tree, for short tables.
    QStringList relative(const QStringList &l) const
    {
        QStringList r;
        for (const QString &p : l)
            r << (p.startsWith(root + QLatin1Char('/')) ? p.mid(root.size() + 1) : p);
        return r;
    }
    // Rows of one folder are walked before the next entry: they form one block.
    void checkBlock(const QStringList &rows, const QString &prefix)
    {
        int first = -1, last = -1, count = 0;
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i).startsWith(prefix)) {
                if (first < 0)
                    first = i;
                last = i;
                ++count;
            }
        }
        QVERIFY2(count == 0 || last - first + 1 == count, qPrintable(prefix + " is not walked depth first"));
    }
    static QDropEvent *dropEvent(QEvent::Type type, QMimeData *data)
    {
        if (type == QEvent::Drop)
            return new QDropEvent(QPointF(100, 300), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        if (type == QEvent::DragEnter)
            return new QDragEnterEvent(QPoint(100, 300), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        return new QDragMoveEvent(QPoint(100, 300), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    }
    // Sends a whole drag-and-drop of these URLs to the main window; returns
    // whether the window accepted it.
    bool drop(const QList<QUrl> &urls)
    {
        QMimeData data;
        data.setUrls(urls);
        bool accepted = true;
        for (QEvent::Type t : {QEvent::DragEnter, QEvent::DragMove, QEvent::Drop}) {
            std::unique_ptr<QDropEvent> e(dropEvent(t, &data));
            QApplication::sendEvent(w, e.get());
            accepted = accepted && e->isAccepted();
        }
        return accepted;
    }
    // One opening of the open dialog: optionally picks a filter entry
    // (0-based), opens a folder and types file names, then OK or Cancel.
    // Returns the entry the dialog started on.
    int openDialogOnce(int entry, const QString &folder, const QString &names, bool ok,
                       std::function<void(QFileDialog *)> check = {})
    {
        int startIndex = -1;
        QueueTest::onNextModal<QFileDialog>([&](QFileDialog *d) {
            if (check)
                check(d);
            auto *types = d->findChild<QComboBox *>("fileTypeCombo");
            startIndex = types->currentIndex();
            if (entry >= 0) {
                types->setCurrentIndex(entry);
                emit types->activated(entry);
            }
            d->setDirectory(folder);
            d->findChild<QLineEdit *>("fileNameEdit")->setText(names);
            QMetaObject::invokeMethod(d, ok ? "accept" : "reject");
        });
        TestUtil::action("addFilesAction")->trigger();
        return startIndex;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_program.isValid() && m_files.isValid());
        const QString dir = TestUtil::makeProgramDir(m_program);
        TestUtil::writeFile(dir + QStringLiteral("config.ini"), "[setting]\ndisplayHelpDialog=0\n");
        TestUtil::startProgram(dir);
        w = mainWindow();
        QVERIFY(w && TestUtil::dialog<AddFolderDialog>());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));

        // The tree for the walks.
        root = m_files.path() + QStringLiteral("/tree");
        m_pipeWriter = TestUtil::makeWalkTree(root);
        QVERIFY(m_pipeWriter >= 0);
    }
    void cleanupTestCase()
    {
        TestUtil::stopProgram();
        if (m_pipeWriter >= 0)
            ::close(m_pipeWriter);
    }
    void init() { mainWindow()->queue()->clear(); }

    // ---- the walk ----------------------------------------------------------

    void walk_data()
    {
        QTest::addColumn<bool>("subFolders");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("expected");
        const QStringList topOnly{"a.avi", "UP.AVI", "h.mp3", "clips.avi", "alias.avi", "dangling.avi"};
        const QStringList all{"a.avi", "UP.AVI", "h.mp3", "sub/d.mp4", "sub/deeper/e.avi", "sub/f.mkv", "clips.avi/g.avi",
                              "with blanks/vidéo ñandú.avi", "alias.avi", "dangling.avi"};
        QTest::newRow("* without sub-folders") << false << "*" << topOnly;
        QTest::newRow("empty is *") << false << "" << topOnly;
        QTest::newRow("* with sub-folders") << true << "*" << all;
        // The extension filters folders as well: only "clips.avi" is entered.
        QTest::newRow("avi with sub-folders") << true << "avi"
                                              << QStringList{"a.avi", "UP.AVI", "clips.avi/g.avi", "alias.avi", "dangling.avi"};
        QTest::newRow("avi without sub-folders") << false << "avi"
                                                 << QStringList{"a.avi", "UP.AVI", "clips.avi", "alias.avi", "dangling.avi"};
        QTest::newRow("wildcards") << false << "m?3" << QStringList{"h.mp3"};
        QTest::newRow("unsupported") << true << "txt" << QStringList{};
        QTest::newRow("no match") << true << "zzz" << QStringList{};
    }
    void walk()
    {
        QFETCH(bool, subFolders);
        QFETCH(QString, extension);
        QFETCH(QStringList, expected);
        QVERIFY(walk(root, subFolders, extension));
        const QStringList rows = paths();
        QCOMPARE(sorted(relative(rows)), sorted(expected));
        for (const QString &p : rows)
            QVERIFY2(p.startsWith(root + QLatin1Char('/')), qPrintable(p));
        checkBlock(rows, root + "/sub/");
        checkBlock(rows, root + "/sub/deeper/");
        // A second walk adds no duplicates.
        QVERIFY(walk(root, subFolders, extension));
        QCOMPARE(paths(), rows);
    }

    void walkAddsNothingForUnlistablePlaces_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("missing") << m_files.path() + "/missing";
        QTest::newRow("a file") << root + "/plainfile";
        QTest::newRow("under a file") << root + "/plainfile/x";
        QTest::newRow("the computer") << FolderTree::computerName();
        QTest::newRow("program resources") << ":/";
        QTest::newRow("relative") << "tree";
        QTest::newRow("empty") << "";
    }
    void walkAddsNothingForUnlistablePlaces()
    {
        QFETCH(QString, place);
        TestUtil::ErrorRecorder errors;
        // A file in the working folder would be found by a relative listing.
        const QString old = QDir::currentPath();
        QDir::setCurrent(m_files.path());
        const bool ended = walk(place, true, "*");
        QDir::setCurrent(old);
        QVERIFY(ended);
        QCOMPARE(paths(), QStringList{});
        QVERIFY(errors.texts.isEmpty());
    }

    // Entry paths are the folder as given, a separator and the entry name.
    void walkJoinsFolderAsGiven()
    {
        QVERIFY(walk(root + "/sub/", false, "mp4"));
        QCOMPARE(paths(), QStringList{root + "/sub//d.mp4"});
    }

    void walkKeepsLongPaths()
    {
        QString deep = m_files.path() + "/long";
        for (int i = 0; i < 5; ++i)
            deep += QLatin1Char('/') + QString(220, QChar(0x61 + i));
        TestUtil::writeFile(deep + "/clip one.avi", "x");
        QVERIFY(deep.size() > 1000);
        QVERIFY(walk(m_files.path() + "/long", true, "*"));
        QCOMPARE(paths(), QStringList{deep + "/clip one.avi"});
    }

    // The walk does not hold the window: adding returns at once, pending
    // events run while it goes, and the rows arrive after them.
    void walkLetsEventsThrough()
    {
        int rowsWhenTimerRan = -1;
        QTimer::singleShot(0, w, [&] { rowsWhenTimerRan = int(paths().size()); });
        QSignalSpy finished(w->folderScanner(), &FolderScanner::finished);
        w->addFolder(root, true, "*");
        QCOMPARE(paths(), QStringList{});
        QVERIFY(finished.wait(10000));
        QVERIFY(rowsWhenTimerRan >= 0);
        QVERIFY(rowsWhenTimerRan < paths().size());
    }

    // Closing the main window ends a running walk: no rows come after it.
    void walkEndsWhenWindowCloses()
    {
        w->addFolder(root, true, "*");
        QVERIFY(w->close());
        QTest::qWait(100);
        const int rowsAdded = int(paths().size());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(rowsAdded, 0);
    }

    // ---- the batch-add dialog ------------------------------------------------

    void batchDialogTree()
    {
        FolderTree *tree = TestUtil::dialog<AddFolderDialog>()->folderTree();
        QVERIFY(tree);
        QTreeView *view = TestUtil::inDialog<QTreeView>(TestUtil::dialog<AddFolderDialog>(), "folderView");
        const QModelIndex top = tree->topIndex();
        QCOMPARE(view->model()->rowCount(), 1);
        QVERIFY(view->isExpanded(top));
        QVERIFY(!view->rootIsDecorated());
        QCOMPARE(tree->placeName(top), FolderTree::computerName());
        QVERIFY(!tree->placeName(top).startsWith(QLatin1Char('/')));
        QVERIFY(!tree->indexOf(FolderTree::computerName()).isValid());
        // "/" lies below the computer.
        QTRY_VERIFY(view->model()->rowCount(top) >= 1);
        QCOMPARE(tree->placeName(view->model()->index(0, 0, top)), QStringLiteral("/"));
        // Folders only.
        QVERIFY(tree->selectFolder(root));
        const QModelIndex rootIndex = tree->indexOf(root);
        view->expand(rootIndex);
        QTRY_VERIFY(view->model()->rowCount(rootIndex) > 0);
        for (int i = 0; i < view->model()->rowCount(rootIndex); ++i) {
            const QString p = tree->placeName(view->model()->index(i, 0, rootIndex));
            QVERIFY2(QFileInfo(p).isDir(), qPrintable(p));
        }
        // A right click selects.
        const QModelIndex child = view->model()->index(0, 0, rootIndex);
        view->scrollTo(child);
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->visualRect(child).center());
        QCOMPARE(view->currentIndex(), child);
    }

    // The folder model keeps the model rules while folders load, for both
    // kinds of top node.
    void folderModelIsConsistent_data()
    {
        QTest::addColumn<bool>("computer");
        QTest::newRow("computer") << true;
        QTest::newRow("folder") << false;
    }
    void folderModelIsConsistent()
    {
        QFETCH(bool, computer);
        QTreeView view;
        FolderTree *tree = computer ? FolderTree::showComputer(&view) : FolderTree::showFolder(&view, root);
        QAbstractItemModelTester tester(tree->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        view.show();
        QVERIFY(tree->selectFolder(root + "/sub/deeper"));
        QTRY_VERIFY(tree->model()->rowCount(tree->indexOf(root + "/sub")) == 1);
        view.expandRecursively(tree->indexOf(root));
        QTest::qWait(200);
        QCOMPARE(tree->placeName(view.currentIndex()), root + "/sub/deeper");
        QCOMPARE(tree->placeName(tree->topIndex()), computer ? FolderTree::computerName() : root);
        // Folders outside the top folder are not part of the tree.
        QCOMPARE(tree->indexOf(m_files.path()).isValid(), computer);
    }

    void batchDialog()
    {
        AddFolderDialog *dialog = TestUtil::dialog<AddFolderDialog>();
        // The dialog opens at the computer, selected.
        QCOMPARE(dialog->folderTree()->selectedPlace().isEmpty(), false);
        TestUtil::action("addFolderAction")->trigger();
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(w->isEnabled());

        // The computer itself adds nothing.
        TestUtil::inDialog<QTreeView>(dialog, "folderView")->setCurrentIndex(dialog->folderTree()->topIndex());
        QVERIFY(batchOk());
        QVERIFY(!dialog->isVisible());
        QCOMPARE(paths(), QStringList{});

        // A folder, an extension with blanks around it, sub-folders ticked.
        TestUtil::action("addFolderAction")->trigger();
        QVERIFY(dialog->folderTree()->selectFolder(root));
        TestUtil::inDialog<QLineEdit>(dialog, "extensionEdit")->setText(QStringLiteral("  avi \t"));
        TestUtil::inDialog<QCheckBox>(dialog, "includeSubfoldersCheck")->setChecked(true);
        QVERIFY(batchOk());
        QVERIFY(!dialog->isVisible());
        QCOMPARE(sorted(relative(paths())),
                 sorted(QStringList{"a.avi", "UP.AVI", "clips.avi/g.avi", "alias.avi", "dangling.avi"}));

        // The next opening keeps folder, extension and tick; Cancel and
        // Escape only hide.
        mainWindow()->queue()->clear();
        TestUtil::action("addFolderAction")->trigger();
        QCOMPARE(dialog->folderTree()->selectedPlace(), root);
        QCOMPARE(TestUtil::inDialog<QLineEdit>(dialog, "extensionEdit")->text(), QStringLiteral("  avi \t"));
        QVERIFY(TestUtil::inDialog<QCheckBox>(dialog, "includeSubfoldersCheck")->isChecked());
        QTest::mouseClick(TestUtil::inDialog<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        TestUtil::action("addFolderAction")->trigger();
        QTest::keyClick(TestUtil::inDialog<QTreeView>(dialog, "folderView"), Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        QVERIFY(!w->folderScanner()->isRunning()); // no walk started
        QCOMPARE(paths(), QStringList{});

        // An empty extension box works like "*".
        TestUtil::action("addFolderAction")->trigger();
        QVERIFY(dialog->folderTree()->selectFolder(root + "/sub"));
        TestUtil::inDialog<QLineEdit>(dialog, "extensionEdit")->clear();
        TestUtil::inDialog<QCheckBox>(dialog, "includeSubfoldersCheck")->setChecked(false);
        QVERIFY(batchOk());
        QCOMPARE(sorted(relative(paths())), sorted(QStringList{"sub/d.mp4", "sub/f.mkv"}));
    }

    // ---- drops -----------------------------------------------------------------

    void drops_data()
    {
        QTest::addColumn<QStringList>("dropped"); // relative to the tree; "http:" for a web address
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("files in the drop's order")
            << QStringList{"sub/f.mkv", "a.avi", "sub/d.mp4"} << QStringList{"sub/f.mkv", "a.avi", "sub/d.mp4"} << true;
        // A dropped folder adds its media files, sub-folders included, as
        // Add Folder does; the same folder twice adds them once.
        QTest::newRow("folders add their media files")
            << QStringList{"sub", "clips.avi", "clips.avi/"}
            << QStringList{"clips.avi/g.avi", "sub/d.mp4", "sub/deeper/e.avi", "sub/f.mkv"} << true;
        QTest::newRow("unsupported and duplicate") << QStringList{"b.txt", "a.avi", "a.avi"} << QStringList{"a.avi"} << true;
        QTest::newRow("blanks and letters") << QStringList{"with blanks/vidéo ñandú.avi"}
                                            << QStringList{"with blanks/vidéo ñandú.avi"} << true;
        QTest::newRow("web addresses are no files") << QStringList{"http:"} << QStringList{} << false;
    }
    void drops()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, expected);
        QFETCH(bool, accepted);
        QList<QUrl> urls;
        for (const QString &d : dropped)
            urls << (d == "http:" ? QUrl("http://example.invalid/a.avi") : QUrl::fromLocalFile(root + "/" + d));
        QCOMPARE(drop(urls), accepted);
        // Folders are walked from the event loop.
        QTRY_VERIFY(!w->folderScanner()->isRunning());
        // Files keep the drop's order; a folder's files come as the walk finds them.
        const bool folders = dropped.contains(QStringLiteral("sub"));
        QCOMPARE(folders ? sorted(relative(paths())) : relative(paths()), expected);
    }

    void dropKeepsLongPaths()
    {
        const QString p = root + "/" + QStringList(6, QString(200, QLatin1Char('q'))).join('/') + "/x.avi";
        QVERIFY(drop({QUrl::fromLocalFile(p)}));
        QCOMPARE(paths(), QStringList{p});
    }

    // A drop over any control reaches the main window: the platform hands a
    // drag to the nearest widget that accepts drops, walking up from the one
    // under the mouse.
    void dropTargetIsTheWholeWindow()
    {
        QVERIFY(w->acceptDrops());
        const QList<QWidget *> controls{TestUtil::control<QTreeView>("queueView")->viewport(), TestUtil::box("videoBitrateCombo"), TestUtil::box("sampleRateCombo"),
                                        TestUtil::control<QLineEdit>("outputFolderEdit"),           TestUtil::control<QPushButton>("convertButton"),        TestUtil::box("formatCombo")};
        for (QWidget *control : controls) {
            QWidget *target = w->childAt(control->mapTo(w, control->rect().center()));
            while (target && !target->acceptDrops())
                target = target->parentWidget();
            QVERIFY2(target == w, qPrintable(control->objectName()));
        }
        for (QWidget *child : w->findChildren<QWidget *>())
            if (child->window() == w)
                QVERIFY2(!child->acceptDrops(), qPrintable(child->objectName() + " " + child->metaObject()->className()));
    }

    // ---- the open dialog ---------------------------------------------------------

    // Each kind of file has one entry, named for what it holds.
    void openDialogTypeOfExtension_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("label");
        QTest::newRow("mp3") << "*.mp3" << "MP3 Files (*.mp3)";
        QTest::newRow("mp2") << "*.mp2" << "MP2 Files (*.mp2)";
        QTest::newRow("mp4") << "*.mp4" << "MPEG-4 Files (*.mp4)";
        QTest::newRow("mts") << "*.mts" << "AVCHD Video (*.mts;*.m2ts)";
        QTest::newRow("m2ts") << "*.m2ts" << "AVCHD Video (*.mts;*.m2ts)";
        QTest::newRow("ts") << "*.ts" << "MPEG Transport Streams (*.ts)";
        QTest::newRow("webm") << "*.webm" << "WebM Video Files (*.webm)";
        QTest::newRow("mkv") << "*.mkv" << "Matroska Video Files (*.mkv)";
        QTest::newRow("m4v") << "*.m4v" << "MPEG-4 Video Files (*.m4v)";
        QTest::newRow("m4a") << "*.m4a" << "MPEG-4 Audio Files (*.m4a)";
        QTest::newRow("opus") << "*.opus" << "Opus Audio Files (*.opus)";
        QTest::newRow("flac") << "*.flac" << "FLAC Audio Files (*.flac)";
        QTest::newRow("ogg") << "*.ogg" << "Ogg Files (*.ogg;*.oga)";
        QTest::newRow("oga") << "*.oga" << "Ogg Files (*.ogg;*.oga)";
        QTest::newRow("wav") << "*.wav" << "WAV Audio Files (*.wav)";
        QTest::newRow("h264") << "*.h264" << "H.264 Video Files (*.h264)";
    }
    void openDialogTypeOfExtension()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, label);
        const QStringList filters = OpenFilesDialog::typeFilters();
        const QStringList labels = OpenFilesDialog::typeLabels();
        QStringList holding;
        for (int i = 1; i + 1 < filters.size(); ++i)
            if (patternsOf(filters.at(i)).contains(pattern))
                holding << labels.at(i);
        QCOMPARE(holding, QStringList{label});
        QVERIFY(patternsOf(filters.first()).contains(pattern)); // media files
    }

    // Media files first, covering every type and everything the queue
    // takes; one entry per label; all files last.
    void openDialogTypeList()
    {
        const QStringList filters = OpenFilesDialog::typeFilters();
        const QStringList labels = OpenFilesDialog::typeLabels();
        QCOMPARE(labels.size(), filters.size());
        QCOMPARE(labels.first(), QStringLiteral("Media files"));
        QCOMPARE(labels.last(), QStringLiteral("All files (*)"));
        QCOMPARE(patternsOf(filters.last()), QStringList{"*"});
        QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
        const QStringList media = patternsOf(filters.first());
        QCOMPARE(QSet<QString>(media.begin(), media.end()).size(), media.size());
        QStringList typed;
        for (int i = 1; i + 1 < filters.size(); ++i) {
            typed += patternsOf(filters.at(i));
            QVERIFY2(filters.at(i).startsWith(labels.at(i) + " ("), qPrintable(filters.at(i)));
        }
        for (const QString &p : typed)
            QVERIFY2(media.contains(p), qPrintable(p));
        for (const QString &p : MediaFiles::supportedExtensions().split(';'))
            QVERIFY2(media.contains(p), qPrintable(p));
        QCOMPARE(labels.filter("*.mp4").size(), 1);
    }

    void openDialog()
    {
        // First opening: media files, in the home folder; several files
        // come in the dialog's order.
        bool checked = false;
        QString startFolder;
        const int first = openDialogOnce(-1, root, "\"h.mp3\" \"a.avi\" \"b.txt\"", true, [&](QFileDialog *d) {
            checked = true;
            startFolder = d->directory().absolutePath();
            QCOMPARE(d->fileMode(), QFileDialog::ExistingFiles);
            QVERIFY(d->testOption(QFileDialog::DontUseNativeDialog));
            QCOMPARE(d->nameFilters(), OpenFilesDialog::typeFilters());
            auto *types = d->findChild<QComboBox *>("fileTypeCombo");
            QStringList shown;
            for (int i = 0; i < types->count(); ++i)
                shown << types->itemText(i);
            QCOMPARE(shown, OpenFilesDialog::typeLabels());
        });
        QVERIFY(checked);
        QCOMPARE(first, 0);
        QCOMPARE(startFolder, QDir::homePath());
        QCOMPARE(relative(paths()), (QStringList{"h.mp3", "a.avi"}));

        // Second opening: in the folder used last, the file name empty
        // again; the MP4 entry with OK.
        mainWindow()->queue()->clear();
        QString nameAtStart = "?";
        const int mp4 = int(OpenFilesDialog::typeLabels().indexOf("MPEG-4 Files (*.mp4)"));
        openDialogOnce(mp4, root + "/sub", "d.mp4", true, [&](QFileDialog *d) {
            nameAtStart = d->findChild<QLineEdit *>("fileNameEdit")->text();
            startFolder = d->directory().absolutePath();
        });
        QCOMPARE(nameAtStart, QString());
        QCOMPARE(startFolder, root);
        QCOMPARE(relative(paths()), QStringList{"sub/d.mp4"});

        // Third opening starts on that entry and folder; all files, then
        // Cancel.
        const int all = int(OpenFilesDialog::typeLabels().size()) - 1;
        QCOMPARE(openDialogOnce(all, root, "a.avi", false, [&](QFileDialog *d) {
                     startFolder = d->directory().absolutePath();
                 }),
                 mp4);
        QCOMPARE(startFolder, root + "/sub");
        QCOMPARE(relative(paths()), QStringList{"sub/d.mp4"});

        // A Cancel does not count. All files with a text file adds nothing.
        QCOMPARE(openDialogOnce(all, root, "b.txt", true), mp4);
        QCOMPARE(relative(paths()), QStringList{"sub/d.mp4"});
    }

    // The folder used last is there at the next start; one that has gone
    // gives its nearest existing parent, nothing usable the home folder.
    void openDialogFolderAcrossStarts_data()
    {
        QTest::addColumn<QString>("stored"); // relative to the tree
        QTest::addColumn<QString>("expected");
        QTest::newRow("kept") << "sub/deeper" << root + "/sub/deeper";
        QTest::newRow("gone") << "sub/gone/deeper" << root + "/sub";
        QTest::newRow("none") << "" << QDir::homePath();
    }
    void openDialogFolderAcrossStarts()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        const QString config = w->settings().configFile();
        TestUtil::writeFile(config, stored.isEmpty() ? QByteArray("[state]\n")
                                                     : ("[state]\nlastAddFolder=" + root + "/" + stored + "\n").toUtf8());
        OpenFilesDialog fresh(w->settings());
        QCOMPARE(fresh.startFolder(), expected);

        // An OK stores the chosen file's folder.
        QueueTest::onNextModal<QFileDialog>([&](QFileDialog *d) {
            d->setDirectory(root + "/sub");
            d->findChild<QLineEdit *>("fileNameEdit")->setText("f.mkv");
            QMetaObject::invokeMethod(d, "accept");
        });
        QCOMPARE(fresh.chooseFiles(), QStringList{root + "/sub/f.mkv"});
        QCOMPARE(Ini::readString(config, "state", "lastAddFolder"), root + "/sub");
        QCOMPARE(OpenFilesDialog(w->settings()).startFolder(), root + "/sub");
    }

    // A path typed with its name completion open, then Enter: the
    // completion list goes with the dialog.
    void openDialogCompletionClosesOnAccept()
    {
        QWidget *popup = nullptr;
        QueueTest::onNextModal<QFileDialog>([&](QFileDialog *d) {
            const auto closeAnyway = qScopeGuard([d] {
                if (d->isVisible())
                    d->reject();
            });
            d->setDirectory(root);
            QVERIFY(QTest::qWaitForWindowActive(d));
            auto *list = d->findChild<QAbstractItemView *>("listView");
            QTRY_VERIFY(list && list->model()->rowCount(list->rootIndex()) > 0);
            auto *name = d->findChild<QLineEdit *>("fileNameEdit");
            name->setFocus();
            QTest::keyClicks(name, "a");
            QTRY_VERIFY(name->completer() && name->completer()->popup()->isVisible());
            popup = name->completer()->popup();
            QTest::keyClicks(name, ".avi");
            QTest::keyClick(name, Qt::Key_Return);
        });
        TestUtil::action("addFilesAction")->trigger();
        QVERIFY(popup);
        QCOMPARE(relative(paths()), QStringList{"a.avi"});
        QTest::qWait(200);
        QVERIFY(!popup->isVisible());
        QVERIFY(!w->findChild<OpenFilesDialog *>()->isVisible());
    }
};

ZENDREL_TEST_MAIN(TestAddFiles)
#include "tst_addfiles.moc"

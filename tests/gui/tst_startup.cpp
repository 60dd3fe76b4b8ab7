// The real start-up sequence on the offscreen platform: first start,
// the main window's inventory, the first-show steps and the shutdown.
#include "TestUtil.h"

#include "engine/program/Errors.h"
#include "engine/program/IniFile.h"
#include "engine/queue/JobQueue.h"
#include "engine/running/Runner.h"
#include "gui/DesktopLinks.h"
#include "gui/SplashScreen.h"
#include "gui/MainWindow.h"
#include "gui/AddFolderDialog.h"
#include "gui/QueuePanel.h"
#include "gui/OutputFolderDialog.h"
#include "gui/OverwriteDialog.h"
#include "gui/TrimPanel.h"
#include "gui/UnsupportedFormatDialog.h"
#include "gui/WelcomeDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeView>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTimer>

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstStartWritesOutputFolderAndInstallsEncoder();
    void menusAndActions();
    void shortcutsShownInTheMenus_data();
    void shortcutsShownInTheMenus();
    void tabOrder();
    void skinMenuMarksTheSkinInUse_data();
    void skinMenuMarksTheSkinInUse();
    void firstShowStepsRunOnce();
    void encoderCheckInstallsTheCarriedEncoder();
    void windowsExistHiddenInOrder();
    void missingSplashIsReportedAndStartGoesOn();
    void refusedSettingsWriteIsShownAndStartGoesOn();
    void errorLeavingAHandlerIsShown();
    void shutdownEmptiesQueueAndDeletesScript();

private:
    void showMain();
    QTemporaryDir *m_tmp = nullptr;
    QString m_dir;
};

void TestStartup::init()
{
    m_tmp = new QTemporaryDir;
    m_dir = TestUtil::makeProgramDir(*m_tmp, /*withEncoder=*/false);
    // The welcome dialog stays out of the way unless a test wants it.
    TestUtil::writeFile(m_dir + "config.ini", "[setting]\ndisplayHelpDialog=0\n");
}

void TestStartup::cleanup()
{
    TestUtil::stopProgram();
    Settings::setProgramDirOverride(QString());
    delete m_tmp;
    m_tmp = nullptr;
}

void TestStartup::showMain()
{
    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
    QTRY_VERIFY(mainWindow()->firstPaintDone());
}

void TestStartup::firstStartWritesOutputFolderAndInstallsEncoder()
{
    QFile::remove(m_dir + "config.ini");
    TestUtil::ErrorRecorder errors;
    TestUtil::startProgram(m_dir);
    QCOMPARE(TestUtil::control<QLineEdit>("outputFolderEdit")->text(), QStringLiteral("/"));
    QVERIFY(!QFile::exists(m_dir + "libm9s.exe"));
    showMain();
    QCOMPARE(mainWindow()->settings().languageIndex(), 2);
    QCOMPARE(TestUtil::control<QLineEdit>("outputFolderEdit")->text(), QDir::homePath());
    QCOMPARE(Ini::readString(m_dir + "config.ini", "setting", "outputFolder"), QDir::homePath());
    QVERIFY(QFileInfo(m_dir + "libm9s.exe").isExecutable());
    QCOMPARE(TestUtil::readFile(m_dir + "libm9s.exe"), TestUtil::readFile(TestUtil::encoderPath()));
    // The welcome dialog shows on a first start.
    QTRY_VERIFY(TestUtil::dialog<WelcomeDialog>()->isVisible());
    QVERIFY2(errors.texts.isEmpty(), qPrintable(errors.texts.join(" | ")));
}

void TestStartup::menusAndActions()
{
    TestUtil::startProgram(m_dir);
    MainWindow *m = mainWindow();
    // Opens at its design size, which is also the smallest it can be made;
    // it can be enlarged and maximised.
    QCOMPARE(m->centralWidget()->size(), QSize(472, 495));
    QCOMPARE(m->size(), m->minimumSize());
    QVERIFY(m->maximumSize().width() > m->width());
    QVERIFY(m->windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(m->windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(m->windowTitle(), QStringLiteral("Zendrel"));
    QVERIFY(TestUtil::control("trimPanel")->isHidden());
    // The three columns of a row, and each file's state after them.
    auto *view = TestUtil::control<QTreeView>("queueView");
    QCOMPARE(view->model()->columnCount(), 4);
    QCOMPARE(view->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(TestUtil::box("aspectCombo")->currentText(), QStringLiteral("auto"));
    QCOMPARE(TestUtil::box("aspectCombo")->count(), 3);
    QVERIFY(!TestUtil::box("videoCodecCombo")->isEditable());
    QVERIFY(TestUtil::box("videoBitrateCombo")->isEditable());
    QCOMPARE(TestUtil::control<QLineEdit>("trimStartEdit")->text(), QStringLiteral("00:00:00"));
    QVERIFY(m->acceptDrops());
    QCOMPARE(m->runner()->planner().rememberedAnswer(), OutputPlanner::Skip); // ask
    QVERIFY(!m->runner()->isRunning());

    auto names = [](const QList<QAction *> &actions) {
        QStringList out;
        for (QAction *a : actions)
            out << a->objectName();
        return out;
    };
    auto menu = [](const char *name) { return TestUtil::control<QMenu>(QLatin1String(name)); };
    // The menus hold the actions themselves, so every entry shows its
    // action's caption and state.
    QCOMPARE(names(menu("fileMenu")->actions()),
             (QStringList{"addFilesAction", "addFolderAction", "removeAction", "clearAllAction", "", "moveUpAction",
                          "moveDownAction", "", "convertAction", "pauseAction", "", "exitAction"}));
    QCOMPARE(names(menu("queueContextMenu")->actions()),
             (QStringList{"addFilesAction", "addFolderAction", "removeAction", "clearAllAction", "", "moveUpAction",
                          "moveDownAction", "", "openOutputFolderAction", "playOutputAction", "showOutputAction",
                          "convertAgainAction", "removeFinishedAction", "tracksAction", "resumeChunksAction"}));
    QCOMPARE(menu("skinMenu")->actions().size(), 18);
    QCOMPARE(menu("skinMenu")->actions().last(), TestUtil::action("skinAction18"));
    QCOMPARE(menu("otherProductsMenu")->actions().size(), 7);
    QCOMPARE(names(menu("helpMenu")->actions()), (QStringList{"localHelpAction", "homePageAction", "supportAction",
                                                              "feedbackAction", "updateAction", "aboutAction"}));
    // The language and the encoder log, without editing config.ini.
    QVERIFY(menu("toolsMenu")->actions().contains(menu("languageMenu")->menuAction()));
    QVERIFY(menu("toolsMenu")->actions().contains(TestUtil::action("encoderLogAction")));
    QVERIFY(TestUtil::action("encoderLogAction")->isCheckable());
    QList<QMenu *> bar;
    for (QAction *a : m->menuBar()->actions())
        bar << a->menu();
    QCOMPARE(bar, (QList<QMenu *>{menu("fileMenu"), menu("skinMenu"), menu("toolsMenu"), menu("helpMenu")}));

    // Buttons follow their action's caption and enabled state.
    QAction *add = TestUtil::action("addFilesAction");
    add->setText(QStringLiteral("Add files"));
    add->setEnabled(false);
    QCOMPARE(TestUtil::control<QPushButton>("addButton")->text(), QStringLiteral("Add files"));
    QVERIFY(!TestUtil::control<QPushButton>("addButton")->isEnabled());
    QCOMPARE(TestUtil::control<QPushButton>("convertButton")->text(), TestUtil::action("convertAction")->text());
    QCOMPARE(TestUtil::control<QPushButton>("pauseButton")->text(), TestUtil::action("pauseAction")->text());
    QVERIFY(!TestUtil::control<QPushButton>("pauseButton")->isEnabled()); // nothing to pause
    QCOMPARE(TestUtil::control<QPushButton>("outputFolderButton")->text(),
             TestUtil::action("chooseOutputFolderAction")->text());
}

void TestStartup::shortcutsShownInTheMenus_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("add files") << "addFilesAction" << QKeySequence(Qt::CTRL | Qt::Key_O);
    QTest::newRow("remove") << "removeAction" << QKeySequence(Qt::Key_Delete);
    QTest::newRow("convert") << "convertAction" << QKeySequence(Qt::CTRL | Qt::Key_Return);
    QTest::newRow("move up") << "moveUpAction" << QKeySequence(Qt::CTRL | Qt::Key_Up);
    QTest::newRow("move down") << "moveDownAction" << QKeySequence(Qt::CTRL | Qt::Key_Down);
    QTest::newRow("help") << "localHelpAction" << QKeySequence(Qt::Key_F1);
    QTest::newRow("exit") << "exitAction" << QKeySequence(Qt::CTRL | Qt::Key_Q);
}

// A key does what its menu entry does; the menu shows the key beside it.
void TestStartup::shortcutsShownInTheMenus()
{
    QFETCH(QString, action);
    QFETCH(QKeySequence, keys);
    TestUtil::startProgram(m_dir);
    showMain();
    QAction *a = TestUtil::action(action);
    QVERIFY(a);
    QCOMPARE(a->shortcut(), keys);
    QVERIFY(a->shortcutContext() == Qt::WindowShortcut);
    // Shown in a menu of the menu bar, so the key works from anywhere in
    // the window.
    bool inBar = false;
    for (QAction *top : mainWindow()->menuBar()->actions())
        inBar = inBar || top->menu()->actions().contains(a);
    QVERIFY(inBar);
    // Only whether the key reaches the action counts here: what the action
    // does (a dialog, the end of the program) is left out.
    disconnect(a, &QAction::triggered, nullptr, nullptr);
    QSignalSpy triggered(a, &QAction::triggered);
    mainWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
    QWidget *list = TestUtil::control("queueView");
    list->setFocus();
    QTest::keySequence(list, keys);
    QCOMPARE(triggered.count(), 1);
}

// Tab goes from the list through the queue's buttons, the format and the
// setting boxes, the output folder, to Convert and Pause.
void TestStartup::tabOrder()
{
    TestUtil::startProgram(m_dir);
    showMain();
    const QStringList expected = {"queueView",        "addButton",         "removeButton",      "clearAllButton",
                                  "moveUpButton",     "moveDownButton",    "formatCombo",       "videoCodecCombo",
                                  "videoBitrateCombo", "frameRateCombo",   "videoSizeCombo",    "aspectCombo",
                                  "audioCodecCombo",  "audioBitrateCombo", "sampleRateCombo",   "channelsCombo",
                                  "speedCombo",       "outputFolderEdit", "outputFolderButton", "convertButton",    "pauseButton"};
    QStringList seen;
    QWidget *w = TestUtil::control(expected.first());
    for (int i = 0; i < expected.size() && w; ++i) {
        seen << w->objectName();
        // The next one in the chain that is the window's own control (an
        // editable box's line edit belongs to its box).
        QWidget *next = w->nextInFocusChain();
        while (next && next != w && !expected.contains(next->objectName()))
            next = next->nextInFocusChain();
        w = next;
    }
    QCOMPARE(seen, expected);
}

void TestStartup::skinMenuMarksTheSkinInUse_data()
{
    QTest::addColumn<QByteArray>("stored"); // the [skin] section's value
    QTest::addColumn<int>("marked");
    QTest::newRow("none stored: Silver") << QByteArray() << 10;
    QTest::newRow("3") << QByteArray("3") << 3;
    QTest::newRow("18") << QByteArray("18") << 18;
    QTest::newRow("0 gives Silver") << QByteArray("0") << 10;
    QTest::newRow("99 gives Silver") << QByteArray("99") << 10;
}

// The Skin menu marks the skin in use, one entry only, from the start and
// after each choice.
void TestStartup::skinMenuMarksTheSkinInUse()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, marked);
    QByteArray config = "[setting]\ndisplayHelpDialog=0\n";
    if (!stored.isEmpty())
        config += "[skin]\nskin=" + stored + "\n";
    TestUtil::writeFile(m_dir + "config.ini", config);
    TestUtil::startProgram(m_dir);
    showMain();
    auto skin = [](int k) { return TestUtil::action(QStringLiteral("skinAction%1").arg(k)); };
    for (int k = 1; k <= 18; ++k)
        QVERIFY2(skin(k) && skin(k)->isCheckable(), qPrintable(QString::number(k)));
    auto checked = [&skin] {
        QList<int> entries;
        for (int k = 1; k <= 18; ++k)
            if (skin(k)->isChecked())
                entries << k;
        return entries;
    };
    QCOMPARE(checked(), QList<int>{marked});
    skin(5)->trigger();
    QCOMPARE(checked(), QList<int>{5});
    QCoreApplication::processEvents(); // the look changes after the menu
    QCOMPARE(checked(), QList<int>{5});
    QCOMPARE(mainWindow()->settings().skinIndex(), 5);
}

void TestStartup::firstShowStepsRunOnce()
{
    TestUtil::startProgram(m_dir);
    showMain();
    const QString first = TestUtil::control<QLineEdit>("outputFolderEdit")->text();
    Ini::writeString(m_dir + "config.ini", "setting", "outputFolder", "/somewhere/else");
    QFile::remove(m_dir + "libm9s.exe");

    // Hiding and showing again, minimising and restoring, repainting: only
    // the encoder check runs again.
    TestUtil::showMainWindowAgain();
    QTest::qWait(50);
    QCOMPARE(TestUtil::control<QLineEdit>("outputFolderEdit")->text(), first);
    QVERIFY(QFile::exists(m_dir + "libm9s.exe"));
    QVERIFY(!TestUtil::dialog<WelcomeDialog>()->isVisible());
}

void TestStartup::encoderCheckInstallsTheCarriedEncoder()
{
    // The carried encoder is kept as it is (its permissions untouched show
    // it was not written again).
    TestUtil::writeFile(m_dir + "plug.exe", QByteArray("other") + QByteArray("\x09\x00\x00\x00", 4));
    TestUtil::writeFile(m_dir + "libm9s.exe", "other");
    const auto readOnly = QFile::ReadOwner | QFile::ExeOwner;
    QFile::setPermissions(m_dir + "libm9s.exe", readOnly);
    TestUtil::startProgram(m_dir);
    showMain();
    QCOMPARE(TestUtil::readFile(m_dir + "libm9s.exe"), QByteArray("other"));
    QCOMPARE(QFile::permissions(m_dir + "libm9s.exe") & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
             readOnly);

    // One an earlier version left is replaced by the one carried.
    TestUtil::stopProgram();
    QFile::remove(m_dir + "libm9s.exe");
    TestUtil::writeFile(m_dir + "libm9s.exe", "installed encoder");
    QFile::setPermissions(m_dir + "libm9s.exe", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TestUtil::startProgram(m_dir);
    showMain();
    QCOMPARE(TestUtil::readFile(m_dir + "libm9s.exe"), QByteArray("other"));

    // An encoder that cannot be run is as good as missing: it is installed
    // again from the carrier.
    TestUtil::stopProgram();
    TestUtil::writeFile(m_dir + "libm9s.exe", "installed encoder");
    QFile::setPermissions(m_dir + "libm9s.exe", QFile::ReadOwner | QFile::WriteOwner);
    TestUtil::startProgram(m_dir);
    showMain();
    QCOMPARE(TestUtil::readFile(m_dir + "libm9s.exe"), QByteArray("other"));
    QVERIFY(QFileInfo(m_dir + "libm9s.exe").isExecutable());

    // Neither encoder nor carrier: start-up completes without a message.
    TestUtil::stopProgram();
    QFile::remove(m_dir + "libm9s.exe");
    QFile::remove(m_dir + "plug.exe");
    TestUtil::ErrorRecorder errors;
    TestUtil::startProgram(m_dir);
    showMain();
    QVERIFY(!QFile::exists(m_dir + "libm9s.exe"));
    QVERIFY2(errors.texts.isEmpty(), qPrintable(errors.texts.join(" | ")));
}

void TestStartup::windowsExistHiddenInOrder()
{
    TestUtil::startProgram(m_dir);
    QVERIFY(TestUtil::splash() && !TestUtil::splash()->isVisible());
    QCOMPARE(TestUtil::splash()->size(), QSize(420, 300));
    QVERIFY(TestUtil::splash()->windowFlags() & Qt::FramelessWindowHint);
    const QList<QWidget *> dialogs = {TestUtil::dialog<WelcomeDialog>(), TestUtil::dialog<UnsupportedFormatDialog>(), TestUtil::dialog<OverwriteDialog>(), TestUtil::dialog<AddFolderDialog>(), TestUtil::dialog<OutputFolderDialog>()};
    for (QWidget *d : dialogs) {
        QVERIFY(d);
        QVERIFY(!d->isVisible());
        QCOMPARE(d->parentWidget(), mainWindow());
    }
    // Created in the listed order: later siblings come later among the children.
    QList<QWidget *> order;
    for (QObject *o : mainWindow()->children())
        if (dialogs.contains(qobject_cast<QWidget *>(o)))
            order << qobject_cast<QWidget *>(o);
    QCOMPARE(order, dialogs);
    QCOMPARE(TestUtil::dialog<WelcomeDialog>()->size(), QSize(363, 206));
}

void TestStartup::missingSplashIsReportedAndStartGoesOn()
{
    QFile::remove(m_dir + "splash-en.bmp");
    TestUtil::ErrorRecorder errors;
    TestUtil::startProgram(m_dir);
    const QStringList splashErrors = errors.texts.filter(QStringLiteral("Cannot open file"));
    QCOMPARE(splashErrors.size(), 1);
    QVERIFY2(splashErrors[0].startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(m_dir + "splash-en.bmp")),
             qPrintable(splashErrors[0]));
    QVERIFY(splashErrors[0].size() > QStringLiteral("Cannot open file \"%1\". ").arg(m_dir + "splash-en.bmp").size());
    QVERIFY(mainWindow());
    showMain();
}

void TestStartup::refusedSettingsWriteIsShownAndStartGoesOn()
{
    QFile::remove(m_dir + "config.ini");
    QDir().mkpath(m_dir + "config.ini"); // the settings file cannot be written
    TestUtil::ErrorRecorder errors;
    TestUtil::startProgram(m_dir);
    showMain();
    QVERIFY(errors.texts.contains(QStringLiteral("Unable to write to %1").arg(m_dir + "config.ini")));
    QCOMPARE(TestUtil::control<QLineEdit>("outputFolderEdit")->text(), QDir::homePath()); // kept on screen
    QVERIFY(mainWindow()->isVisible());
}

void TestStartup::errorLeavingAHandlerIsShown()
{
    TestUtil::startProgram(m_dir);
    TestUtil::ErrorRecorder errors;
    QTimer::singleShot(0, mainWindow(), [] { throw Errors::inOut(2); });
    QTimer::singleShot(0, mainWindow(), [] { throw ZError(QStringLiteral("second")); });
    QTRY_COMPARE(errors.texts, (QStringList{"File not found", "second"}));
    QVERIFY(mainWindow()); // the program goes on
}

void TestStartup::shutdownEmptiesQueueAndDeletesScript()
{
    QTemporaryDir temp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    TestUtil::writeFile(temp.filePath("m9s.avs"), "script");
    TestUtil::startProgram(m_dir);
    showMain();
    mainWindow()->queue()->addFile(QStringLiteral("/x/a.avi"));
    QCOMPARE(mainWindow()->queue()->count(), 1);
    TestUtil::action("exitAction")->trigger();
    QVERIFY(!mainWindow()->isVisible());
    QCOMPARE(mainWindow()->queue()->count(), 0);
    QVERIFY(!QFile::exists(temp.filePath("m9s.avs")));
    qputenv("TMPDIR", oldTmp);
}

ZENDREL_TEST_MAIN(TestStartup)
#include "tst_startup.moc"

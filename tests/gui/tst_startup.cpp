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
#include "gui/OutputFolderDialog.h"
#include "gui/OverwriteDialog.h"
#include "gui/TrimPanel.h"
#include "gui/UnsupportedFormatDialog.h"
#include "gui/WelcomeDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstStartWritesOutputFolderAndInstallsEncoder();
    void inventory_data();
    void inventory();
    void menusAndActions();
    void skinMenuMarksTheSkinInUse_data();
    void skinMenuMarksTheSkinInUse();
    void firstShowStepsRunOnce();
    void encoderCheckKeepsAnInstalledEncoder();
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
    QCOMPARE(mainWindow()->outputFolderEdit->text(), QStringLiteral("/"));
    QVERIFY(!QFile::exists(m_dir + "libm9s.exe"));
    showMain();
    QCOMPARE(mainWindow()->settings().languageIndex(), 2);
    QCOMPARE(mainWindow()->outputFolderEdit->text(), QDir::homePath());
    QCOMPARE(Ini::readString(m_dir + "config.ini", "setting", "outputFolder"), QDir::homePath());
    QVERIFY(QFileInfo(m_dir + "libm9s.exe").isExecutable());
    QCOMPARE(TestUtil::readFile(m_dir + "libm9s.exe"), TestUtil::readFile(TestUtil::encoderPath()));
    // The welcome dialog shows on a first start.
    QTRY_VERIFY(mainWindow()->welcomeDialog->isVisible());
    QVERIFY2(errors.texts.isEmpty(), qPrintable(errors.texts.join(" | ")));
}

void TestStartup::inventory_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    const QList<QPair<const char *, QRect>> rows = {
        {"queueView", {2, 2, 463, 137}},             {"queueButtonsBox", {2, 140, 463, 38}},
        {"addButton", {13, 8, 66, 25}},              {"removeButton", {85, 8, 66, 25}},
        {"clearAllButton", {165, 9, 66, 25}},        {"moveUpButton", {310, 9, 66, 25}},
        {"moveDownButton", {384, 9, 66, 25}},        {"statusBox", {2, 179, 463, 57}},
        {"currentFileLabel", {8, 16, 81, 13}},       {"currentProgressLabel", {8, 34, 81, 13}},
        {"statusLine", {96, 15, 361, 13}},           {"progressBar", {96, 32, 345, 17}},
        {"formatBox", {3, 240, 462, 41}},            {"formatCombo", {32, 14, 409, 21}},
        {"settingsBox", {2, 283, 463, 134}},         {"videoSettingsBox", {9, 12, 215, 117}},
        {"videoCodecCombo", {82, 13, 120, 21}},      {"videoBitrateCombo", {82, 33, 120, 21}},
        {"frameRateCombo", {82, 52, 120, 21}},       {"videoSizeCombo", {82, 73, 120, 21}},
        {"aspectCombo", {82, 94, 120, 21}},          {"audioSettingsBox", {237, 12, 215, 116}},
        {"audioCodecCombo", {83, 13, 120, 21}},      {"audioBitrateCombo", {83, 34, 120, 21}},
        {"sampleRateCombo", {83, 54, 120, 21}},      {"channelsCombo", {83, 73, 120, 21}},
        {"outputBox", {2, 417, 463, 39}},            {"outputLabel", {8, 16, 65, 17}},
        {"outputFolderEdit", {80, 12, 257, 21}},     {"outputFolderButton", {346, 10, 111, 25}},
        {"convertButton", {183, 459, 105, 33}},      {"trimPanel", {7, 64, 453, 65}},
        {"trimFileLabel", {12, 15, 29, 17}},         {"trimFileNameLabel", {48, 15, 393, 17}},
        {"trimStartEdit", {69, 38, 56, 19}},         {"trimDurationEdit", {200, 37, 49, 19}},
        {"trimUnitLabel", {255, 39, 66, 17}},        {"trimOkButton", {321, 34, 59, 22}},
        {"trimCancelButton", {389, 34, 59, 22}},
    };
    for (const auto &r : rows)
        QTest::newRow(r.first) << QString::fromLatin1(r.first) << r.second;
}

void TestStartup::inventory()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    TestUtil::startProgram(m_dir);
    auto *w = mainWindow()->findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(w->geometry(), geometry);
}

void TestStartup::menusAndActions()
{
    TestUtil::startProgram(m_dir);
    MainWindow *m = mainWindow();
    QCOMPARE(m->centralWidget()->size(), QSize(472, 495));
    // Opens at its design size, which is also the smallest it can be made.
    QCOMPARE(m->size(), m->minimumSize());
    QVERIFY(m->maximumSize().width() > m->width());
    QVERIFY(!(m->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(m->windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(m->windowTitle(), QStringLiteral("Zendrel"));
    QVERIFY(m->trimPanel->isHidden());
    // The three columns of a row, and each file's state after them.
    QCOMPARE(m->queueView->model()->columnCount(), 4);
    QCOMPARE(m->queueView->columnWidth(0), 298);
    QCOMPARE(m->queueView->columnWidth(1), 70);
    QCOMPARE(m->queueView->columnWidth(2), 90);
    QCOMPARE(m->queueView->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(m->aspectCombo->currentText(), QStringLiteral("auto"));
    QCOMPARE(m->aspectCombo->count(), 3);
    QVERIFY(m->outputFolderEdit->isReadOnly());
    QVERIFY(!m->videoCodecCombo->isEditable());
    QVERIFY(m->videoBitrateCombo->isEditable());
    QCOMPARE(m->trimPanel->startEdit->text(), QStringLiteral("00:00:00"));
    QVERIFY(m->acceptDrops());
    QCOMPARE(m->runner()->planner().rememberedAnswer(), OutputPlanner::Skip); // ask
    QVERIFY(!m->runner()->isRunning());

    auto names = [](const QList<QAction *> &actions) {
        QStringList out;
        for (QAction *a : actions)
            out << a->objectName();
        return out;
    };
    // The menus hold the actions themselves, so every entry shows its
    // action's caption and state.
    QCOMPARE(names(m->fileMenu->actions()),
             (QStringList{"addFilesAction", "addFolderAction", "removeAction", "clearAllAction", "", "moveUpAction",
                          "moveDownAction", "", "convertAction", "pauseAction", "", "exitAction"}));
    QCOMPARE(names(m->queueContextMenu->actions()),
             (QStringList{"addFilesAction", "addFolderAction", "removeAction", "clearAllAction", "", "moveUpAction",
                          "moveDownAction", "", "openOutputFolderAction", "playOutputAction", "showOutputAction",
                          "convertAgainAction", "removeFinishedAction", "tracksAction"}));
    QCOMPARE(m->skinMenu->actions().size(), 18);
    QCOMPARE(m->skinMenu->actions().last(), m->skinActions.last());
    QCOMPARE(m->otherProductsMenu->actions().size(), 7);
    QCOMPARE(m->helpMenu->actions(), (QList<QAction *>{m->localHelpAction, m->homePageAction, m->supportAction,
                                                        m->feedbackAction, m->updateAction, m->aboutAction}));
    // The language and the encoder log, without editing config.ini.
    QVERIFY(m->toolsMenu->actions().contains(m->languageMenu->menuAction()));
    QVERIFY(m->toolsMenu->actions().contains(m->encoderLogAction));
    QVERIFY(m->encoderLogAction->isCheckable());
    QList<QMenu *> bar;
    for (QAction *a : m->menuBar()->actions())
        bar << a->menu();
    QCOMPARE(bar, (QList<QMenu *>{m->fileMenu, m->skinMenu, m->toolsMenu, m->helpMenu}));

    // Buttons follow their action's caption and enabled state.
    m->addFilesAction->setText(QStringLiteral("Add files"));
    m->addFilesAction->setEnabled(false);
    QCOMPARE(m->addButton->text(), QStringLiteral("Add files"));
    QVERIFY(!m->addButton->isEnabled());
    QCOMPARE(m->convertButton->text(), m->convertAction->text());
    QCOMPARE(m->outputFolderButton->text(), m->chooseOutputFolderAction->text());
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
    for (QAction *entry : mainWindow()->skinActions)
        QVERIFY2(entry->isCheckable(), qPrintable(entry->objectName()));
    auto checked = [] {
        QList<int> entries;
        for (int k = 1; k <= mainWindow()->skinActions.size(); ++k)
            if (mainWindow()->skinActions.at(k - 1)->isChecked())
                entries << k;
        return entries;
    };
    QCOMPARE(checked(), QList<int>{marked});
    mainWindow()->skinActions.at(4)->trigger();
    QCOMPARE(checked(), QList<int>{5});
    QCoreApplication::processEvents(); // the look changes after the menu
    QCOMPARE(checked(), QList<int>{5});
    QCOMPARE(mainWindow()->settings().skinIndex(), 5);
}

void TestStartup::firstShowStepsRunOnce()
{
    TestUtil::startProgram(m_dir);
    showMain();
    const QString first = mainWindow()->outputFolderEdit->text();
    Ini::writeString(m_dir + "config.ini", "setting", "outputFolder", "/somewhere/else");
    QFile::remove(m_dir + "libm9s.exe");

    // Hiding and showing again, minimising and restoring, repainting: only
    // the encoder check runs again.
    TestUtil::showMainWindowAgain();
    QTest::qWait(50);
    QCOMPARE(mainWindow()->outputFolderEdit->text(), first);
    QVERIFY(QFile::exists(m_dir + "libm9s.exe"));
    QVERIFY(!mainWindow()->welcomeDialog->isVisible());
}

void TestStartup::encoderCheckKeepsAnInstalledEncoder()
{
    TestUtil::writeFile(m_dir + "libm9s.exe", "installed encoder");
    QFile::setPermissions(m_dir + "libm9s.exe", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TestUtil::writeFile(m_dir + "plug.exe", QByteArray("other") + QByteArray("\x09\x00\x00\x00", 4));
    TestUtil::startProgram(m_dir);
    showMain();
    QCOMPARE(TestUtil::readFile(m_dir + "libm9s.exe"), QByteArray("installed encoder"));

    // An encoder that cannot be run is as good as missing: it is installed
    // again from the carrier.
    TestUtil::stopProgram();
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
    const QList<QWidget *> dialogs = {mainWindow()->welcomeDialog, mainWindow()->unsupportedFormatDialog, mainWindow()->overwriteDialog, mainWindow()->addFolderDialog, mainWindow()->outputFolderDialog};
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
    QCOMPARE(mainWindow()->welcomeDialog->size(), QSize(363, 206));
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
    QCOMPARE(mainWindow()->outputFolderEdit->text(), QDir::homePath()); // kept on screen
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
    mainWindow()->addFile(QStringLiteral("/x/a.avi"));
    QCOMPARE(mainWindow()->queue()->count(), 1);
    mainWindow()->exitAction->trigger();
    QVERIFY(!mainWindow()->isVisible());
    QCOMPARE(mainWindow()->queue()->count(), 0);
    QVERIFY(!QFile::exists(temp.filePath("m9s.avs")));
    qputenv("TMPDIR", oldTmp);
}

ZENDREL_TEST_MAIN(TestStartup)
#include "tst_startup.moc"

#include "gui/MainWindow.h"

#include "engine/program/DesktopNotifier.h"
#include "engine/program/EncoderCarrier.h"
#include "engine/program/Errors.h"
#include "engine/media/FolderScanner.h"
#include "engine/media/MediaFiles.h"
#include "engine/running/HardwareEncoders.h"
#include "engine/program/IniFile.h"
#include "engine/queue/JobQueue.h"
#include "engine/media/MediaProbe.h"
#include "engine/queue/QueueEstimator.h"
#include "engine/queue/QueueStore.h"
#include "engine/running/Runner.h"
#include "engine/profiles/SettingCheck.h"
#include "engine/profiles/SettingBoxes.h"
#include "engine/profiles/SettingChoices.h"
#include "engine/program/Templates.h"
#include "engine/program/TextHelpers.h"
#include "engine/profiles/VideoQuality.h"
#include "gui/ActionBinding.h"
#include "gui/AddFolderDialog.h"
#include "gui/DesktopLinks.h"
#include "gui/LanguageTable.h"
#include "gui/OpenFilesDialog.h"
#include "gui/OutputFolderDialog.h"
#include "gui/OverwriteDialog.h"
#include "gui/SkinLoader.h"
#include "gui/TrimPanel.h"
#include "gui/UnsupportedFormatDialog.h"
#include "gui/WelcomeDialog.h"
#include "gui/ZendrelApplication.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QResizeEvent>
#include <QThread>
#include <QVBoxLayout>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QStyle>
#include <QUrl>

namespace {

template <typename W>
W *make(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

QLabel *label(QWidget *parent, const char *name, int x, int y, int w, int h, const QString &text)
{
    auto *l = make<QLabel>(parent, name, x, y, w, h);
    l->setText(text);
    return l;
}

QGroupBox *group(QWidget *parent, const char *name, int x, int y, int w, int h, const QString &title)
{
    auto *g = make<QGroupBox>(parent, name, x, y, w, h);
    g->setTitle(title);
    return g;
}

QComboBox *combo(QWidget *parent, const char *name, int x, int y, int w, int h, bool editable)
{
    auto *c = make<QComboBox>(parent, name, x, y, w, h);
    c->setEditable(editable);
    c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

QAction *action(QObject *owner, const char *name, const QString &caption)
{
    auto *a = new QAction(caption, owner);
    a->setObjectName(QLatin1String(name));
    return a;
}

// Puts what a profile offers into a setting box: its items, the one it
// selects, the default as typed text where nothing matches, and whether the
// user may change it.
void fillSettingBox(QComboBox *box, const SettingChoices &choices, QHash<QComboBox *, bool> &locks)
{
    box->clear();
    box->addItems(choices.items);
    if (choices.selected >= 0) {
        box->setCurrentIndex(choices.selected);
    } else if (box->isEditable()) {
        // Shown as typed text, selecting nothing.
        box->setCurrentIndex(-1);
        box->setEditText(choices.defaultValue);
    } else {
        // A pick-only box can only show an entry of its list.
        box->setCurrentIndex(box->findText(choices.defaultValue, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    box->setEnabled(choices.enabled);
    locks[box] = choices.enabled;
}

QStringList localPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        QString path = url.toLocalFile();
        // A folder's URL may end in a separator; its path as a name does not.
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        if (!path.isEmpty())
            paths << QDir::toNativeSeparators(path);
    }
    return paths;
}

// Drags from outside bring files; a drag that starts inside the program is
// only welcome over the list, and its drop changes nothing.
bool acceptsDrag(const QMainWindow *window, const QWidget *list, const QDropEvent *event)
{
    if (event->source())
        return list->rect().contains(list->mapFrom(window, event->position().toPoint()));
    return !localPaths(event->mimeData()).isEmpty();
}

} // namespace

MainWindow::MainWindow(const Settings &settings, QWidget *parent) : QMainWindow(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("mainWindow"));
    if (QCoreApplication::applicationVersion().isEmpty())
        QCoreApplication::setApplicationVersion(QStringLiteral(ZENDREL_VERSION));
    setWindowTitle(QStringLiteral("Zendrel"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);

    m_queue = new JobQueue(this);
    m_runner = new Runner(m_queue, this);
    m_scanner = new FolderScanner(this);
    m_links = new DesktopLinks(m_settings, this);
    m_skinLoader = new SkinLoader(this);
    m_probe = new MediaProbe(m_settings.encoderPath(), this);
    m_estimator = new QueueEstimator(this);
    m_notifier = new DesktopNotifier(this);
    m_hardware = new HardwareEncoders(m_settings.hardwareCacheFile(), m_settings.ffmpegProgram(), this);

    buildControls();
    buildMenus();
    connectEngine();
    // It opens at its designed size and may be enlarged, never made smaller;
    // the size it had last comes back. The client area has no layout to
    // give a size hint, so the design size is measured with it held fixed.
    adjustSize();
    m_designSize = sizeHint();
    clientArea->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setMinimumSize(m_designSize);
    const QSize last(Ini::readInteger(m_settings.configFile(), QStringLiteral("window"), QStringLiteral("width"), 0),
                     Ini::readInteger(m_settings.configFile(), QStringLiteral("window"), QStringLiteral("height"), 0));
    resize(last.expandedTo(m_designSize));

    setAcceptDrops(true);
    // Edit boxes take text drops of their own; without this, files dropped
    // on them would become text instead of reaching the queue.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAcceptDrops(false);
    LanguageTable::applyFallbacks(*this);
    // A failing profile must not stop the window from being made.
    try {
        loadFormats();
        restoreChoices();
    } catch (const ZError &e) {
        ZendrelApplication::showError(e.message());
    }
    // The queue of the last session, as it was left.
    m_store = new QueueStore(m_queue, m_settings.stateDir() + QStringLiteral("queue.json"), this);
    connect(m_store, &QueueStore::saveFailed, this, [](const QString &message) { ZendrelApplication::showError(message); });
    // A long queue comes back while the window is already in use; files
    // handed over meanwhile follow it.
    connect(m_store, &QueueStore::restored, this,
            [this] { addDroppedPaths(std::exchange(m_filesAfterRestore, {})); });
    m_store->restoreLater();
    // Formats for hardware encoders come (or go) once they have been tried.
    connect(m_hardware, &HardwareEncoders::checked, this, &MainWindow::offerWorkingHardware);
    m_hardware->check();
}

MainWindow::~MainWindow()
{
    // Encoders stop before the queue they work on goes; the queue is
    // written while it is still there.
    m_runner->shutdown();
    delete m_store;
}

void MainWindow::buildControls()
{
    clientArea = new QWidget(this);
    clientArea->setObjectName(QStringLiteral("clientArea"));
    clientArea->setFixedSize(472, 495);
    clientArea->setMinimumSize(472, 495);
    setCentralWidget(clientArea);
    QWidget *c = clientArea;

    // Actions first: buttons and menu entries show them.
    addFilesAction = action(this, "addFilesAction", QStringLiteral("Add"));
    addFolderAction = action(this, "addFolderAction", QStringLiteral("ActionFileBatchAdd"));
    removeAction = action(this, "removeAction", QStringLiteral("Remove"));
    clearAllAction = action(this, "clearAllAction", QStringLiteral("ClearAll"));
    moveUpAction = action(this, "moveUpAction", QStringLiteral("MoveUp"));
    moveDownAction = action(this, "moveDownAction", QStringLiteral("MoveDown"));
    convertAction = action(this, "convertAction", QStringLiteral("ConvertNow"));
    exitAction = action(this, "exitAction", QStringLiteral("ActionExit"));
    chooseOutputFolderAction = action(this, "chooseOutputFolderAction", QStringLiteral("ActionSetDirectory"));
    connect(addFilesAction, &QAction::triggered, this, &MainWindow::addFiles);
    connect(addFolderAction, &QAction::triggered, this, &MainWindow::showAddFolderDialog);
    connect(removeAction, &QAction::triggered, this, &MainWindow::removeSelected);
    connect(clearAllAction, &QAction::triggered, this, &MainWindow::confirmClearAll);
    connect(moveUpAction, &QAction::triggered, this, &MainWindow::moveSelectedUp);
    connect(moveDownAction, &QAction::triggered, this, &MainWindow::moveSelectedDown);
    connect(convertAction, &QAction::triggered, this, &MainWindow::convertOrStop);
    connect(exitAction, &QAction::triggered, this, &QWidget::close);
    connect(chooseOutputFolderAction, &QAction::triggered, this, &MainWindow::chooseOutputFolder);

    queueView = make<QTreeView>(c, "queueView", 2, 2, 463, 137);
    queueView->setModel(m_queue);
    queueView->header()->setStretchLastSection(false);
    queueView->setColumnWidth(0, 298);
    queueView->setColumnWidth(1, 70);
    queueView->setColumnWidth(2, 90);
    queueView->setColumnWidth(3, 110);
    queueView->setRootIsDecorated(false);
    queueView->setUniformRowHeights(true);
    queueView->setItemsExpandable(false);
    queueView->setSelectionMode(QAbstractItemView::SingleSelection);
    queueView->setSelectionBehavior(QAbstractItemView::SelectRows);
    queueView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    queueView->setMouseTracking(true); // hot tracking
    queueView->setAllColumnsShowFocus(true);
    queueView->setContextMenuPolicy(Qt::CustomContextMenu);

    queueButtonsBox = group(c, "queueButtonsBox", 2, 140, 463, 38, QString());
    addButton = make<QPushButton>(queueButtonsBox, "addButton", 13, 8, 66, 25);
    removeButton = make<QPushButton>(queueButtonsBox, "removeButton", 85, 8, 66, 25);
    clearAllButton = make<QPushButton>(queueButtonsBox, "clearAllButton", 165, 9, 66, 25);
    moveUpButton = make<QPushButton>(queueButtonsBox, "moveUpButton", 310, 9, 66, 25);
    moveDownButton = make<QPushButton>(queueButtonsBox, "moveDownButton", 384, 9, 66, 25);
    ActionBinding::bindButton(addButton, addFilesAction);
    ActionBinding::bindButton(removeButton, removeAction);
    ActionBinding::bindButton(clearAllButton, clearAllAction);
    ActionBinding::bindButton(moveUpButton, moveUpAction);
    ActionBinding::bindButton(moveDownButton, moveDownAction);

    statusBox = group(c, "statusBox", 2, 179, 463, 57, QStringLiteral("groupBoxStatus"));
    currentFileLabel = label(statusBox, "currentFileLabel", 8, 16, 81, 13, QStringLiteral("labelCurrentDecrption"));
    currentProgressLabel = label(statusBox, "currentProgressLabel", 8, 34, 81, 13, QStringLiteral("labelCurrentProgress"));
    statusLine = label(statusBox, "statusLine", 96, 15, 361, 13, QStringLiteral("labelCurrentInfo"));
    statusLine->setToolTip(statusLine->text());
    progressBar = make<QProgressBar>(statusBox, "progressBar", 96, 32, 345, 17);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);

    formatBox = group(c, "formatBox", 3, 240, 462, 41, QStringLiteral("GroupBoxFormat"));
    formatCombo = combo(formatBox, "formatCombo", 32, 14, 409, 21, false);
    connect(formatCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int) { applySelectedFormat(); });

    settingsBox = group(c, "settingsBox", 2, 283, 463, 134, QStringLiteral("groupBoxSettings"));
    videoSettingsBox = group(settingsBox, "videoSettingsBox", 9, 12, 215, 117, QStringLiteral("GroupBoxSettingsVideo"));
    QWidget *v = videoSettingsBox;
    videoCodecLabel = label(v, "videoCodecLabel", 13, 16, 65, 13, QStringLiteral("labelVideoCodec"));
    videoCodecCombo = combo(v, "videoCodecCombo", 82, 13, 120, 21, false);
    videoBitrateLabel = label(v, "videoBitrateLabel", 13, 35, 65, 13, QStringLiteral("labelVideoBitrate"));
    videoBitrateCombo = combo(v, "videoBitrateCombo", 82, 33, 120, 21, true);
    frameRateLabel = label(v, "frameRateLabel", 13, 55, 65, 13, QStringLiteral("labelFrameRate"));
    frameRateCombo = combo(v, "frameRateCombo", 82, 52, 120, 21, true);
    videoSizeLabel = label(v, "videoSizeLabel", 13, 77, 65, 13, QStringLiteral("labelVideoSize"));
    videoSizeCombo = combo(v, "videoSizeCombo", 82, 73, 120, 21, true);
    aspectLabel = label(v, "aspectLabel", 13, 98, 65, 13, QStringLiteral("LabelVideoAspect"));
    aspectCombo = combo(v, "aspectCombo", 82, 94, 120, 21, false);
    aspectCombo->addItems({QStringLiteral("auto"), QStringLiteral("4:3"), QStringLiteral("16:9")});
    aspectCombo->setCurrentIndex(0);

    audioSettingsBox = group(settingsBox, "audioSettingsBox", 237, 12, 215, 116, QStringLiteral("GroupBoxSettingsAudio"));
    QWidget *a = audioSettingsBox;
    audioCodecLabel = label(a, "audioCodecLabel", 13, 16, 66, 13, QStringLiteral("labelAudioCodec"));
    audioCodecCombo = combo(a, "audioCodecCombo", 83, 13, 120, 21, false);
    audioBitrateLabel = label(a, "audioBitrateLabel", 13, 36, 66, 13, QStringLiteral("labelAudioBitrate"));
    audioBitrateCombo = combo(a, "audioBitrateCombo", 83, 34, 120, 21, true);
    sampleRateLabel = label(a, "sampleRateLabel", 13, 55, 66, 13, QStringLiteral("labelSampleRate"));
    sampleRateCombo = combo(a, "sampleRateCombo", 83, 54, 120, 21, true);
    channelsLabel = label(a, "channelsLabel", 14, 76, 66, 13, QStringLiteral("labelChannel"));
    channelsCombo = combo(a, "channelsCombo", 83, 73, 120, 21, false);

    outputBox = group(c, "outputBox", 2, 417, 463, 39, QStringLiteral("groupBoxOutput"));
    outputLabel = label(outputBox, "outputLabel", 8, 16, 65, 17, QStringLiteral("labelOutput"));
    outputFolderEdit = make<QLineEdit>(outputBox, "outputFolderEdit", 80, 12, 257, 21);
    outputFolderEdit->setReadOnly(true);
    outputFolderEdit->setText(QStringLiteral("/"));
    // Only a real change is stored.
    connect(outputFolderEdit, &QLineEdit::textChanged, this,
            [this](const QString &folder) { m_settings.setOutputFolder(folder); });
    outputFolderButton = make<QPushButton>(outputBox, "outputFolderButton", 346, 10, 111, 25);
    outputFolderButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ActionBinding::bindButton(outputFolderButton, chooseOutputFolderAction);

    convertButton = make<QPushButton>(c, "convertButton", 183, 459, 105, 33);
    ActionBinding::bindButton(convertButton, convertAction);

    // The trim panel lies over the list and starts hidden.
    trimPanel = new TrimPanel(c);
    trimPanel->setGeometry(7, 64, 453, 65);
    connect(trimPanel, &TrimPanel::stored, m_queue, &JobQueue::setTrim);
    trimPanel->attachTo(queueView);
    for (QWidget *w : clientArea->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        m_designGeometry.insert(w, w->geometry());
}

void MainWindow::buildMenus()
{
    queueContextMenu = new QMenu(this);
    queueContextMenu->setObjectName(QStringLiteral("queueContextMenu"));
    queueContextMenu->addActions({addFilesAction, addFolderAction, removeAction, clearAllAction});
    queueContextMenu->addSeparator();
    queueContextMenu->addActions({moveUpAction, moveDownAction});
    // What can be done with a row's job and its output.
    queueContextMenu->addSeparator();
    auto rowAction = [this](const char *name, const QString &text) {
        QAction *a = queueContextMenu->addAction(text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    openOutputFolderAction = rowAction("openOutputFolderAction", QStringLiteral("Open output folder"));
    playOutputAction = rowAction("playOutputAction", QStringLiteral("Play output"));
    showOutputAction = rowAction("showOutputAction", QStringLiteral("Show encoder output"));
    convertAgainAction = rowAction("convertAgainAction", QStringLiteral("Convert again"));
    removeFinishedAction = rowAction("removeFinishedAction", QStringLiteral("Remove finished rows"));
    connect(openOutputFolderAction, &QAction::triggered, this, [this] {
        const int row = selectedRow();
        if (row >= 0)
            m_links->open(QFileInfo(m_queue->at(row).outputPath).absolutePath());
    });
    connect(playOutputAction, &QAction::triggered, this, [this] {
        const int row = selectedRow();
        if (row >= 0)
            m_links->open(m_queue->at(row).outputPath);
    });
    connect(showOutputAction, &QAction::triggered, this, &MainWindow::showJobOutput);
    connect(convertAgainAction, &QAction::triggered, this, &MainWindow::convertAgain);
    connect(removeFinishedAction, &QAction::triggered, m_queue, &JobQueue::removeFinished);
    connect(queueContextMenu, &QMenu::aboutToShow, this, &MainWindow::updateRowActions);
    connect(queueView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { queueContextMenu->popup(queueView->viewport()->mapToGlobal(p)); });

    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("mainMenu"));
    bar->setNativeMenuBar(false);

    fileMenu = bar->addMenu(QStringLiteral("&File"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    fileMenu->addActions({addFilesAction, addFolderAction, removeAction, clearAllAction});
    fileMenu->addSeparator();
    fileMenu->addActions({moveUpAction, moveDownAction});
    fileMenu->addSeparator();
    fileMenu->addAction(convertAction);
    pauseAction = fileMenu->addAction(QStringLiteral("Pause"));
    pauseAction->setObjectName(QStringLiteral("pauseAction"));
    pauseAction->setEnabled(false);
    connect(pauseAction, &QAction::triggered, this, &MainWindow::togglePause);
    fileMenu->addSeparator();
    fileMenu->addAction(exitAction);

    skinMenu = bar->addMenu(QStringLiteral("&Skin"));
    skinMenu->setObjectName(QStringLiteral("skinMenu"));
    auto *skinGroup = new QActionGroup(skinMenu); // one skin marked: the one in use
    for (int k = 1; k <= 18; ++k) {
        QAction *entry = skinMenu->addAction(QStringLiteral("Skin%1").arg(k));
        entry->setObjectName(QStringLiteral("skinAction%1").arg(k));
        entry->setCheckable(true);
        skinGroup->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, k] { chooseSkin(k); });
        skinActions << entry;
    }

    toolsMenu = bar->addMenu(QStringLiteral("&Tools"));
    toolsMenu->setObjectName(QStringLiteral("toolsMenu"));
    otherProductsMenu = toolsMenu->addMenu(QStringLiteral("Other products"));
    otherProductsMenu->setObjectName(QStringLiteral("otherProductsMenu"));
    for (int k = 1; k <= 7; ++k) {
        QAction *entry = otherProductsMenu->addAction(QStringLiteral("Product%1").arg(k));
        entry->setObjectName(QStringLiteral("productAction%1").arg(k));
        connect(entry, &QAction::triggered, this, [this, k] { m_links->openProductPage(k); });
        productActions << entry;
    }

    helpMenu = bar->addMenu(QStringLiteral("&Help"));
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    auto helpEntry = [this](const char *name, const QString &text, void (DesktopLinks::*open)() const) {
        QAction *entry = helpMenu->addAction(text);
        entry->setObjectName(QLatin1String(name));
        connect(entry, &QAction::triggered, this, [this, open] { (m_links->*open)(); });
        return entry;
    };
    localHelpAction = helpEntry("localHelpAction", QStringLiteral("Help"), &DesktopLinks::openLocalHelp);
    homePageAction = helpEntry("homePageAction", QStringLiteral("Home page"), &DesktopLinks::openHomePage);
    supportAction = helpEntry("supportAction", QStringLiteral("Support"), &DesktopLinks::openSupportMail);
    feedbackAction = helpEntry("feedbackAction", QStringLiteral("Feedback"), &DesktopLinks::openFeedbackPage);
    updateAction = helpMenu->addAction(QStringLiteral("Update"));
    updateAction->setObjectName(QStringLiteral("updateAction"));
    connect(updateAction, &QAction::triggered, this, &MainWindow::runUpdater);
    aboutAction = helpMenu->addAction(QStringLiteral("About Zendrel"));
    aboutAction->setObjectName(QStringLiteral("aboutAction"));
    connect(aboutAction, &QAction::triggered, this, &MainWindow::showAbout);

    // Settings a user had to edit config.ini for.
    toolsMenu->addSeparator();
    languageMenu = toolsMenu->addMenu(QStringLiteral("Language"));
    languageMenu->setObjectName(QStringLiteral("languageMenu"));
    auto *languages = new QActionGroup(this);
    englishAction = languageMenu->addAction(QStringLiteral("English"));
    chineseAction = languageMenu->addAction(QStringLiteral("中文（简体）"));
    for (QAction *a : {englishAction, chineseAction}) {
        a->setCheckable(true);
        languages->addAction(a);
    }
    englishAction->setObjectName(QStringLiteral("englishAction"));
    chineseAction->setObjectName(QStringLiteral("chineseAction"));
    connect(englishAction, &QAction::triggered, this, [this] { chooseLanguage(2); });
    connect(chineseAction, &QAction::triggered, this, [this] { chooseLanguage(1); });
    encoderLogAction = toolsMenu->addAction(QStringLiteral("Write encoder log"));
    encoderLogAction->setObjectName(QStringLiteral("encoderLogAction"));
    encoderLogAction->setCheckable(true);
    connect(encoderLogAction, &QAction::triggered, this, &MainWindow::setEncoderLog);
    parallelMenu = toolsMenu->addMenu(QStringLiteral("Simultaneous conversions"));
    parallelMenu->setObjectName(QStringLiteral("parallelMenu"));
    auto *counts = new QActionGroup(this);
    for (int n = 1; n <= qMax(1, QThread::idealThreadCount()); ++n) {
        QAction *a = parallelMenu->addAction(QString::number(n));
        a->setCheckable(true);
        a->setChecked(n == 1);
        counts->addAction(a);
        connect(a, &QAction::triggered, this, [this, n] { setMaxParallel(n); });
        parallelActions << a;
    }
}

void MainWindow::connectEngine()
{
    m_runner->setProgramDir(m_settings.encoderDir());
    m_runner->setLogPath(m_settings.logFilePath());
    m_runner->setLogEnabled([this] { return m_settings.logFileEnabled(); });
    // "The output exists": the run goes on meanwhile and takes the job up
    // again once the dialog has its answer.
    connect(m_runner, &Runner::outputExists, this, [this](quint64 id, const QString &path) {
        if (!overwriteDialog)
            overwriteDialog = new OverwriteDialog(this);
        connect(overwriteDialog, &OverwriteDialog::answered, m_runner, &Runner::answerOutputExists,
                Qt::UniqueConnection);
        overwriteDialog->askAbout(id, path);
    });
    connect(m_runner, &Runner::jobStarted, this, [this](quint64 id) { selectRow(m_queue->rowOf(id)); });
    connect(m_runner, &Runner::busyChanged, this, [this](bool busy) { setIdle(!busy); });
    connect(m_runner, &Runner::jobProgress, this, &MainWindow::showJobProgress);
    connect(m_runner, &Runner::errorOccurred, this, [](const QString &message) { ZendrelApplication::showError(message); });
    connect(m_runner, &Runner::runFinished, this, &MainWindow::finishRun);
    connect(m_runner, &Runner::runStarted, this, [this] { pauseAction->setEnabled(true); });
    connect(m_runner, &Runner::pausedChanged, this, [this](bool paused) {
        pauseAction->setText(paused ? resumeCaption : pauseCaption);
        paused ? m_estimator->pause() : m_estimator->resume();
        updateQueueStatus();
    });
    m_estimator->attach(m_runner);
    connect(m_runner, &Runner::jobProgress, this, &MainWindow::updateQueueStatus);
    connect(m_runner, &Runner::jobFinished, this, &MainWindow::updateQueueStatus);

    // Every added file is probed in the background; what it holds shows in
    // its hint, feeds the estimate and bounds its trim.
    connect(m_queue, &JobQueue::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        for (int row = first; row <= last; ++row)
            m_probe->probe(m_queue->at(row).inputPath);
    });
    connect(m_probe, &MediaProbe::probed, this, [this](const QString &path, const MediaInfo &info) {
        m_queue->setMedia(path, info);
        if (const int row = m_queue->rowOf(path); row >= 0) {
            const Job &job = m_queue->at(row);
            m_estimator->setWork(job.id, QueueEstimator::workOf(info, job.startTime, job.duration));
        }
    });
    connect(trimPanel, &TrimPanel::rowShown, this, [this](int row) {
        if (row >= 0 && row < m_queue->count())
            trimPanel->setKnownLength(m_queue->at(row).media.durationSeconds);
    });
    connect(m_notifier, &DesktopNotifier::activated, this, [this] { m_links->open(m_lastOutputFolder); });
    connect(videoCodecCombo, &QComboBox::currentTextChanged, this, &MainWindow::offerQualityLevels);
    connect(m_scanner, &FolderScanner::found, m_queue, &JobQueue::addFiles);
    connect(m_scanner, &FolderScanner::undecodableFound, this, [this](const QStringList &paths) {
        for (const QString &path : paths)
            addFile(path);
    });
}

void MainWindow::createDialogs()
{
    welcomeDialog = new WelcomeDialog(m_settings, m_links, this);
    unsupportedFormatDialog = new UnsupportedFormatDialog(m_settings, m_links, this);
    overwriteDialog = new OverwriteDialog(this);
    addFolderDialog = new AddFolderDialog(this);
    connect(addFolderDialog, &AddFolderDialog::folderChosen, this, &MainWindow::addFolder);
    outputFolderDialog = new OutputFolderDialog(this);
}

// ---- first show, first paint, close ------------------------------------------

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    if (!m_firstPaintDone) {
        (m_settings.chinese() ? chineseAction : englishAction)->setChecked(true);
        encoderLogAction->setChecked(m_settings.logFileEnabled());
        try {
            applyLanguage(m_settings.languageFile());
            applySkin(m_settings.skinIndex());
            // An empty folder would mean the root of the file system.
            const QString folder = m_settings.outputFolder().trimmed();
            outputFolderEdit->setText(folder.isEmpty() ? QDir::homePath() : folder);
        } catch (const ZError &e) {
            ZendrelApplication::showError(e.message());
        }
    }
    installEncoder();
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);
    if (m_firstPaintDone)
        return;
    m_firstPaintDone = true;
    if (welcomeDialog && m_settings.showWelcomeDialog()) {
        // Shown modeless once this paint has finished.
        QMetaObject::invokeMethod(this, [this] { welcomeDialog->showCentred(); }, Qt::QueuedConnection);
    }
}

void MainWindow::installEncoder()
{
    EncoderCarrier::install(m_settings.carrierPath(), m_settings.encoderPath());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_runner->isRunning()) {
        QMessageBox box(QMessageBox::Question, ZendrelApplication::title(), closeDuringRunText,
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("closeDuringRunBox"));
        box.setDefaultButton(QMessageBox::No);
        // The run may have ended while the question was open.
        if (box.exec() != QMessageBox::Yes && m_runner->isRunning()) {
            event->ignore();
            return;
        }
    }
    shutDown();
    event->accept();
    QCoreApplication::quit();
}

void MainWindow::shutDown()
{
    Ini::writeInteger(m_settings.configFile(), QStringLiteral("window"), QStringLiteral("width"), width());
    Ini::writeInteger(m_settings.configFile(), QStringLiteral("window"), QStringLiteral("height"), height());
    // Choices made since the last run come back too, not only those a run used.
    saveChoices();
    // The queue is kept as it stands for the next start before the window
    // lets go of it.
    if (m_store) {
        m_store->saveNow();
        delete m_store;
        m_store = nullptr;
    }
    m_probe->clear();
    clearQueue();
    m_runner->shutdown();
    m_scanner->cancel();
    QString temp = QDir::tempPath();
    if (!temp.endsWith(QLatin1Char('/')))
        temp += QLatin1Char('/');
    QFile::remove(temp + QStringLiteral("m9s.avs"));
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    placeControls();
}

void MainWindow::placeControls()
{
    if (m_designGeometry.isEmpty() || !clientArea)
        return;
    const int dx = qMax(0, clientArea->width() - 472);
    const int dy = qMax(0, clientArea->height() - 495);
    const QRect list = m_designGeometry.value(queueView);
    for (auto it = m_designGeometry.cbegin(); it != m_designGeometry.cend(); ++it) {
        QRect g = it.value();
        if (it.key() == queueView)
            g.adjust(0, 0, dx, dy); // the list takes the room
        else if (g.top() >= list.bottom())
            g.translate(0, dy); // what lies below it moves down
        else if (it.key() == trimPanel)
            continue; // placed over its row by itself
        it.key()->setGeometry(g);
    }
}

// ---- the queue ----------------------------------------------------------------

void MainWindow::addFile(const QString &path)
{
    if (!m_queue->addFile(path) || !MediaFiles::isUndecodableName(path))
        return;
    // Shown as unreadable, with the reason, never dropped unsaid.
    MediaInfo unopened;
    unopened.error = MediaFiles::undecodableNameReason();
    m_queue->setMedia(path, unopened);
}

int MainWindow::selectedRow() const
{
    const QModelIndexList rows = queueView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void MainWindow::selectRow(int row)
{
    if (row < 0 || row >= m_queue->count())
        return;
    queueView->selectionModel()->setCurrentIndex(m_queue->index(row, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MainWindow::removeSelected()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    m_queue->removeAt(row);
    // The view would select the next row; a second Remove must not delete it.
    queueView->clearSelection();
}

void MainWindow::confirmClearAll()
{
    QMessageBox box(QMessageBox::NoIcon, ZendrelApplication::title(), clearAllQuestion,
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("clearAllQuestionBox"));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    if (box.exec() == QMessageBox::Ok)
        clearQueue();
}

void MainWindow::clearQueue()
{
    m_queue->clear();
}

void MainWindow::moveSelectedUp()
{
    const int row = selectedRow();
    // The selection follows the moved entry.
    if (m_queue->moveUp(row))
        selectRow(row - 1);
}

void MainWindow::moveSelectedDown()
{
    const int row = selectedRow();
    if (m_queue->moveDown(row))
        selectRow(row + 1);
}

void MainWindow::addFiles()
{
    if (!openFilesDialog)
        openFilesDialog = new OpenFilesDialog(m_settings, this);
    for (const QString &file : openFilesDialog->chooseFiles())
        addFile(file);
}

void MainWindow::showAddFolderDialog()
{
    if (!addFolderDialog) {
        addFolderDialog = new AddFolderDialog(this);
        connect(addFolderDialog, &AddFolderDialog::folderChosen, this, &MainWindow::addFolder);
    }
    addFolderDialog->show();
    addFolderDialog->raise();
    addFolderDialog->activateWindow();
}

void MainWindow::addFolder(const QString &folder, bool includeSubfolders, const QString &extension)
{
    const QString pattern = QStringLiteral("*.") + (extension.isEmpty() ? QStringLiteral("*") : extension);
    m_scanner->start(folder, includeSubfolders, pattern);
}

void MainWindow::addDroppedPaths(const QStringList &paths)
{
    // A long list (one message from another start may hold any number)
    // goes in a slice at a time, so the window stays responsive.
    if (paths.size() > FolderScanner::EntriesPerSlice) {
        m_scanner->addPaths(paths);
        return;
    }
    for (const QString &path : paths) {
        // A dropped folder adds its media files, as Add Folder does.
        if (QFileInfo(path).isDir())
            m_scanner->add(path, true, QStringLiteral("*.*"));
        else
            addFile(path);
    }
}

void MainWindow::openFiles(const QStringList &paths)
{
    if (m_store && m_store->isRestoring())
        m_filesAfterRestore += paths;
    else
        addDroppedPaths(paths);
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsDrag(this, queueView, event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptsDrag(this, queueView, event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    QMainWindow::dropEvent(event);
    if (event->source()) {
        event->ignore();
        return;
    }
    const QStringList paths = localPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    addDroppedPaths(paths);
}

void MainWindow::chooseOutputFolder()
{
    if (!outputFolderDialog)
        outputFolderDialog = new OutputFolderDialog(this);
    outputFolderDialog->startAt(outputFolderEdit->text());
    if (outputFolderDialog->exec() == QDialog::Accepted)
        outputFolderEdit->setText(outputFolderDialog->chosenFolder);
}

// ---- formats -------------------------------------------------------------------

void MainWindow::fillFormatList()
{
    formatCombo->clear();
    // The user's own formats add to the shipped ones and replace them by name.
    m_catalogueHardware = m_hardware->working();
    m_catalogue.load(m_settings.profileFolders(), m_catalogueHardware);
    // Each group under a title that cannot be chosen.
    auto *model = qobject_cast<QStandardItemModel *>(formatCombo->model());
    int group = -1;
    for (const ProfileCatalogue::Entry &entry : m_catalogue.entries()) {
        if (int(entry.group) != group) {
            group = int(entry.group);
            formatCombo->addItem(formatGroupTitles.value(group));
            if (model)
                model->item(formatCombo->count() - 1)->setFlags(Qt::NoItemFlags);
        }
        formatCombo->addItem(entry.title, entry.path);
    }
}

void MainWindow::loadFormats()
{
    fillFormatList();
    if (!m_catalogue.problems().isEmpty())
        ZendrelApplication::showError(badProfilesText + QStringLiteral("\n\n") + m_catalogue.problems().join(QLatin1Char('\n')));
    if (m_catalogue.isEmpty()) {
        formatCombo->setCurrentIndex(-1);
        convertAction->setEnabled(false);
        ZendrelApplication::showError(noFormatsText.arg(QDir::toNativeSeparators(m_settings.profileFolder())));
        return;
    }
    convertAction->setEnabled(true);
    formatCombo->setCurrentIndex(formatCombo->findData(m_catalogue.entries().at(m_catalogue.defaultIndex()).path));
    applySelectedFormat();
}

void MainWindow::offerWorkingHardware()
{
    if (m_hardware->working() == m_catalogueHardware)
        return;
    const QString chosen = formatCombo->currentData().toString();
    fillFormatList();
    const int item = chosen.isEmpty() ? -1 : formatCombo->findData(chosen);
    if (item >= 0)
        formatCombo->setCurrentIndex(item); // the boxes stay as the user set them
    else
        loadFormats(); // the chosen format's encoder stopped working here
}

void MainWindow::applySelectedFormat()
{
    const int index = formatCombo->currentIndex();
    if (index < 0 || index >= formatCombo->count() || formatCombo->itemData(index).toString().isEmpty())
        throw Errors::listIndex(index);
    // Every selection reads its file again, so a profile changed on disk
    // takes effect at once.
    m_profile.loadFromFile(formatCombo->itemData(index).toString());
    {
        // The bit-rate box's quality levels follow the codec box below.
        const QSignalBlocker quiet(videoCodecCombo);
        fillSettingBox(videoCodecCombo, SettingBoxes::choices(m_profile, SettingBoxes::VideoCodec), m_profileLocks);
    }
    fillSettingBox(videoBitrateCombo, SettingBoxes::choices(m_profile, SettingBoxes::VideoBitrate), m_profileLocks);
    fillSettingBox(frameRateCombo, SettingBoxes::choices(m_profile, SettingBoxes::FrameRate), m_profileLocks);
    fillSettingBox(videoSizeCombo, SettingBoxes::choices(m_profile, SettingBoxes::VideoSize), m_profileLocks);
    fillSettingBox(audioCodecCombo, SettingBoxes::choices(m_profile, SettingBoxes::AudioCodec), m_profileLocks);
    fillSettingBox(audioBitrateCombo, SettingBoxes::choices(m_profile, SettingBoxes::AudioBitrate), m_profileLocks);
    fillSettingBox(sampleRateCombo, SettingBoxes::choices(m_profile, SettingBoxes::SampleRate), m_profileLocks);
    fillSettingBox(channelsCombo, SettingBoxes::choices(m_profile, SettingBoxes::Channels), m_profileLocks);
    m_currentFormat = m_profile.formatName;
    m_currentExtension = m_profile.extension;
}

void MainWindow::offerQualityLevels()
{
    QComboBox *box = videoBitrateCombo;
    const QString text = box->currentText();
    for (int i = box->count() - 1; i >= 0; --i)
        if (VideoQuality::isLevel(box->itemText(i)))
            box->removeItem(i);
    if (m_profileLocks.value(box, true))
        box->addItems(VideoQuality::levels(videoCodecCombo->currentText()));
    const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        box->setCurrentIndex(index);
    } else if (VideoQuality::isLevel(text)) {
        // A level this codec does not have gives way to the profile's rate.
        const SettingChoices profileRate = SettingBoxes::choices(m_profile, SettingBoxes::VideoBitrate);
        box->setCurrentIndex(profileRate.selected);
        if (profileRate.selected < 0)
            box->setEditText(profileRate.initialText(true));
    } else {
        box->setCurrentIndex(-1);
        box->setEditText(text);
    }
}

JobSettings MainWindow::jobSettings() const
{
    JobSettings s;
    s.formatName = m_currentFormat;
    s.extension = m_currentExtension;
    s.hasVideo = m_profile.hasVideo;
    s.videoCodec = videoCodecCombo->currentText();
    s.videoBitrate = videoBitrateCombo->currentText();
    s.frameRate = frameRateCombo->currentText();
    s.videoSize = videoSizeCombo->currentText();
    s.aspect = aspectCombo->currentText();
    s.audioCodec = audioCodecCombo->currentText();
    s.audioBitrate = audioBitrateCombo->currentText();
    s.sampleRate = sampleRateCombo->currentText();
    s.channels = channelsCombo->currentText();
    return s;
}

// ---- remembered choices ----------------------------------------------------------

namespace {
const QString ChoicesSection = QStringLiteral("choices");
} // namespace

void MainWindow::saveChoices() const
{
    const QString config = m_settings.configFile();
    QString key;
    for (const ProfileCatalogue::Entry &entry : m_catalogue.entries())
        if (entry.path == formatCombo->currentData().toString())
            key = entry.key;
    if (!key.isEmpty())
        Ini::writeString(config, ChoicesSection, QStringLiteral("format"), key);
    QList<QComboBox *> boxes = settingBoxes();
    boxes << aspectCombo;
    for (QComboBox *box : std::as_const(boxes))
        Ini::writeString(config, ChoicesSection, box->objectName(), box->currentText());
}

void MainWindow::restoreChoices()
{
    const QString config = m_settings.configFile();
    const int parallel = Ini::readInteger(config, ChoicesSection, QStringLiteral("parallel"), 1);
    if (parallel > 1 && parallel <= parallelActions.size())
        setMaxParallel(parallel);
    const int index = m_catalogue.indexOfKey(Ini::readString(config, ChoicesSection, QStringLiteral("format")));
    if (index < 0)
        return; // nothing remembered, or that format is gone: the format's own defaults
    formatCombo->setCurrentIndex(formatCombo->findData(m_catalogue.entries().at(index).path));
    applySelectedFormat();
    QList<QComboBox *> boxes = settingBoxes();
    boxes << aspectCombo;
    for (QComboBox *box : std::as_const(boxes)) {
        const QString text = Ini::readString(config, ChoicesSection, box->objectName());
        if (text.isEmpty())
            continue;
        const int item = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (item >= 0)
            box->setCurrentIndex(item);
        else if (box->isEditable() && box->isEnabled())
            box->setEditText(text); // a typed value, but never over a fixed one
    }
}

// ---- the run ---------------------------------------------------------------------

void MainWindow::convertOrStop()
{
    if (m_queue->count() == 0)
        return;
    if (m_runner->isEncoding())
        stopConversion();
    else if (!m_runner->isRunning()) // between two jobs of a run: never a second run
        startConversion();
}

void MainWindow::startConversion()
{
    const JobSettings settings = jobSettings();
    if (const auto problem = SettingCheck::check(settings)) {
        const QMap<SettingCheck::Box, QLabel *> labels = {
            {SettingCheck::Box::VideoBitrate, videoBitrateLabel}, {SettingCheck::Box::FrameRate, frameRateLabel},
            {SettingCheck::Box::VideoSize, videoSizeLabel},       {SettingCheck::Box::AudioBitrate, audioBitrateLabel},
            {SettingCheck::Box::SampleRate, sampleRateLabel}};
        QString name = labels.value(problem->box)->text();
        name.remove(QLatin1Char('&'));
        if (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
            name.chop(1);
        ZendrelApplication::showError(badSettingText + QStringLiteral("\n\n") +
                                      QStringLiteral("%1 \"%2\": %3").arg(name, problem->text, problem->expected));
        return;
    }
    if (!prepareOutputFolder(outputFolderEdit->text()))
        return;
    startRun({});
}

void MainWindow::startRun(const QList<quint64> &only)
{
    saveChoices();
    // The estimate learns per format file, so a renamed title still counts.
    QString format = m_currentFormat;
    for (const ProfileCatalogue::Entry &entry : m_catalogue.entries())
        if (entry.path == formatCombo->currentData().toString())
            format = entry.key;
    m_estimator->begin(format, m_runner->maxParallel());
    for (int row = 0; row < m_queue->count(); ++row) {
        const Job &job = m_queue->at(row);
        if (job.state == JobState::Unreadable || (!only.isEmpty() && !only.contains(job.id)))
            continue;
        m_estimator->addJob(job.id, job.probed ? QueueEstimator::workOf(job.media, job.startTime, job.duration)
                                               : QueueEstimator::Work());
    }
    m_runner->start(outputFolderEdit->text(), jobSettings(), only);
}

void MainWindow::convertAgain()
{
    const int row = selectedRow();
    if (row < 0 || m_runner->isRunning())
        return;
    const Job &job = m_queue->at(row);
    if (job.state != JobState::Failed && job.state != JobState::Stopped)
        return;
    if (!prepareOutputFolder(outputFolderEdit->text()))
        return;
    startRun({job.id});
}

void MainWindow::togglePause()
{
    if (!m_runner->isRunning())
        return;
    m_runner->isPaused() ? m_runner->resume() : m_runner->pause();
}

void MainWindow::setMaxParallel(int count)
{
    // Applies to a running queue at once.
    m_runner->setMaxParallel(count);
    m_estimator->setParallel(count);
    for (QAction *a : std::as_const(parallelActions))
        a->setChecked(a->text().toInt() == count);
    Ini::writeInteger(m_settings.configFile(), QStringLiteral("choices"), QStringLiteral("parallel"), count);
}

void MainWindow::updateRowActions()
{
    const int row = selectedRow();
    const Job *job = row >= 0 ? &m_queue->at(row) : nullptr;
    const bool written = job && !job->outputPath.isEmpty() && job->state == JobState::Done &&
                         QFileInfo::exists(job->outputPath);
    openOutputFolderAction->setEnabled(job && !job->outputPath.isEmpty());
    playOutputAction->setEnabled(written);
    showOutputAction->setEnabled(job && !job->output.isEmpty());
    convertAgainAction->setEnabled(job && !m_runner->isRunning() &&
                                   (job->state == JobState::Failed || job->state == JobState::Stopped));
    removeFinishedAction->setEnabled(!m_runner->isRunning());
}

void MainWindow::showJobOutput()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const Job &job = m_queue->at(row);
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("jobOutputDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QFileInfo(job.inputPath).fileName());
    auto *text = new QPlainTextEdit(dialog);
    text->setObjectName(QStringLiteral("jobOutputText"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setPlainText(QString(job.output).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(text);
    dialog->resize(640, 400);
    dialog->show();
}

void MainWindow::updateQueueStatus()
{
    if (!m_runner->isRunning()) {
        statusBox->setTitle(statusBoxTitle);
        return;
    }
    const QueueEstimator::Snapshot s = m_estimator->snapshot();
    auto clock = [](double seconds) {
        if (seconds < 0)
            return QStringLiteral("–");
        const qint64 v = qint64(seconds + 0.5);
        return QStringLiteral("%1:%2:%3").arg(v / 3600).arg(v / 60 % 60, 2, 10, QLatin1Char('0')).arg(v % 60, 2, 10, QLatin1Char('0'));
    };
    const QString queueText = QString(queueStatusText)
                                  .arg(s.filesDone)
                                  .arg(s.filesTotal)
                                  // Truncated so 100 means all of it; the sums behind it may fall
                                  // a hair short of 100 when all is done.
                                  .arg(int(s.percent + 1e-6))
                                  .arg(clock(s.elapsedSeconds), clock(s.remainingSeconds))
                                  .arg(s.speed, 0, 'f', 1);
    statusBox->setTitle(statusBoxTitle.isEmpty() ? queueText : statusBoxTitle + QStringLiteral(" — ") + queueText);
}

bool MainWindow::prepareOutputFolder(const QString &folder)
{
    const Runner::FolderProblem problem = Runner::checkOutputFolder(folder);
    if (problem == Runner::FolderProblem::None)
        return true;
    if (problem == Runner::FolderProblem::Missing) {
        QMessageBox box(QMessageBox::Question, ZendrelApplication::title(), folderMissingText.arg(folder),
                        QMessageBox::Yes | QMessageBox::No, this);
        if (box.exec() != QMessageBox::Yes)
            return false;
        if (QDir().mkpath(folder))
            return true;
    }
    ZendrelApplication::showError(Runner::describe(Runner::checkOutputFolder(folder), folder));
    return false;
}

void MainWindow::stopConversion()
{
    m_runner->stop();
    resetStatus();
}

void MainWindow::setIdle(bool idle)
{
    for (QWidget *w : std::initializer_list<QWidget *>{
             queueView, addButton, removeButton, clearAllButton, moveUpButton, moveDownButton, formatCombo,
             videoCodecCombo, videoBitrateCombo, frameRateCombo, videoSizeCombo, audioCodecCombo,
             audioBitrateCombo, sampleRateCombo, channelsCombo, aspectCombo})
        w->setEnabled(idle);
    for (QAction *a : {addFilesAction, removeAction, clearAllAction, moveUpAction, moveDownAction,
                       chooseOutputFolderAction, addFolderAction})
        a->setEnabled(idle);
    outputFolderEdit->setEnabled(idle);
    outputFolderButton->setEnabled(idle);
    convertAction->setText(idle ? startCaption : stopCaption);
    if (idle)
        restoreProfileLocks();
}

QList<QComboBox *> MainWindow::settingBoxes() const
{
    return {videoCodecCombo, videoBitrateCombo, frameRateCombo, videoSizeCombo,
            audioCodecCombo, audioBitrateCombo, sampleRateCombo, channelsCombo};
}

void MainWindow::restoreProfileLocks()
{
    // A box the profile fixes stays fixed after a run.
    for (QComboBox *box : settingBoxes())
        box->setEnabled(m_profileLocks.value(box, true));
}

void MainWindow::resetStatus()
{
    statusLine->setText(statusReadyText);
    statusLine->setToolTip(statusReadyText);
    progressBar->setValue(0);
}

void MainWindow::showJobProgress(quint64 id, const JobProgress &progress)
{
    const int row = m_queue->rowOf(id);
    if (row < 0)
        return;
    const Job &job = m_queue->at(row);
    progressBar->setValue(progress.percent);
    const QString counter = QString::asprintf("%d/%d", row + 1, m_queue->count());
    const QString status = Templates::format(statusRunTemplate, counter) +
                           QStringLiteral(" [%1-%2]").arg(job.startTime, TextHelpers::secondsToClockText(progress.endSeconds)) +
                           QLatin1Char(' ') + job.inputPath;
    statusLine->setText(status);
    statusLine->setToolTip(status);
}

void MainWindow::finishRun(const RunSummary &summary)
{
    pauseAction->setEnabled(false);
    pauseAction->setText(pauseCaption);
    updateQueueStatus();
    notifyRunEnded(summary);
    if (!summary.error.isEmpty()) {
        // The run was abandoned at the job concerned; the status line keeps
        // its last text.
        ZendrelApplication::showError(summary.error);
        return;
    }
    resetStatus();
    if (summary.stopped)
        return;
    if (!summary.failures.isEmpty()) {
        showFailedJobs(summary);
        return;
    }
    // "All files have been converted" only when they all were.
    const int passedOver = summary.skipped + summary.unreadable;
    const QString done = passedOver == 0 ? folderViewQuestion
                                         : runCountsText.arg(summary.converted).arg(passedOver).arg(summary.failed);
    QMessageBox box(QMessageBox::Question, ZendrelApplication::title(),
                    done + QStringLiteral("\r\n\r\n") + finishInfoText, QMessageBox::Yes | QMessageBox::No, this);
    if (box.exec() == QMessageBox::Yes)
        m_links->open(summary.outputFolder.isEmpty() ? QFileInfo(m_queue->at(0).inputPath).absolutePath()
                                                     : summary.outputFolder);
}

void MainWindow::notifyRunEnded(const RunSummary &summary)
{
    // One word from the desktop when a queue has run to its end, for users
    // who left the machine alone meanwhile.
    if (!summary.error.isEmpty() || summary.stopped)
        return;
    const qint64 seconds = qint64(m_estimator->snapshot().elapsedSeconds + 0.5);
    m_lastOutputFolder = summary.outputFolder.isEmpty() && m_queue->count() > 0
                             ? QFileInfo(m_queue->at(0).inputPath).absolutePath()
                             : summary.outputFolder;
    m_notifier->notify(QString(notifyDoneText).arg(summary.converted).arg(summary.failed),
                       QString(notifyTimeText).arg(TextHelpers::secondsToClockText(seconds)));
}

void MainWindow::showFailedJobs(const RunSummary &summary)
{
    QStringList lines;
    for (const JobFailure &failure : summary.failures)
        lines << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(failure.inputPath), failure.reason);
    // A format the encoder cannot handle: the codecs dialog, which shows the
    // encoder's reasons when no log was written.
    if (!summary.failedFormats.isEmpty() && unsupportedFormatDialog) {
        unsupportedFormatDialog->formats = summary.failedFormats;
        unsupportedFormatDialog->failureDetails = lines.join(QLatin1Char('\n'));
        unsupportedFormatDialog->showModeless();
        return;
    }
    QMessageBox box(QMessageBox::Warning, ZendrelApplication::title(),
                    runCountsText.arg(summary.converted).arg(summary.skipped + summary.unreadable).arg(summary.failed),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("failedJobsBox"));
    box.setInformativeText(failedJobsText);
    box.setDetailedText(lines.join(QLatin1Char('\n')));
    box.exec();
}

// ---- language, skins ----------------------------------------------------------------

void MainWindow::applyLanguage(const QString &languageFile)
{
    LanguageTable::apply(*this, languageFile);
    // The titles of the format groups are items without a file, each
    // above the first format of its group.
    for (int i = 0; i + 1 < formatCombo->count(); ++i) {
        if (!formatCombo->itemData(i).toString().isEmpty())
            continue;
        const QString next = formatCombo->itemData(i + 1).toString();
        for (const ProfileCatalogue::Entry &entry : m_catalogue.entries())
            if (entry.path == next)
                formatCombo->setItemText(i, formatGroupTitles.value(int(entry.group)));
    }
}

void MainWindow::chooseLanguage(int languageIndex)
{
    Ini::writeInteger(m_settings.configFile(), QStringLiteral("common"), QStringLiteral("language"), languageIndex);
    // The links, the help and the texts follow at once; the dialogs see the
    // new settings through the same object.
    m_settings = Settings(m_settings.programDir());
    applyLanguage(m_settings.languageFile());
    (m_settings.chinese() ? chineseAction : englishAction)->setChecked(true);
}

void MainWindow::setEncoderLog(bool on)
{
    Ini::writeInteger(m_settings.configFile(), QStringLiteral("setting"), QStringLiteral("logfile"), on ? 1 : 0);
}

void MainWindow::runUpdater()
{
    if (!m_links->runUpdater())
        ZendrelApplication::showError(noUpdaterText.arg(m_settings.links().homePage));
}

void MainWindow::showAbout()
{
    // FFmpeg says its own version; asked in the background.
    auto *ffmpeg = new QProcess(this);
    connect(ffmpeg, &QProcess::finished, this, [this, ffmpeg] {
        const QString first = QString::fromLocal8Bit(ffmpeg->readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
        ffmpeg->deleteLater();
        // The language file writes its line breaks as "\n".
        QMessageBox box(QMessageBox::Information, ZendrelApplication::title(),
                        QString(aboutText).replace(QLatin1String("\\n"), QLatin1String("\n")).arg(QCoreApplication::applicationVersion(),
                                      first.isEmpty() ? QStringLiteral("FFmpeg was not found") : first.trimmed()),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("aboutBox"));
        box.exec();
    });
    connect(ffmpeg, &QProcess::errorOccurred, ffmpeg, [ffmpeg](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            emit ffmpeg->finished(-1, QProcess::CrashExit);
    });
    ffmpeg->start(QStringLiteral("ffmpeg"), {QStringLiteral("-version")});
}

void MainWindow::chooseSkin(int index)
{
    // The new look is applied once this handler has returned and the menu
    // has closed. The apply is queued before the choice is written, so a
    // refused write still changes the look.
    QMetaObject::invokeMethod(this, [this, index] { applySkin(index); }, Qt::QueuedConnection);
    m_settings.setSkinIndex(index);
}

void MainWindow::applySkin(int index)
{
    // Any other number gives Silver, entry 10.
    skinActions.value(index >= 1 && index <= skinActions.size() ? index - 1 : 9)->setChecked(true);
    m_skinLoader->setSkinFile(m_settings.skinFolder() + SkinLoader::fileName(index));
}

#include "gui/MainWindow.h"

#include "engine/EncoderCarrier.h"
#include "engine/Errors.h"
#include "engine/FolderScanner.h"
#include "engine/JobQueue.h"
#include "engine/Runner.h"
#include "engine/SettingChoices.h"
#include "engine/Templates.h"
#include "engine/TextHelpers.h"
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
#include <QHeaderView>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QShowEvent>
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

// Puts a profile's triple into a setting box: its items, the one it
// selects, the default as typed text where nothing matches, and whether the
// user may change it.
void fillSettingBox(QComboBox *box, const SettingTriple &triple)
{
    const SettingChoices choices = SettingChoices::fromTriple(triple);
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
    setWindowTitle(QStringLiteral("Zendrel"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);

    m_queue = new JobQueue(this);
    m_runner = new Runner(m_queue, this);
    m_scanner = new FolderScanner(this);
    m_links = new DesktopLinks(m_settings, this);
    m_skinLoader = new SkinLoader(this);

    buildControls();
    buildMenus();
    connectEngine();
    adjustSize();
    setFixedSize(sizeHint());

    setAcceptDrops(true);
    // Edit boxes take text drops of their own; without this, files dropped
    // on them would become text instead of reaching the queue.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAcceptDrops(false);
    // A failing profile must not stop the window from being made.
    try {
        loadFormats();
    } catch (const ZError &e) {
        ZendrelApplication::showError(e.message());
    }
}

MainWindow::~MainWindow()
{
    // Encoders stop before the queue they work on goes.
    m_runner->shutdown();
}

void MainWindow::buildControls()
{
    clientArea = new QWidget(this);
    clientArea->setObjectName(QStringLiteral("clientArea"));
    clientArea->setFixedSize(472, 495);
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
}

void MainWindow::buildMenus()
{
    queueContextMenu = new QMenu(this);
    queueContextMenu->setObjectName(QStringLiteral("queueContextMenu"));
    queueContextMenu->addActions({addFilesAction, addFolderAction, removeAction, clearAllAction});
    queueContextMenu->addSeparator();
    queueContextMenu->addActions({moveUpAction, moveDownAction});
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
    updateAction = helpEntry("updateAction", QStringLiteral("Update"), &DesktopLinks::runUpdater);
}

void MainWindow::connectEngine()
{
    m_runner->setProgramDir(m_settings.programDir());
    m_runner->setLogPath(m_settings.logFilePath());
    m_runner->setLogEnabled([this] { return m_settings.logFileEnabled(); });
    m_runner->planner().setAsk([this](const QString &) {
        if (!overwriteDialog)
            overwriteDialog = new OverwriteDialog(this);
        return overwriteDialog->ask();
    });
    connect(m_runner, &Runner::jobStarted, this, [this](quint64 id) { selectRow(m_queue->rowOf(id)); });
    connect(m_runner, &Runner::busyChanged, this, [this](bool busy) { setIdle(!busy); });
    connect(m_runner, &Runner::jobProgress, this, &MainWindow::showJobProgress);
    connect(m_runner, &Runner::errorOccurred, this, [](const QString &message) { ZendrelApplication::showError(message); });
    connect(m_runner, &Runner::runFinished, this, &MainWindow::finishRun);
    connect(m_scanner, &FolderScanner::found, this, [this](const QStringList &paths) {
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
        try {
            applyLanguage(m_settings.languageFile());
            applySkin(m_settings.skinIndex());
            outputFolderEdit->setText(m_settings.outputFolder());
        } catch (const ZError &e) {
            ZendrelApplication::showError(e.message());
        }
    }
    installEncoderIfMissing();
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

void MainWindow::installEncoderIfMissing()
{
    if (!QFile::exists(m_settings.encoderPath()))
        EncoderCarrier::extract(m_settings.carrierPath(), m_settings.encoderPath());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    shutDown();
    event->accept();
    QCoreApplication::quit();
}

void MainWindow::shutDown()
{
    clearQueue();
    m_runner->shutdown();
    m_scanner->cancel();
    QString temp = QDir::tempPath();
    if (!temp.endsWith(QLatin1Char('/')))
        temp += QLatin1Char('/');
    QFile::remove(temp + QStringLiteral("m9s.avs"));
}

// ---- the queue ----------------------------------------------------------------

void MainWindow::addFile(const QString &path)
{
    m_queue->addFile(path);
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
    for (const QString &path : paths)
        addFile(path);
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

void MainWindow::loadFormats()
{
    formatCombo->clear();
    try {
        m_catalogue.load(m_settings.profileFolder());
    } catch (...) {
        // The entries read so far stay, but none is selected or applied.
        for (const ProfileCatalogue::Entry &entry : m_catalogue.entries())
            formatCombo->addItem(entry.title, entry.path);
        if (!m_catalogue.isEmpty())
            m_profile = m_catalogue.entries().last().profile;
        formatCombo->setCurrentIndex(-1);
        throw;
    }
    for (const ProfileCatalogue::Entry &entry : m_catalogue.entries())
        formatCombo->addItem(entry.title, entry.path);
    if (!m_catalogue.isEmpty())
        m_profile = m_catalogue.entries().last().profile;
    formatCombo->setCurrentIndex(0);
    applySelectedFormat();
}

void MainWindow::applySelectedFormat()
{
    const int index = formatCombo->currentIndex();
    if (index < 0 || index >= formatCombo->count())
        throw Errors::listIndex(index);
    // Every selection reads its file again, so a profile changed on disk
    // takes effect at once.
    m_profile.loadFromFile(formatCombo->itemData(index).toString());
    fillSettingBox(videoCodecCombo, m_profile.videoCodec);
    fillSettingBox(videoBitrateCombo, m_profile.videoBitrate);
    fillSettingBox(frameRateCombo, m_profile.frameRate);
    fillSettingBox(videoSizeCombo, m_profile.videoSize);
    fillSettingBox(audioCodecCombo, m_profile.audioCodec);
    fillSettingBox(audioBitrateCombo, m_profile.audioBitrate);
    fillSettingBox(sampleRateCombo, m_profile.sampleRate);
    fillSettingBox(channelsCombo, m_profile.channels);
    m_currentFormat = m_profile.formatName;
    m_currentExtension = m_profile.extension;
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
    m_runner->start(outputFolderEdit->text(), jobSettings());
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
    if (!summary.error.isEmpty()) {
        // The run was abandoned at the job concerned; the status line keeps
        // its last text.
        ZendrelApplication::showError(summary.error);
        return;
    }
    resetStatus();
    if (summary.stopped)
        return;
    if (!summary.failedFormats.isEmpty()) {
        if (unsupportedFormatDialog) {
            unsupportedFormatDialog->formats = summary.failedFormats;
            unsupportedFormatDialog->showModeless();
        }
        return;
    }
    QMessageBox box(QMessageBox::Question, ZendrelApplication::title(),
                    folderViewQuestion + QStringLiteral("\r\n\r\n") + finishInfoText, QMessageBox::Yes | QMessageBox::No,
                    this);
    if (box.exec() == QMessageBox::Yes)
        m_links->open(summary.outputFolder);
}

// ---- language, skins ----------------------------------------------------------------

void MainWindow::applyLanguage(const QString &languageFile)
{
    LanguageTable::apply(*this, languageFile);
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

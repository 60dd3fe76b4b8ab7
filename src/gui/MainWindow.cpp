#include "gui/MainWindow.h"

#include "engine/profiles/SettingCheck.h"
#include "engine/program/DesktopNotifier.h"
#include "engine/program/IniFile.h"
#include "engine/queue/JobQueue.h"
#include "engine/queue/QueueEstimator.h"
#include "engine/queue/QueueStore.h"
#include "engine/running/ConversionSession.h"
#include "engine/running/HardwareEncoders.h"
#include "engine/running/Runner.h"
#include "gui/ActionBinding.h"
#include "gui/QueueIntake.h"
#include "gui/DesktopLinks.h"
#include "gui/EngineSentences.h"
#include "gui/MainMenus.h"
#include "gui/OutputFolderBox.h"
#include "gui/OutputFolderDialog.h"
#include "gui/OverwriteDialog.h"
#include "gui/QueuePanel.h"
#include "gui/RunReport.h"
#include "gui/RunStatusBox.h"
#include "gui/SettingsPanel.h"
#include "gui/SkinLoader.h"
#include "gui/SplitChoice.h"
#include "gui/UnsupportedFormatDialog.h"
#include "gui/WelcomeDialog.h"
#include "gui/ZendrelApplication.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QBoxLayout>
#include <QSpacerItem>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The client area the window was designed at; it opens at this size.
constexpr QSize DesignSize(472, 495);

} // namespace

MainWindow::MainWindow(const Settings &settings, QWidget *parent) : QMainWindow(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("mainWindow"));
    if (QCoreApplication::applicationVersion().isEmpty())
        QCoreApplication::setApplicationVersion(QStringLiteral(ZENDREL_VERSION));
    setWindowTitle(QStringLiteral("Zendrel"));

    m_session = new ConversionSession(m_settings, this);
    m_queue = m_session->queue();
    m_runner = m_session->runner();
    // The queue of the last session, as it was left. A long queue comes back
    // while the window is already in use; files handed over meanwhile
    // follow it.
    m_session->keepQueueInLater(m_settings.stateDir() + QStringLiteral("queue.json"));
    connect(m_session->store(), &QueueStore::saveFailed, this,
            [](const QString &message) { ZendrelApplication::showError(message); });
    m_intake = new QueueIntake(m_session, m_settings, m_texts, this);
    m_links = new DesktopLinks(m_settings, this);
    m_skinLoader = new SkinLoader(this);
    m_notifier = new DesktopNotifier(this);
    m_hardware = new HardwareEncoders(m_settings.hardwareCacheFile(), m_settings.ffmpegProgram(), this);
    m_report = new RunReport(m_queue, m_session->estimator(), m_links, m_notifier, this);

    buildClientArea();
    buildMenus();
    connectEngine();

    setAcceptDrops(true);
    // Edit boxes take text drops of their own; without this, files dropped
    // on them would become text instead of reaching the queue.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAcceptDrops(false);
    retranslate(LanguageTexts::fallbacks());
    // A failing profile must not stop the window from being made.
    ZendrelApplication::attempt([this] {
        m_settingsPanel->loadFormats();
        m_settingsPanel->restoreChoices();
    });
    const int parallel = Ini::readInteger(m_settings.configFile(), QStringLiteral("choices"), QStringLiteral("parallel"), 1);
    if (parallel > 1 && parallel <= m_menus->parallelLimit())
        setMaxParallel(parallel);
    fitSize();
    // The size it had last comes back.
    const QSize last(Ini::readInteger(m_settings.configFile(), QStringLiteral("window"), QStringLiteral("width"), 0),
                     Ini::readInteger(m_settings.configFile(), QStringLiteral("window"), QStringLiteral("height"), 0));
    resize(last.expandedTo(minimumSize()));

    // Formats for hardware encoders come (or go) once they have been tried.
    connect(m_hardware, &HardwareEncoders::checked, m_settingsPanel, &SettingsPanel::offerWorkingHardware);
    m_hardware->check();
}

MainWindow::~MainWindow()
{
    // Encoders stop before the queue they work on goes; the queue is
    // written while it is still there.
    m_session->shutdown();
    m_session->releaseStore();
}

FolderScanner *MainWindow::folderScanner() const
{
    return m_intake->scanner();
}

void MainWindow::buildClientArea()
{
    m_convertAction = new QAction(QStringLiteral("ConvertNow"), this);
    m_convertAction->setObjectName(QStringLiteral("convertAction"));
    m_convertAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    connect(m_convertAction, &QAction::triggered, this, &MainWindow::convertOrStop);
    m_pauseAction = new QAction(QStringLiteral("Pause"), this);
    m_pauseAction->setObjectName(QStringLiteral("pauseAction"));
    m_pauseAction->setEnabled(false);
    connect(m_pauseAction, &QAction::triggered, this, &MainWindow::togglePause);
    m_exitAction = new QAction(QStringLiteral("ActionExit"), this);
    m_exitAction->setObjectName(QStringLiteral("exitAction"));
    m_exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(m_exitAction, &QAction::triggered, this, &QWidget::close);

    m_clientArea = new QWidget(this);
    m_clientArea->setObjectName(QStringLiteral("clientArea"));
    setCentralWidget(m_clientArea);
    m_queuePanel = new QueuePanel(m_session, m_links, m_clientArea);
    connect(m_queuePanel, &QueuePanel::addFilesRequested, m_intake, &QueueIntake::chooseFiles);
    connect(m_queuePanel, &QueuePanel::addFolderRequested, m_intake, &QueueIntake::showAddFolderDialog);
    connect(m_queuePanel, &QueuePanel::convertAgainRequested, this, &MainWindow::convertAgain);
    m_statusBox = new RunStatusBox(m_clientArea);
    m_settingsPanel = new SettingsPanel(m_settings, m_hardware, m_clientArea);
    connect(m_settingsPanel, &SettingsPanel::formatsLoaded, m_convertAction, &QAction::setEnabled);
    m_outputBox = new OutputFolderBox(m_settings, m_clientArea);
    m_convertButton = new QPushButton(m_clientArea);
    m_convertButton->setObjectName(QStringLiteral("convertButton"));
    m_convertButton->setMinimumSize(105, 33);
    ActionBinding::bindButton(m_convertButton, m_convertAction);
    m_pauseButton = new QPushButton(m_clientArea);
    m_pauseButton->setObjectName(QStringLiteral("pauseButton"));
    m_pauseButton->setMinimumSize(80, 33);
    ActionBinding::bindButton(m_pauseButton, m_pauseAction);

    // Convert stays in the middle; Pause stands beside it.
    m_runRow = new QHBoxLayout;
    m_runRow->setContentsMargins(5, 0, 0, 0);
    m_runRow->setSpacing(0);
    m_runRow->addStretch(1);
    m_balance = new QSpacerItem(0, 0);
    m_runRow->addSpacerItem(m_balance);
    m_runRow->addWidget(m_convertButton);
    m_runRow->addSpacing(6);
    m_runRow->addWidget(m_pauseButton);
    m_runRow->addStretch(1);

    auto *layout = new QVBoxLayout(m_clientArea);
    layout->setContentsMargins(2, 2, 7, 3);
    layout->setSpacing(0);
    layout->addWidget(m_queuePanel, 1);
    layout->addSpacing(1);
    layout->addWidget(m_statusBox);
    layout->addSpacing(3);
    layout->addWidget(m_settingsPanel);
    layout->addWidget(m_outputBox);
    layout->addSpacing(3);
    layout->addLayout(m_runRow);

    QWidget *previous = nullptr;
    for (QWidget *w : m_queuePanel->tabOrder() + m_settingsPanel->tabOrder() + m_outputBox->tabOrder() +
                          QList<QWidget *>{m_convertButton, m_pauseButton}) {
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
}

void MainWindow::fitSize()
{
    // Never smaller than designed; larger where its texts need the room
    // (another language, larger fonts).
    m_clientArea->setMinimumSize(DesignSize);
    // As much room left of Convert as Pause takes right of it, so Convert
    // stays in the middle.
    m_balance->changeSize(m_pauseButton->sizeHint().expandedTo(m_pauseButton->minimumSize()).width() + 6, 0);
    m_runRow->invalidate();
    m_clientArea->layout()->activate();
    setMinimumSize(minimumSizeHint());
    if (width() < minimumWidth() || height() < minimumHeight())
        resize(size().expandedTo(minimumSize()));
}

void MainWindow::buildMenus()
{
    m_menus = new MainMenus(this, m_queuePanel->queueActions() << m_convertAction << m_pauseAction << m_exitAction,
                            m_links, m_settings);
    connect(m_menus, &MainMenus::skinChosen, this, &MainWindow::chooseSkin);
    connect(m_menus, &MainMenus::languageChosen, this, &MainWindow::chooseLanguage);
    connect(m_menus, &MainMenus::encoderLogChosen, this, &MainWindow::setEncoderLog);
    connect(m_menus, &MainMenus::parallelChosen, this, &MainWindow::setMaxParallel);
    m_split = new SplitChoice(m_settings, m_menus->toolsMenu(), this);
    m_queuePanel->setRunOptions([this] { return runOptions(); });
    connect(m_split, &SplitChoice::changed, m_queuePanel, &QueuePanel::findInterrupted);
}

void MainWindow::connectEngine()
{
    // "The output exists": the run goes on meanwhile and takes the job up
    // again once the dialog has its answer.
    connect(m_runner, &Runner::outputExists, this, [this](quint64 id, const QString &path) {
        if (!m_overwriteDialog)
            createOverwriteDialog();
        m_overwriteDialog->askAbout(id, path);
    });
    connect(m_runner, &Runner::jobStarted, this, [this](quint64 id) { m_queuePanel->selectRow(m_queue->rowOf(id)); });
    connect(m_runner, &Runner::busyChanged, this, [this](bool busy) { setIdle(!busy); });
    connect(m_runner, &Runner::jobProgress, this, &MainWindow::showJobProgress);
    connect(m_runner, &Runner::errorOccurred, this, [](const QString &message) { ZendrelApplication::showError(message); });
    connect(m_runner, &Runner::runFinished, this, &MainWindow::finishRun);
    connect(m_runner, &Runner::runStarted, this, [this] { m_pauseAction->setEnabled(true); });
    connect(m_runner, &Runner::pausedChanged, this, &MainWindow::showPaused);
    connect(m_runner, &Runner::jobProgress, this, &MainWindow::updateQueueFigures);
    connect(m_runner, &Runner::jobFinished, this, &MainWindow::updateQueueFigures);

}

void MainWindow::createDialogs()
{
    m_welcomeDialog = new WelcomeDialog(m_settings, m_links, this);
    m_unsupportedFormatDialog = new UnsupportedFormatDialog(m_settings, m_links, this);
    m_report->setUnsupportedFormatDialog(m_unsupportedFormatDialog);
    if (!m_overwriteDialog)
        createOverwriteDialog();
    m_intake->addFolderDialog();
    m_outputFolderDialog = new OutputFolderDialog(this);
    m_outputBox->setDialog(m_outputFolderDialog);
    // The texts the window holds so far (the later keys' English).
    m_welcomeDialog->retranslate(m_texts);
    m_unsupportedFormatDialog->retranslate(m_texts);
    m_outputFolderDialog->retranslate(m_texts);
}

void MainWindow::createOverwriteDialog()
{
    m_overwriteDialog = new OverwriteDialog(this);
    m_overwriteDialog->retranslate(m_texts);
    connect(m_overwriteDialog, &OverwriteDialog::answered, m_runner, &Runner::answerOutputExists);
}

// ---- first show, first paint, close ------------------------------------------

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    if (!m_firstPaintDone) {
        m_menus->markLanguage(m_settings.chinese());
        m_menus->markEncoderLog(m_settings.logFileEnabled());
        ZendrelApplication::attempt([this] {
            applyLanguage(m_settings.languageFile());
            applySkin(m_settings.skinIndex());
            // An empty folder would mean the root of the file system.
            const QString folder = m_settings.outputFolder().trimmed();
            m_outputBox->setFolder(folder.isEmpty() ? QDir::homePath() : folder);
        });
    }
    ZendrelApplication::attempt([this] { installEncoder(); });
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);
    if (m_firstPaintDone)
        return;
    m_firstPaintDone = true;
    if (m_welcomeDialog && m_settings.showWelcomeDialog()) {
        // Shown modeless once this paint has finished.
        QMetaObject::invokeMethod(this, [this] { m_welcomeDialog->showCentred(); }, Qt::QueuedConnection);
    }
}

void MainWindow::installEncoder()
{
    m_session->installEncoder();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_runner->isRunning()) {
        QMessageBox box(QMessageBox::Question, ZendrelApplication::title(),
                        m_texts.main(QStringLiteral("msgCloseDuringRun")), QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("closeDuringRunBox"));
        box.setDefaultButton(QMessageBox::No);
        // The run may have ended while the question was open.
        if (box.exec() != QMessageBox::Yes && m_runner->isRunning()) {
            event->ignore();
            return;
        }
    }
    ZendrelApplication::attempt([this] { shutDown(); });
    event->accept();
    QCoreApplication::quit();
}

void MainWindow::shutDown()
{
    // The queue is kept as it stands for the next start before the window
    // lets go of it, whatever else cannot be written.
    m_session->releaseStore();
    m_session->shutdown();
    m_session->clearQueue();
    m_intake->cancel();
    QString temp = QDir::tempPath();
    if (!temp.endsWith(QLatin1Char('/')))
        temp += QLatin1Char('/');
    QFile::remove(temp + QStringLiteral("m9s.avs"));
    Ini::writeInteger(m_settings.configFile(), QStringLiteral("window"), QStringLiteral("width"), width());
    Ini::writeInteger(m_settings.configFile(), QStringLiteral("window"), QStringLiteral("height"), height());
    // Choices made since the last run come back too, not only those a run used.
    m_settingsPanel->saveChoices();
}

// ---- adding files ----------------------------------------------------------------

void MainWindow::openFiles(const QStringList &paths)
{
    m_intake->handOver(paths);
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void MainWindow::addFolder(const QString &folder, bool includeSubfolders, const QString &extension)
{
    m_intake->addFolder(folder, includeSubfolders, extension);
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_intake->acceptsDrag(event, m_queuePanel->listWidget()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_intake->acceptsDrag(event, m_queuePanel->listWidget()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    QMainWindow::dropEvent(event);
    if (m_intake->drop(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

// ---- the run ---------------------------------------------------------------------

void MainWindow::convertOrStop()
{
    if (m_queue->count() == 0)
        return;
    if (m_runner->isEncoding()) {
        m_runner->stop();
        m_statusBox->showReady();
    } else if (!m_runner->isRunning()) { // between two jobs of a run: never a second run
        startConversion();
    }
}

void MainWindow::startConversion()
{
    const JobSettings settings = m_settingsPanel->jobSettings();
    if (const auto problem = SettingCheck::check(settings)) {
        ZendrelApplication::showError(m_texts.main(QStringLiteral("msgBadSetting")) + QStringLiteral("\n\n") +
                                      QStringLiteral("%1 \"%2\": %3")
                                          .arg(m_settingsPanel->boxName(problem->box), problem->text,
                                               EngineSentences::inLanguage(problem->expected, m_texts)));
        return;
    }
    if (!prepareOutputFolder(m_outputBox->folder()))
        return;
    startRun({});
}

ConversionSession::RunOptions MainWindow::runOptions() const
{
    ConversionSession::RunOptions options;
    options.outputFolder = m_outputBox->folder();
    options.settings = m_settingsPanel->jobSettings();
    // The estimate learns per format file, so a renamed title still counts.
    options.formatKey = m_settingsPanel->currentFormatKey();
    if (options.formatKey.isEmpty())
        options.formatKey = m_settingsPanel->currentFormat();
    options.splitting = m_split->splitting();
    return options;
}

void MainWindow::startRun(const QList<quint64> &only)
{
    ZendrelApplication::attempt([this] { m_settingsPanel->saveChoices(); });
    m_session->start(runOptions(), only);
}

void MainWindow::convertAgain(quint64 jobId)
{
    // Also a row whose conversion in chunks was interrupted: it resumes.
    const Job *job = m_queue->find(jobId);
    if (!job || (job->state != JobState::Failed && job->state != JobState::Stopped &&
                 !m_session->interruptedChunks(jobId, runOptions())))
        return;
    // During a run the row joins it, with the run's settings and folder.
    if (m_runner->isRunning())
        m_session->convertAgain({jobId}, runOptions());
    else if (prepareOutputFolder(m_outputBox->folder()))
        startRun({jobId});
}

void MainWindow::togglePause()
{
    if (!m_runner->isRunning())
        return;
    m_runner->isPaused() ? m_runner->resume() : m_runner->pause();
}

void MainWindow::showPaused(bool paused)
{
    m_pauseAction->setText(m_texts.main(paused ? QStringLiteral("StringResumeCaption") : QStringLiteral("N_Pause")));
    m_queuePanel->setPaused(paused);
    m_statusBox->showPaused(paused);
    updateQueueFigures();
}

void MainWindow::setMaxParallel(int count)
{
    // Applies to a running queue at once.
    m_session->setMaxParallel(count);
    m_menus->markParallel(count);
    ZendrelApplication::attempt([this, count] {
        Ini::writeInteger(m_settings.configFile(), QStringLiteral("choices"), QStringLiteral("parallel"), count);
    });
}

bool MainWindow::prepareOutputFolder(const QString &folder)
{
    const Runner::FolderProblem problem = Runner::checkOutputFolder(folder);
    if (problem == Runner::FolderProblem::None)
        return true;
    if (problem == Runner::FolderProblem::Missing) {
        QMessageBox box(QMessageBox::Question, ZendrelApplication::title(),
                        m_texts.main(QStringLiteral("msgFolderMissing")).arg(folder), QMessageBox::Yes | QMessageBox::No,
                        this);
        if (box.exec() != QMessageBox::Yes)
            return false;
        if (QDir().mkpath(folder))
            return true;
    }
    ZendrelApplication::showError(m_outputBox->problemText(Runner::checkOutputFolder(folder), folder));
    return false;
}

void MainWindow::setIdle(bool idle)
{
    m_settingsPanel->setRunning(!idle);
    m_outputBox->setRunning(!idle);
    m_convertAction->setText(m_texts.main(idle ? QStringLiteral("StringStartCaption") : QStringLiteral("StringStopCaption")));
}

void MainWindow::showJobProgress(quint64 id, const JobProgress &progress)
{
    const int row = m_queue->rowOf(id);
    if (row >= 0)
        m_statusBox->showJob(row, m_queue->count(), m_queue->at(row), progress);
}

void MainWindow::updateQueueFigures()
{
    if (m_runner->isRunning())
        m_statusBox->showQueueFigures(m_session->estimator()->snapshot());
    else
        m_statusBox->clearQueueFigures();
}

void MainWindow::finishRun(const RunSummary &summary)
{
    m_pauseAction->setEnabled(false);
    showPaused(false);
    // An error keeps the status line's last text: the run was abandoned
    // at the job concerned.
    if (summary.error.isEmpty())
        m_statusBox->showReady();
    m_report->report(summary);
}

// ---- language, skins, help ----------------------------------------------------------

void MainWindow::applyLanguage(const QString &languageFile)
{
    retranslate(LanguageTexts::read(languageFile));
}

void MainWindow::retranslate(const LanguageTexts &texts)
{
    if (texts.contains(QStringLiteral("App"), QStringLiteral("Title")))
        ZendrelApplication::setTitle(texts.value(QStringLiteral("App"), QStringLiteral("Title")));
    texts.applyMain(this, QStringLiteral("Caption"));
    texts.applyMain(m_convertAction, QStringLiteral("ActionConvertNow"));
    texts.applyMain(m_exitAction, QStringLiteral("ActionExit"));
    texts.applyMain(m_pauseAction, QStringLiteral("N_Pause"));
    // Texts shown later keep the last value a set gave them.
    m_texts.merge(texts);
    m_menus->retranslate(texts);
    m_split->retranslate(texts);
    m_queuePanel->retranslate(texts);
    m_statusBox->retranslate(texts);
    m_settingsPanel->retranslate(texts);
    m_outputBox->retranslate(texts);
    m_report->retranslate(texts);
    if (m_welcomeDialog)
        m_welcomeDialog->retranslate(texts);
    if (m_unsupportedFormatDialog)
        m_unsupportedFormatDialog->retranslate(texts);
    if (m_overwriteDialog)
        m_overwriteDialog->retranslate(texts);
    m_intake->retranslate(texts);
    if (m_outputFolderDialog)
        m_outputFolderDialog->retranslate(texts);
    fitSize();
}

void MainWindow::chooseLanguage(int languageIndex)
{
    ZendrelApplication::attempt([this, languageIndex] {
        Ini::writeInteger(m_settings.configFile(), QStringLiteral("common"), QStringLiteral("language"), languageIndex);
    });
    // The links, the help and the texts follow at once; the dialogs see the
    // new settings through the same object.
    m_settings = Settings(m_settings.programDir());
    // Qt's own buttons and dialogs follow too.
    ZendrelApplication::loadQtTranslations(m_settings.chinese() ? QStringLiteral("zh_CN") : QString());
    applyLanguage(m_settings.languageFile());
    m_menus->markLanguage(m_settings.chinese());
}

void MainWindow::setEncoderLog(bool on)
{
    m_session->setLogEnabled(on);
    ZendrelApplication::attempt([this, on] {
        Ini::writeInteger(m_settings.configFile(), QStringLiteral("setting"), QStringLiteral("logfile"), on ? 1 : 0);
    });
}

void MainWindow::chooseSkin(int index)
{
    // The new look is applied once this handler has returned and the menu
    // has closed. The apply is queued before the choice is written, so a
    // refused write still changes the look.
    QMetaObject::invokeMethod(this, [this, index] { ZendrelApplication::attempt([this, index] { applySkin(index); }); },
                              Qt::QueuedConnection);
    ZendrelApplication::attempt([this, index] { m_settings.setSkinIndex(index); });
}

void MainWindow::applySkin(int index)
{
    m_menus->markSkin(index);
    m_skinLoader->setSkinFile(m_settings.skinFolder() + SkinLoader::fileName(index));
}

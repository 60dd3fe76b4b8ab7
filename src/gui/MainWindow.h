#pragma once
// The main window: the frame that holds the queue, the status box, the
// format and setting boxes, the output folder and the Convert and Pause
// buttons, with the menus and the dialogs. It forwards the user's actions
// to the engine and shows what the engine reports; the engine does the
// work. Its widgets are its own: other code reaches the window through its
// actions, the engine objects it shows and the texts it holds.

#include "engine/program/Settings.h"
#include "engine/running/ConversionSession.h"
#include "gui/LanguageTable.h"

#include <QMainWindow>

class DesktopLinks;
class DesktopNotifier;
class FolderScanner;
class HardwareEncoders;
class JobQueue;
class MainMenus;
class MediaProbe;
class OutputFolderBox;
class OutputFolderDialog;
class OverwriteDialog;
class QAction;
class QActionGroup;
class QHBoxLayout;
class QSpacerItem;
class QMenu;
class QPushButton;
class QueueEstimator;
class QueueIntake;
class QueuePanel;
class QueueStore;
class Runner;
class RunReport;
class RunStatusBox;
class SettingsPanel;
class SkinLoader;
class SplitChoice;
class UnsupportedFormatDialog;
class WelcomeDialog;
struct JobProgress;
struct RunSummary;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(const Settings &settings, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Makes the dialogs, hidden, in the order start-up wants them.
    void createDialogs();

    const Settings &settings() const { return m_settings; }
    // The queue, its runner, estimate, probes and saved queue.
    ConversionSession *session() const { return m_session; }
    JobQueue *queue() const { return m_session->queue(); }
    Runner *runner() const { return m_session->runner(); }
    MediaProbe *mediaProbe() const { return m_session->probe(); }
    QueueEstimator *estimator() const { return m_session->estimator(); }
    QueueStore *queueStore() const { return m_session->store(); }
    DesktopLinks *links() const { return m_links; }
    SkinLoader *skinLoader() const { return m_skinLoader; }
    DesktopNotifier *notifier() const { return m_notifier; }
    HardwareEncoders *hardwareEncoders() const { return m_hardware; }
    FolderScanner *folderScanner() const;
    bool firstPaintDone() const { return m_firstPaintDone; }
    // The texts of the language applied last.
    const LanguageTexts &texts() const { return m_texts; }

    // Files and folders given on the command line or by a second start:
    // added as dropped ones, and the window comes to the front.
    void openFiles(const QStringList &paths);
    // Walks the folder in the background, adding what matches.
    void addFolder(const QString &folder, bool includeSubfolders, const QString &extension);

    // Reads the language file and puts its texts everywhere.
    void applyLanguage(const QString &languageFile);
    void applySkin(int index);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildClientArea();
    void buildMenus();
    void connectEngine();
    void createOverwriteDialog();
    void fitSize();
    void retranslate(const LanguageTexts &texts);
    void installEncoder();
    void shutDown();

    // ---- the run ----
    // Convert: starts a run, or stops the one whose encoder runs.
    void convertOrStop();
    void startConversion();
    void startRun(const QList<quint64> &only);
    // What the boxes ask of a run: its folder, settings and format.
    ConversionSession::RunOptions runOptions() const;
    void convertAgain(quint64 jobId);
    void togglePause();
    void setMaxParallel(int count);
    // The folder outputs go to, made when the user agrees; false when the
    // run must not start.
    bool prepareOutputFolder(const QString &folder);
    // Enables or disables the editing controls and sets Convert's caption.
    void setIdle(bool idle);
    void showJobProgress(quint64 id, const JobProgress &progress);
    void showPaused(bool paused);
    void updateQueueFigures();
    void finishRun(const RunSummary &summary);

    // ---- language, skins, help ----
    // A Skin menu entry: the look changes once the menu has closed; the
    // choice is stored for the next start.
    void chooseSkin(int index);
    // Switches the texts to another language now and for later starts
    // (1: Chinese, 2: English).
    void chooseLanguage(int languageIndex);
    void setEncoderLog(bool on);

    Settings m_settings;
    LanguageTexts m_texts;
    ConversionSession *m_session = nullptr;
    JobQueue *m_queue = nullptr;   // the session's
    Runner *m_runner = nullptr;    // the session's
    QueueIntake *m_intake = nullptr;
    DesktopLinks *m_links = nullptr;
    SkinLoader *m_skinLoader = nullptr;
    HardwareEncoders *m_hardware = nullptr;
    DesktopNotifier *m_notifier = nullptr;
    RunReport *m_report = nullptr;
    bool m_firstPaintDone = false;
    QSize m_designSize;

    // ---- the window's parts ----
    QWidget *m_clientArea = nullptr;
    QueuePanel *m_queuePanel = nullptr;
    RunStatusBox *m_statusBox = nullptr;
    SettingsPanel *m_settingsPanel = nullptr;
    OutputFolderBox *m_outputBox = nullptr;
    QPushButton *m_convertButton = nullptr;
    QPushButton *m_pauseButton = nullptr;
    QHBoxLayout *m_runRow = nullptr;
    QSpacerItem *m_balance = nullptr;
    QAction *m_convertAction = nullptr, *m_pauseAction = nullptr, *m_exitAction = nullptr;
    MainMenus *m_menus = nullptr;
    SplitChoice *m_split = nullptr;

    // ---- dialogs (made by createDialogs) ----
    WelcomeDialog *m_welcomeDialog = nullptr;
    UnsupportedFormatDialog *m_unsupportedFormatDialog = nullptr;
    OverwriteDialog *m_overwriteDialog = nullptr;
    OutputFolderDialog *m_outputFolderDialog = nullptr;
};

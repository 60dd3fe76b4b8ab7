#pragma once
// The main window: a view of the engine's queue, the format and setting
// boxes, the output folder, the progress display and the Convert button. It
// forwards the user's actions to the engine and shows what the engine
// reports; the engine does the work.

#include "engine/queue/Job.h"
#include "engine/profiles/Profile.h"
#include "engine/profiles/ProfileCatalogue.h"
#include "engine/program/Settings.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

class AddFolderDialog;
class DesktopLinks;
class DesktopNotifier;
class FolderScanner;
class HardwareEncoders;
class JobQueue;
class MediaProbe;
class QueueEstimator;
class QueueStore;
class OutputFolderDialog;
class OverwriteDialog;
class OpenFilesDialog;
class Runner;
class SkinLoader;
class TrimPanel;
class UnsupportedFormatDialog;
class WelcomeDialog;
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
    JobQueue *queue() const { return m_queue; }
    Runner *runner() const { return m_runner; }
    DesktopLinks *links() const { return m_links; }
    SkinLoader *skinLoader() const { return m_skinLoader; }
    MediaProbe *mediaProbe() const { return m_probe; }
    QueueEstimator *estimator() const { return m_estimator; }
    QueueStore *queueStore() const { return m_store; }
    DesktopNotifier *notifier() const { return m_notifier; }
    const ProfileCatalogue &catalogue() const { return m_catalogue; }
    // The profile loaded last (a failed load may leave it half new).
    const Profile &profile() const { return m_profile; }
    // Of the format selected last with success; empty until then.
    QString currentFormat() const { return m_currentFormat; }
    QString currentExtension() const { return m_currentExtension; }
    bool firstPaintDone() const { return m_firstPaintDone; }

    // ---- controls ------------------------------------------------------
    QWidget *clientArea = nullptr;
    QTreeView *queueView = nullptr;
    QGroupBox *queueButtonsBox = nullptr;
    QPushButton *addButton = nullptr, *removeButton = nullptr, *clearAllButton = nullptr;
    QPushButton *moveUpButton = nullptr, *moveDownButton = nullptr;
    QGroupBox *statusBox = nullptr;
    QLabel *currentFileLabel = nullptr, *currentProgressLabel = nullptr, *statusLine = nullptr;
    QProgressBar *progressBar = nullptr;
    QGroupBox *formatBox = nullptr;
    QComboBox *formatCombo = nullptr;
    QGroupBox *settingsBox = nullptr, *videoSettingsBox = nullptr, *audioSettingsBox = nullptr;
    QLabel *videoCodecLabel = nullptr, *videoBitrateLabel = nullptr, *frameRateLabel = nullptr;
    QLabel *videoSizeLabel = nullptr, *aspectLabel = nullptr;
    QComboBox *videoCodecCombo = nullptr, *videoBitrateCombo = nullptr, *frameRateCombo = nullptr;
    QComboBox *videoSizeCombo = nullptr, *aspectCombo = nullptr;
    QLabel *audioCodecLabel = nullptr, *audioBitrateLabel = nullptr, *sampleRateLabel = nullptr;
    QLabel *channelsLabel = nullptr;
    QComboBox *audioCodecCombo = nullptr, *audioBitrateCombo = nullptr, *sampleRateCombo = nullptr;
    QComboBox *channelsCombo = nullptr;
    QGroupBox *outputBox = nullptr;
    QLabel *outputLabel = nullptr;
    QLineEdit *outputFolderEdit = nullptr;
    QPushButton *outputFolderButton = nullptr;
    QPushButton *convertButton = nullptr;
    TrimPanel *trimPanel = nullptr;

    // ---- actions and menus ----------------------------------------------
    QAction *addFilesAction = nullptr, *addFolderAction = nullptr, *removeAction = nullptr;
    QAction *clearAllAction = nullptr, *moveUpAction = nullptr, *moveDownAction = nullptr;
    QAction *convertAction = nullptr, *exitAction = nullptr, *chooseOutputFolderAction = nullptr;
    QMenu *queueContextMenu = nullptr;
    QMenu *fileMenu = nullptr, *skinMenu = nullptr, *toolsMenu = nullptr, *otherProductsMenu = nullptr;
    QMenu *helpMenu = nullptr;
    QList<QAction *> skinActions;    // Skin 1 to 18
    QList<QAction *> productActions; // Other products 1 to 7
    QAction *localHelpAction = nullptr, *homePageAction = nullptr, *supportAction = nullptr;
    QAction *feedbackAction = nullptr, *updateAction = nullptr, *aboutAction = nullptr;
    QMenu *languageMenu = nullptr;
    QAction *englishAction = nullptr, *chineseAction = nullptr; // checkable, one of them checked
    QAction *encoderLogAction = nullptr;                          // checkable
    QAction *pauseAction = nullptr; // Pause, or Resume while paused
    QMenu *parallelMenu = nullptr;  // simultaneous conversions, 1 to the cores
    QList<QAction *> parallelActions;
    // What the queue's context menu offers for the row under it.
    QAction *openOutputFolderAction = nullptr, *playOutputAction = nullptr, *showOutputAction = nullptr;
    QAction *convertAgainAction = nullptr, *removeFinishedAction = nullptr;

    // ---- dialogs (made by createDialogs) ----------------------------------
    WelcomeDialog *welcomeDialog = nullptr;
    UnsupportedFormatDialog *unsupportedFormatDialog = nullptr;
    OverwriteDialog *overwriteDialog = nullptr;
    AddFolderDialog *addFolderDialog = nullptr;
    OutputFolderDialog *outputFolderDialog = nullptr;
    OpenFilesDialog *openFilesDialog = nullptr; // made on first use

    // Texts from the language file that are shown later.
    QString statusReadyText;  // the idle status line
    QString statusRunTemplate; // "%s" takes the "item/count" counter
    QString clearAllQuestion;
    QString folderViewQuestion;
    QString finishInfoText;
    QString startCaption; // of Convert while idle
    QString stopCaption;  // of Convert while an encoder runs
    // Texts of later additions ("%1" ... placeholders); English until the
    // language file says otherwise.
    QString runCountsText;        // converted %1, skipped %2, failed %3
    QString failedJobsText;       // heads the list of files that failed
    QString badSettingText;       // heads a setting that cannot be used
    QString folderMissingText;    // %1: the folder; asks to create it
    QString badProfilesText;      // heads the profile files left out
    QString noFormatsText;        // %1: the profile folder
    QString closeDuringRunText;
    QString noUpdaterText;        // %1: the home page
    QString aboutText;            // %1: Zendrel's version, %2: FFmpeg's
    QStringList formatGroupTitles; // video, audio, devices
    QString statusBoxTitle;        // the status box's own caption
    QString queueStatusText;       // %1/%2 files, %3 %, %4 elapsed, %5 left, %6 speed
    QString notifyDoneText;        // %1 converted, %2 failed
    QString notifyTimeText;        // %1: the run's time
    QString pauseCaption, resumeCaption;
    QStringList stateTexts;        // the status column's words, in JobState order

    // ---- the queue ----------------------------------------------------------
    // Adds a path through the queue's rules (duplicates and unsupported
    // extensions are dropped without a word).
    void addFile(const QString &path);
    void addFiles(); // the open dialog
    void showAddFolderDialog();
    // Walks the folder in the background, adding what matches.
    void addFolder(const QString &folder, bool includeSubfolders, const QString &extension);
    void addDroppedPaths(const QStringList &paths);
    // Files and folders given on the command line or by a second start:
    // added as dropped ones, and the window comes to the front. During a
    // run they wait in the queue for the next Convert.
    void openFiles(const QStringList &paths);
    int selectedRow() const;
    void selectRow(int row);
    void removeSelected();
    void confirmClearAll();
    void clearQueue();
    void moveSelectedUp();
    void moveSelectedDown();
    void chooseOutputFolder();
    FolderScanner *folderScanner() const { return m_scanner; }

    // ---- formats -----------------------------------------------------------
    void loadFormats();
    // Reads the profile folders into the format list, its groups under titles.
    void fillFormatList();
    // Once the hardware check is done: its formats added or taken away,
    // the user's choice kept where it still exists.
    void offerWorkingHardware();
    HardwareEncoders *hardwareEncoders() const { return m_hardware; }
    void applySelectedFormat();
    // The bit-rate box offers the quality levels of the codec chosen now.
    void offerQualityLevels();
    // The run's settings: the chosen format and the boxes as they read now.
    JobSettings jobSettings() const;

    // ---- the run -------------------------------------------------------------
    // Convert: starts a run, or stops the one whose encoder runs.
    void convertOrStop();
    void startConversion();
    void stopConversion();
    // Enables or disables the editing controls and sets Convert's caption.
    void setIdle(bool idle);
    void resetStatus();
    void togglePause();
    void setMaxParallel(int count);
    // Converts the selected failed or stopped row again.
    void convertAgain();
    void showJobOutput();
    // The folder outputs go to, made when the user agrees; false when the
    // run must not start.
    bool prepareOutputFolder(const QString &folder);

    // ---- language, skins, help ---------------------------------------------
    void applyLanguage(const QString &languageFile);
    // A Skin menu entry: the look changes once the menu has closed; the
    // choice is stored for the next start.
    void chooseSkin(int index);
    void applySkin(int index);
    // Switches the texts to another language now and for later starts
    // (1: Chinese, 2: English).
    void chooseLanguage(int languageIndex);
    void setEncoderLog(bool on);
    void runUpdater();
    void showAbout();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void connectEngine();
    void installEncoder();
    void shutDown();
    void showJobProgress(quint64 id, const JobProgress &progress);
    void finishRun(const RunSummary &summary);
    void showFailedJobs(const RunSummary &summary);
    // The settings boxes as the selected profile leaves them.
    void restoreProfileLocks();
    QList<QComboBox *> settingBoxes() const;
    void updateQueueStatus();
    void updateRowActions();
    void notifyRunEnded(const RunSummary &summary);
    // The chosen format, the boxes and the number of simultaneous
    // conversions, for the next start.
    void saveChoices() const;
    void restoreChoices();
    void startRun(const QList<quint64> &only);
    // Where each control sits at the window's first size; a larger window
    // gives the extra room to the queue list.
    void placeControls();

    Settings m_settings;
    JobQueue *m_queue = nullptr;
    Runner *m_runner = nullptr;
    FolderScanner *m_scanner = nullptr;
    DesktopLinks *m_links = nullptr;
    SkinLoader *m_skinLoader = nullptr;
    ProfileCatalogue m_catalogue;
    HardwareEncoders *m_hardware = nullptr;
    QStringList m_catalogueHardware; // the working encoders the list was made with
    Profile m_profile;
    QString m_currentFormat;
    QString m_currentExtension;
    bool m_firstPaintDone = false;
    QHash<QComboBox *, bool> m_profileLocks; // box -> enabled by the profile
    MediaProbe *m_probe = nullptr;
    QueueEstimator *m_estimator = nullptr;
    QueueStore *m_store = nullptr;
    QStringList m_filesAfterRestore; // handed over while the saved queue was read
    DesktopNotifier *m_notifier = nullptr;
    QHash<QWidget *, QRect> m_designGeometry;
    QSize m_designSize;
    QString m_lastOutputFolder;
};

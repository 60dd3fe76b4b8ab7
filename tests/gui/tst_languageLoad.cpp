// Loading the language file: every key reaches its own target, through the
// settings layer's rules, once per program run.
#include "TestUtil.h"

#include "engine/running/Runner.h"
#include "gui/AddFolderDialog.h"
#include "gui/LanguageTable.h"
#include "engine/profiles/VideoQuality.h"
#include "engine/queue/JobQueue.h"
#include "gui/QueueViewModel.h"
#include "gui/MainWindow.h"
#include "gui/OutputFolderDialog.h"
#include "gui/OverwriteDialog.h"
#include "gui/SkinLoader.h"
#include "gui/TrimPanel.h"
#include "gui/UnsupportedFormatDialog.h"
#include "gui/WelcomeDialog.h"
#include "gui/ZendrelApplication.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QHeaderView>
#include <QMenuBar>
#include <QSignalSpy>

namespace {

// Joins section and key with a slash, e.g. id("frmMain", "Caption") gives "frmMain/Caption". This
// string keys both lookup tables in shownText and names each data row.
QString id(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

// A distinct text for every key, with characters beyond ASCII.
QString valueFor(const QString &section, const QString &key)
{
    // Both names are in the text, e.g. valueFor("App", "Title") gives "App.Title äß 中文". A text
    // that lands on the wrong target therefore shows which key it came from. The non-ASCII part
    // checks that the UTF-8 decoding holds.
    return QStringLiteral("%1.%2 äß 中文").arg(section, key);
}

// Builds a complete language file from LanguageTable::rows(), in table order, with CRLF line ends.
// Passing a section and key leaves out that one row, which is how missingKeyBlanksOnlyItsTarget
// makes a file that lacks a single key.
QByteArray fileWith(const QString &skipSection = {}, const QString &skipKey = {})
{
    QByteArray out;
    QString current;
    for (const LanguageTable::Row &row : LanguageTable::rows()) {
        // A header is written whenever a row's section differs from the previous row's. Rows of
        // one section that are not adjacent in the table would repeat that header.
        if (row.section != current) {
            current = row.section;
            // Each header is preceded by a CRLF, so the file starts with an empty line and a blank
            // line separates sections.
            out += "\r\n[" + current.toUtf8() + "]\r\n";
        }
        // The skip comes after the header is written. The section stays in the file even when the
        // left-out key is its only row.
        if (row.section == skipSection && row.key == skipKey)
            continue;
        // Key and value are both written as UTF-8 bytes, so the loader must decode UTF-8 to match
        // valueFor.
        out += row.key.toUtf8() + '=' + valueFor(row.section, row.key).toUtf8() + "\r\n";
    }
    return out;
}

// Maps a section to the window whose descendants carry that section's targets. Any other section,
// such as "App", gives nullptr. Those keys must be answered earlier in shownText through `special`
// or the prefix rule.
QWidget *windowOf(const QString &section)
{
    if (section == QLatin1String("frmMain"))
        return mainWindow();
    if (section == QLatin1String("frmDirectory"))
        return TestUtil::dialog<OutputFolderDialog>();
    if (section == QLatin1String("frmBatchAdd"))
        return TestUtil::dialog<AddFolderDialog>();
    if (section == QLatin1String("frmOverWrite"))
        return TestUtil::dialog<OverwriteDialog>();
    if (section == QLatin1String("frmUnSupportFormat"))
        return TestUtil::dialog<UnsupportedFormatDialog>();
    if (section == QLatin1String("frmHelpDialog"))
        return TestUtil::dialog<WelcomeDialog>();
    return nullptr;
}

// A column title as the queue list's header shows it.
QString header(int column)
{
    // Reads the horizontal header data of the queue view's model for the column. This checks the
    // model's text, not any painted header.
    return TestUtil::control<QTreeView>("queueView")->model()->headerData(column, Qt::Horizontal).toString();
}

// QAbstractButton covers both push buttons and check boxes, so one branch serves each of them. Any
// other type gives "<no caption>", a text no valueFor result equals, so the comparison fails and
// shows the mismatch.
QString captionOf(QObject *o)
{
    if (auto *l = qobject_cast<QLabel *>(o))
        return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(o))
        return b->text();
    if (auto *g = qobject_cast<QGroupBox *>(o))
        return g->title();
    if (auto *m = qobject_cast<QMenu *>(o))
        return m->title();
    if (auto *a = qobject_cast<QAction *>(o))
        return a->text();
    return QStringLiteral("<no caption>");
}

// The text a key reads as when a file lacks it: empty, or English for keys
// added after the first language files.
QString fallbackOf(const QString &section, const QString &key)
{
    // Linear search over the table. An unknown key gives a null QString, which compares equal to
    // an empty text.
    for (const LanguageTable::Row &row : LanguageTable::rows())
        if (row.section == section && row.key == key)
            return row.fallback;
    return {};
}

// The status column's word for a state; the percentage of a converting
// row given back as the "%1" it fills.
QString stateWord(JobState state)
{
    // A throwaway job is built only to feed stateText. Nothing is added to the queue.
    Job job;
    job.state = state;
    // 97 is an arbitrary marker percentage. Only the Running state is expected to show it.
    job.progress.percent = 97;
    // Turning the marker back into "%1" lets a template compare equal to the raw loaded text.
    // Texts without "97" come back unchanged. A loaded text that itself contained "97" would be
    // altered as well.
    return mainWindow()->queue()->stateText(job).replace(QLatin1String("97"), QLatin1String("%1"));
}

// The title the format list shows above a group's formats.
QString groupTitle(ProfileCatalogue::Group group)
{
    // The format combo holds title rows whose item data is empty, each placed above its group's
    // formats.
    QComboBox *formats = TestUtil::box("formatCombo");
    // Walks the catalogue entries and locates each one in the combo by its path.
    for (const ProfileCatalogue::Entry &entry : TestUtil::settingsPanel()->catalogue().entries()) {
        const int item = formats->findData(entry.path);
        // item > 0 rejects both "not found" (-1) and the first row, which has nothing above it.
        // The first entry of the group that has an empty-data row directly above it decides the
        // title.
        if (entry.group == group && item > 0 && formats->itemData(item - 1).toString().isEmpty())
            return formats->itemText(item - 1);
    }
    return QStringLiteral("<no group>");
}

// A quality level as the video bit-rate box offers it (the chosen format's
// codec has them).
QString levelShown(int level)
{
    // The levels exist only if the currently selected format's codec offers them. A format change
    // earlier in the run changes what this finds.
    QComboBox *box = TestUtil::box("videoBitrateCombo");
    // QList::value gives a default-constructed element for an index out of range, and that then
    // fails findData. A missing level is reported as "<no level>" instead of crashing.
    const int item = box->findData(VideoQuality::allLevels().value(level));
    return item >= 0 ? box->itemText(item) : QStringLiteral("<no level>");
}

// What the user sees (or a window holds) for one key, found independently
// of the loader: by the object name of the target control. The targets
// that are no control are listed in `special`.
QString shownText(const QString &section, const QString &key)
{
    // Built once, on the first call, by an immediately invoked lambda. Maps an id to the object
    // name of the control that shows it. Keys not listed here are looked up under their own key
    // name.
    static const QHash<QString, QString> controlNames = [] {
        QHash<QString, QString> names = {
            {id("frmMain", "ActionFileAdd"), "addFilesAction"},
            {id("frmMain", "ActionFileBatchAdd"), "addFolderAction"},
            {id("frmMain", "ActionConvertNow"), "convertAction"},
            {id("frmMain", "ActionFileDelete"), "removeAction"},
            {id("frmMain", "ActionFileClearAll"), "clearAllAction"},
            {id("frmMain", "ActionFileMoveUp"), "moveUpAction"},
            {id("frmMain", "ActionFileMoveDown"), "moveDownAction"},
            {id("frmMain", "ActionExit"), "exitAction"},
            {id("frmMain", "ActionSetDirectory"), "chooseOutputFolderAction"},
            {id("frmMain", "groupBoxStatus"), "statusBox"},
            {id("frmMain", "groupBoxSettings"), "settingsBox"},
            {id("frmMain", "groupBoxSettingsVideo"), "videoSettingsBox"},
            {id("frmMain", "groupBoxSettingsAudio"), "audioSettingsBox"},
            {id("frmMain", "groupBoxOutput"), "outputBox"},
            {id("frmMain", "groupBoxFormat"), "formatBox"},
            {id("frmMain", "LabelEditItemFile"), "trimFileLabel"},
            {id("frmMain", "LabelFileStartTime"), "trimStartLabel"},
            {id("frmMain", "LabelFileDuration"), "trimDurationLabel"},
            {id("frmMain", "LabelEditItemMinutes"), "trimUnitLabel"},
            {id("frmMain", "ButtonEditItemOK"), "trimOkButton"},
            {id("frmMain", "ButtonEditItemCancel"), "trimCancelButton"},
            {id("frmMain", "labelCurrentDecrption"), "currentFileLabel"},
            {id("frmMain", "labelCurrentProgress"), "currentProgressLabel"},
            {id("frmMain", "labelOutput"), "outputLabel"},
            {id("frmMain", "labelVideoCodec"), "videoCodecLabel"},
            {id("frmMain", "labelVideoBitrate"), "videoBitrateLabel"},
            {id("frmMain", "labelFrameRate"), "frameRateLabel"},
            {id("frmMain", "labelVideoSize"), "videoSizeLabel"},
            {id("frmMain", "labelAudioCodec"), "audioCodecLabel"},
            {id("frmMain", "labelAudioBitrate"), "audioBitrateLabel"},
            {id("frmMain", "labelSampleRate"), "sampleRateLabel"},
            {id("frmMain", "labelChannel"), "channelsLabel"},
            {id("frmMain", "LabelVideoAspect"), "aspectLabel"},
            {id("frmMain", "labelSpeed"), "speedLabel"},
            {id("frmMain", "N_Language"), "languageMenu"},
            {id("frmMain", "N_EncoderLog"), "encoderLogAction"},
            {id("frmMain", "N_About"), "aboutAction"},
            {id("frmMain", "N_Pause"), "pauseAction"},
            {id("frmMain", "N_Parallel"), "parallelMenu"},
            {id("frmMain", "N_OpenOutputFolder"), "openOutputFolderAction"},
            {id("frmMain", "N_PlayOutput"), "playOutputAction"},
            {id("frmMain", "N_ShowOutput"), "showOutputAction"},
            {id("frmMain", "N_ConvertAgain"), "convertAgainAction"},
            {id("frmMain", "N_RemoveFinished"), "removeFinishedAction"},
            {id("frmMain", "N_Tracks"), "tracksAction"},
            {id("frmMain", "N_ResumeChunks"), "resumeChunksAction"},
            {id("frmMain", "N_Split"), "splitMenu"},
            {id("frmMain", "SplitOff"), "splitOffAction"},
            {id("frmMain", "N_1"), "fileMenu"},
            {id("frmMain", "N_Skin"), "skinMenu"},
            {id("frmMain", "N_Tools"), "toolsMenu"},
            {id("frmMain", "N_OtherProducts"), "otherProductsMenu"},
            {id("frmMain", "N_Help"), "helpMenu"},
            {id("frmMain", "N_LocalHelp"), "localHelpAction"},
            {id("frmMain", "N_HomePage"), "homePageAction"},
            {id("frmMain", "N_Support"), "supportAction"},
            {id("frmMain", "N_FeedBack"), "feedbackAction"},
            {id("frmMain", "N_Update"), "updateAction"},
            {id("frmDirectory", "labelDiretroy"), "folderLabel"},
            {id("frmDirectory", "buttonOK"), "okButton"},
            {id("frmDirectory", "buttonCancel"), "cancelButton"},
            {id("frmBatchAdd", "labelDirectory"), "folderLabel"},
            {id("frmBatchAdd", "checkBoxIsSubDirectorie"), "includeSubfoldersCheck"},
            {id("frmBatchAdd", "labelFileNameExt"), "extensionLabel"},
            {id("frmBatchAdd", "labelNoticeFileNameExt"), "extensionHintLabel"},
            {id("frmBatchAdd", "buttonOK"), "okButton"},
            {id("frmBatchAdd", "buttonCancel"), "cancelButton"},
            {id("frmOverWrite", "labelDes"), "questionLabel"},
            {id("frmOverWrite", "buttonOverWrite"), "overwriteButton"},
            {id("frmOverWrite", "buttonIgnore"), "skipButton"},
            {id("frmOverWrite", "buttonAutoName"), "autoNameButton"},
            {id("frmOverWrite", "checkBoxNotice"), "applyToAllCheck"},
            {id("frmUnSupportFormat", "ButtonDownloadCodecs"), "downloadCodecsButton"},
            {id("frmUnSupportFormat", "ButtonCancel"), "closeButton"},
            {id("frmUnSupportFormat", "LabelErrorMsg"), "reportIntroLabel"},
            {id("frmUnSupportFormat", "ButtonSendErrorReport"), "sendReportButton"},
            {id("frmUnSupportFormat", "LabelUserName"), "userNameLabel"},
            {id("frmUnSupportFormat", "LabelUserEmail"), "emailLabel"},
            {id("frmUnSupportFormat", "LabelOrderID"), "orderIdLabel"},
            {id("frmUnSupportFormat", "LabelOrderIDNotice"), "orderIdNoticeLabel"},
            {id("frmHelpDialog", "labelWelcom"), "welcomeLabel"},
            {id("frmHelpDialog", "labelIntroduction"), "introductionLabel"},
            {id("frmHelpDialog", "checkBoxDontDisplay"), "dontShowAgainCheck"},
            {id("frmHelpDialog", "ButtonYes"), "yesButton"},
            {id("frmHelpDialog", "ButtonNo"), "noButton"},
        };
        // Numbered entries follow one pattern, e.g. N_Skin3 → skinAction3 and N_Product7 →
        // productAction7. This gives 18 skin entries and 7 product entries.
        for (int k = 1; k <= 18; ++k)
            names.insert(id("frmMain", QStringLiteral("N_Skin%1").arg(k)), QStringLiteral("skinAction%1").arg(k));
        for (int k = 1; k <= 7; ++k)
            names.insert(id("frmMain", QStringLiteral("N_Product%1").arg(k)), QStringLiteral("productAction%1").arg(k));
        return names;
    }();
    // Targets that are not a control's caption: the application title, window titles, header
    // columns, state words, combo items and tool tips. Each lambda runs at lookup time, so it
    // reads the program's current state, not the state at the first call.
    static const QHash<QString, std::function<QString()>> special = {
        {id("App", "Title"), [] { return ZendrelApplication::title(); }},
        {id("frmMain", "Caption"), [] { return mainWindow()->windowTitle(); }},
        {id("frmDirectory", "caption"), [] { return TestUtil::dialog<OutputFolderDialog>()->windowTitle(); }},
        {id("frmBatchAdd", "caption"), [] { return TestUtil::dialog<AddFolderDialog>()->windowTitle(); }},
        {id("frmOverWrite", "caption"), [] { return TestUtil::dialog<OverwriteDialog>()->windowTitle(); }},
        {id("frmUnSupportFormat", "caption"), [] { return TestUtil::dialog<UnsupportedFormatDialog>()->windowTitle(); }},
        {id("frmHelpDialog", "title"), [] { return TestUtil::dialog<WelcomeDialog>()->windowTitle(); }},
        {id("frmMain", "ListViewItem0"), [] { return header(0); }},
        {id("frmMain", "ListViewItem1"), [] { return header(1); }},
        {id("frmMain", "ListViewItem2"), [] { return header(2); }},
        {id("frmMain", "ListViewItem3"), [] { return header(3); }},
        {id("frmMain", "StatusWaiting"), [] { return stateWord(JobState::Waiting); }},
        {id("frmMain", "StatusRunning"), [] { return stateWord(JobState::Running); }},
        {id("frmMain", "StatusDone"), [] { return stateWord(JobState::Done); }},
        {id("frmMain", "StatusFailed"), [] { return stateWord(JobState::Failed); }},
        {id("frmMain", "StatusStopped"), [] { return stateWord(JobState::Stopped); }},
        {id("frmMain", "StatusSkipped"), [] { return stateWord(JobState::Skipped); }},
        {id("frmMain", "StatusUnreadable"), [] { return stateWord(JobState::Unreadable); }},
        {id("frmMain", "StatusPaused"), [] {
             // The paused text comes from the queue model itself. It assumes the view's model is a
             // QueueViewModel; otherwise qobject_cast gives nullptr.
             return qobject_cast<QueueViewModel *>(TestUtil::control<QTreeView>("queueView")->model())->pausedText();
         }},
        {id("frmMain", "FormatGroupVideo"), [] { return groupTitle(ProfileCatalogue::Group::Video); }},
        {id("frmMain", "FormatGroupAudio"), [] { return groupTitle(ProfileCatalogue::Group::Audio); }},
        {id("frmMain", "FormatGroupDevices"), [] { return groupTitle(ProfileCatalogue::Group::Devices); }},
        {id("frmMain", "QualityVisuallyLossless"), [] { return levelShown(0); }},
        {id("frmMain", "QualityHigh"), [] { return levelShown(1); }},
        {id("frmMain", "QualityMedium"), [] { return levelShown(2); }},
        {id("frmMain", "QualitySmallFile"), [] { return levelShown(3); }},
        {id("frmMain", "TargetSizeItem"), [] {
             // The target-size item is found by its item data, not by position, so other items in
             // the box may move without affecting it.
             QComboBox *box = TestUtil::box("videoBitrateCombo");
             // As in stateWord, the sample size 25 is turned back into "%1" so the template can be
             // compared.
             return box->itemText(box->findData(QStringLiteral("Size: 25 MB"))).replace(QLatin1String("25"), QLatin1String("%1"));
         }},
        {id("frmMain", "SpeedHint"), [] { return TestUtil::box("speedCombo")->toolTip(); }},
        {id("frmMain", "SpeedFaster"), [] { return TestUtil::box("speedCombo")->itemText(0); }},
        {id("frmMain", "SpeedBalanced"), [] { return TestUtil::box("speedCombo")->itemText(1); }},
        {id("frmMain", "SpeedSmaller"), [] { return TestUtil::box("speedCombo")->itemText(2); }},
        {id("frmMain", "SettingAuto"), [] { return TestUtil::box("aspectCombo")->itemText(0); }},
        {id("frmMain", "SplitLonger"), [] {
             // The 10 of the ten-unit split entry is replaced by "%1", in the same way as the
             // other templates.
             return TestUtil::action("splitAction10")->text().replace(QLatin1String("10"), QLatin1String("%1"));
         }},
        // Shown by rows whose conversion in chunks was interrupted.
        {id("frmMain", "StatusInterrupted"), [] { return TestUtil::text("frmMain", "StatusInterrupted"); }},
        // The open dialog is made on first use.
        {id("frmMain", "OpenFilesCaption"), [] { return TestUtil::text("frmMain", "OpenFilesCaption"); }},
    };
    // Texts held for later (messages, templates, the captions Convert and
    // Pause switch to, the track dialog and the open dialog's type labels,
    // made on first use): what the window holds.
    if (key.startsWith(QLatin1String("msg")) || key.startsWith(QLatin1String("String")) ||
        key.startsWith(QLatin1String("FileLength")) || key.startsWith(QLatin1String("Tracks")) ||
        key.startsWith(QLatin1String("FileType")))
        return TestUtil::text(section, key);
    // The prefix rule above comes first. A key starting with any of those prefixes is never looked
    // up in `special` or as a control.
    const QString k = id(section, key);
    if (special.contains(k))
        return special[k]();
    // `special` is checked before this point, so sections with no window, such as App, are already
    // answered.
    QWidget *window = windowOf(section);
    if (!window)
        return QStringLiteral("<no window for %1>").arg(section);
    // Falls back to the key itself as the object name when controlNames has no entry.
    const QString name = controlNames.value(k, key);
    // Dialogs are children of the main window: look for the main window's
    // controls outside them.
    QList<QObject *> found;
    // findChildren searches all descendants, so same-named controls in different dialogs
    // (okButton, cancelButton) would all match. The loop keeps only those owned by this window.
    for (QObject *o : window->findChildren<QObject *>(name)) {
        // Climbs to the nearest QDialog ancestor, if there is one.
        QObject *owner = o->parent();
        while (owner && !qobject_cast<QDialog *>(owner))
            owner = owner->parent();
        // No dialog ancestor means a main-window control. An owner equal to the window means a
        // control of the dialog being searched.
        if (!owner || owner == window)
            found << o;
    }
    // Exactly one control must match. Zero or several matches are reported with their count, e.g.
    // "<2 controls named okButton>", so the comparison fails with the reason visible.
    if (found.size() != 1)
        return QStringLiteral("<%1 controls named %2>").arg(found.size()).arg(name);
    return captionOf(found.first());
}

} // namespace

// Runs the program in-process with chosen language files and checks that each key's text reaches
// its target. A run is started per test function, or shared by all rows of one function, and is
// stopped by init, cleanup or startShipped.
class TestLanguageLoad : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    // Program directory created in tmp by initTestCase; start() and loadedBeforeFirstPaint run the
    // program from here.
    QString dir;
    // The language file that start() writes or removes before each start.
    QString languageFile;
    // True while a program run is active, so stop() only stops a run that exists.
    bool started = false;
    // The rows of a table over every key share one program run.
    QByteArray sharedBy;
    // Recreated in init and deleted in cleanup, so each test function or data row sees only its
    // own errors.
    TestUtil::ErrorRecorder *errors = nullptr;

    // Writes or removes the language file and starts a new run. It does not stop an earlier run;
    // init and cleanup must have done that already.
    void start(const QByteArray &language)
    {
        // Only a null QByteArray removes the file. An empty but non-null array writes an empty
        // file instead.
        if (language.isNull())
            QFile::remove(languageFile);
        else
            TestUtil::writeFile(languageFile, language);
        // The file has to be in place before this call, because the texts are read at the first
        // show.
        TestUtil::startProgram(dir);
        started = true;
        mainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
        // Waiting for the first paint means the first-show loading has finished before any check.
        QTRY_VERIFY(mainWindow()->firstPaintDone());
    }
    void startShared(const QByteArray &language)
    {
        // Later rows of the same test function reuse the running program. Their language argument
        // is ignored, and whatever earlier rows changed in the run stays in place.
        if (started && sharedBy == QTest::currentTestFunction())
            return;
        start(language);
        // Recorded after start, so a row whose start failed still marks the run as shared.
        sharedBy = QTest::currentTestFunction();
    }
    // Starts with a shipped language file (1 Chinese, 2 English), with or
    // without the skins.
    void startShipped(int language, bool skins)
    {
        // Shipped-language tests start their own runs, so any earlier run is stopped first, shared
        // or not.
        stop();
        // Each shipped run gets its own temporary directory, kept in `runs` until the test object
        // is destroyed. The directory therefore outlives the run that used it.
        QTemporaryDir *run = new QTemporaryDir;
        runs.emplace_back(run);
        const QString runDir = TestUtil::makeProgramDir(*run, false);
        TestUtil::writeFile(runDir + QStringLiteral("config.ini"),
                            QStringLiteral("[common]\r\nlanguage=%1\r\n[setting]\r\ndisplayHelpDialog=0\r\n").arg(language).toUtf8());
        if (!skins) {
            QVERIFY(QDir(runDir + QStringLiteral("skins")).removeRecursively());
            // The style sheet stays on qApp across runs in this process. Without clearing it, a
            // run without skins would still look skinned.
            qApp->setStyleSheet(QString()); // a skin an earlier start loaded
        }
        TestUtil::startProgram(runDir);
        started = true;
        mainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
        QTRY_VERIFY(mainWindow()->firstPaintDone());
    }
    // Owns the directories created by startShipped.
    std::vector<std::unique_ptr<QTemporaryDir>> runs;

    void stop()
    {
        // Also clears sharedBy, so the next startShared always starts a new run.
        if (started)
            TestUtil::stopProgram();
        started = false;
        sharedBy.clear();
    }

private slots:
    // One program directory serves every test that uses start(). Each run replaces only the
    // language file.
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        dir = TestUtil::makeProgramDir(tmp, false);
        TestUtil::writeFile(dir + QStringLiteral("config.ini"), "[setting]\r\ndisplayHelpDialog=0\r\n");
        // language/en.ini inside the program directory is the file that start() controls.
        languageFile = dir + QStringLiteral("language/en.ini");
    }
    void init()
    {
        // A run shared by the previous rows of this same function is kept. Any other run,
        // including one from a different shared function, is stopped.
        if (sharedBy != QTest::currentTestFunction())
            stop();
        // A fresh recorder per row, so errors from setting up an earlier row don't fail this one.
        errors = new TestUtil::ErrorRecorder;
    }
    void cleanup()
    {
        // Runs started by startShared outlive cleanup so the next row can reuse them. All other
        // runs end here.
        if (sharedBy.isEmpty())
            stop();
        delete errors;
        errors = nullptr;
    }
    void cleanupTestCase() { stop(); }

    // Every key of every table reaches its own target at the first show.
    void everyTargetGetsItsText_data()
    {
        // One data row per table row, named by its id, e.g. "frmMain/Caption".
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        for (const LanguageTable::Row &row : LanguageTable::rows())
            QTest::newRow(qPrintable(id(row.section, row.key))) << row.section << row.key;
    }
    void everyTargetGetsItsText()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        // Only the first row starts the program. Every row then reads its target from the same
        // run, loaded with the full file.
        startShared(fileWith());
        QCOMPARE(shownText(section, key), valueFor(section, key));
        // Errors from loading the file are recorded by the first row only, because later rows
        // share a run already loaded.
        QVERIFY2(errors->texts.isEmpty(), qPrintable(errors->texts.join('\n')));
    }

    // Buttons and menu entries bound to an action show its text; the status
    // line shows msgStatusReady with the same hint; message boxes and the
    // task bar carry the title.
    void targetsThatFollow()
    {
        // A fresh run, so these texts come from the first-show loading and not from applyLanguage.
        start(fileWith());
        const QString add = valueFor("frmMain", "ActionFileAdd");
        // The checks below depend on menu positions: file menu entries 0, 1, 8, 9 and 11.
        // Reordering the menu breaks them.
        const QList<QAction *> fileEntries = TestUtil::control<QMenu>("fileMenu")->actions();
        const QList<QAction *> contextEntries = TestUtil::control<QMenu>("queueContextMenu")->actions();
        QCOMPARE(TestUtil::control<QPushButton>("addButton")->text(), add);
        QCOMPARE(fileEntries.at(0)->text(), add);
        QCOMPARE(contextEntries.at(0)->text(), add);
        QCOMPARE(contextEntries.at(1)->text(), valueFor("frmMain", "ActionFileBatchAdd"));
        QCOMPARE(fileEntries.at(1)->text(), valueFor("frmMain", "ActionFileBatchAdd"));
        QCOMPARE(TestUtil::control<QPushButton>("removeButton")->text(), valueFor("frmMain", "ActionFileDelete"));
        QCOMPARE(TestUtil::control<QPushButton>("clearAllButton")->text(), valueFor("frmMain", "ActionFileClearAll"));
        QCOMPARE(TestUtil::control<QPushButton>("moveUpButton")->text(), valueFor("frmMain", "ActionFileMoveUp"));
        QCOMPARE(TestUtil::control<QPushButton>("moveDownButton")->text(), valueFor("frmMain", "ActionFileMoveDown"));
        QCOMPARE(TestUtil::control<QPushButton>("convertButton")->text(), valueFor("frmMain", "ActionConvertNow"));
        QCOMPARE(fileEntries.at(8)->text(), valueFor("frmMain", "ActionConvertNow"));
        QCOMPARE(fileEntries.at(9)->text(), valueFor("frmMain", "N_Pause"));
        QCOMPARE(fileEntries.at(11)->text(), valueFor("frmMain", "ActionExit"));
        QCOMPARE(TestUtil::control<QPushButton>("outputFolderButton")->text(), valueFor("frmMain", "ActionSetDirectory"));

        // The status line's text and tool tip must both equal the msgStatusReady text.
        const QString ready = valueFor("frmMain", "msgStatusReady");
        QCOMPARE(TestUtil::control<QLabel>("statusLine")->text(), ready);
        QCOMPARE(TestUtil::control<QLabel>("statusLine")->toolTip(), ready);

        const QString title = valueFor("App", "Title");
        QCOMPARE(ZendrelApplication::title(), title);
        // The program's title must also become Qt's application display name.
        QCOMPARE(QGuiApplication::applicationDisplayName(), title);
        // The first menu-bar entry is the file menu's own action, titled by N_1.
        QCOMPARE(mainWindow()->menuBar()->actions().at(0)->text(), valueFor("frmMain", "N_1"));
    }

    // A missing key blanks its own target, whatever the target held
    // before, and no other.
    void missingKeyBlanksOnlyItsTarget_data() { everyTargetGetsItsText_data(); }
    void missingKeyBlanksOnlyItsTarget()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        // Shared with the other rows of this function. Each row starts from the texts the previous
        // row's partial file left behind.
        startShared(fileWith());
        const QString partial = dir + QStringLiteral("partial.ini");
        // The partial file holds every key except this row's key.
        TestUtil::writeFile(partial, fileWith(section, key));
        // Reloads from the partial file in the running program. The previous row's blanked target
        // gets its text back from this file, which shows that a missing key blanks only its own
        // target.
        mainWindow()->applyLanguage(partial);
        // Keys added later read as their English text until a file has them.
        QCOMPARE(shownText(section, key), fallbackOf(section, key));
        // Every other key must still show its full value. With one call per row inside each data
        // row, this function makes a number of shownText calls equal to the square of the table's
        // size.
        for (const LanguageTable::Row &row : LanguageTable::rows())
            if (row.section != section || row.key != key)
                QCOMPARE(shownText(row.section, row.key), valueFor(row.section, row.key));
    }

    // Section and key names without regard to case; blanks and one pair of
    // quotes dropped; a value longer than 2047 bytes cut.
    void settingsLayerRules_data()
    {
        // Each row writes its own file and starts a fresh run, since start() is not shared.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // An upper-case section and key still match. An empty value is taken as given.
        QTest::newRow("caption in capitals, empty") << QByteArray("[FRMMAIN]\r\nCAPTION=\r\n") << "frmMain" << "Caption" << "";
        QTest::newRow("caption in small letters") << QByteArray("[frmmain]\r\ncaption=Small\r\n") << "frmMain" << "Caption" << "Small";
        QTest::newRow("title") << QByteArray("[APP]\r\nTITLE=Upper\r\n") << "App" << "Title" << "Upper";
        QTest::newRow("dialog key") << QByteArray("[FrmDirectory]\r\nLABELDIRETROY=Folder\r\n") << "frmDirectory" << "labelDiretroy" << "Folder";
        // Blanks around the key and the value are dropped: "labelOutput =   Save to:  " gives
        // "Save to:".
        QTest::newRow("blanks") << QByteArray("[frmMain]\r\nlabelOutput =   Save to:  \r\n") << "frmMain" << "labelOutput" << "Save to:";
        // The blanks inside the quotes are kept, because only the quotes are removed.
        QTest::newRow("double quotes") << QByteArray("[frmMain]\r\nlabelOutput=\" in quotes \"\r\n") << "frmMain" << "labelOutput" << " in quotes ";
        QTest::newRow("single quotes") << QByteArray("[frmMain]\r\nlabelOutput='single'\r\n") << "frmMain" << "labelOutput" << "single";
        // Only the outermost pair is removed: ""twice"" becomes "twice" with its inner quotes
        // kept.
        QTest::newRow("one pair only") << QByteArray("[frmMain]\r\nlabelOutput=\"\"twice\"\"\r\n") << "frmMain" << "labelOutput" << "\"twice\"";
        // A lone opening quote is not a pair, so it stays in the value.
        QTest::newRow("unmatched quote") << QByteArray("[frmMain]\r\nlabelOutput=\"open\r\n") << "frmMain" << "labelOutput" << "\"open";
        QTest::newRow("UTF-8") << QByteArray("[frmMain]\r\nlabelOutput=保存到:\r\n") << "frmMain" << "labelOutput" << "保存到:";
        // 3000 bytes of 'x' are cut to the first 2047.
        const QByteArray big(3000, 'x');
        QTest::newRow("3000 bytes") << QByteArray("[frmMain]\r\nmsgClearAll=" + big + "\r\n") << "frmMain" << "msgClearAll"
                                    << QString(2047, QLatin1Char('x'));
        // The cut falls inside the three bytes of 中: the broken tail goes.
        QTest::newRow("cut inside a character") << QByteArray("[frmMain]\r\nmsgClearAll=" + QByteArray(2046, 'y') + "中文\r\n")
                                                << "frmMain" << "msgClearAll" << QString(2046, QLatin1Char('y'));
    }
    void settingsLayerRules()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // Each row starts its own run; cleanup stops it because sharedBy stays empty.
        start(file);
        QCOMPARE(shownText(section, key), expected);
    }

    // No language file: every target blank, title included, no message,
    // and the program is usable.
    void noLanguageFile()
    {
        // A null array makes start() delete the language file, so the program starts with no file
        // at all.
        start(QByteArray());
        // Keys with an English fallback must show that fallback; the others must be empty. The
        // data row's id is shown on failure.
        for (const LanguageTable::Row &row : LanguageTable::rows())
            QVERIFY2(shownText(row.section, row.key) == row.fallback, qPrintable(id(row.section, row.key)));
        // The application title has no fallback; it stays empty.
        QCOMPARE(ZendrelApplication::title(), QString());
        QCOMPARE(TestUtil::control<QLabel>("statusLine")->toolTip(), QString());
        QCOMPARE(TestUtil::control<QPushButton>("convertButton")->text(), QString());
        QVERIFY2(errors->texts.isEmpty(), qPrintable(errors->texts.join('\n')));
        // Empty captions must not disable the conversion action.
        QVERIFY(TestUtil::action("convertAction")->isEnabled());
    }

    // Without a language file the program still converts: blank captions
    // change nothing in the run.
    void convertsWithoutLanguageFile()
    {
        // A separate program directory, built with makeProgramDir's second argument true, so this
        // run doesn't touch the shared one.
        QTemporaryDir run;
        const QString runDir = TestUtil::makeProgramDir(run, true);
        TestUtil::writeFile(runDir + QStringLiteral("config.ini"), "[setting]\r\ndisplayHelpDialog=0\r\n");
        QVERIFY(QFile::remove(runDir + QStringLiteral("language/en.ini")));
        const QString clip = run.filePath(QStringLiteral("clip.mkv"));
        const QString out = run.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        QProcess ffmpeg;
        // Needs ffmpeg on the PATH. It makes a one-second clip, 160x120 at 10 frames per second,
        // from a test pattern with a 440 Hz tone, using the mpeg4 and mp2 codecs.
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1",
                                                "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:v", "mpeg4",
                                                "-c:a", "mp2", "-shortest", clip});
        // Gives ffmpeg up to 60 seconds, then requires a zero exit code.
        QVERIFY(ffmpeg.waitForFinished(60000));
        QCOMPARE(ffmpeg.exitCode(), 0);

        TestUtil::startProgram(runDir);
        // Setting `started` lets cleanup stop this run, because sharedBy is empty.
        started = true;
        mainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
        QCOMPARE(TestUtil::control<QPushButton>("convertButton")->text(), QString());
        // The AVI profile must give the extension "avi", which is the name the output check below
        // expects.
        TestUtil::selectFormat(QStringLiteral("avi_mpeg4_mp3.pf"));
        QCOMPARE(TestUtil::settingsPanel()->currentExtension(), QStringLiteral("avi"));
        TestUtil::control<QLineEdit>("outputFolderEdit")->setText(out);
        mainWindow()->queue()->addFile(clip);
        QCOMPARE(TestUtil::control<QTreeView>("queueView")->model()->rowCount(), 1);

        // The question at the end, in the platform's words.
        bool asked = false;
        // Registered before the conversion is triggered, so the modal at the end of the run is
        // handled. The callback only records that it appeared.
        TestUtil::answerNextModal(QStringLiteral("No"), [&asked](QWidget *) { asked = true; });
        // The spy exists before trigger(), so runFinished can't be emitted before anyone listens.
        QSignalSpy finished(mainWindow()->runner(), &Runner::runFinished);
        TestUtil::action("convertAction")->trigger();
        QVERIFY(finished.wait(60000));
        // QTRY_VERIFY waits further, since the modal may come after runFinished.
        QTRY_VERIFY(asked);
        const QFileInfo converted(out + QStringLiteral("/clip.avi"));
        QVERIFY(converted.exists());
        // More than 1000 bytes rules out an empty or header-only output file.
        QVERIFY(converted.size() > 1000);
        QVERIFY2(errors->texts.isEmpty(), qPrintable(errors->texts.join('\n')));
    }

    // The file is read at the first show only: later shows, minimising and
    // restoring keep the texts even when the file has changed.
    void readAtFirstShowOnly()
    {
        // All three texts are read at the first show of this run.
        start("[frmMain]\r\nCaption=First\r\nlabelOutput=First\r\n[App]\r\nTitle=First\r\n");
        QCOMPARE(mainWindow()->windowTitle(), QStringLiteral("First"));
        TestUtil::writeFile(languageFile, "[frmMain]\r\nCaption=Second\r\nlabelOutput=Second\r\n[App]\r\nTitle=Second\r\n");
        // The file has changed on disk before the window is shown again.
        TestUtil::showMainWindowAgain();
        // Lets any handling of the show run before the texts are checked.
        QCoreApplication::processEvents();
        QCOMPARE(mainWindow()->windowTitle(), QStringLiteral("First"));
        QCOMPARE(TestUtil::control<QLabel>("outputLabel")->text(), QStringLiteral("First"));
        QCOMPARE(ZendrelApplication::title(), QStringLiteral("First"));
    }

    // The texts are in place when the window is first painted.
    void loadedBeforeFirstPaint()
    {
        // Only Caption is given, so captionAtFirstPaint can only be "Loaded" if the file was read
        // before the first paint.
        TestUtil::writeFile(languageFile, "[frmMain]\r\nCaption=Loaded\r\n");
        TestUtil::startProgram(dir);
        started = true;
        // Installed before show(), so the first Paint event is seen. captionAtFirstPaint is still
        // null until then.
        mainWindow()->installEventFilter(this);
        mainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
        QTRY_VERIFY(mainWindow()->firstPaintDone());
        // Removed so later events from the main window no longer reach the filter.
        mainWindow()->removeEventFilter(this);
        QCOMPARE(captionAtFirstPaint, QStringLiteral("Loaded"));
    }

    // ---- the shipped language files -------------------------------------------

    // Qt's own texts (file dialogs, message-box buttons) follow the
    // program's language.
    void qtTextsInTheLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("ok");
        QTest::addColumn<bool>("translated");
        // The Chinese row expects the OK button to read 确定 and the file dialog's label to be
        // translated. The English row expects both to stay untranslated.
        QTest::newRow("Chinese") << 1 << QStringLiteral("确定") << true;
        QTest::newRow("English") << 2 << QStringLiteral("OK") << false;
    }
    void qtTextsInTheLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, ok);
        QFETCH(bool, translated);
        startShipped(language, true);
        // A plain QMessageBox made by the test: its button texts come from Qt's own translations
        // for the loaded language.
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"), QMessageBox::Ok | QMessageBox::Cancel);
        // The mnemonic '&' is removed before comparing.
        QCOMPARE(box.button(QMessageBox::Ok)->text().remove('&'), ok);
        const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
        // Qt's file-dialog text counts as translated exactly when it differs from the English
        // source text.
        QCOMPARE(lookIn != QLatin1String("Look in:"), translated);
        QFileDialog dialog;
        // Only the non-native dialog has the lookInLabel child that is checked next.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto *label = dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"));
        QVERIFY(label);
        QCOMPARE(label->text(), lookIn);
    }

    // No dialog's title is cut: each is as wide as the desktop's title bar
    // needs for it, message boxes included.
    void dialogTitlesFit_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("Chinese") << 1;
        QTest::newRow("English") << 2;
    }
    void dialogTitlesFit()
    {
        QFETCH(int, language);
        startShipped(language, true);
        MainWindow *m = mainWindow();
        QStringList problems;
        // Collects every oversized or empty title into `problems`, so one run lists all of them. A
        // failed QVERIFY here returns only from the lambda.
        auto check = [&](QWidget *dialog) {
            const QString title = dialog->windowTitle();
            // Width of the bare title text in the title-bar font.
            const int text = QFontMetrics(ZendrelApplication::titleBarFont()).horizontalAdvance(title);
            // titleBarWidth must add room beyond the text itself. A result not larger than the
            // text width means it ignores the bar's other parts.
            const int need = ZendrelApplication::titleBarWidth(title);
            QVERIFY(need > text);
            // An empty title also counts as a problem, because the shipped files must give every
            // dialog a title.
            if (title.isEmpty() || need > dialog->width())
                problems << QStringLiteral("%1 \"%2\": %3 px wide, needs %4").arg(dialog->objectName(), title).arg(dialog->width()).arg(need);
        };
        for (QDialog *dialog : std::initializer_list<QDialog *>{TestUtil::dialog<OutputFolderDialog>(), TestUtil::dialog<AddFolderDialog>(), TestUtil::dialog<OverwriteDialog>(),
                                                               TestUtil::dialog<UnsupportedFormatDialog>(), TestUtil::dialog<WelcomeDialog>()}) {
            // Each dialog is shown before its width is read, then hidden again, so the next one is
            // checked alone.
            dialog->show();
            check(dialog);
            dialog->hide();
        }
        // The question boxes and error boxes carry the program's title.
        bool asked = false;
        // The handler is set before the action fires, so it catches the clear-all question box.
        // The box must carry the program's title and fit it.
        TestUtil::answerNextModal(QStringLiteral("qt_msgbox_buttonbox"), [&](QWidget *box) {
            asked = true;
            QCOMPARE(box->windowTitle(), ZendrelApplication::title());
            check(box);
            // Rejecting the box closes it without answering yes.
            qobject_cast<QDialog *>(box)->reject();
        });
        TestUtil::action("clearAllAction")->trigger();
        QVERIFY(asked);
        asked = false;
        // The second handler catches the error box opened by showError below.
        TestUtil::answerNextModal(QStringLiteral("close"), [&](QWidget *box) {
            asked = true;
            check(box);
        });
        // The sink is cleared only around this call, so the error shows up as a box and not in the
        // sink. It is restored right after, for the checks that follow.
        const auto sink = std::exchange(ZendrelApplication::errorSink(), nullptr);
        ZendrelApplication::showError(QStringLiteral("x"));
        ZendrelApplication::errorSink() = sink;
        QVERIFY(asked);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Without a skin every caption fits its control in the default font.
    void captionsFitWithoutSkin_data() { dialogTitlesFit_data(); }
    void captionsFitWithoutSkin()
    {
        QFETCH(int, language);
        // Starts without the skins directory, and loadedFile must then be empty.
        startShipped(language, false);
        QVERIFY(mainWindow()->skinLoader()->loadedFile().isEmpty());
        QStringList problems;
        const QList<QWidget *> windows = {mainWindow(), TestUtil::dialog<OutputFolderDialog>(), TestUtil::dialog<AddFolderDialog>(),
                                          TestUtil::dialog<OverwriteDialog>(), TestUtil::dialog<UnsupportedFormatDialog>(),
                                          TestUtil::dialog<WelcomeDialog>()};
        for (QWidget *window : windows) {
            for (QWidget *w : window->findChildren<QWidget *>()) {
                // Skips widgets that belong to another window (dialogs inside the main window) and
                // the two labels that show paths only in part.
                if (w->window() != window || w == TestUtil::control<QLabel>("statusLine") || w == TestUtil::control<QLabel>("trimFileNameLabel"))
                    continue; // another window's, or a path shown in part
                // Polishing first makes the style's final font and metrics apply before measuring.
                w->ensurePolished();
                if (auto *l = qobject_cast<QLabel *>(w); l && !l->text().isEmpty()) {
                    // A wrapping label needs enough height for its width. Any other label needs
                    // enough width for its text on one line.
                    const int need = l->wordWrap() ? l->heightForWidth(l->contentsRect().width())
                                                   : l->fontMetrics().horizontalAdvance(l->text());
                    const int has = l->wordWrap() ? l->contentsRect().height() : l->contentsRect().width();
                    if (need > has)
                        problems << QStringLiteral("%1 \"%2\": needs %3 px, has %4").arg(l->objectName(), l->text()).arg(need).arg(has);
                } else if (auto *b = qobject_cast<QPushButton *>(w); b && !b->text().isEmpty()) {
                    QStyleOptionButton option;
                    option.initFrom(b);
                    // The auto-default feature changes the content rectangle some styles give, so
                    // it must match the button's own setting.
                    option.features = b->autoDefault() ? QStyleOptionButton::AutoDefaultButton : QStyleOptionButton::None;
                    const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
                    // The mnemonic '&' takes no width. An icon adds its width plus a 4 px gap: a
                    // 60 px text with a 16 px icon needs 80 px.
                    const int need = b->fontMetrics().horizontalAdvance(QString(b->text()).remove('&')) +
                                     (b->icon().isNull() ? 0 : b->iconSize().width() + 4);
                    if (need > room.width())
                        problems << QStringLiteral("%1 \"%2\": needs %3 px, has %4").arg(b->objectName(), b->text()).arg(need).arg(room.width());
                }
            }
        }
        // All problems from every window are reported together.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

protected:
    // Main window title at the first Paint event. It stays null until that event.
    QString captionAtFirstPaint;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the first Paint is recorded: after it the string is no longer null.
        if (watched == mainWindow() && event->type() == QEvent::Paint && captionAtFirstPaint.isNull())
            captionAtFirstPaint = mainWindow()->windowTitle();
        // Passes the event on, so painting goes ahead as usual.
        return QObject::eventFilter(watched, event);
    }
};

ZENDREL_TEST_MAIN(TestLanguageLoad)
#include "tst_languageLoad.moc"

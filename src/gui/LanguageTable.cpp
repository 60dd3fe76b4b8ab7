#include "gui/LanguageTable.h"

#include "engine/program/IniFile.h"
#include "engine/queue/JobQueue.h"
#include "gui/AddFolderDialog.h"
#include "gui/MainWindow.h"
#include "gui/OutputFolderDialog.h"
#include "gui/OverwriteDialog.h"
#include "gui/TrackDialog.h"
#include "gui/TrimPanel.h"
#include "gui/UnsupportedFormatDialog.h"
#include "gui/WelcomeDialog.h"
#include "gui/ZendrelApplication.h"

#include <QAbstractButton>

namespace LanguageTable {

namespace {

using Apply = std::function<void(MainWindow &, const QString &)>;

void put(QLabel *l, const QString &t) { l->setText(t); }
void put(QAbstractButton *b, const QString &t) { b->setText(t); }
void put(QGroupBox *g, const QString &t) { g->setTitle(t); }
void put(QAction *a, const QString &t) { a->setText(t); }
void put(QMenu *m, const QString &t) { m->setTitle(t); }

// The caption of a control, action or menu entry.
template <typename Get>
Apply caption(Get get)
{
    return [get](MainWindow &w, const QString &t) {
        if (auto *target = get(w))
            put(target, t);
    };
}

template <typename Get>
Apply window(Get get)
{
    return [get](MainWindow &w, const QString &t) {
        if (QWidget *target = get(w))
            target->setWindowTitle(t);
    };
}

Apply column(int index)
{
    return [index](MainWindow &w, const QString &t) { w.queue()->setHeaderData(index, Qt::Horizontal, t); };
}

Apply held(QString MainWindow::*field)
{
    return [field](MainWindow &w, const QString &t) { w.*field = t; };
}

Apply heldUnsupported(QString UnsupportedFormatDialog::*field)
{
    return [field](MainWindow &w, const QString &t) {
        if (w.unsupportedFormatDialog)
            w.unsupportedFormatDialog->*field = t;
    };
}

// The idle status text is held and shown at once in the status line, whose
// hint always carries the same text.
void statusReady(MainWindow &w, const QString &t)
{
    w.statusReadyText = t;
    w.statusLine->setText(t);
    w.statusLine->setToolTip(t);
}

void applicationTitle(MainWindow &, const QString &t)
{
    ZendrelApplication::setTitle(t);
}

// Language files are UTF-8. A value cut at the byte limit may end inside a
// character; that broken tail is dropped rather than shown as a bad glyph.
QString decodeValue(QByteArray bytes)
{
    int i = bytes.size() - 1;
    int continuation = 0;
    while (i >= 0 && continuation < 3 && (uchar(bytes[i]) & 0xC0) == 0x80) {
        --i;
        ++continuation;
    }
    if (i >= 0) {
        const uchar lead = uchar(bytes[i]);
        const int need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        if (lead >= 0xC0 && continuation < need)
            bytes.truncate(i);
    }
    return QString::fromUtf8(bytes);
}

#define MAIN(member) [](MainWindow &w) { return w.member; }
#define DIALOG(dialog, member) [](MainWindow &w) { return w.dialog ? w.dialog->member : nullptr; }
#define DIALOG_WINDOW(dialog) [](MainWindow &w) -> QWidget * { return w.dialog; }

QList<Row> build()
{
    const QString app = QStringLiteral("App");
    const QString main = QStringLiteral("frmMain");
    const QString dir = QStringLiteral("frmDirectory");
    const QString batch = QStringLiteral("frmBatchAdd");
    const QString over = QStringLiteral("frmOverWrite");
    const QString unsup = QStringLiteral("frmUnSupportFormat");
    const QString help = QStringLiteral("frmHelpDialog");

    QList<Row> r = {
        {app, QStringLiteral("Title"), applicationTitle},

        {main, QStringLiteral("Caption"), window([](MainWindow &w) -> QWidget * { return &w; })},
        {main, QStringLiteral("ActionFileAdd"), caption(MAIN(addFilesAction))},
        {main, QStringLiteral("ActionFileBatchAdd"), caption(MAIN(addFolderAction))},
        {main, QStringLiteral("ActionConvertNow"), caption(MAIN(convertAction))},
        {main, QStringLiteral("ActionFileDelete"), caption(MAIN(removeAction))},
        {main, QStringLiteral("ActionFileClearAll"), caption(MAIN(clearAllAction))},
        {main, QStringLiteral("ActionFileMoveUp"), caption(MAIN(moveUpAction))},
        {main, QStringLiteral("ActionFileMoveDown"), caption(MAIN(moveDownAction))},
        {main, QStringLiteral("ActionExit"), caption(MAIN(exitAction))},
        {main, QStringLiteral("ActionSetDirectory"), caption(MAIN(chooseOutputFolderAction))},
        {main, QStringLiteral("ListViewItem0"), column(JobQueue::FileColumn)},
        {main, QStringLiteral("ListViewItem1"), column(JobQueue::StartTimeColumn)},
        {main, QStringLiteral("ListViewItem2"), column(JobQueue::DurationColumn)},
        {main, QStringLiteral("groupBoxStatus"), [](MainWindow &w, const QString &t) {
             w.statusBoxTitle = t; // the queue's figures join it during a run
             w.statusBox->setTitle(t);
         }},
        {main, QStringLiteral("groupBoxSettings"), caption(MAIN(settingsBox))},
        {main, QStringLiteral("groupBoxSettingsVideo"), caption(MAIN(videoSettingsBox))},
        {main, QStringLiteral("groupBoxSettingsAudio"), caption(MAIN(audioSettingsBox))},
        {main, QStringLiteral("groupBoxOutput"), caption(MAIN(outputBox))},
        {main, QStringLiteral("groupBoxFormat"), caption(MAIN(formatBox))},
        {main, QStringLiteral("LabelEditItemFile"), caption(MAIN(trimPanel->fileLabel))},
        {main, QStringLiteral("LabelFileStartTime"), caption(MAIN(trimPanel->startLabel))},
        {main, QStringLiteral("LabelFileDuration"), caption(MAIN(trimPanel->durationLabel))},
        {main, QStringLiteral("LabelEditItemMinutes"), caption(MAIN(trimPanel->unitLabel))},
        {main, QStringLiteral("ButtonEditItemOK"), caption(MAIN(trimPanel->okButton))},
        {main, QStringLiteral("ButtonEditItemCancel"), caption(MAIN(trimPanel->cancelButton))},
        {main, QStringLiteral("labelCurrentDecrption"), caption(MAIN(currentFileLabel))},
        {main, QStringLiteral("labelCurrentProgress"), caption(MAIN(currentProgressLabel))},
        {main, QStringLiteral("labelOutput"), caption(MAIN(outputLabel))},
        {main, QStringLiteral("labelVideoCodec"), caption(MAIN(videoCodecLabel))},
        {main, QStringLiteral("labelVideoBitrate"), caption(MAIN(videoBitrateLabel))},
        {main, QStringLiteral("labelFrameRate"), caption(MAIN(frameRateLabel))},
        {main, QStringLiteral("labelVideoSize"), caption(MAIN(videoSizeLabel))},
        {main, QStringLiteral("labelAudioCodec"), caption(MAIN(audioCodecLabel))},
        {main, QStringLiteral("labelAudioBitrate"), caption(MAIN(audioBitrateLabel))},
        {main, QStringLiteral("labelSampleRate"), caption(MAIN(sampleRateLabel))},
        {main, QStringLiteral("labelChannel"), caption(MAIN(channelsLabel))},
        {main, QStringLiteral("LabelVideoAspect"), caption(MAIN(aspectLabel))},
        {main, QStringLiteral("StringStartCaption"), held(&MainWindow::startCaption)},
        {main, QStringLiteral("StringStopCaption"), held(&MainWindow::stopCaption)},
        {main, QStringLiteral("msgStatusReady"), statusReady},
        {main, QStringLiteral("msgStatusRun"), held(&MainWindow::statusRunTemplate)},
        {main, QStringLiteral("msgClearAll"), held(&MainWindow::clearAllQuestion)},
        {main, QStringLiteral("msgFolderView"), held(&MainWindow::folderViewQuestion)},
        {main, QStringLiteral("msgFinishInfo"), held(&MainWindow::finishInfoText)},
        {main, QStringLiteral("N_1"), caption(MAIN(fileMenu))},
        {main, QStringLiteral("N_Skin"), caption(MAIN(skinMenu))},
    };
    for (int k = 1; k <= 18; ++k)
        r.append({main, QStringLiteral("N_Skin%1").arg(k),
                  caption([k](MainWindow &w) { return w.skinActions.value(k - 1); })});
    r.append({main, QStringLiteral("N_Tools"), caption(MAIN(toolsMenu))});
    r.append({main, QStringLiteral("N_OtherProducts"), caption(MAIN(otherProductsMenu))});
    for (int k = 1; k <= 7; ++k)
        r.append({main, QStringLiteral("N_Product%1").arg(k),
                  caption([k](MainWindow &w) { return w.productActions.value(k - 1); })});

    r += QList<Row>{
        {main, QStringLiteral("N_Help"), caption(MAIN(helpMenu))},
        {main, QStringLiteral("N_LocalHelp"), caption(MAIN(localHelpAction))},
        {main, QStringLiteral("N_HomePage"), caption(MAIN(homePageAction))},
        {main, QStringLiteral("N_Support"), caption(MAIN(supportAction))},
        {main, QStringLiteral("N_FeedBack"), caption(MAIN(feedbackAction))},
        {main, QStringLiteral("N_Update"), caption(MAIN(updateAction))},

        {dir, QStringLiteral("caption"), window(DIALOG_WINDOW(outputFolderDialog))},
        {dir, QStringLiteral("labelDiretroy"), caption(DIALOG(outputFolderDialog, folderLabel))},
        {dir, QStringLiteral("buttonOK"), caption(DIALOG(outputFolderDialog, okButton))},
        {dir, QStringLiteral("buttonCancel"), caption(DIALOG(outputFolderDialog, cancelButton))},

        {batch, QStringLiteral("caption"), window(DIALOG_WINDOW(addFolderDialog))},
        {batch, QStringLiteral("labelDirectory"), caption(DIALOG(addFolderDialog, folderLabel))},
        {batch, QStringLiteral("checkBoxIsSubDirectorie"), caption(DIALOG(addFolderDialog, includeSubfoldersCheck))},
        {batch, QStringLiteral("labelFileNameExt"), caption(DIALOG(addFolderDialog, extensionLabel))},
        {batch, QStringLiteral("labelNoticeFileNameExt"), caption(DIALOG(addFolderDialog, extensionHintLabel))},
        {batch, QStringLiteral("buttonOK"), caption(DIALOG(addFolderDialog, okButton))},
        {batch, QStringLiteral("buttonCancel"), caption(DIALOG(addFolderDialog, cancelButton))},

        {over, QStringLiteral("caption"), window(DIALOG_WINDOW(overwriteDialog))},
        {over, QStringLiteral("labelDes"), caption(DIALOG(overwriteDialog, questionLabel))},
        {over, QStringLiteral("buttonOverWrite"), caption(DIALOG(overwriteDialog, overwriteButton))},
        {over, QStringLiteral("buttonIgnore"), caption(DIALOG(overwriteDialog, skipButton))},
        {over, QStringLiteral("buttonAutoName"), caption(DIALOG(overwriteDialog, autoNameButton))},
        {over, QStringLiteral("checkBoxNotice"), caption(DIALOG(overwriteDialog, applyToAllCheck))},

        {unsup, QStringLiteral("caption"), window(DIALOG_WINDOW(unsupportedFormatDialog))},
        {unsup, QStringLiteral("ButtonDownloadCodecs"), caption(DIALOG(unsupportedFormatDialog, downloadCodecsButton))},
        {unsup, QStringLiteral("ButtonCancel"), caption(DIALOG(unsupportedFormatDialog, closeButton))},
        {unsup, QStringLiteral("LabelErrorMsg"), caption(DIALOG(unsupportedFormatDialog, reportIntroLabel))},
        {unsup, QStringLiteral("ButtonSendErrorReport"), caption(DIALOG(unsupportedFormatDialog, sendReportButton))},
        {unsup, QStringLiteral("msgUnSupportFormat"), heldUnsupported(&UnsupportedFormatDialog::messageTemplate)},
        {unsup, QStringLiteral("LabelUserName"), caption(DIALOG(unsupportedFormatDialog, userNameLabel))},
        {unsup, QStringLiteral("LabelUserEmail"), caption(DIALOG(unsupportedFormatDialog, emailLabel))},
        {unsup, QStringLiteral("LabelOrderID"), caption(DIALOG(unsupportedFormatDialog, orderIdLabel))},
        {unsup, QStringLiteral("LabelOrderIDNotice"), caption(DIALOG(unsupportedFormatDialog, orderIdNoticeLabel))},
        {unsup, QStringLiteral("msgPleaseInputEmail"), heldUnsupported(&UnsupportedFormatDialog::emailMissingText)},

        {help, QStringLiteral("title"), window(DIALOG_WINDOW(welcomeDialog))},
        {help, QStringLiteral("labelWelcom"), caption(DIALOG(welcomeDialog, welcomeLabel))},
        {help, QStringLiteral("labelIntroduction"), caption(DIALOG(welcomeDialog, introductionLabel))},
        {help, QStringLiteral("checkBoxDontDisplay"), caption(DIALOG(welcomeDialog, dontShowAgainCheck))},
        {help, QStringLiteral("ButtonYes"), caption(DIALOG(welcomeDialog, yesButton))},
        {help, QStringLiteral("ButtonNo"), caption(DIALOG(welcomeDialog, noButton))},
    };

    // Keys added later, with the English text as their fallback; they go at
    // the end of their section, so every section stays in one piece.
    QList<Row> later;
    auto added = [&later, &main](const char *key, Apply apply, const char *english) {
        later.append({main, QLatin1String(key), std::move(apply), QString::fromUtf8(english)});
    };
    added("msgRunCounts", held(&MainWindow::runCountsText), "Converted: %1, skipped: %2, failed: %3.");
    added("msgFailedJobs", held(&MainWindow::failedJobsText),
          "Some files could not be converted. Show the details for the reasons the encoder gave.");
    added("msgBadSetting", held(&MainWindow::badSettingText), "This setting cannot be used; please correct it:");
    added("msgFolderMissing", held(&MainWindow::folderMissingText),
          "The output folder %1 does not exist. Do you want to create it?");
    added("msgBadProfiles", held(&MainWindow::badProfilesText),
          "These format files could not be read and are not offered:");
    added("msgNoFormats", held(&MainWindow::noFormatsText),
          "No output formats were found in %1. Converting is not possible until format files are there.");
    added("msgCloseDuringRun", held(&MainWindow::closeDuringRunText),
          "Files are still being converted. Stop converting and close Zendrel?");
    added("msgNoUpdater", held(&MainWindow::noUpdaterText),
          "No updater is installed with this copy of Zendrel. New versions come with your system's package "
          "manager or from %1.");
    added("msgAbout", held(&MainWindow::aboutText), "Zendrel %1\n\nEncoder: %2");
    added("N_Language", caption(MAIN(languageMenu)), "Language");
    added("N_EncoderLog", caption(MAIN(encoderLogAction)), "Write encoder log");
    added("N_About", caption(MAIN(aboutAction)), "About Zendrel");
    added("N_Pause", [](MainWindow &w, const QString &t) {
        w.pauseCaption = t;
        w.pauseAction->setText(t);
    }, "Pause");
    added("StringResumeCaption", held(&MainWindow::resumeCaption), "Resume");
    added("N_Parallel", caption(MAIN(parallelMenu)), "Simultaneous conversions");
    added("N_OpenOutputFolder", caption(MAIN(openOutputFolderAction)), "Open output folder");
    added("N_PlayOutput", caption(MAIN(playOutputAction)), "Play output");
    added("N_ShowOutput", caption(MAIN(showOutputAction)), "Show encoder output");
    added("N_ConvertAgain", caption(MAIN(convertAgainAction)), "Convert again");
    added("N_RemoveFinished", caption(MAIN(removeFinishedAction)), "Remove finished rows");
    added("ListViewItem3", column(JobQueue::StatusColumn), "Status");
    static const char *const states[][2] = {
        {"StatusWaiting", "Waiting"}, {"StatusRunning", "Converting %1 %"}, {"StatusDone", "Done"},
        {"StatusFailed", "Failed"},   {"StatusStopped", "Stopped"},         {"StatusSkipped", "Skipped"},
        {"StatusUnreadable", "Unreadable"}};
    for (int s = 0; s < 7; ++s) {
        added(states[s][0], [s](MainWindow &w, const QString &t) {
            while (w.stateTexts.size() <= s)
                w.stateTexts << QString();
            w.stateTexts[s] = t;
            w.queue()->setStateTexts(w.stateTexts);
        }, states[s][1]);
    }
    added("msgQueueStatus", held(&MainWindow::queueStatusText), "%1/%2 files, %3 %, %4 elapsed, %5 left, %6x real time");
    added("msgNotifyDone", held(&MainWindow::notifyDoneText), "Converted %1 files, %2 failed");
    added("msgNotifyTime", held(&MainWindow::notifyTimeText), "Total time %1");
    for (int g = 0; g < 3; ++g) {
        static const char *const keys[] = {"FormatGroupVideo", "FormatGroupAudio", "FormatGroupDevices"};
        static const char *const english[] = {"Video", "Audio", "Devices"};
        added(keys[g], [g](MainWindow &w, const QString &t) {
            while (w.formatGroupTitles.size() <= g)
                w.formatGroupTitles << QString();
            w.formatGroupTitles[g] = t;
        }, english[g]);
    }
    added("N_Tracks", caption(MAIN(tracksAction)), "Tracks...");
    static const char *const trackTexts[][2] = {{"TracksCaption", "Tracks"},
                                                {"TracksAudio", "Audio tracks:"},
                                                {"TracksSubtitles", "Subtitles:"},
                                                {"TracksBurn", "Burn into the picture:"},
                                                {"TracksNoBurn", "(none)"}};
    for (int t = 0; t < TrackDialog::TextCount; ++t) {
        added(trackTexts[t][0], [t](MainWindow &w, const QString &text) {
            while (w.trackDialogTexts.size() <= t)
                w.trackDialogTexts << QString();
            w.trackDialogTexts[t] = text;
            if (w.trackDialog)
                w.trackDialog->setTexts(w.trackDialogTexts);
        }, trackTexts[t][1]);
    }
    qsizetype endOfMain = 0;
    for (qsizetype i = 0; i < r.size(); ++i)
        if (r.at(i).section == main)
            endOfMain = i + 1;
    for (qsizetype i = 0; i < later.size(); ++i)
        r.insert(endOfMain + i, later.at(i));
    return r;
}

#undef MAIN
#undef DIALOG
#undef DIALOG_WINDOW

} // namespace

const QList<Row> &rows()
{
    static const QList<Row> table = build();
    return table;
}

QStringList sections()
{
    QStringList out;
    for (const Row &row : rows())
        if (!out.contains(row.section))
            out << row.section;
    return out;
}

void apply(MainWindow &window, const QString &languageFile)
{
    for (const Row &row : rows())
        row.apply(window, decodeValue(Ini::readBytes(languageFile, row.section, row.key, row.fallback.toUtf8())));
    if (window.welcomeDialog)
        window.welcomeDialog->update();
}

void applyFallbacks(MainWindow &window)
{
    for (const Row &row : rows())
        if (!row.fallback.isEmpty())
            row.apply(window, row.fallback);
}

} // namespace LanguageTable

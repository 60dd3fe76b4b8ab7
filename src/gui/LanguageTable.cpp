/*
 * Builds, once, the ordered list of every language-file key with its section and, for later keys,
 * an English fallback, and turns a language file into a case-blind map of those keys' texts.
 * LanguageTexts::read walks the table row by row and reads each value from the file, dropping the
 * tail of a value cut inside a UTF-8 character. fallbacks() holds only the English of the later
 * keys. Sets can be merged, with the other set winning per key. apply() and hold() then copy a
 * held text into a widget, an action or a string, and leave the target untouched when the key is
 * absent.
 */
#include "gui/LanguageTable.h"

#include "engine/program/IniFile.h"
#include "gui/OpenFilesDialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>

namespace LanguageTable {

namespace {

// Rows come out in the order they are appended. App/Title comes first, then the original frmMain
// keys with the numbered skin and product keys in their places, then the later frmMain keys, and
// last the dialog sections, so each section's rows stay together.
QList<Row> build()
{
    const QString app = QStringLiteral("App");
    const QString main = QStringLiteral("frmMain");
    QList<Row> r = {{app, QStringLiteral("Title"), {}}};
    // Appends original keys to the given section; these carry an empty fallback.
    auto original = [&r](const QString &section, std::initializer_list<const char *> keys) {
        for (const char *key : keys)
            r.append({section, QLatin1String(key), {}});
    };
    original(main, {"Caption", "ActionFileAdd", "ActionFileBatchAdd", "ActionConvertNow", "ActionFileDelete",
                    "ActionFileClearAll", "ActionFileMoveUp", "ActionFileMoveDown", "ActionExit", "ActionSetDirectory",
                    "ListViewItem0", "ListViewItem1", "ListViewItem2", "groupBoxStatus", "groupBoxSettings",
                    "groupBoxSettingsVideo", "groupBoxSettingsAudio", "groupBoxOutput", "groupBoxFormat",
                    "LabelEditItemFile", "LabelFileStartTime", "LabelFileDuration", "LabelEditItemMinutes",
                    "ButtonEditItemOK", "ButtonEditItemCancel", "labelCurrentDecrption", "labelCurrentProgress",
                    "labelOutput", "labelVideoCodec", "labelVideoBitrate", "labelFrameRate", "labelVideoSize",
                    "labelAudioCodec", "labelAudioBitrate", "labelSampleRate", "labelChannel", "LabelVideoAspect",
                    "StringStartCaption", "StringStopCaption", "msgStatusReady", "msgStatusRun", "msgClearAll",
                    "msgFolderView", "msgFinishInfo", "N_1", "N_Skin"});
    // Expands to N_Skin1 through N_Skin18, matching the eighteen skin entries that the main menus
    // number from 1.
    for (int k = 1; k <= 18; ++k)
        r.append({main, QStringLiteral("N_Skin%1").arg(k), {}});
    original(main, {"N_Tools", "N_OtherProducts"});
    // N_Product1 to N_Product7, the same count as the entries of the Other products menu.
    for (int k = 1; k <= 7; ++k)
        r.append({main, QStringLiteral("N_Product%1").arg(k), {}});
    original(main, {"N_Help", "N_LocalHelp", "N_HomePage", "N_Support", "N_FeedBack", "N_Update"});

    // Keys added later, with the English text as their fallback; they go at
    // the end of the main window's section, so every section stays in one
    // piece.
    auto added = [&r, &main](const char *key, const char *english) {
        // Each key appended here gets a non-empty fallback, and fallbacks() selects rows by
        // exactly that.
        r.append({main, QLatin1String(key), QString::fromUtf8(english)});
    };
    added("msgRunTally", "Converted: %1, failed: %2, skipped: %3, unreadable: %4, not converted: %5.");
    added("msgFailedJobs", "Some files could not be converted. Show the details for the reasons the encoder gave.");
    added("msgOutputRefused", "The encoder refused the output format or a setting: %1. Choose another and convert again.");
    added("msgBadSetting", "This setting cannot be used; please correct it:");
    added("msgFolderMissing", "The output folder %1 does not exist. Do you want to create it?");
    added("msgBadProfiles", "These format files could not be read and are not offered:");
    added("msgNoFormats", "No output formats were found in %1. Converting is not possible until format files are there.");
    added("msgCloseDuringRun", "Files are still being converted. Stop converting and close Zendrel?");
    // MainMenus::runUpdater fills %1 with the home page from the settings.
    added("msgNoUpdater", "No updater is installed with this copy of Zendrel. New versions come with your system's "
                          "package manager or from %1.");
    // MainMenus::showAbout turns each literal backslash-n into a line break, then fills %1 with
    // the application version and %2 with the first line FFmpeg prints.
    added("msgAbout", "Zendrel %1\n\nEncoder: %2");
    added("N_Language", "Language");
    added("N_EncoderLog", "Write encoder log");
    added("N_About", "About Zendrel");
    added("N_Pause", "Pause");
    added("StringResumeCaption", "Resume");
    added("N_Parallel", "Simultaneous conversions");
    added("N_OpenOutputFolder", "Open output folder");
    added("N_PlayOutput", "Play output");
    added("N_ShowOutput", "Show encoder output");
    added("N_ConvertAgain", "Convert again");
    added("N_RemoveFinished", "Remove finished rows");
    added("ListViewItem3", "Status");
    added("StatusWaiting", "Waiting");
    added("StatusRunning", "Converting %1 %");
    added("StatusDone", "Done");
    added("StatusFailed", "Failed");
    added("StatusStopped", "Stopped");
    added("StatusSkipped", "Skipped");
    added("StatusUnreadable", "Unreadable");
    added("msgQueueStatus", "%1/%2 files, %3 %, %4 elapsed, %5 left, %6x real time");
    added("msgNotifyDone", "Converted %1 files, %2 failed");
    added("msgNotifyTime", "Total time %1");
    added("FormatGroupVideo", "Video");
    added("FormatGroupAudio", "Audio");
    added("FormatGroupDevices", "Devices");
    added("StatusPaused", "Paused");
    added("FileLengthShown", "(%1)");
    added("FileLengthHint", "The length of the whole file: %1");
    added("msgMinutesTooBig", "%1 %2: the minutes must be below 60.");
    added("msgSecondsTooBig", "%1 %2: the seconds must be below 60.");
    added("msgStartPastEnd", "%1 %2 is not within the file: it is %3 long.");
    added("msgFolderNotFullPath", "%1 is not a full path: it must start with /.");
    added("msgFolderDoesNotExist", "The output folder %1 does not exist.");
    added("msgFolderNotAFolder", "The output folder %1 is not a folder.");
    added("msgFolderNotWritable", "The output folder %1 cannot be written to.");
    added("msgFolderMadeOnConvert", "%1 does not exist yet; Convert offers to make it.");
    added("msgNoSuchFolder", "%1 is not a folder.");
    added("msgNoFfmpeg", "FFmpeg was not found");
    added("QualityVisuallyLossless", "Quality: visually lossless");
    added("QualityHigh", "Quality: high");
    added("QualityMedium", "Quality: medium");
    added("QualitySmallFile", "Quality: small file");
    added("TargetSizeItem", "Size: %1 MB");
    added("labelSpeed", "Speed:");
    added("SpeedHint", "How long the video encoder may take: faster gives a larger file, smaller file takes longer; balanced is the encoder's own default");
    added("SpeedFaster", "faster");
    added("SpeedBalanced", "balanced");
    added("SpeedSmaller", "smaller file");
    added("N_Tracks", "&Tracks...");
    added("TracksCaption", "Tracks");
    added("TracksAudio", "Audio tracks:");
    added("TracksSubtitles", "Subtitles:");
    added("TracksBurn", "Burn into the picture:");
    added("TracksNoBurn", "(none)");
    added("SettingAuto", "auto");
    added("TracksMono", "mono");
    added("TracksStereo", "stereo");
    added("TracksChannels", "%1 ch");
    // The engine's own sentences, word for word as it writes them: a
    // sentence that matches one is shown in the language's words.
    added("msgSizeBelowSound", "a target size of %1 is less than the sound alone (%2 at %3); the smallest size that works is %4");
    // Since a sentence is recognised by matching, this English must stay identical to the engine's
    // wording, placeholders included, or the translation is no longer found.
    added("msgSizeBelowFloor", "a target size of %1 leaves %2 for the %3x%4 video, below the least it needs (%5); the "
                               "smallest size that works is %6");
    added("msgSizeUnsupported", "%1 cannot aim at a file size (%2 can); give a bit rate");
    added("msgEncoderOwnCodec", "the encoder's own choice of video codec");
    added("msgExpectSizeForm", "a size in megabytes as \"Size: N MB\", such as \"Size: 25 MB\"");
    added("msgExpectBitrate", "a bit rate in kbit/s, such as 800");
    added("msgExpectFrameRate", "frames a second, such as 25 or 29.97");
    added("msgExpectFrameSize", "width x height, such as 640x480");
    added("msgExpectSampleRate", "a sample rate in Hz, such as 44100");
    added("msgExpectNoLevels", "a bit rate in kbit/s (%1 has no quality levels)");
    added("msgExpectNoSize", "a bit rate in kbit/s (%1 cannot aim at a file size)");
    added("msgNoStreams", "No audio or video stream found.");
    added("OpenFilesCaption", "Open video files");
    added("N_Split", "Split long files");
    added("SplitOff", "Off");
    added("SplitLonger", "Files longer than %1 minutes");
    added("StatusInterrupted", "Interrupted, %1 of %2 parts done");
    added("N_ResumeChunks", "Resume");
    // The open-files dialog's type texts are spliced into frmMain here, each with the key and
    // English that the type supplies.
    for (const OpenFilesDialog::TypeText &type : OpenFilesDialog::typeTexts())
        r.append({main, type.key, type.english});
    // Why a file cannot be read, as FFmpeg's reader says it after the
    // file's name (its most common words), and a name Zendrel cannot open.
    added("msgReadInvalidData", "%1: Invalid data found when processing input");
    // Each keeps the file name as %1 in front, in the same order as the reader's message.
    added("msgReadNoSuchFile", "%1: No such file or directory");
    added("msgReadPermission", "%1: Permission denied");
    added("msgReadIsFolder", "%1: Is a directory");
    added("msgReadEndOfFile", "%1: End of file");
    added("msgReadIoError", "%1: Input/output error");
    added("msgUndecodableName", "the name is not valid UTF-8, so Zendrel cannot open it: rename it (convmv converts names "
                                "from other encodings) and add it again");

    // Like original(), but it takes the section as a C string; every dialog key is an original one
    // with no fallback.
    auto dialog = [&r](const char *section, std::initializer_list<const char *> keys) {
        for (const char *key : keys)
            r.append({QLatin1String(section), QLatin1String(key), {}});
    };
    // Keys are spelled exactly as the language files spell them: the lookup ignores case but not
    // spelling.
    dialog("frmDirectory", {"caption", "labelDiretroy", "buttonOK", "buttonCancel"});
    dialog("frmBatchAdd", {"caption", "labelDirectory", "checkBoxIsSubDirectorie", "labelFileNameExt",
                           "labelNoticeFileNameExt", "buttonOK", "buttonCancel"});
    dialog("frmOverWrite", {"caption", "labelDes", "buttonOverWrite", "buttonIgnore", "buttonAutoName", "checkBoxNotice"});
    dialog("frmUnSupportFormat", {"caption", "ButtonDownloadCodecs", "ButtonCancel", "LabelErrorMsg",
                                  "ButtonSendErrorReport", "msgUnSupportFormat", "LabelUserName", "LabelUserEmail",
                                  "LabelOrderID", "LabelOrderIDNotice", "msgPleaseInputEmail"});
    dialog("frmHelpDialog", {"title", "labelWelcom", "labelIntroduction", "checkBoxDontDisplay", "ButtonYes", "ButtonNo"});
    // Returned by value once; rows() keeps the only lasting copy.
    return r;
}

} // namespace

const QList<Row> &rows()
{
    // A function-local static is initialised on the first call, which C++11 makes thread-safe, and
    // the same list is returned after that. Callers may therefore keep the reference for the
    // program's life.
    static const QList<Row> table = build();
    return table;
}

QStringList sections()
{
    QStringList out;
    // Keeps each section name at its first row, which gives the reading order: App, frmMain, then
    // the five dialogs.
    for (const Row &row : rows())
        if (!out.contains(row.section))
            out << row.section;
    return out;
}

} // namespace LanguageTable

namespace {

QString idOf(const QString &section, const QString &key)
{
    // Lower-casing makes matching case-blind, so frmMain/N_Skin and FRMMAIN/n_skin are one id. Two
    // rows differing only in case would share one entry, and the later insert would win.
    return (section + QLatin1Char('/') + key).toLower();
}

// Language files are UTF-8. A value cut at the byte limit may end inside a
// character; that broken tail is dropped rather than shown as a bad glyph.
QString decodeValue(QByteArray bytes)
{
    // Steps back over at most three trailing continuation bytes (10xxxxxx), counting them, to
    // reach the byte that began the last character.
    int i = bytes.size() - 1;
    int continuation = 0;
    while (i >= 0 && continuation < 3 && (uchar(bytes[i]) & 0xC0) == 0x80) {
        --i;
        ++continuation;
    }
    if (i >= 0) {
        const uchar lead = uchar(bytes[i]);
        // The lead byte tells how many continuation bytes must follow: three from 0xF0, two from
        // 0xE0, one from 0xC0, and none below 0xC0, which is ASCII or a stray continuation byte.
        const int need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        // Worked example: a value ending in 0xE4 0xB8 has one continuation but needs two, so both
        // bytes are cut. A complete 0xC3 0xA9 has one of one and stays. An empty value, or one to
        // three continuation bytes alone, leaves i at -1 and is decoded unchanged.
        if (lead >= 0xC0 && continuation < need)
            bytes.truncate(i);
    }
    return QString::fromUtf8(bytes);
}

} // namespace

LanguageTexts LanguageTexts::read(const QString &languageFile)
{
    LanguageTexts texts;
    // Inserts a text for every row, even when the file lacks it. An original key then holds an
    // empty text, so apply() blanks its target, while a later key holds its fallback, passed as
    // the default bytes and decoded like any read value.
    for (const LanguageTable::Row &row : LanguageTable::rows())
        texts.m_texts.insert(idOf(row.section, row.key),
                             decodeValue(Ini::readBytes(languageFile, row.section, row.key, row.fallback.toUtf8())));
    return texts;
}

LanguageTexts LanguageTexts::fallbacks()
{
    LanguageTexts texts;
    // Rows with an empty fallback are skipped, so applying this set leaves the targets of original
    // keys as they are.
    for (const LanguageTable::Row &row : LanguageTable::rows())
        if (!row.fallback.isEmpty())
            texts.m_texts.insert(idOf(row.section, row.key), row.fallback);
    return texts;
}

void LanguageTexts::set(const QString &section, const QString &key, const QString &text)
{
    // Replaces any text already held under the same case-blind id.
    m_texts.insert(idOf(section, key), text);
}

void LanguageTexts::merge(const LanguageTexts &other)
{
    // QHash::insert replaces existing values, so the other set's texts win, and keys that only
    // this set holds are kept.
    for (auto it = other.m_texts.cbegin(); it != other.m_texts.cend(); ++it)
        m_texts.insert(it.key(), it.value());
}

bool LanguageTexts::contains(const QString &section, const QString &key) const
{
    return m_texts.contains(idOf(section, key));
}

QString LanguageTexts::value(const QString &section, const QString &key) const
{
    // An absent id gives an empty QString, which looks the same as a key held as empty; contains()
    // tells the two apart.
    return m_texts.value(idOf(section, key));
}

void LanguageTexts::apply(QObject *target, const QString &section, const QString &key) const
{
    const auto it = m_texts.constFind(idOf(section, key));
    // A null target or an absent key returns before anything changes.
    if (!target || it == m_texts.constEnd())
        return;
    const QString &text = *it;
    // Order matters: QLabel, QAbstractButton, QGroupBox and QMenu are all QWidgets, so they are
    // tested before the last branch, which would otherwise set their window title. A QObject of
    // none of these kinds is left unchanged.
    if (auto *label = qobject_cast<QLabel *>(target))
        label->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(target))
        button->setText(text);
    else if (auto *box = qobject_cast<QGroupBox *>(target))
        box->setTitle(text);
    else if (auto *action = qobject_cast<QAction *>(target))
        action->setText(text);
    else if (auto *menu = qobject_cast<QMenu *>(target))
        menu->setTitle(text);
    else if (auto *window = qobject_cast<QWidget *>(target))
        window->setWindowTitle(text);
}

void LanguageTexts::hold(QString &field, const QString &section, const QString &key) const
{
    const auto it = m_texts.constFind(idOf(section, key));
    // When the key is absent, field keeps its old value, for example when the set came from
    // fallbacks() and the key is an original one.
    if (it != m_texts.constEnd())
        field = *it;
}

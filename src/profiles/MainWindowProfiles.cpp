// The format list and the setting boxes of the main window.
#include "mainwindow/TfrmMain.h"

#include "engine/Errors.h"
#include "engine/TextHelpers.h"
#include "app/TfrmCommon.h"
#include "engine/Profile.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>

// Reads every *.pf file directly inside the program's profile folder, adds one entry per file
// labelled "name(*.ext)" with the file's path as item data, then selects the first entry and
// applies it through ActionChangeProfileExecute. With no profile files the combo stays empty, its
// index stays -1, and that call throws.
void TfrmMain::ActionLoadProfileExecute()
{
    const QString folder = frmCommon->ProgramDir + QStringLiteral("profile/");

    // The listing order is the file system's; hidden and system entries
    // count, folders do not.
    QStringList paths;
    // No Subdirectories flag is passed, so only files directly in the folder are listed.
    QDirIterator it(folder, {QStringLiteral("*.pf")},
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isDir())
            continue;
        paths.append(it.filePath());
        // Lets pending events through between entries so the window keeps responding during a long
        // listing.
        QCoreApplication::processEvents();
    }

    ComboBoxFormatSelect->clear();
    try {
        for (const QString &path : paths) {
            // VideoProfile serves as scratch space here; after the loop it holds the last file
            // read, not the selected one.
            VideoProfile->loadFromFile(path);
            ComboBoxFormatSelect->addItem(
                VideoProfile->name + QStringLiteral("(*.") + VideoProfile->extension + QLatin1Char(')'), path);
        }
    } catch (...) {
        // The entries so far stay, but none is selected or applied.
        ComboBoxFormatSelect->setCurrentIndex(-1);
        throw;
    }

    ComboBoxFormatSelect->setCurrentIndex(0);
    // Reloads the selected entry's file so that VideoProfile, the setting boxes and CurrentFormat
    // match the entry shown.
    ActionChangeProfileExecute();
}

void TfrmMain::ActionChangeProfileExecute()
{
    const int index = ComboBoxFormatSelect->currentIndex();
    // Throws when nothing is selected (index -1), as after clear() on an empty list.
    if (index < 0 || index >= ComboBoxFormatSelect->count())
        throw Errors::listIndex(index);
    const QString path = ComboBoxFormatSelect->itemData(index).toString();

    QCoreApplication::processEvents();
    VideoProfile->loadFromFile(path);
    QCoreApplication::processEvents();

    const Profile &p = *VideoProfile;
    // Fills each setting box from the same fields of the loaded profile: its default, its
    // ";"-separated choices and its enabled flag.
    FillSettingBox(p.videoCodec.defaultValue, p.videoCodec.values, ComboBoxVideoCodec, p.videoCodec.enabled);
    FillSettingBox(p.videoBitrate.defaultValue, p.videoBitrate.values, comboBoxVideoBitrate, p.videoBitrate.enabled);
    FillSettingBox(p.frameRate.defaultValue, p.frameRate.values, comboBoxFrameRate, p.frameRate.enabled);
    FillSettingBox(p.videoSize.defaultValue, p.videoSize.values, comboBoxVideoSize, p.videoSize.enabled);
    FillSettingBox(p.audioCodec.defaultValue, p.audioCodec.values, ComboBoxAudioCodec, p.audioCodec.enabled);
    FillSettingBox(p.audioBitrate.defaultValue, p.audioBitrate.values, comboBoxAudioBitrate, p.audioBitrate.enabled);
    FillSettingBox(p.sampleRate.defaultValue, p.sampleRate.values, comboBoxSampleRate, p.sampleRate.enabled);
    FillSettingBox(p.channels.defaultValue, p.channels.values, comboBoxChannel, p.channels.enabled);

    CurrentFormat = p.formatName;
    CurrentExtension = p.extension;
}

// Goes through the action so the same handler runs as when the menu item is used.
void TfrmMain::ComboBoxFormatSelectChange() { ActionChangeProfile->trigger(); }

void TfrmMain::FillSettingBox(const QString &defaultValue, const QString &values, QComboBox *box, bool enabled)
{
    box->clear();
    // With values "-1;128;192" and default "192", the box lists "auto", "128", "192" and selects
    // index 2.
    const QStringList items = TextHelpers::splitToList(values, QStringLiteral(";"));
    int selection = -1;
    for (int i = 0; i < items.size(); ++i) {
        // Compared before "-1" becomes "auto"; the last match wins.
        if (items.at(i) == defaultValue)
            selection = i;
        box->addItem(items.at(i) == QLatin1String("-1") ? QStringLiteral("auto") : items.at(i));
    }
    if (selection >= 0) {
        box->setCurrentIndex(selection);
    } else if (box->isEditable()) {
        // Shown as typed text, selecting nothing.
        box->setCurrentIndex(-1);
        // An editable box whose default "160" is missing from its list shows "160" as typed text.
        box->setEditText(defaultValue);
    } else {
        // A pick-only box can only show an entry of its list.
        box->setCurrentIndex(box->findText(defaultValue, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    box->setEnabled(enabled);
}

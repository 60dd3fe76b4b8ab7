#pragma once
// Where Zendrel's files are, for the two ways it is laid out on disk:
//
// - A program folder (the build's Zendrel/, or a copy of it anywhere): the
//   shipped data and the encoder carrier sit beside the executable, and so
//   do the user's files (config.ini, the log, the extracted encoder) as long
//   as the folder is writable.
// - An installed program: <prefix>/bin/zendrel, recognised by
//   <prefix>/share/zendrel/ beside that bin/ folder. The data is read from
//   <prefix>/share/zendrel/ and the encoder runs from <prefix>/lib/zendrel/.
//
// The user's files go to the XDG folders when the program is installed
// (even for root, who could write to /usr/bin) or its folder is read-only:
// config.ini to $XDG_CONFIG_HOME/zendrel/, the log and the saved queue to
// $XDG_STATE_HOME/zendrel/, an encoder extracted from the carrier to
// $XDG_CACHE_HOME/zendrel/. An encoder already beside the executable is
// used where it is. A folder counts as read-only when this process may not
// write to it or when no write permission bit is set on it: root passes the
// first test everywhere, and a folder made read-only with chmod is meant to
// stay untouched whoever runs the program.

#include <QString>
#include <QStringList>

struct AppPaths
{
    // Every folder ends in "/".
    QString programDir;  // the running executable's folder
    QString dataDir;     // language, profile, skins, help, splash, plug.exe
    QString configDir;   // config.ini
    QString stateDir;    // logFile.txt, the saved queue
    QString encoderDir;  // libm9s.exe
    QString userDataDir; // the user's own profiles, in profile/
    bool installed = false;
    bool userFilesInProgramDir = true;

    // Reads HOME and XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_CACHE_HOME and
    // XDG_DATA_HOME (relative values are ignored, as the XDG rules say).
    static AppPaths forProgramDir(const QString &programDir);

    // The folders of the user's files that lie outside the program folder;
    // they are made at start so that writers need no checks of their own.
    QStringList userFolders() const;
};

#pragma once
// Where Zendrel's files are and what config.ini says. Every accessor opens
// config.ini, reads or writes one key and closes it again, so a value
// changed by hand takes effect the next time it is read. The folders follow
// AppPaths: all in the program folder for a writable build folder or copy
// of it, the XDG folders for the user's files otherwise.

#include "engine/program/AppPaths.h"

#include <QString>
#include <QStringList>

// The maker's web addresses in the language chosen at start.
struct SiteLinks
{
    QString homePage;
    QString supportMail; // a "mailto:" link
    QString feedback;
    QString onlineHelp;
    QString codecs;
    QString errorReport;
    bool chinese = false;

    // The page behind "Other products" entry 1 to 7; empty for any other.
    QString productPage(int number) const;
};

class Settings
{
public:
    // programDir empty: the folder of the running executable (or the
    // override that tests set). Makes the user's folders outside the program
    // folder (AppPaths::userFolders) when they are missing.
    explicit Settings(const QString &programDir = QString());

    // Tests run the program from a copy of the program folder.
    static void setProgramDirOverride(const QString &dir);

    // Fixed when the object is made; the language is read once, at start.
    // Folders end in "/".
    QString programDir() const { return m_paths.programDir; } // the executable's folder
    QString dataDir() const { return m_paths.dataDir; }       // shipped, read-only data
    QString configDir() const { return m_paths.configDir; }
    QString stateDir() const { return m_paths.stateDir; }     // the log, the saved queue
    QString encoderDir() const { return m_paths.encoderDir; } // where libm9s.exe runs from
    bool installed() const { return m_paths.installed; }
    QString configFile() const { return configDir() + QStringLiteral("config.ini"); }
    int languageIndex() const { return m_languageIndex; }
    bool chinese() const { return m_languageIndex == 1; }
    QString languageFile() const;
    QString splashFile() const;
    QString helpFile() const;
    const SiteLinks &links() const { return m_links; }

    QString encoderPath() const { return encoderDir() + QStringLiteral("libm9s.exe"); }
    QString carrierPath() const { return dataDir() + QStringLiteral("plug.exe"); }
    QString logFilePath() const { return stateDir() + QStringLiteral("logFile.txt"); }
    QString profileFolder() const { return dataDir() + QStringLiteral("profile/"); } // the shipped profiles
    QString userProfileFolder() const { return m_paths.userDataDir + QStringLiteral("profile/"); }
    // Shipped first, the user's second: a user's profile with the name of a
    // shipped one takes its place.
    QStringList profileFolders() const { return {profileFolder(), userProfileFolder()}; }
    QString skinFolder() const { return dataDir() + QStringLiteral("skins/"); }
    // Which hardware encoders worked, with which FFmpeg.
    QString hardwareCacheFile() const { return stateDir() + QStringLiteral("hardware-encoders.txt"); }
    // The FFmpeg the encoder runs: one beside it, else the one in PATH.
    QString ffmpegProgram() const;
    QString updaterPath() const { return programDir() + QStringLiteral("update.EXE"); }

    // The settings keys. Writers throw "Unable to write to <config.ini>"
    // when the file cannot be written.
    int skinIndex() const;
    void setSkinIndex(int index) const;
    bool showWelcomeDialog() const;
    void setShowWelcomeDialog(bool show) const;
    bool logFileEnabled() const;
    // Seconds an encoder may go without progress before its job is stopped
    // as stalled ("stallTimeout", default 120); 0: never.
    int stallTimeoutSeconds() const;
    QString outputFolder() const;
    void setOutputFolder(const QString &folder) const;

private:
    AppPaths m_paths;
    int m_languageIndex = 2;
    SiteLinks m_links;
};

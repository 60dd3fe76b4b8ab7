#pragma once
// Where Zendrel's files are and what config.ini says. Every accessor opens
// config.ini, reads or writes one key and closes it again, so a value
// changed by hand takes effect the next time it is read.

#include <QString>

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
    // override that tests set).
    explicit Settings(const QString &programDir = QString());

    // Tests run the program from a copy of the program folder.
    static void setProgramDirOverride(const QString &dir);

    // Fixed when the object is made; the language is read once, at start.
    QString programDir() const { return m_programDir; } // ends in "/"
    QString configFile() const { return m_programDir + QStringLiteral("config.ini"); }
    int languageIndex() const { return m_languageIndex; }
    bool chinese() const { return m_languageIndex == 1; }
    QString languageFile() const;
    QString splashFile() const;
    QString helpFile() const;
    const SiteLinks &links() const { return m_links; }

    QString encoderPath() const { return m_programDir + QStringLiteral("libm9s.exe"); }
    QString carrierPath() const { return m_programDir + QStringLiteral("plug.exe"); }
    QString logFilePath() const { return m_programDir + QStringLiteral("logFile.txt"); }
    QString profileFolder() const { return m_programDir + QStringLiteral("profile/"); }
    QString skinFolder() const { return m_programDir + QStringLiteral("skins/"); }
    QString updaterPath() const { return m_programDir + QStringLiteral("update.EXE"); }

    // The settings keys. Writers throw "Unable to write to <config.ini>"
    // when the file cannot be written.
    int skinIndex() const;
    void setSkinIndex(int index) const;
    bool showWelcomeDialog() const;
    void setShowWelcomeDialog(bool show) const;
    bool logFileEnabled() const;
    QString outputFolder() const;
    void setOutputFolder(const QString &folder) const;

private:
    QString m_programDir;
    int m_languageIndex = 2;
    SiteLinks m_links;
};

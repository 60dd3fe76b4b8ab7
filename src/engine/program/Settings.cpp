/*
 * Fixes the program's folders and language once, at construction: it picks a program folder, asks
 * AppPaths for the rest, creates the user folders and reads the language index from config.ini to
 * build the web links. Every other setting is read or written through Ini on each call, so no
 * other value is cached.
 */
#include "engine/program/Settings.h"

#include "engine/program/IniFile.h"
#include "engine/program/WebAddresses.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// One process-wide value, read only by the constructor, so it affects Settings objects made after
// it is set.
QString &programDirOverride()
{
    static QString dir;
    return dir;
}

const QString SectionSetting = QStringLiteral("setting");

} // namespace

QString SiteLinks::productPage(int number) const
{
    if (number < 1 || number > 7)
        return {};
    // For Chinese, every entry from 1 to 7 opens the Chinese site.
    if (chinese)
        return QString::fromLatin1(WebAddresses::ChineseSite);
    switch (number) {
    case 3:
    case 4:
        return QString::fromLatin1(WebAddresses::EnglishSite);
    case 1:
    case 7:
        return QString::fromLatin1(WebAddresses::EnglishProductA);
    default: // 2, 5, 6
        return QString::fromLatin1(WebAddresses::EnglishProductB);
    }
}

void Settings::setProgramDirOverride(const QString &dir)
{
    programDirOverride() = dir;
}

Settings::Settings(const QString &programDir)
{
    QString dir = programDir;
    if (dir.isEmpty())
        dir = programDirOverride().isEmpty() ? QCoreApplication::applicationDirPath() : programDirOverride();
    m_paths = AppPaths::forProgramDir(dir);
    // A folder that cannot be made shows up later as the writer's own clear
    // error ("Unable to write to ...", "Cannot run ...").
    for (const QString &folder : m_paths.userFolders())
        QDir().mkpath(folder);
    // A missing or non-numeric value gives 2; only 1 selects Chinese, so 0 or 3 reads as English,
    // while language=1 chooses language/gb.ini.
    m_languageIndex = Ini::readInteger(configFile(), QStringLiteral("common"), QStringLiteral("language"), 2);

    const bool zh = chinese();
    const QString site = QString::fromLatin1(zh ? WebAddresses::ChineseSite : WebAddresses::EnglishSite);
    m_links.chinese = zh;
    m_links.homePage = site;
    m_links.supportMail = QString::fromLatin1(zh ? WebAddresses::ChineseSupportMail : WebAddresses::EnglishSupportMail);
    m_links.feedback = site + (zh ? QStringLiteral("/contactus.htm") : QStringLiteral("/feedback.htm"));
    m_links.onlineHelp = site + QStringLiteral("/help-video-converter.php");
    m_links.codecs = site + QStringLiteral("/codecs.php");
    m_links.errorReport = site + QStringLiteral("/bug_report_submit.php");
}

QString Settings::ffmpegProgram() const
{
    const QFileInfo beside(encoderDir() + QStringLiteral("ffmpeg"));
    // It must be a regular, executable file; otherwise the bare name is returned and whoever
    // starts it looks it up in PATH.
    return beside.isFile() && beside.isExecutable() ? beside.filePath() : QStringLiteral("ffmpeg");
}

QString Settings::languageFile() const
{
    return dataDir() + (chinese() ? QStringLiteral("language/gb.ini") : QStringLiteral("language/en.ini"));
}

QString Settings::splashFile() const
{
    return dataDir() + (chinese() ? QStringLiteral("splash-gb.bmp") : QStringLiteral("splash-en.bmp"));
}

QString Settings::helpFile() const
{
    // The help pages are HTML, opened in the user's browser.
    return dataDir() + (chinese() ? QStringLiteral("help/gb/index.html") : QStringLiteral("help/en/index.html"));
}

int Settings::skinIndex() const
{
    return Ini::readInteger(configFile(), QStringLiteral("skin"), QStringLiteral("skin"), 10);
}

void Settings::setSkinIndex(int index) const
{
    Ini::writeInteger(configFile(), QStringLiteral("skin"), QStringLiteral("skin"), index);
}

bool Settings::showWelcomeDialog() const
{
    // Only exactly 1 shows it: a missing key gives 1, while 0 or 2 hides it.
    return Ini::readInteger(configFile(), SectionSetting, QStringLiteral("displayHelpDialog"), 1) == 1;
}

void Settings::setShowWelcomeDialog(bool show) const
{
    Ini::writeInteger(configFile(), SectionSetting, QStringLiteral("displayHelpDialog"), show ? 1 : 0);
}

bool Settings::logFileEnabled() const
{
    return Ini::readInteger(configFile(), SectionSetting, QStringLiteral("logfile"), 0) == 1;
}

int Settings::stallTimeoutSeconds() const
{
    // A negative value is clamped to 0, which means no stall limit; an unreadable one gives 120.
    return std::max(0, Ini::readInteger(configFile(), SectionSetting, QStringLiteral("stallTimeout"), 120));
}

QString Settings::outputFolder() const
{
    // The home folder only replaces a missing key: a present but empty outputFolder= returns an
    // empty string.
    return Ini::readString(configFile(), SectionSetting, QStringLiteral("outputFolder"), QDir::homePath());
}

void Settings::setOutputFolder(const QString &folder) const
{
    Ini::writeString(configFile(), SectionSetting, QStringLiteral("outputFolder"), folder);
}

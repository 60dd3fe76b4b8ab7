/*
 * Works out where the program's files and web addresses are and keeps its settings in config.ini.
 * On construction, InitCommon takes the program folder, or an override set earlier, and reads the
 * language index from config.ini there. It derives the language, splash and help file paths and
 * the site addresses from that index. The other methods read or write single settings in that
 * file, open targets through the desktop or an installed hook, and send error reports to the
 * derived address. setProgramDirOverride only takes effect for objects constructed after it is
 * called, since InitCommon reads it just once.
 */
#include "app/TfrmCommon.h"

#include "engine/EncoderCarrier.h"
#include "engine/ErrorReport.h"
#include "engine/IniFile.h"
#include "engine/WebAddresses.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TfrmCommon *frmCommon = nullptr;

namespace {
// A function-local static, so the override can be set before any form exists; empty means the
// application's own folder is used.
QString &programDirOverride()
{
    static QString dir;
    return dir;
}
} // namespace

TfrmCommon::TfrmCommon(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmCommon"));
    InitCommon(); // the creation handler
}

TfrmCommon::~TfrmCommon()
{
    // Only clears the global when it points at this object, so destroying another instance leaves
    // it alone.
    if (frmCommon == this)
        frmCommon = nullptr;
}

void TfrmCommon::setProgramDirOverride(const QString &dir)
{
    programDirOverride() = dir;
}

std::function<void(const QString &)> &TfrmCommon::shellOpenHook()
{
    // Empty until a caller assigns it; while set, ShellOpen hands every target to it instead of
    // the desktop.
    static std::function<void(const QString &)> hook;
    return hook;
}

std::function<void()> &TfrmCommon::quitHook()
{
    // Empty until a caller assigns a function to it.
    static std::function<void()> hook;
    return hook;
}

void TfrmCommon::InitCommon()
{
    QString dir = programDirOverride().isEmpty() ? QCoreApplication::applicationDirPath() : programDirOverride();
    dir = QDir::toNativeSeparators(QDir(dir).absolutePath());
    // Every path below is built by plain concatenation, so the folder must end in a separator:
    // "/opt/app" becomes "/opt/app/", then "/opt/app/config.ini".
    if (!dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    ProgramDir = dir;
    ConfigFile = ProgramDir + QStringLiteral("config.ini");
    // Falls back to 2 when the key is absent; only 1 selects the gb files and the Chinese
    // addresses, and every other value, the default included, selects en.
    LanguageIndex = Ini::readInteger(ConfigFile, QStringLiteral("common"), QStringLiteral("language"), 2);

    const bool chinese = LanguageIndex == 1;
    const QString site = QString::fromLatin1(chinese ? WebAddresses::ChineseSite : WebAddresses::EnglishSite);
    LanguageFile = ProgramDir + (chinese ? QStringLiteral("language/gb.ini") : QStringLiteral("language/en.ini"));
    SplashFile = ProgramDir + (chinese ? QStringLiteral("splash-gb.bmp") : QStringLiteral("splash-en.bmp"));
    HelpFile = ProgramDir + (chinese ? QStringLiteral("help/gb/index.html") : QStringLiteral("help/en/index.html"));
    HomePageURL = site;
    SupportAddress = QString::fromLatin1(chinese ? WebAddresses::ChineseSupportMail : WebAddresses::EnglishSupportMail);
    FeedbackURL = site + (chinese ? QStringLiteral("/contactus.htm") : QStringLiteral("/feedback.htm"));
    OnlineHelpURL = site + QStringLiteral("/help-video-converter.php");
    CodecsURL = site + QStringLiteral("/codecs.php");
    ErrorReportURL = site + QStringLiteral("/bug_report_submit.php");
}

int TfrmCommon::ReadSkinIndex() const
{
    // Skin 10 when nothing is stored.
    return Ini::readInteger(ConfigFile, QStringLiteral("skin"), QStringLiteral("skin"), 10);
}

void TfrmCommon::WriteSkinIndex(int index) const
{
    Ini::writeInteger(ConfigFile, QStringLiteral("skin"), QStringLiteral("skin"), index);
}

bool TfrmCommon::ReadDisplayHelpDialog() const
{
    // True only for a stored 1, and for an absent key through the default 1; a written 0 or 2
    // reads back as false.
    return Ini::readInteger(ConfigFile, QStringLiteral("setting"), QStringLiteral("displayHelpDialog"), 1) == 1;
}

void TfrmCommon::WriteDisplayHelpDialog(int value) const
{
    Ini::writeInteger(ConfigFile, QStringLiteral("setting"), QStringLiteral("displayHelpDialog"), value);
}

bool TfrmCommon::ReadLogFileSetting() const
{
    // Off unless the value is exactly 1.
    return Ini::readInteger(ConfigFile, QStringLiteral("setting"), QStringLiteral("logfile"), 0) == 1;
}

bool TfrmCommon::ExtractEncoder(const QString &carrierPath, const QString &targetPath)
{
    return EncoderCarrier::extract(carrierPath, targetPath);
}

void TfrmCommon::ShellOpen(const QString &target) const
{
    if (shellOpenHook()) {
        shellOpenHook()(target);
        return;
    }
    // Anything with a scheme ("://") or a mailto: prefix is opened as a URL, and everything else
    // as a local path, so "C:\a b.txt" becomes a file URL.
    const QUrl url = target.contains(QStringLiteral("://")) || target.startsWith(QStringLiteral("mailto:"))
                         ? QUrl(target)
                         : QUrl::fromLocalFile(target);
    QDesktopServices::openUrl(url);
}

void TfrmCommon::OpenCodecsPage(const QString &formats) const
{
    // The formats go into the query as they are: the page reads ".avi,.MPE".
    ShellOpen(CodecsURL + QStringLiteral("?format=") + formats);
}

QString TfrmCommon::SendErrorReport(const QString &userName, const QString &userEmail, const QString &orderId,
                                    const QString &debugInfo) const
{
    // The product name is read from the current language file on each call.
    return ErrorReport{userName, userEmail, orderId, debugInfo, ReadProductName()}.send(ErrorReportURL);
}

QString TfrmCommon::ReadProductName() const
{
    return Ini::readString(LanguageFile, QStringLiteral("frmMain"), QStringLiteral("caption"));
}

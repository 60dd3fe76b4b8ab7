#include "gui/DesktopLinks.h"

#include "engine/program/Settings.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

DesktopLinks::DesktopLinks(const Settings &settings, QObject *parent) : QObject(parent), m_settings(settings) {}

std::function<void(const QString &)> &DesktopLinks::openHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

std::function<void()> &DesktopLinks::quitHook()
{
    static std::function<void()> hook;
    return hook;
}

void DesktopLinks::open(const QString &target) const
{
    if (openHook()) {
        openHook()(target);
        return;
    }
    const QUrl url = target.contains(QStringLiteral("://")) || target.startsWith(QStringLiteral("mailto:"))
                         ? QUrl(target)
                         : QUrl::fromLocalFile(target);
    QDesktopServices::openUrl(url);
}

void DesktopLinks::openLocalHelp() const { open(m_settings.helpFile()); }
void DesktopLinks::openHomePage() const { open(m_settings.links().homePage); }
void DesktopLinks::openSupportMail() const { open(m_settings.links().supportMail); }
void DesktopLinks::openFeedbackPage() const { open(m_settings.links().feedback); }

void DesktopLinks::openWebHelp() const
{
    const QString userName;
    open(m_settings.links().onlineHelp + QStringLiteral("?user=") + userName);
}

void DesktopLinks::openProductPage(int number) const
{
    const QString url = m_settings.links().productPage(number);
    if (!url.isEmpty())
        open(url);
}

void DesktopLinks::openCodecsPage(const QString &formats) const
{
    open(m_settings.links().codecs + QStringLiteral("?format=") + formats);
}

bool DesktopLinks::runUpdater() const
{
    // Without an updater, ending the program would only lose the queue.
    const QFileInfo updater(m_settings.updaterPath());
    if (!updater.isFile() || !updater.isExecutable())
        return false;
    QProcess::startDetached(m_settings.updaterPath(), {});

    if (quitHook()) {
        quitHook()();
        return true;
    }
    // The usual shutdown first, so a running encoder is stopped; then leave
    // the main loop. A modal box still open would keep the program alive
    // after exit(); the first event it handles ends the process.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("MainWindow"))
            w->close();
    QCoreApplication::exit(0);
    QTimer::singleShot(0, [] {
        std::fflush(nullptr);
        ::_exit(0);
    });
    return true;
}

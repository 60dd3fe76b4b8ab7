#pragma once
// Opens what the Help and Tools menus point at through the desktop: the
// help pages, the maker's web pages, a new mail, the codecs page, the
// updater. Every request is fire and forget.

#include <QObject>
#include <QString>

#include <functional>

class Settings;

class DesktopLinks : public QObject
{
    Q_OBJECT
public:
    explicit DesktopLinks(const Settings &settings, QObject *parent = nullptr);

    // A file path, web address or "mailto:" link, opened by the desktop's
    // default program.
    void open(const QString &target) const;

    void openLocalHelp() const;
    void openHomePage() const;
    void openSupportMail() const;
    void openFeedbackPage() const;
    // The online help, with an empty user name (Zendrel keeps no user record).
    void openWebHelp() const;
    void openProductPage(int number) const; // 1 to 7
    // The formats go into the query as they are: the page reads ".avi,.MPE".
    void openCodecsPage(const QString &formats) const;
    // Starts the updater and ends the program; false, and the program goes
    // on, when no updater is installed.
    bool runUpdater() const;

    // Tests replace the desktop's "open" and the end of the program.
    static std::function<void(const QString &)> &openHook();
    static std::function<void()> &quitHook();

private:
    const Settings &m_settings;
};

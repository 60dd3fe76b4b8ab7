#pragma once
// The start-up sequence, shared by main() and the tests: the settings, the
// splash (fade in, bitmap, fade out), then the main window and its dialogs.

#include "engine/program/Settings.h"

#include <QStringList>

#include <functional>
#include <memory>

class InstanceChannel;
class MainWindow;
class SplashScreen;

class Startup
{
public:
    Startup();
    ~Startup();

    // Plays the splash, then makes the main window and its dialogs, hidden,
    // and hands the window to `ready`. Needs a ZendrelApplication. Returns
    // at once; with no fades everything has happened when it returns.
    void start(std::function<void(MainWindow *)> ready);

    // Files for the queue; held until the window is there.
    void openFiles(const QStringList &paths);
    // Takes files from later starts of the program with the same settings.
    // False (with the reason) when the socket cannot be made.
    bool listenForFiles(const QString &socketPath, QString *error);

    const Settings &settings() const { return m_settings; }
    SplashScreen *splash() const { return m_splash.get(); }
    MainWindow *mainWindow() const { return m_window.get(); }

    // The program's entry: start-up, then the event loop; the main window
    // shows once the splash has gone.
    // Command line: [FILE...]; a window already open for the same settings
    // gets the files, and no second window opens.
    static int run(int argc, char **argv);

private:
    Settings m_settings;
    std::unique_ptr<InstanceChannel> m_channel;
    QStringList m_pendingFiles;
    std::unique_ptr<SplashScreen> m_splash;
    std::unique_ptr<MainWindow> m_window;
};

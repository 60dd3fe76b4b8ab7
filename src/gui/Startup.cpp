/*
 * Runs the program's start. It parses the command line, hands the files to a window already
 * running or else listens for files from later starts, then plays the splash and makes the main
 * window. Files that arrive before the window exists, whether from the command line or the
 * channel, wait in the pending list. They reach the window right after the ready callback. Startup
 * owns the channel, the splash and the window, and destroys them in a fixed order.
 */
#include "gui/Startup.h"

#include "gui/InstanceChannel.h"
#include "gui/MainWindow.h"
#include "gui/SplashScreen.h"
#include "gui/ZendrelApplication.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include <unistd.h>

Startup::Startup() = default;

Startup::~Startup()
{
    // The channel goes first, so no received files are routed through openFiles to a window that
    // is being destroyed.
    m_channel.reset();
    m_window.reset(); // owns the dialogs
    m_splash.reset();
}

void Startup::start(std::function<void(MainWindow *)> ready)
{
    // Qt's own dialogs and buttons in the language of the program; missing
    // translations leave them in English.
    ZendrelApplication::loadQtTranslations(m_settings.chinese() ? QStringLiteral("zh_CN") : QString());
    m_splash = std::make_unique<SplashScreen>(m_settings.splashFile());
    // Everything after the splash happens in this callback; with fades, it runs later from the
    // event loop.
    m_splash->play([this, ready] {
        m_window = std::make_unique<MainWindow>(m_settings);
        m_window->createDialogs();
        if (ready)
            ready(m_window.get());
        if (!m_pendingFiles.isEmpty())
            m_window->openFiles(std::exchange(m_pendingFiles, {}));
    });
}

void Startup::openFiles(const QStringList &paths)
{
    // Before start's callback has made the window, paths from several calls accumulate here.
    if (m_window)
        m_window->openFiles(paths);
    else
        m_pendingFiles += paths;
}

bool Startup::listenForFiles(const QString &socketPath, QString *error)
{
    m_channel = std::make_unique<InstanceChannel>();
    QObject::connect(m_channel.get(), &InstanceChannel::filesReceived,
                     [this](const QStringList &paths) { openFiles(paths); });
    return m_channel->listen(socketPath, error);
}

int Startup::run(int argc, char **argv)
{
    ZendrelApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(ZENDREL_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Converts video and audio files."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Files or folders to put into the queue."),
                                 QStringLiteral("[FILE...]"));
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "zendrel: %s\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        // A parse error prints the reason and the help text, and ends with exit code 2 without
        // making a window.
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    QStringList files;
    for (const QString &argument : parser.positionalArguments())
        files << QFileInfo(argument).absoluteFilePath();

    Startup startup;
    const QString socketPath = InstanceChannel::socketPath(startup.settings().configFile());
    QString error;
    // An empty socket path skips the hand-over and goes down the NoWindow path.
    switch (socketPath.isEmpty() ? InstanceChannel::HandOver::NoWindow : InstanceChannel::handOver(socketPath, files, &error)) {
    case InstanceChannel::HandOver::Taken:
        // Another window took the files, so this process ends without one.
        return 0;
    case InstanceChannel::HandOver::Failed:
        // A window that does not answer keeps its socket; this one opens
        // by itself rather than leave the user with nothing.
        std::fprintf(stderr, "zendrel: %s\n", qPrintable(error));
        break;
    case InstanceChannel::HandOver::NoWindow:
        if (socketPath.isEmpty()) {
            std::fprintf(stderr, "zendrel: no folder of this user's own for the window's socket (the runtime folder, "
                                 "or zendrel-%u in %s); this window takes no files from later starts\n",
                         unsigned(getuid()), qPrintable(QDir::tempPath()));
            break;
        }
        if (startup.listenForFiles(socketPath, &error))
            break;
        // Two starts at once: the one that listens first takes the files.
        if (InstanceChannel::handOver(socketPath, files, nullptr) == InstanceChannel::HandOver::Taken)
            return 0;
        std::fprintf(stderr, "zendrel: later starts cannot hand files to this window: %s\n", qPrintable(error));
        break;
    }
    // Queued before start, so the files reach the window as soon as it exists.
    startup.openFiles(files);
    startup.start([](MainWindow *window) { window->show(); });
    return app.exec();
}

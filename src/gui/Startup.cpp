#include "gui/Startup.h"

#include "gui/MainWindow.h"
#include "gui/SplashScreen.h"
#include "gui/ZendrelApplication.h"

Startup::Startup() = default;

Startup::~Startup()
{
    m_window.reset(); // owns the dialogs
    m_splash.reset();
}

void Startup::start(std::function<void(MainWindow *)> ready)
{
    // Qt's own dialogs and buttons in the language of the program; missing
    // translations leave them in English.
    ZendrelApplication::loadQtTranslations(m_settings.chinese() ? QStringLiteral("zh_CN") : QString());
    m_splash = std::make_unique<SplashScreen>(m_settings.splashFile());
    m_splash->play([this, ready] {
        m_window = std::make_unique<MainWindow>(m_settings);
        m_window->createDialogs();
        if (ready)
            ready(m_window.get());
    });
}

int Startup::run(int argc, char **argv)
{
    ZendrelApplication app(argc, argv);
    Startup startup;
    startup.start([](MainWindow *window) { window->show(); });
    return app.exec();
}

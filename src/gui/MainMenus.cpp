/*
 * Builds the main window's menu bar of file, skin, tools and help menus from the given file
 * actions and numbered entries, and turns each pick into a signal or a DesktopLinks call. The
 * window later calls the mark functions to check the entries that match its settings. It calls
 * retranslate() to put a language's texts on the menus and to keep the three message texts that
 * runUpdater() and showAbout() format. Entries are created with English captions, which stay
 * wherever a language set lacks the key.
 */
#include "gui/MainMenus.h"

#include "engine/program/Settings.h"
#include "gui/DesktopLinks.h"
#include "gui/LanguageTable.h"
#include "gui/ZendrelApplication.h"

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QThread>

MainMenus::MainMenus(QMainWindow *window, const QList<QAction *> &fileActions, DesktopLinks *links,
                     const Settings &settings)
    : QObject(window), m_window(window), m_links(links), m_settings(settings)
{
    QMenuBar *bar = window->menuBar();
    bar->setObjectName(QStringLiteral("mainMenu"));
    // Keeps the bar inside the window on every platform rather than handing it to a global menu.
    bar->setNativeMenuBar(false);

    m_fileMenu = bar->addMenu(QStringLiteral("&File"));
    m_fileMenu->setObjectName(QStringLiteral("fileMenu"));
    // fileActions must come in the order add, add folder, remove, clear, up, down, convert, pause,
    // exit. QList::mid gives an empty slice past the end, so a shorter list only loses its
    // trailing groups while the separators remain.
    m_fileMenu->addActions(fileActions.mid(0, 4)); // add, add folder, remove, clear
    m_fileMenu->addSeparator();
    m_fileMenu->addActions(fileActions.mid(4, 2)); // up, down
    m_fileMenu->addSeparator();
    m_fileMenu->addActions(fileActions.mid(6, 2)); // convert, pause
    m_fileMenu->addSeparator();
    m_fileMenu->addActions(fileActions.mid(8));    // exit

    m_skinMenu = bar->addMenu(QStringLiteral("&Skin"));
    m_skinMenu->setObjectName(QStringLiteral("skinMenu"));
    // The group is exclusive, so checking one skin unchecks the one checked before.
    auto *skinGroup = new QActionGroup(m_skinMenu); // one skin marked: the one in use
    for (int k = 1; k <= 18; ++k) {
        QAction *entry = m_skinMenu->addAction(QStringLiteral("Skin%1").arg(k));
        entry->setObjectName(QStringLiteral("skinAction%1").arg(k));
        entry->setCheckable(true);
        skinGroup->addAction(entry);
        // k is captured by value, so entry k emits skinChosen(k) with k running from 1 to 18, the
        // numbering of the N_Skin keys.
        connect(entry, &QAction::triggered, this, [this, k] { emit skinChosen(k); });
        m_skinActions << entry;
    }

    m_toolsMenu = bar->addMenu(QStringLiteral("&Tools"));
    m_toolsMenu->setObjectName(QStringLiteral("toolsMenu"));
    m_otherProductsMenu = m_toolsMenu->addMenu(QStringLiteral("Other products"));
    m_otherProductsMenu->setObjectName(QStringLiteral("otherProductsMenu"));
    for (int k = 1; k <= 7; ++k) {
        QAction *entry = m_otherProductsMenu->addAction(QStringLiteral("Product%1").arg(k));
        entry->setObjectName(QStringLiteral("productAction%1").arg(k));
        // m_links is used when the entry fires, so the DesktopLinks object must outlive these
        // actions.
        connect(entry, &QAction::triggered, this, [this, k] { m_links->openProductPage(k); });
        m_productActions << entry;
    }

    m_helpMenu = bar->addMenu(QStringLiteral("&Help"));
    m_helpMenu->setObjectName(QStringLiteral("helpMenu"));
    // open is a pointer to a const DesktopLinks member function, called on m_links when the entry
    // is triggered.
    auto helpEntry = [this](const char *name, const QString &text, void (DesktopLinks::*open)() const) {
        QAction *entry = m_helpMenu->addAction(text);
        entry->setObjectName(QLatin1String(name));
        connect(entry, &QAction::triggered, this, [this, open] { (m_links->*open)(); });
        return entry;
    };
    m_localHelpAction = helpEntry("localHelpAction", QStringLiteral("Help"), &DesktopLinks::openLocalHelp);
    // Binds the platform's standard help shortcut.
    m_localHelpAction->setShortcut(QKeySequence::HelpContents);
    m_homePageAction = helpEntry("homePageAction", QStringLiteral("Home page"), &DesktopLinks::openHomePage);
    m_supportAction = helpEntry("supportAction", QStringLiteral("Support"), &DesktopLinks::openSupportMail);
    m_feedbackAction = helpEntry("feedbackAction", QStringLiteral("Feedback"), &DesktopLinks::openFeedbackPage);
    m_updateAction = m_helpMenu->addAction(QStringLiteral("Update"));
    m_updateAction->setObjectName(QStringLiteral("updateAction"));
    // Update and About go to slots of their own because each shows a message box, built from a
    // held text.
    connect(m_updateAction, &QAction::triggered, this, &MainMenus::runUpdater);
    m_aboutAction = m_helpMenu->addAction(QStringLiteral("About Zendrel"));
    m_aboutAction->setObjectName(QStringLiteral("aboutAction"));
    connect(m_aboutAction, &QAction::triggered, this, &MainMenus::showAbout);

    // Settings a user had to edit config.ini for.
    m_toolsMenu->addSeparator();
    m_languageMenu = m_toolsMenu->addMenu(QStringLiteral("Language"));
    m_languageMenu->setObjectName(QStringLiteral("languageMenu"));
    auto *languages = new QActionGroup(this);
    // Each language by its own name, whatever the language shown.
    m_englishAction = m_languageMenu->addAction(QStringLiteral("English"));
    m_chineseAction = m_languageMenu->addAction(QStringLiteral("中文（简体）"));
    for (QAction *a : {m_englishAction, m_chineseAction}) {
        a->setCheckable(true);
        languages->addAction(a);
    }
    m_englishAction->setObjectName(QStringLiteral("englishAction"));
    m_chineseAction->setObjectName(QStringLiteral("chineseAction"));
    // English sends 2 and Chinese 1; the receiver of languageChosen decides what the numbers
    // select.
    connect(m_englishAction, &QAction::triggered, this, [this] { emit languageChosen(2); });
    connect(m_chineseAction, &QAction::triggered, this, [this] { emit languageChosen(1); });
    m_encoderLogAction = m_toolsMenu->addAction(QStringLiteral("Write encoder log"));
    m_encoderLogAction->setObjectName(QStringLiteral("encoderLogAction"));
    m_encoderLogAction->setCheckable(true);
    connect(m_encoderLogAction, &QAction::triggered, this, &MainMenus::encoderLogChosen);
    m_parallelMenu = m_toolsMenu->addMenu(QStringLiteral("Simultaneous conversions"));
    m_parallelMenu->setObjectName(QStringLiteral("parallelMenu"));
    auto *counts = new QActionGroup(this);
    // One entry per count from 1 up to the ideal thread count, and at least one even if the count
    // reported is below 1. Count 1 is checked until markParallel says otherwise.
    for (int n = 1; n <= qMax(1, QThread::idealThreadCount()); ++n) {
        QAction *a = m_parallelMenu->addAction(QString::number(n));
        a->setObjectName(QStringLiteral("parallelAction%1").arg(n));
        a->setCheckable(true);
        a->setChecked(n == 1);
        counts->addAction(a);
        connect(a, &QAction::triggered, this, [this, n] { emit parallelChosen(n); });
        m_parallelActions << a;
    }
}

void MainMenus::markSkin(int index)
{
    // An index outside 1 to the number of skins falls back to the tenth entry, value(9). So
    // markSkin(0) and markSkin(40) check Skin10, while markSkin(3) checks Skin3.
    m_skinActions.value(index >= 1 && index <= m_skinActions.size() ? index - 1 : 9)->setChecked(true);
}

void MainMenus::markLanguage(bool chinese)
{
    (chinese ? m_chineseAction : m_englishAction)->setChecked(true);
}

void MainMenus::markEncoderLog(bool on)
{
    m_encoderLogAction->setChecked(on);
}

void MainMenus::markParallel(int count)
{
    // Matches each entry by its text, which the constructor set to its count; a count with no
    // entry matches nothing.
    for (QAction *a : std::as_const(m_parallelActions))
        a->setChecked(a->text().toInt() == count);
}

void MainMenus::runUpdater()
{
    // When DesktopLinks::runUpdater() returns false, the held msgNoUpdater text is shown with the
    // settings' home page as %1.
    if (!m_links->runUpdater())
        ZendrelApplication::showError(QString(m_noUpdaterText).arg(m_settings.links().homePage));
}

void MainMenus::showAbout()
{
    // FFmpeg says its own version; asked in the background.
    auto *ffmpeg = new QProcess(this);
    // A new process is made on each call, parented to this object, and deleted in this handler
    // once it has finished.
    connect(ffmpeg, &QProcess::finished, this, [this, ffmpeg] {
        // Only the first line of standard output is shown; when nothing came out, the held
        // msgNoFfmpeg text is shown instead.
        const QString first = QString::fromLocal8Bit(ffmpeg->readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
        ffmpeg->deleteLater();
        // The language file writes its line breaks as "\n".
        const QString about = QString(m_aboutText).replace(QLatin1String("\\n"), QLatin1String("\n"));
        // Shown with open() and deleted on close, so showAbout's handler returns without waiting
        // for the box.
        auto *box = new QMessageBox(QMessageBox::Information, ZendrelApplication::title(),
                                    about.arg(QCoreApplication::applicationVersion(),
                                              first.isEmpty() ? m_noFfmpegText : first.trimmed()),
                                    QMessageBox::Ok, m_window);
        box->setObjectName(QStringLiteral("aboutBox"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    connect(ffmpeg, &QProcess::errorOccurred, ffmpeg, [ffmpeg](QProcess::ProcessError error) {
        // QProcess does not emit finished when the program fails to start. This emits it with -1
        // and CrashExit so the handler above still runs, with empty output, and shows the
        // no-FFmpeg text.
        if (error == QProcess::FailedToStart)
            emit ffmpeg->finished(-1, QProcess::CrashExit);
    });
    // QProcess looks the program up on PATH, and the result arrives asynchronously in the handlers
    // above.
    ffmpeg->start(QStringLiteral("ffmpeg"), {QStringLiteral("-version")});
}

void MainMenus::retranslate(const LanguageTexts &texts)
{
    // applyMain changes a target only when the set holds its key, so a set lacking a key keeps the
    // English caption given in the constructor.
    texts.applyMain(m_fileMenu, QStringLiteral("N_1"));
    texts.applyMain(m_skinMenu, QStringLiteral("N_Skin"));
    // The loops use the real entry counts, 18 skins and 7 products, and build the same numbered
    // keys the language table lists.
    for (int k = 1; k <= m_skinActions.size(); ++k)
        texts.applyMain(m_skinActions.at(k - 1), QStringLiteral("N_Skin%1").arg(k));
    texts.applyMain(m_toolsMenu, QStringLiteral("N_Tools"));
    texts.applyMain(m_otherProductsMenu, QStringLiteral("N_OtherProducts"));
    for (int k = 1; k <= m_productActions.size(); ++k)
        texts.applyMain(m_productActions.at(k - 1), QStringLiteral("N_Product%1").arg(k));
    texts.applyMain(m_helpMenu, QStringLiteral("N_Help"));
    texts.applyMain(m_localHelpAction, QStringLiteral("N_LocalHelp"));
    texts.applyMain(m_homePageAction, QStringLiteral("N_HomePage"));
    texts.applyMain(m_supportAction, QStringLiteral("N_Support"));
    texts.applyMain(m_feedbackAction, QStringLiteral("N_FeedBack"));
    texts.applyMain(m_updateAction, QStringLiteral("N_Update"));
    texts.applyMain(m_languageMenu, QStringLiteral("N_Language"));
    texts.applyMain(m_encoderLogAction, QStringLiteral("N_EncoderLog"));
    texts.applyMain(m_aboutAction, QStringLiteral("N_About"));
    texts.applyMain(m_parallelMenu, QStringLiteral("N_Parallel"));
    // These texts are held, not applied, because they are formatted only when the Update or About
    // entry is used.
    texts.holdMain(m_noUpdaterText, QStringLiteral("msgNoUpdater"));
    texts.holdMain(m_aboutText, QStringLiteral("msgAbout"));
    texts.holdMain(m_noFfmpegText, QStringLiteral("msgNoFfmpeg"));
}

#pragma once
// The window's menu bar: File (the queue's actions, Convert, Pause, Exit),
// Skin, Tools (other products, language, encoder log, simultaneous
// conversions) and Help. What the Help and product entries open is done
// here; choices that change the window are signalled.

#include <QList>
#include <QObject>

class DesktopLinks;
class LanguageTexts;
class QAction;
class QMainWindow;
class QMenu;
class Settings;

class MainMenus : public QObject
{
    Q_OBJECT
public:
    // fileActions: the queue's six, then Convert, Pause and Exit.
    MainMenus(QMainWindow *window, const QList<QAction *> &fileActions, DesktopLinks *links, const Settings &settings);

    // Marks the skin in use (any other number: Silver, entry 10).
    void markSkin(int index);
    void markLanguage(bool chinese);
    void markEncoderLog(bool on);
    void markParallel(int count);
    int parallelLimit() const { return int(m_parallelActions.size()); }
    // For choices kept elsewhere that join the Tools menu.
    QMenu *toolsMenu() const { return m_toolsMenu; }

    void retranslate(const LanguageTexts &texts);

signals:
    void skinChosen(int index);
    // 1: Chinese, 2: English.
    void languageChosen(int languageIndex);
    void encoderLogChosen(bool on);
    void parallelChosen(int count);

private:
    void runUpdater();
    void showAbout();

    QMainWindow *m_window;
    DesktopLinks *m_links;
    const Settings &m_settings;
    QMenu *m_fileMenu, *m_skinMenu, *m_toolsMenu, *m_otherProductsMenu, *m_helpMenu, *m_languageMenu, *m_parallelMenu;
    QList<QAction *> m_skinActions;    // Skin 1 to 18
    QList<QAction *> m_productActions; // Other products 1 to 7
    QList<QAction *> m_parallelActions;
    QAction *m_localHelpAction, *m_homePageAction, *m_supportAction, *m_feedbackAction, *m_updateAction, *m_aboutAction;
    QAction *m_englishAction, *m_chineseAction, *m_encoderLogAction;
    QString m_noUpdaterText, m_aboutText, m_noFfmpegText;
};

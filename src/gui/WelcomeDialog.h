#pragma once
// The welcome dialog: offers the short introduction on the web site and can
// be switched off for later starts. Modeless, hidden rather than destroyed.

#include "gui/FittedDialog.h"

class DesktopLinks;
class LanguageTexts;
class QCheckBox;
class QLabel;
class QPushButton;
class Settings;

class WelcomeDialog : public FittedDialog
{
    Q_OBJECT
public:
    WelcomeDialog(const Settings &settings, DesktopLinks *links, QWidget *parent = nullptr);

    // Centred on the main window, without making it modal.
    void showCentred();
    void retranslate(const LanguageTexts &texts);

private:
    const Settings &m_settings;
    DesktopLinks *m_links;
    QLabel *m_welcomeLabel;
    QLabel *m_introductionLabel;
    QPushButton *m_yesButton;
    QPushButton *m_noButton;
    QCheckBox *m_dontShowAgainCheck;
};

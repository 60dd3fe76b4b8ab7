#pragma once
// The welcome dialog: offers the short introduction on the web site and can
// be switched off for later starts. Modeless, hidden rather than destroyed.

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

class DesktopLinks;
class Settings;

class WelcomeDialog : public QDialog
{
    Q_OBJECT
public:
    WelcomeDialog(const Settings &settings, DesktopLinks *links, QWidget *parent = nullptr);

    QLabel *welcomeLabel = nullptr;
    QLabel *introductionLabel = nullptr;
    QPushButton *yesButton = nullptr;
    QPushButton *noButton = nullptr;
    QCheckBox *dontShowAgainCheck = nullptr;

    // Centred on the main window, without making it modal.
    void showCentred();

private:
    const Settings &m_settings;
    DesktopLinks *m_links;
};

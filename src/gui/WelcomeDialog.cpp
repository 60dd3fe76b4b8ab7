#include "gui/WelcomeDialog.h"

#include "engine/program/Settings.h"
#include "gui/DesktopLinks.h"

WelcomeDialog::WelcomeDialog(const Settings &settings, DesktopLinks *links, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_settings(settings), m_links(links)
{
    setObjectName(QStringLiteral("welcomeDialog"));
    setWindowTitle(QStringLiteral("welcomeDialog"));
    setFixedSize(363, 206);
    setModal(false);

    welcomeLabel = new QLabel(QStringLiteral("welcomeLabel"), this);
    welcomeLabel->setObjectName(QStringLiteral("welcomeLabel"));
    welcomeLabel->setGeometry(16, 14, 331, 44);
    welcomeLabel->setWordWrap(true);
    introductionLabel = new QLabel(QStringLiteral("introductionLabel"), this);
    introductionLabel->setObjectName(QStringLiteral("introductionLabel"));
    introductionLabel->setGeometry(16, 62, 331, 52);
    introductionLabel->setWordWrap(true);
    yesButton = new QPushButton(QStringLiteral("yesButton"), this);
    yesButton->setObjectName(QStringLiteral("yesButton"));
    yesButton->setGeometry(88, 124, 81, 27);
    noButton = new QPushButton(QStringLiteral("noButton"), this);
    noButton->setObjectName(QStringLiteral("noButton"));
    noButton->setGeometry(194, 124, 81, 27);
    dontShowAgainCheck = new QCheckBox(QStringLiteral("dontShowAgainCheck"), this);
    dontShowAgainCheck->setObjectName(QStringLiteral("dontShowAgainCheck"));
    dontShowAgainCheck->setGeometry(16, 170, 331, 21);
    dontShowAgainCheck->setChecked(false);

    connect(yesButton, &QPushButton::clicked, this, [this] {
        m_links->openWebHelp();
        hide();
    });
    connect(noButton, &QPushButton::clicked, this, &QWidget::hide);
    // Written at every click, whether or not a button follows.
    connect(dontShowAgainCheck, &QCheckBox::clicked, this,
            [this] { m_settings.setShowWelcomeDialog(!dontShowAgainCheck->isChecked()); });
}

void WelcomeDialog::showCentred()
{
    if (QWidget *owner = parentWidget())
        move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    show();
}

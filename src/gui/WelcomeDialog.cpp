/*
 * Builds a modeless, fixed-size dialog with two word-wrapped labels, a Yes/No button pair and a
 * check box, stacked in a vertical layout and sized by FittedDialog's fit(). Yes opens the web
 * help through DesktopLinks and then hides the dialog; No only hides it. The check box writes its
 * inverted state to Settings on each click, through ZendrelApplication::attempt so that an error
 * is shown instead of leaving the slot. retranslate() fills every text from one language-file
 * section and refits, and showCentred() places the dialog over its parent before showing it.
 */
#include "gui/WelcomeDialog.h"

#include "engine/program/Settings.h"
#include "gui/DesktopLinks.h"
#include "gui/LanguageTable.h"
#include "gui/ZendrelApplication.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The size the dialog is laid out for, handed to FittedDialog together with the window flags.
constexpr QSize DesignSize(363, 206);
}

WelcomeDialog::WelcomeDialog(const Settings &settings, DesktopLinks *links, QWidget *parent)
    : FittedDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint, DesignSize, true),
      m_settings(settings), m_links(links)
{
    setObjectName(QStringLiteral("welcomeDialog"));
    setWindowTitle(QStringLiteral("welcomeDialog"));
    // Modeless, so the main window stays usable while the dialog is up.
    setModal(false);

    m_welcomeLabel = new QLabel(QStringLiteral("welcomeLabel"), this);
    m_welcomeLabel->setObjectName(QStringLiteral("welcomeLabel"));
    m_welcomeLabel->setWordWrap(true);
    m_introductionLabel = new QLabel(QStringLiteral("introductionLabel"), this);
    m_introductionLabel->setObjectName(QStringLiteral("introductionLabel"));
    m_introductionLabel->setWordWrap(true);
    m_yesButton = new QPushButton(QStringLiteral("yesButton"), this);
    m_yesButton->setObjectName(QStringLiteral("yesButton"));
    m_noButton = new QPushButton(QStringLiteral("noButton"), this);
    m_noButton->setObjectName(QStringLiteral("noButton"));
    // Both buttons get the same minimum size, so the pair sits symmetrically between the equal
    // stretches.
    for (QPushButton *b : {m_yesButton, m_noButton})
        b->setMinimumSize(81, 27);
    m_dontShowAgainCheck = new QCheckBox(QStringLiteral("dontShowAgainCheck"), this);
    m_dontShowAgainCheck->setObjectName(QStringLiteral("dontShowAgainCheck"));
    m_dontShowAgainCheck->setChecked(false);

    auto *buttons = new QHBoxLayout;
    // Equal stretch factors on both sides keep the two buttons centred, with 25 px between them,
    // whatever the dialog width.
    buttons->addStretch(72);
    buttons->addWidget(m_yesButton);
    buttons->addSpacing(25);
    buttons->addWidget(m_noButton);
    buttons->addStretch(72);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(4);
    // A stretch of 1 on each label splits any extra height evenly when wrapped text grows.
    layout->addWidget(m_welcomeLabel, 1);
    layout->addWidget(m_introductionLabel, 1);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->addSpacing(16);
    layout->addWidget(m_dontShowAgainCheck);
    // Called only after the whole layout is built, so that fit() measures the finished contents.
    fit();

    // The dialog is hidden, not closed, so the same object can be shown again.
    connect(m_yesButton, &QPushButton::clicked, this, [this] {
        m_links->openWebHelp();
        hide();
    });
    connect(m_noButton, &QPushButton::clicked, this, &QWidget::hide);
    // Written at every click, whether or not a button follows.
    connect(m_dontShowAgainCheck, &QCheckBox::clicked, this, [this] {
        // The stored value is the negation: checked (do not show again) stores false. attempt()
        // catches ZError and std::exception and shows them.
        ZendrelApplication::attempt([this] { m_settings.setShowWelcomeDialog(!m_dontShowAgainCheck->isChecked()); });
    });
}

void WelcomeDialog::showCentred()
{
    // Centres on the owner's frame. For example, a frame centre of (500, 400) and a 363×206 dialog
    // give (500−181, 400−103) = (319, 297). Without a parent the position is left as it is.
    if (QWidget *owner = parentWidget())
        move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    show();
}

void WelcomeDialog::retranslate(const LanguageTexts &texts)
{
    // Every widget reads the same section, each under its own key.
    const QString section = QStringLiteral("frmHelpDialog");
    texts.apply(this, section, QStringLiteral("title"));
    texts.apply(m_welcomeLabel, section, QStringLiteral("labelWelcom"));
    texts.apply(m_introductionLabel, section, QStringLiteral("labelIntroduction"));
    texts.apply(m_dontShowAgainCheck, section, QStringLiteral("checkBoxDontDisplay"));
    texts.apply(m_yesButton, section, QStringLiteral("ButtonYes"));
    texts.apply(m_noButton, section, QStringLiteral("ButtonNo"));
    // Refitted because the translated texts can be longer or shorter than the previous ones.
    fit();
    // Redrawn once the texts are in.
    update();
}

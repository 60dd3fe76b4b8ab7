/*
 * Builds the Split long files submenu with an Off entry and one entry for each offered length. It
 * keeps the threshold in seconds and the chunk length, and saves the threshold to config.ini
 * whenever the user picks an entry. Both values are read from config.ini once, in the constructor.
 * mark keeps the checked entry in step with the threshold, and splitting hands both values to a
 * run.
 */
#include "gui/SplitChoice.h"

#include "engine/program/IniFile.h"
#include "engine/program/Settings.h"
#include "gui/LanguageTable.h"
#include "gui/ZendrelApplication.h"

#include <QActionGroup>
#include <QMenu>

namespace {

const QString Section = QStringLiteral("choices");
const QString AboveKey = QStringLiteral("splitAbove");   // seconds; 0: off
const QString ChunkKey = QStringLiteral("chunkSeconds"); // no menu: a setting for those who need it
// The lengths offered, in minutes: a film, an episode, a lecture.
constexpr int Minutes[] = {5, 10, 20, 30, 60};

} // namespace

SplitChoice::SplitChoice(const Settings &settings, QMenu *toolsMenu, QObject *parent)
    : QObject(parent), m_settings(settings)
{
    m_menu = toolsMenu->addMenu(QStringLiteral("Split long files"));
    m_menu->setObjectName(QStringLiteral("splitMenu"));
    auto *group = new QActionGroup(this);
    // A length set in config.ini that the menu does not offer marks none.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    QAction *off = m_menu->addAction(QStringLiteral("Off"));
    off->setObjectName(QStringLiteral("splitOffAction"));
    connect(off, &QAction::triggered, this, [this] { choose(0); });
    m_actions << off;
    for (const int minutes : Minutes) {
        // The template stays in English until retranslate gives the shown language.
        QAction *a = m_menu->addAction(QString(m_longerTemplate).arg(minutes));
        a->setObjectName(QStringLiteral("splitAction%1").arg(minutes));
        connect(a, &QAction::triggered, this, [this, minutes] { choose(minutes * 60); });
        m_actions << a;
    }
    for (QAction *a : std::as_const(m_actions)) {
        a->setCheckable(true);
        group->addAction(a);
    }
    // A negative stored value reads as off.
    m_aboveSeconds = qMax(0, Ini::readInteger(m_settings.configFile(), Section, AboveKey, 0));
    const int chunk = Ini::readInteger(m_settings.configFile(), Section, ChunkKey, m_chunkSeconds);
    // A stored chunk length of zero or less keeps the 60-second default.
    if (chunk > 0)
        m_chunkSeconds = chunk;
    mark();
}

ChunkSplitting SplitChoice::splitting() const
{
    ChunkSplitting s;
    // For example, a threshold of 600 with chunks of 60 gives enabled, minSeconds 600 and
    // chunkSeconds 60; a threshold of 0 gives disabled.
    s.enabled = m_aboveSeconds > 0;
    s.minSeconds = m_aboveSeconds;
    s.chunkSeconds = m_chunkSeconds;
    return s;
}

void SplitChoice::choose(int seconds)
{
    m_aboveSeconds = seconds;
    mark();
    // The menu is updated before saving, and changed is emitted last, so listeners that read
    // splitting see the new value.
    ZendrelApplication::attempt([this] { Ini::writeInteger(m_settings.configFile(), Section, AboveKey, m_aboveSeconds); });
    emit changed();
}

void SplitChoice::mark()
{
    for (QAction *a : std::as_const(m_actions))
        a->setChecked(false);
    if (m_aboveSeconds <= 0) {
        m_actions.first()->setChecked(true);
        return;
    }
    // Entry i + 1 belongs to Minutes[i] because Off is entry 0. For example, 1800 seconds checks
    // the 30-minute entry, the fifth; a length that is not offered, such as 900, leaves every
    // entry unchecked.
    for (qsizetype i = 0; i < std::size(Minutes); ++i)
        if (Minutes[i] * 60 == m_aboveSeconds)
            m_actions.at(i + 1)->setChecked(true);
}

void SplitChoice::retranslate(const LanguageTexts &texts)
{
    texts.applyMain(m_menu, QStringLiteral("N_Split"));
    texts.applyMain(m_actions.first(), QStringLiteral("SplitOff"));
    texts.holdMain(m_longerTemplate, QStringLiteral("SplitLonger"));
    for (qsizetype i = 0; i < std::size(Minutes); ++i)
        m_actions.at(i + 1)->setText(QString(m_longerTemplate).replace(QLatin1String("%1"), QString::number(Minutes[i])));
}

#include "gui/SettingsPanel.h"

#include "engine/profiles/EncoderSpeed.h"
#include "engine/profiles/SettingBoxes.h"
#include "engine/profiles/SettingChoices.h"
#include "engine/profiles/TargetSize.h"
#include "engine/profiles/VideoQuality.h"
#include "engine/program/Errors.h"
#include "engine/program/IniFile.h"
#include "engine/program/Settings.h"
#include "engine/running/HardwareEncoders.h"
#include "gui/LanguageTable.h"
#include "gui/ZendrelApplication.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

const QString ChoicesSection = QStringLiteral("choices");
// The level names the engine knows, best first, and their language keys.
const char *const LevelKeys[] = {"QualityVisuallyLossless", "QualityHigh", "QualityMedium", "QualitySmallFile"};
// The speeds in the engine's order, and their language keys.
const char *const SpeedKeys[] = {"SpeedFaster", "SpeedBalanced", "SpeedSmaller"};
// The size the bit-rate box offers for the user to change: what mail and
// chat uploads commonly take.
constexpr int OfferedMegabytes = 25;

// The megabytes of a size as the engine writes it ("Size: 2.5 MB" gives
// "2.5"); empty for any other text.
QString megabytesOf(const QString &value)
{
    if (!TargetSize::fromBoxText(value))
        return {};
    QString number = value.section(QLatin1Char(':'), 1).trimmed();
    number.chop(2);
    return number.trimmed();
}

QComboBox *makeCombo(QWidget *parent, const char *name, bool editable)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(editable);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMinimumWidth(120);
    // The box's width comes from the room it has, not from its longest
    // entry; the opened list shows whole entries.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(4);
    return c;
}

QLabel *makeLabel(QWidget *parent, const char *name, const char *text)
{
    auto *l = new QLabel(QLatin1String(text), parent);
    l->setObjectName(QLatin1String(name));
    l->setMinimumWidth(65);
    return l;
}

QGroupBox *makeBox(QWidget *parent, const char *name, const char *title)
{
    auto *g = new QGroupBox(QLatin1String(title), parent);
    g->setObjectName(QLatin1String(name));
    return g;
}

// Label and box pairs, one row each; the boxes take the width.
void layOut(QGroupBox *box, const QList<QPair<QLabel *, QComboBox *>> &rows)
{
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(12, 5, 12, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(0);
    for (int r = 0; r < rows.size(); ++r) {
        grid->addWidget(rows[r].first, r, 0, Qt::AlignVCenter);
        grid->addWidget(rows[r].second, r, 1);
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(int(rows.size()), 1);
}

// Puts what a profile offers into a setting box: its items, the one it
// selects, the default as typed text where nothing matches, and whether the
// user may change it.
void fillSettingBox(QComboBox *box, const SettingChoices &choices, QHash<QComboBox *, bool> &locks)
{
    box->clear();
    box->addItems(choices.items);
    if (choices.selected >= 0) {
        box->setCurrentIndex(choices.selected);
    } else if (box->isEditable()) {
        // Shown as typed text, selecting nothing.
        box->setCurrentIndex(-1);
        box->setEditText(choices.defaultValue);
    } else {
        // A pick-only box can only show an entry of its list.
        box->setCurrentIndex(box->findText(choices.defaultValue, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    box->setEnabled(choices.enabled);
    locks[box] = choices.enabled;
}

} // namespace

SettingsPanel::SettingsPanel(const Settings &settings, HardwareEncoders *hardware, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_hardware(hardware)
{
    setObjectName(QStringLiteral("settingsPanel"));
    m_formatBox = makeBox(this, "formatBox", "GroupBoxFormat");
    m_formatBox->setMinimumHeight(41);
    m_formatCombo = makeCombo(m_formatBox, "formatCombo", false);
    m_formatCombo->setMinimumContentsLength(16);
    connect(m_formatCombo, QOverload<int>::of(&QComboBox::activated), this,
            [this](int) { ZendrelApplication::attempt([this] { applySelectedFormat(); }); });
    auto *format = new QHBoxLayout(m_formatBox);
    format->setContentsMargins(31, 2, 21, 4);
    format->addWidget(m_formatCombo);

    m_settingsBox = makeBox(this, "settingsBox", "groupBoxSettings");
    m_settingsBox->setMinimumHeight(134);
    m_videoBox = makeBox(m_settingsBox, "videoSettingsBox", "GroupBoxSettingsVideo");
    m_videoCodecLabel = makeLabel(m_videoBox, "videoCodecLabel", "labelVideoCodec");
    m_videoCodecCombo = makeCombo(m_videoBox, "videoCodecCombo", false);
    m_videoBitrateLabel = makeLabel(m_videoBox, "videoBitrateLabel", "labelVideoBitrate");
    m_videoBitrateCombo = makeCombo(m_videoBox, "videoBitrateCombo", true);
    m_frameRateLabel = makeLabel(m_videoBox, "frameRateLabel", "labelFrameRate");
    m_frameRateCombo = makeCombo(m_videoBox, "frameRateCombo", true);
    m_videoSizeLabel = makeLabel(m_videoBox, "videoSizeLabel", "labelVideoSize");
    m_videoSizeCombo = makeCombo(m_videoBox, "videoSizeCombo", true);
    m_aspectLabel = makeLabel(m_videoBox, "aspectLabel", "LabelVideoAspect");
    m_aspectCombo = makeCombo(m_videoBox, "aspectCombo", false);
    m_aspectCombo->addItems({QStringLiteral("auto"), QStringLiteral("4:3"), QStringLiteral("16:9")});
    m_aspectCombo->setCurrentIndex(0);
    layOut(m_videoBox, {{m_videoCodecLabel, m_videoCodecCombo}, {m_videoBitrateLabel, m_videoBitrateCombo},
                        {m_frameRateLabel, m_frameRateCombo}, {m_videoSizeLabel, m_videoSizeCombo},
                        {m_aspectLabel, m_aspectCombo}});

    m_audioBox = makeBox(m_settingsBox, "audioSettingsBox", "GroupBoxSettingsAudio");
    m_audioCodecLabel = makeLabel(m_audioBox, "audioCodecLabel", "labelAudioCodec");
    m_audioCodecCombo = makeCombo(m_audioBox, "audioCodecCombo", false);
    m_audioBitrateLabel = makeLabel(m_audioBox, "audioBitrateLabel", "labelAudioBitrate");
    m_audioBitrateCombo = makeCombo(m_audioBox, "audioBitrateCombo", true);
    m_sampleRateLabel = makeLabel(m_audioBox, "sampleRateLabel", "labelSampleRate");
    m_sampleRateCombo = makeCombo(m_audioBox, "sampleRateCombo", true);
    m_channelsLabel = makeLabel(m_audioBox, "channelsLabel", "labelChannel");
    m_channelsCombo = makeCombo(m_audioBox, "channelsCombo", false);
    // The encoder's speed goes in the row the audio group leaves free: the
    // window keeps its designed size and places.
    m_speedLabel = makeLabel(m_audioBox, "speedLabel", "labelSpeed");
    m_speedCombo = makeCombo(m_audioBox, "speedCombo", false);
    for (const QString &speed : EncoderSpeed::names())
        m_speedCombo->addItem(speed, speed);
    m_speedCombo->setCurrentIndex(int(EncoderSpeed::names().indexOf(EncoderSpeed::Balanced)));
    layOut(m_audioBox, {{m_audioCodecLabel, m_audioCodecCombo}, {m_audioBitrateLabel, m_audioBitrateCombo},
                        {m_sampleRateLabel, m_sampleRateCombo}, {m_channelsLabel, m_channelsCombo},
                        {m_speedLabel, m_speedCombo}});

    auto *boxes = new QHBoxLayout(m_settingsBox);
    boxes->setContentsMargins(9, 4, 11, 5);
    boxes->setSpacing(13);
    boxes->addWidget(m_videoBox);
    boxes->addWidget(m_audioBox);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_formatBox);
    layout->addWidget(m_settingsBox);

    connect(m_videoCodecCombo, &QComboBox::currentTextChanged, this, &SettingsPanel::offerCodecChoices);
    // Picking the size selects its number, for the user to type theirs.
    connect(m_videoBitrateCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        if (!TargetSize::looksLikeSize(m_videoBitrateCombo->itemData(index).toString()))
            return;
        static const QRegularExpression number(QStringLiteral("\\d+(?:\\.\\d+)?"));
        const auto m = number.match(m_videoBitrateCombo->lineEdit()->text());
        if (m.hasMatch())
            m_videoBitrateCombo->lineEdit()->setSelection(int(m.capturedStart()), int(m.capturedLength()));
    });
}

QList<QComboBox *> SettingsPanel::settingBoxes() const
{
    return {m_videoCodecCombo, m_videoBitrateCombo, m_frameRateCombo, m_videoSizeCombo,
            m_audioCodecCombo, m_audioBitrateCombo, m_sampleRateCombo, m_channelsCombo};
}

QList<QComboBox *> SettingsPanel::rememberedBoxes() const
{
    return settingBoxes() << m_aspectCombo << m_speedCombo;
}

QList<QWidget *> SettingsPanel::tabOrder() const
{
    return {m_formatCombo,   m_videoCodecCombo,   m_videoBitrateCombo, m_frameRateCombo, m_videoSizeCombo,
            m_aspectCombo,   m_audioCodecCombo,   m_audioBitrateCombo, m_sampleRateCombo, m_channelsCombo,
            m_speedCombo};
}

void SettingsPanel::setRunning(bool running)
{
    m_running = running;
    m_formatCombo->setEnabled(!running);
    m_aspectCombo->setEnabled(!running);
    // A box the profile fixes stays fixed after a run.
    for (QComboBox *box : settingBoxes())
        box->setEnabled(!running && m_profileLocks.value(box, true));
    m_speedCombo->setEnabled(!running && speedAvailable());
}

// ---- formats -------------------------------------------------------------------

void SettingsPanel::fillFormatList()
{
    m_formatCombo->clear();
    // The user's own formats add to the shipped ones and replace them by name.
    m_catalogueHardware = m_hardware->working();
    m_catalogue.load(m_settings.profileFolders(), m_catalogueHardware);
    // Each group under a title that cannot be chosen.
    auto *model = qobject_cast<QStandardItemModel *>(m_formatCombo->model());
    int group = -1;
    for (const ProfileCatalogue::Entry &entry : m_catalogue.entries()) {
        if (int(entry.group) != group) {
            group = int(entry.group);
            m_formatCombo->addItem(m_groupTitles.value(group));
            if (model)
                model->item(m_formatCombo->count() - 1)->setFlags(Qt::NoItemFlags);
        }
        m_formatCombo->addItem(entry.title, entry.path);
    }
}

void SettingsPanel::retitleFormatGroups()
{
    // The titles of the format groups are items without a file, each
    // above the first format of its group.
    for (int i = 0; i + 1 < m_formatCombo->count(); ++i) {
        if (!m_formatCombo->itemData(i).toString().isEmpty())
            continue;
        const QString next = m_formatCombo->itemData(i + 1).toString();
        for (const ProfileCatalogue::Entry &entry : m_catalogue.entries())
            if (entry.path == next)
                m_formatCombo->setItemText(i, m_groupTitles.value(int(entry.group)));
    }
}

void SettingsPanel::loadFormats()
{
    fillFormatList();
    if (!m_catalogue.problems().isEmpty())
        ZendrelApplication::showError(m_badProfilesText + QStringLiteral("\n\n") + m_catalogue.problems().join(QLatin1Char('\n')));
    if (m_catalogue.isEmpty()) {
        m_formatCombo->setCurrentIndex(-1);
        emit formatsLoaded(false);
        ZendrelApplication::showError(m_noFormatsText.arg(QDir::toNativeSeparators(m_settings.profileFolder())));
        return;
    }
    emit formatsLoaded(true);
    m_formatCombo->setCurrentIndex(m_formatCombo->findData(m_catalogue.entries().at(m_catalogue.defaultIndex()).path));
    applySelectedFormat();
}

void SettingsPanel::offerWorkingHardware()
{
    if (m_hardware->working() == m_catalogueHardware)
        return;
    const QString chosen = m_formatCombo->currentData().toString();
    fillFormatList();
    const int item = chosen.isEmpty() ? -1 : m_formatCombo->findData(chosen);
    if (item >= 0)
        m_formatCombo->setCurrentIndex(item); // the boxes stay as the user set them
    else
        ZendrelApplication::attempt([this] { loadFormats(); }); // the chosen format's encoder stopped working here
}

void SettingsPanel::applySelectedFormat()
{
    const int index = m_formatCombo->currentIndex();
    if (index < 0 || index >= m_formatCombo->count() || m_formatCombo->itemData(index).toString().isEmpty())
        throw Errors::listIndex(index);
    // Every selection reads its file again, so a profile changed on disk
    // takes effect at once.
    m_profile.loadFromFile(m_formatCombo->itemData(index).toString());
    {
        // The bit-rate box's quality levels follow the codec box below.
        const QSignalBlocker quiet(m_videoCodecCombo);
        fillSettingBox(m_videoCodecCombo, SettingBoxes::choices(m_profile, SettingBoxes::VideoCodec), m_profileLocks);
    }
    fillSettingBox(m_videoBitrateCombo, SettingBoxes::choices(m_profile, SettingBoxes::VideoBitrate), m_profileLocks);
    fillSettingBox(m_frameRateCombo, SettingBoxes::choices(m_profile, SettingBoxes::FrameRate), m_profileLocks);
    fillSettingBox(m_videoSizeCombo, SettingBoxes::choices(m_profile, SettingBoxes::VideoSize), m_profileLocks);
    fillSettingBox(m_audioCodecCombo, SettingBoxes::choices(m_profile, SettingBoxes::AudioCodec), m_profileLocks);
    fillSettingBox(m_audioBitrateCombo, SettingBoxes::choices(m_profile, SettingBoxes::AudioBitrate), m_profileLocks);
    fillSettingBox(m_sampleRateCombo, SettingBoxes::choices(m_profile, SettingBoxes::SampleRate), m_profileLocks);
    fillSettingBox(m_channelsCombo, SettingBoxes::choices(m_profile, SettingBoxes::Channels), m_profileLocks);
    m_currentFormat = m_profile.formatName;
    m_currentExtension = m_profile.extension;
    offerCodecChoices();
}

QString SettingsPanel::levelLabel(const QString &level) const
{
    const qsizetype i = VideoQuality::allLevels().indexOf(level);
    return i >= 0 && !m_levelLabels.value(i).isEmpty() ? m_levelLabels.at(i) : level;
}

QString SettingsPanel::boxValue(const QComboBox *box) const
{
    const QString text = box->currentText();
    const int item = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    const QString value = item >= 0 ? box->itemData(item).toString() : QString();
    return value.isEmpty() ? sizeValue(text) : value;
}

QString SettingsPanel::sizeValue(const QString &text) const
{
    const QString before = QRegularExpression::escape(m_sizeItem.section(QStringLiteral("%1"), 0, 0).trimmed());
    const QString after = QRegularExpression::escape(m_sizeItem.section(QStringLiteral("%1"), 1).trimmed());
    const QRegularExpression shown(QStringLiteral("\\A\\s*%1\\s*(\\d+(?:\\.\\d+)?)\\s*%2\\s*\\z").arg(before, after),
                                   QRegularExpression::CaseInsensitiveOption);
    const auto m = shown.match(text);
    return m.hasMatch() ? QStringLiteral("Size: %1 MB").arg(m.captured(1)) : text;
}

QString SettingsPanel::shownSize(const QString &megabytes) const
{
    return QString(m_sizeItem).replace(QLatin1String("%1"), megabytes);
}

bool SettingsPanel::speedAvailable() const
{
    return m_profile.hasVideo && EncoderSpeed::supports(m_videoCodecCombo->currentText());
}

void SettingsPanel::showValue(QComboBox *box, const QString &value)
{
    int item = box->findData(value);
    if (item < 0)
        item = box->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item >= 0) {
        box->setCurrentIndex(item);
    } else if (box->isEditable()) {
        box->setCurrentIndex(-1);
        box->setEditText(value);
    }
}

void SettingsPanel::offerCodecChoices()
{
    QComboBox *box = m_videoBitrateCombo;
    const QString value = boxValue(box);
    const QString codec = m_videoCodecCombo->currentText();
    const auto offeredByCodec = [](const QString &text) {
        return VideoQuality::isLevel(text) || TargetSize::looksLikeSize(text);
    };
    // The profile's own list may name levels or sizes too; they come back
    // below, each under its name in the language shown.
    for (int i = box->count() - 1; i >= 0; --i)
        if (offeredByCodec(box->itemData(i).toString()) || offeredByCodec(box->itemText(i)))
            box->removeItem(i);
    const bool open = m_profileLocks.value(box, true);
    if (open) {
        for (const QString &level : VideoQuality::levels(codec))
            box->addItem(levelLabel(level), level);
        if (TargetSize::supports(codec))
            box->addItem(shownSize(QString::number(OfferedMegabytes)), TargetSize::boxText(qint64(OfferedMegabytes) * 1000000));
    }
    // The speed is the encoder's own where it has no presets.
    m_speedCombo->setEnabled(speedAvailable() && !m_running);
    if (!speedAvailable())
        m_speedCombo->setCurrentIndex(int(EncoderSpeed::names().indexOf(EncoderSpeed::Balanced)));

    const QString megabytes = megabytesOf(value);
    if (box->findData(value) >= 0 || box->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0 ||
        !offeredByCodec(value) || (!megabytes.isEmpty() && open && TargetSize::supports(codec))) {
        showValue(box, megabytes.isEmpty() ? value : shownSize(megabytes));
        return;
    }
    // A level or a size this codec does not have gives way to the
    // profile's rate.
    const SettingChoices profileRate = SettingBoxes::choices(m_profile, SettingBoxes::VideoBitrate);
    box->setCurrentIndex(profileRate.selected);
    if (profileRate.selected < 0)
        box->setEditText(profileRate.initialText(true));
}

JobSettings SettingsPanel::jobSettings() const
{
    JobSettings s;
    s.formatName = m_currentFormat;
    s.extension = m_currentExtension;
    s.hasVideo = m_profile.hasVideo;
    s.videoCodec = m_videoCodecCombo->currentText();
    s.videoBitrate = boxValue(m_videoBitrateCombo);
    s.speed = speedAvailable() ? m_speedCombo->currentData().toString() : EncoderSpeed::Balanced;
    s.frameRate = m_frameRateCombo->currentText();
    s.videoSize = m_videoSizeCombo->currentText();
    s.aspect = m_aspectCombo->currentText();
    s.audioCodec = m_audioCodecCombo->currentText();
    s.audioBitrate = m_audioBitrateCombo->currentText();
    s.sampleRate = m_sampleRateCombo->currentText();
    s.channels = m_channelsCombo->currentText();
    return s;
}

QString SettingsPanel::currentFormatKey() const
{
    const QString path = m_formatCombo->currentData().toString();
    for (const ProfileCatalogue::Entry &entry : m_catalogue.entries())
        if (entry.path == path)
            return entry.key;
    return {};
}

QString SettingsPanel::boxName(SettingCheck::Box box) const
{
    const QHash<SettingCheck::Box, QLabel *> labels = {
        {SettingCheck::Box::VideoBitrate, m_videoBitrateLabel}, {SettingCheck::Box::FrameRate, m_frameRateLabel},
        {SettingCheck::Box::VideoSize, m_videoSizeLabel},       {SettingCheck::Box::AudioBitrate, m_audioBitrateLabel},
        {SettingCheck::Box::SampleRate, m_sampleRateLabel}};
    QString name = labels.value(box)->text();
    name.remove(QLatin1Char('&'));
    if (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
        name.chop(1);
    return name;
}

// ---- remembered choices ----------------------------------------------------------

void SettingsPanel::saveChoices() const
{
    const QString config = m_settings.configFile();
    const QString key = currentFormatKey();
    if (!key.isEmpty())
        Ini::writeString(config, ChoicesSection, QStringLiteral("format"), key);
    for (QComboBox *box : rememberedBoxes())
        Ini::writeString(config, ChoicesSection, box->objectName(), boxValue(box));
}

void SettingsPanel::restoreChoices()
{
    const QString config = m_settings.configFile();
    const int index = m_catalogue.indexOfKey(Ini::readString(config, ChoicesSection, QStringLiteral("format")));
    if (index < 0)
        return; // nothing remembered, or that format is gone: the format's own defaults
    m_formatCombo->setCurrentIndex(m_formatCombo->findData(m_catalogue.entries().at(index).path));
    applySelectedFormat();
    for (QComboBox *box : rememberedBoxes()) {
        const QString text = Ini::readString(config, ChoicesSection, box->objectName());
        if (text.isEmpty() || (box == m_speedCombo && !speedAvailable()))
            continue;
        // A typed value, but never over a fixed one.
        if (box->findData(text) >= 0 || box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0 ||
            (box->isEditable() && box->isEnabled()))
            showValue(box, text);
    }
}

void SettingsPanel::retranslate(const LanguageTexts &texts)
{
    texts.applyMain(m_formatBox, QStringLiteral("groupBoxFormat"));
    texts.applyMain(m_settingsBox, QStringLiteral("groupBoxSettings"));
    texts.applyMain(m_videoBox, QStringLiteral("groupBoxSettingsVideo"));
    texts.applyMain(m_audioBox, QStringLiteral("groupBoxSettingsAudio"));
    texts.applyMain(m_videoCodecLabel, QStringLiteral("labelVideoCodec"));
    texts.applyMain(m_videoBitrateLabel, QStringLiteral("labelVideoBitrate"));
    texts.applyMain(m_frameRateLabel, QStringLiteral("labelFrameRate"));
    texts.applyMain(m_videoSizeLabel, QStringLiteral("labelVideoSize"));
    texts.applyMain(m_audioCodecLabel, QStringLiteral("labelAudioCodec"));
    texts.applyMain(m_audioBitrateLabel, QStringLiteral("labelAudioBitrate"));
    texts.applyMain(m_sampleRateLabel, QStringLiteral("labelSampleRate"));
    texts.applyMain(m_channelsLabel, QStringLiteral("labelChannel"));
    texts.applyMain(m_aspectLabel, QStringLiteral("LabelVideoAspect"));
    texts.applyMain(m_speedLabel, QStringLiteral("labelSpeed"));
    if (texts.contains(QStringLiteral("frmMain"), QStringLiteral("SpeedHint"))) {
        m_speedLabel->setToolTip(texts.main(QStringLiteral("SpeedHint")));
        m_speedCombo->setToolTip(texts.main(QStringLiteral("SpeedHint")));
    }
    texts.holdMain(m_badProfilesText, QStringLiteral("msgBadProfiles"));
    texts.holdMain(m_noFormatsText, QStringLiteral("msgNoFormats"));
    static const char *const groups[] = {"FormatGroupVideo", "FormatGroupAudio", "FormatGroupDevices"};
    for (int g = 0; g < 3; ++g) {
        while (m_groupTitles.size() <= g)
            m_groupTitles << QString();
        texts.holdMain(m_groupTitles[g], QLatin1String(groups[g]));
    }
    retitleFormatGroups();
    for (int l = 0; l < 4; ++l) {
        while (m_levelLabels.size() <= l)
            m_levelLabels << QString();
        texts.holdMain(m_levelLabels[l], QLatin1String(LevelKeys[l]));
    }
    for (int i = 0; i < 3; ++i) {
        while (m_speedLabels.size() <= i)
            m_speedLabels << EncoderSpeed::names().at(i);
        texts.holdMain(m_speedLabels[i], QLatin1String(SpeedKeys[i]));
        m_speedCombo->setItemText(i, m_speedLabels.at(i));
    }
    // The levels and the size on offer take the new names, the one shown
    // stays chosen; a size typed is shown in the new words too.
    const QString shown = boxValue(m_videoBitrateCombo);
    texts.holdMain(m_sizeItem, QStringLiteral("TargetSizeItem"));
    for (int i = 0; i < m_videoBitrateCombo->count(); ++i) {
        const QString value = m_videoBitrateCombo->itemData(i).toString();
        if (VideoQuality::isLevel(value))
            m_videoBitrateCombo->setItemText(i, levelLabel(value));
        else if (const QString megabytes = megabytesOf(value); !megabytes.isEmpty())
            m_videoBitrateCombo->setItemText(i, shownSize(megabytes));
    }
    if (const QString megabytes = megabytesOf(shown); !megabytes.isEmpty() && m_videoBitrateCombo->currentIndex() < 0)
        m_videoBitrateCombo->setEditText(shownSize(megabytes));
}

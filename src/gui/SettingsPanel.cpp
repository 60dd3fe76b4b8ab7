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
// The speed box's items are EncoderSpeed::names(): faster, balanced, smaller.
constexpr int BalancedItem = 1;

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

// Each setting box's control, its label and the label's language key, in
// the order of the boxes.
struct BoxLook
{
    const char *combo, *label, *labelKey;
};
const BoxLook Looks[SettingBoxes::BoxCount] = {
    {"videoCodecCombo", "videoCodecLabel", "labelVideoCodec"},
    {"videoBitrateCombo", "videoBitrateLabel", "labelVideoBitrate"},
    {"frameRateCombo", "frameRateLabel", "labelFrameRate"},
    {"videoSizeCombo", "videoSizeLabel", "labelVideoSize"},
    {"aspectCombo", "aspectLabel", "LabelVideoAspect"},
    {"audioCodecCombo", "audioCodecLabel", "labelAudioCodec"},
    {"audioBitrateCombo", "audioBitrateLabel", "labelAudioBitrate"},
    {"sampleRateCombo", "sampleRateLabel", "labelSampleRate"},
    {"channelsCombo", "channelsLabel", "labelChannel"},
    {"speedCombo", "speedLabel", "labelSpeed"},
};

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
    m_audioBox = makeBox(m_settingsBox, "audioSettingsBox", "GroupBoxSettingsAudio");
    QList<QPair<QLabel *, QComboBox *>> videoRows, audioRows;
    for (int i = 0; i < SettingBoxes::BoxCount; ++i) {
        const auto box = SettingBoxes::Box(i);
        // The encoder's speed goes in the row the audio group leaves free:
        // the window keeps its designed size and places.
        const bool video = SettingBoxes::isVideo(box) && box != SettingBoxes::Speed;
        QGroupBox *group = video ? m_videoBox : m_audioBox;
        m_labels[i] = makeLabel(group, Looks[i].label, Looks[i].labelKey);
        m_boxes[i] = makeCombo(group, Looks[i].combo, SettingBoxes::isEditable(box));
        (video ? videoRows : audioRows) << qMakePair(m_labels[i], m_boxes[i]);
    }
    // The aspect is the same for every format and stays as the user left it.
    const SettingChoices aspects = SettingBoxes::choices(Profile(), SettingBoxes::Aspect);
    m_boxes[SettingBoxes::Aspect]->addItems(aspects.items);
    m_boxes[SettingBoxes::Aspect]->setCurrentIndex(aspects.selected);
    showAutoWords();
    for (const QString &speed : EncoderSpeed::names())
        m_boxes[SettingBoxes::Speed]->addItem(speed, speed);
    m_boxes[SettingBoxes::Speed]->setCurrentIndex(BalancedItem);
    layOut(m_videoBox, videoRows);
    layOut(m_audioBox, audioRows);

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

    connect(m_boxes[SettingBoxes::VideoCodec], &QComboBox::currentTextChanged, this, &SettingsPanel::offerCodecChoices);
    // Picking the size selects its number, for the user to type theirs.
    QComboBox *rate = m_boxes[SettingBoxes::VideoBitrate];
    connect(rate, QOverload<int>::of(&QComboBox::activated), this, [rate](int index) {
        if (!TargetSize::looksLikeSize(rate->itemData(index).toString()))
            return;
        static const QRegularExpression number(QStringLiteral("\\d+(?:\\.\\d+)?"));
        const auto m = number.match(rate->lineEdit()->text());
        if (m.hasMatch())
            rate->lineEdit()->setSelection(int(m.capturedStart()), int(m.capturedLength()));
    });
}

bool SettingsPanel::filledByProfile(SettingBoxes::Box box)
{
    return box != SettingBoxes::Aspect && box != SettingBoxes::Speed;
}

QList<QComboBox *> SettingsPanel::settingBoxes() const
{
    QList<QComboBox *> boxes;
    for (int i = 0; i < SettingBoxes::BoxCount; ++i)
        if (filledByProfile(SettingBoxes::Box(i)))
            boxes << m_boxes[i];
    return boxes;
}

QList<QComboBox *> SettingsPanel::rememberedBoxes() const
{
    return {m_boxes.begin(), m_boxes.end()};
}

QList<QWidget *> SettingsPanel::tabOrder() const
{
    QList<QWidget *> order{m_formatCombo};
    for (QComboBox *box : m_boxes)
        order << box;
    return order;
}

void SettingsPanel::setRunning(bool running)
{
    m_running = running;
    m_formatCombo->setEnabled(!running);
    m_boxes[SettingBoxes::Aspect]->setEnabled(!running);
    // A box the profile fixes stays fixed after a run.
    for (QComboBox *box : settingBoxes())
        box->setEnabled(!running && m_profileLocks.value(box, true));
    m_boxes[SettingBoxes::Speed]->setEnabled(!running && speedAvailable());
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
    for (int i = 0; i < SettingBoxes::BoxCount; ++i) {
        const auto box = SettingBoxes::Box(i);
        if (!filledByProfile(box))
            continue;
        // The bit-rate box's quality levels follow the codec box, below.
        const QSignalBlocker quiet(box == SettingBoxes::VideoCodec ? m_boxes[i] : nullptr);
        fillSettingBox(m_boxes[i], SettingBoxes::choices(m_profile, box), m_profileLocks);
    }
    showAutoWords();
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
    return m_profile.hasVideo && EncoderSpeed::supports(m_boxes[SettingBoxes::VideoCodec]->currentText());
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

void SettingsPanel::showAutoWords()
{
    for (QComboBox *box : m_boxes) {
        for (int i = 0; i < box->count(); ++i) {
            QString value = box->itemData(i).toString();
            if (value.isEmpty() && SettingChoices::isAuto(box->itemText(i))) {
                value = box->itemText(i);
                box->setItemData(i, value);
            }
            if (SettingChoices::isAuto(value) && box->itemText(i) != m_autoText)
                box->setItemText(i, m_autoText);
        }
    }
}

void SettingsPanel::offerCodecChoices()
{
    QComboBox *box = m_boxes[SettingBoxes::VideoBitrate];
    const QString value = boxValue(box);
    const QString codec = m_boxes[SettingBoxes::VideoCodec]->currentText();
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
            box->addItem(shownSize(QString::number(OfferedMegabytes)),
                         TargetSize::boxText(qint64(OfferedMegabytes) * 1000000));
    }
    // The speed is the encoder's own where it has no presets.
    m_boxes[SettingBoxes::Speed]->setEnabled(speedAvailable() && !m_running);
    if (!speedAvailable())
        m_boxes[SettingBoxes::Speed]->setCurrentIndex(BalancedItem);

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
    for (int i = 0; i < SettingBoxes::BoxCount; ++i)
        SettingBoxes::setValue(s, SettingBoxes::Box(i), boxValue(m_boxes[i]));
    if (!speedAvailable())
        s.speed = EncoderSpeed::Balanced;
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

QString SettingsPanel::boxName(SettingBoxes::Box box) const
{
    QString name = m_labels[box]->text();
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
        if (text.isEmpty() || (box == m_boxes[SettingBoxes::Speed] && !speedAvailable()))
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
    for (int i = 0; i < SettingBoxes::BoxCount; ++i)
        texts.applyMain(m_labels[i], QLatin1String(Looks[i].labelKey));
    if (texts.contains(QStringLiteral("frmMain"), QStringLiteral("SpeedHint"))) {
        m_labels[SettingBoxes::Speed]->setToolTip(texts.main(QStringLiteral("SpeedHint")));
        m_boxes[SettingBoxes::Speed]->setToolTip(texts.main(QStringLiteral("SpeedHint")));
    }
    texts.holdMain(m_autoText, QStringLiteral("SettingAuto"));
    if (m_autoText.isEmpty())
        m_autoText = QStringLiteral("auto"); // an empty item could not be told from no choice
    showAutoWords();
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
        m_boxes[SettingBoxes::Speed]->setItemText(i, m_speedLabels.at(i));
    }
    // The levels and the size on offer take the new names, the one shown
    // stays chosen; a size typed is shown in the new words too.
    QComboBox *rate = m_boxes[SettingBoxes::VideoBitrate];
    const QString shown = boxValue(rate);
    texts.holdMain(m_sizeItem, QStringLiteral("TargetSizeItem"));
    for (int i = 0; i < rate->count(); ++i) {
        const QString value = rate->itemData(i).toString();
        if (VideoQuality::isLevel(value))
            rate->setItemText(i, levelLabel(value));
        else if (const QString megabytes = megabytesOf(value); !megabytes.isEmpty())
            rate->setItemText(i, shownSize(megabytes));
    }
    if (const QString megabytes = megabytesOf(shown); !megabytes.isEmpty() && rate->currentIndex() < 0)
        rate->setEditText(shownSize(megabytes));
}

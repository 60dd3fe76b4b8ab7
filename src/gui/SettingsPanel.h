#pragma once
// The output format and the setting boxes it leaves open: the format list
// (grouped under titles, the user's own formats with the shipped ones, the
// hardware formats that work here), the nine boxes the chosen profile
// fills, the quality levels and the target size of the video bit-rate box,
// the encoder's speed, and the choices remembered for the next start.

#include "engine/profiles/Profile.h"
#include "engine/profiles/ProfileCatalogue.h"
#include "engine/profiles/SettingBoxes.h"
#include "engine/profiles/SettingCheck.h"
#include "engine/queue/Job.h"

#include <QHash>
#include <QWidget>

#include <array>

class HardwareEncoders;
class LanguageTexts;
class QComboBox;
class QGroupBox;
class QLabel;
class Settings;

class SettingsPanel : public QWidget
{
    Q_OBJECT
public:
    SettingsPanel(const Settings &settings, HardwareEncoders *hardware, QWidget *parent = nullptr);

    // Reads the profile folders and selects the first-run format; says
    // what could not be read and when there is no format at all.
    void loadFormats();
    // Once the hardware check is done: its formats added or taken away,
    // the user's choice kept where it still exists.
    void offerWorkingHardware();
    // Fills the boxes from the selected format's profile (read afresh).
    void applySelectedFormat();

    // The run's settings: the chosen format and the boxes as they read now.
    JobSettings jobSettings() const;
    const ProfileCatalogue &catalogue() const { return m_catalogue; }
    // The profile loaded last (a failed load may leave it half new).
    const Profile &profile() const { return m_profile; }
    // Of the format selected last with success; empty until then.
    QString currentFormat() const { return m_currentFormat; }
    QString currentExtension() const { return m_currentExtension; }
    // The file name of the chosen format without ".pf"; empty for none.
    QString currentFormatKey() const;
    bool hasFormats() const { return !m_catalogue.isEmpty(); }
    // A box's name as its label shows it, for messages.
    QString boxName(SettingBoxes::Box box) const;

    // The chosen format and the boxes, for the next start.
    void saveChoices() const;
    void restoreChoices();

    void setRunning(bool running);
    QList<QWidget *> tabOrder() const;
    void retranslate(const LanguageTexts &texts);

signals:
    // The format list was filled; false when it holds no format.
    void formatsLoaded(bool any);

private:
    void fillFormatList();
    // The video bit-rate box's quality levels and target size, and the speed
    // box, as the codec chosen now has them.
    void offerCodecChoices();
    bool speedAvailable() const;
    // A size typed in the language shown ("大小：30 MB") as the engine
    // takes it ("Size: 30 MB"); any other text as it is.
    QString sizeValue(const QString &text) const;
    // A number of megabytes as the language shown writes a size.
    QString shownSize(const QString &megabytes) const;
    void retitleFormatGroups();
    // Every box but the aspect and the speed takes its items from the profile.
    static bool filledByProfile(SettingBoxes::Box box);
    QList<QComboBox *> settingBoxes() const; // the eight a profile fills
    QList<QComboBox *> rememberedBoxes() const;
    // What a box holds for the encoder: a quality level by its own name,
    // whatever the language shows.
    QString boxValue(const QComboBox *box) const;
    static void showValue(QComboBox *box, const QString &value);
    // The items that leave a choice to the encoder ("auto") in the language
    // shown; the item keeps the word the encoder takes.
    void showAutoWords();
    QString levelLabel(const QString &level) const;

    const Settings &m_settings;
    HardwareEncoders *m_hardware;
    ProfileCatalogue m_catalogue;
    QStringList m_catalogueHardware; // the working encoders the list was made with
    Profile m_profile;
    QString m_currentFormat;
    QString m_currentExtension;
    QHash<QComboBox *, bool> m_profileLocks; // box -> enabled by the profile
    bool m_running = false;

    QGroupBox *m_formatBox, *m_settingsBox, *m_videoBox, *m_audioBox;
    QComboBox *m_formatCombo;
    // Each setting box and its label, by the box it is.
    std::array<QComboBox *, SettingBoxes::BoxCount> m_boxes{};
    std::array<QLabel *, SettingBoxes::BoxCount> m_labels{};

    QStringList m_groupTitles; // video, audio, devices
    QStringList m_levelLabels; // the quality levels as shown, best first
    QStringList m_speedLabels; // faster, balanced, smaller as shown
    QString m_sizeItem = QStringLiteral("Size: %1 MB"); // the target size as shown, %1 the megabytes
    QString m_autoText = QStringLiteral("auto");
    QString m_badProfilesText;
    QString m_noFormatsText; // %1: the profile folder
};

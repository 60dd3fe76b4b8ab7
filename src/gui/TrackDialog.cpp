/*
 * A dialog of tick boxes for an input's audio and subtitle tracks, plus a list for the subtitle to
 * burn into the picture. It translates between these widgets and the encoder's choice strings.
 * setTracks turns choice strings into ticks and a burn selection, and audioChoice and
 * subtitleChoice turn the boxes back into strings. The box lists and the track-number lists line
 * up by position, because both are built from the stored tracks in order. setTexts may run at any
 * time and rebuilds the tracks shown, keeping their current ticks.
 */
#include "gui/TrackDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Whether a choice as the encoder takes it ("", "all", "first", "none",
// languages and numbers, "burn:ITEM") keeps the track.
bool kept(const QString &choice, const MediaTrack &t)
{
    // For example, "first" keeps only track 1, and "2,eng" keeps track 2 and any track whose
    // language is eng in any case. A track with no language matches only by number.
    if (choice.isEmpty() || choice == QLatin1String("all"))
        return true;
    if (choice == QLatin1String("first"))
        return t.number == 1;
    for (const QString &item : choice.split(QLatin1Char(','))) {
        if (item == QLatin1String("all") ||
            item == QString::number(t.number) || (!t.language.isEmpty() && item.compare(t.language, Qt::CaseInsensitive) == 0))
            return true;
    }
    return false;
}

// The choice the boxes make: empty when all are ticked.
QString choiceOf(const QList<QCheckBox *> &boxes, const QList<int> &numbers, const QString &burn)
{
    QStringList items;
    for (qsizetype i = 0; i < boxes.size(); ++i)
        if (boxes.at(i)->isChecked())
            items << QString::number(numbers.at(i));
    const bool all = items.size() == boxes.size();
    // With three boxes for tracks 1 to 3, ticks on 1 and 3 give "1,3", no ticks give "none", and
    // all ticks give "". With burn "2", all ticks give "all,burn:2" and no ticks give "burn:2",
    // which setTracks reads back as keeping no other subtitle.
    if (burn.isEmpty())
        return all ? QString() : items.isEmpty() ? QStringLiteral("none") : items.join(QLatin1Char(','));
    if (all)
        items = QStringList{QStringLiteral("all")};
    items << QStringLiteral("burn:") + burn;
    return items.join(QLatin1Char(','));
}

} // namespace

TrackDialog::TrackDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("trackDialog"));
    auto *layout = new QVBoxLayout(this);
    m_audioLabel = new QLabel(this);
    m_audioList = new QVBoxLayout;
    m_subtitleLabel = new QLabel(this);
    m_subtitleList = new QVBoxLayout;
    m_burnLabel = new QLabel(this);
    m_burn = new QComboBox(this);
    m_burn->setObjectName(QStringLiteral("burnBox"));
    m_burnLabel->setBuddy(m_burn);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_audioLabel);
    layout->addLayout(m_audioList);
    layout->addWidget(m_subtitleLabel);
    layout->addLayout(m_subtitleList);
    layout->addWidget(m_burnLabel);
    layout->addWidget(m_burn);
    layout->addWidget(buttons);
    setTexts({QStringLiteral("Tracks"), QStringLiteral("Audio tracks:"), QStringLiteral("Subtitles:"),
              QStringLiteral("Burn into the picture:"), QStringLiteral("(none)"), QStringLiteral("mono"),
              QStringLiteral("stereo"), QStringLiteral("%1 ch")});
}

void TrackDialog::setTexts(const QStringList &texts)
{
    // A text missing from the list reads as empty, because value past the end returns a default
    // string.
    const auto text = [&](Text t) { return texts.value(t); };
    setWindowTitle(text(Caption));
    m_audioLabel->setText(text(AudioLabel));
    m_subtitleLabel->setText(text(SubtitleLabel));
    m_burnLabel->setText(text(BurnLabel));
    m_noBurn = text(NoBurn);
    m_channelWords = {text(Mono), text(Stereo), text(Channels)};
    // Item 0 is the no-burn entry, and only its text changes. Below, the current choices are
    // evaluated as arguments before setTracks clears the boxes, so the ticks survive the rebuild.
    if (m_burn->count() > 0)
        m_burn->setItemText(0, m_noBurn);
    // Tracks shown already take the new words.
    if (!m_tracks.isEmpty())
        setTracks(m_tracks, audioChoice(), subtitleChoice());
}

void TrackDialog::setTracks(const QList<MediaTrack> &tracks, const QString &audio, const QString &subtitles)
{
    // Boxes from an earlier call are deleted first, so each call replaces the tracks shown.
    qDeleteAll(m_audioBoxes);
    qDeleteAll(m_subtitleBoxes);
    m_audioBoxes.clear();
    m_subtitleBoxes.clear();
    m_burn->clear();
    // Item 0 carries no data, so its currentData reads as 0, which subtitleChoice treats as no
    // burn.
    m_burn->addItem(m_noBurn);
    m_tracks = tracks;
    QString burn;
    QStringList keptSubtitles;
    // The "burn:" item is split off from the kept subtitles. For example, "eng,burn:fra" keeps
    // English subtitles and selects the French track for burning.
    for (const QString &item : subtitles.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (item.startsWith(QLatin1String("burn:")))
            burn = item.mid(5);
        else
            keptSubtitles << item;
    }
    // "burn:fra" alone keeps no other subtitle.
    const QString subtitleKept =
        !burn.isEmpty() && keptSubtitles.isEmpty() ? QStringLiteral("none") : keptSubtitles.join(QLatin1Char(','));
    for (const MediaTrack &t : tracks) {
        auto *box = new QCheckBox(trackText(t), this);
        // Any track that is not audio is listed as a subtitle.
        if (t.kind == MediaTrack::Audio) {
            box->setObjectName(QStringLiteral("audioTrack%1").arg(t.number));
            box->setChecked(kept(audio, t));
            m_audioList->addWidget(box);
            m_audioBoxes << box;
        } else {
            box->setObjectName(QStringLiteral("subtitleTrack%1").arg(t.number));
            box->setChecked(kept(subtitleKept, t));
            m_subtitleList->addWidget(box);
            m_subtitleBoxes << box;
            m_burn->addItem(trackText(t), t.number);
            // Only the first matching subtitle track is selected; later matches find the index no
            // longer 0.
            if (!burn.isEmpty() && kept(burn, t) && m_burn->currentIndex() == 0)
                m_burn->setCurrentIndex(m_burn->count() - 1);
        }
    }
    // Each label, and the burn list, hides when there are no tracks of its kind.
    m_audioLabel->setVisible(!m_audioBoxes.isEmpty());
    m_subtitleLabel->setVisible(!m_subtitleBoxes.isEmpty());
    m_burnLabel->setVisible(!m_subtitleBoxes.isEmpty());
    m_burn->setVisible(!m_subtitleBoxes.isEmpty());
}

QString TrackDialog::trackText(const MediaTrack &t) const
{
    QStringList parts;
    if (!t.language.isEmpty())
        parts << t.language;
    parts << t.codec;
    // One channel gives the mono word and two give stereo. Six fill the channels template with 6,
    // giving "6 ch" in English; zero channels add nothing.
    if (t.channels > 0)
        parts << (t.channels <= 2 ? m_channelWords.at(t.channels - 1)
                                  : QString(m_channelWords.at(2)).replace(QLatin1String("%1"), QString::number(t.channels)));
    if (!t.title.isEmpty())
        parts << t.title;
    // For example, track 2 in eng with codec aac, 6 channels and title Commentary reads "2 – eng,
    // aac, 6 ch, Commentary".
    return QStringLiteral("%1 – %2").arg(t.number).arg(parts.join(QStringLiteral(", ")));
}

QString TrackDialog::audioChoice() const
{
    QList<int> numbers;
    // Numbers are collected in m_tracks order, matching the order of the boxes.
    for (const MediaTrack &t : m_tracks)
        if (t.kind == MediaTrack::Audio)
            numbers << t.number;
    return choiceOf(m_audioBoxes, numbers, QString());
}

QString TrackDialog::subtitleChoice() const
{
    QList<int> numbers;
    for (const MediaTrack &t : m_tracks)
        if (t.kind == MediaTrack::Subtitle)
            numbers << t.number;
    // The selected item's track number, or 0 for the no-burn item.
    const int burn = m_burn->currentData().toInt();
    return choiceOf(m_subtitleBoxes, numbers, burn > 0 ? QString::number(burn) : QString());
}

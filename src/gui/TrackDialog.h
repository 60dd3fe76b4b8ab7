#pragma once
// A row's choice of tracks: the file's audio and subtitle tracks, as its
// probe found them (language, codec, channels, title), each with a check
// box, and one subtitle to burn into the picture. The choice is written as
// the encoder takes it (-audio, -subtitles): track numbers, "none", or
// empty for every track.

#include "engine/media/MediaProbe.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QVBoxLayout;

class TrackDialog : public QDialog
{
    Q_OBJECT
public:
    // The texts, in this order: the caption, the audio list's label, the
    // subtitle list's label, the burn box's label, the burn box's "none",
    // and a track's channels: one, two, more (%1 the count).
    enum Text { Caption, AudioLabel, SubtitleLabel, BurnLabel, NoBurn, Mono, Stereo, Channels, TextCount };

    explicit TrackDialog(QWidget *parent = nullptr);
    void setTexts(const QStringList &texts);

    // The tracks with the row's choice ticked (empty: every track).
    void setTracks(const QList<MediaTrack> &tracks, const QString &audio, const QString &subtitles);
    QString audioChoice() const;
    QString subtitleChoice() const;

    QList<QCheckBox *> audioBoxes() const { return m_audioBoxes; }
    QList<QCheckBox *> subtitleBoxes() const { return m_subtitleBoxes; }
    QComboBox *burnBox() const { return m_burn; }

private:
    QLabel *m_audioLabel, *m_subtitleLabel, *m_burnLabel;
    QVBoxLayout *m_audioList, *m_subtitleList;
    QComboBox *m_burn;
    QList<QCheckBox *> m_audioBoxes, m_subtitleBoxes;
    QList<MediaTrack> m_tracks;
    // "2 – fra, aac, 6 channels, Commentary"
    QString trackText(const MediaTrack &t) const;

    QString m_noBurn = QStringLiteral("(none)");
    QStringList m_channelWords{QStringLiteral("mono"), QStringLiteral("stereo"), QStringLiteral("%1 ch")};
};

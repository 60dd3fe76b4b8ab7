#pragma once
// The setting boxes of a run by the short names a command line uses, and
// what each takes: a pick-only box an item its profile offers, the others
// also a typed value of the right form, a disabled box nothing new.

#include "engine/queue/Job.h"
#include "engine/profiles/Profile.h"
#include "engine/profiles/SettingChoices.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace SettingBoxes {

enum Box { VideoCodec, VideoBitrate, FrameRate, VideoSize, Aspect, AudioCodec, AudioBitrate, SampleRate, Channels, Speed };
constexpr int BoxCount = Speed + 1;

// "vcodec", "vbitrate", "framerate", "size", "aspect", "acodec",
// "abitrate", "samplerate", "channels", "speed".
QString name(Box box);
std::optional<Box> fromName(const QString &name);
QStringList names();

// Whether the box takes typed text besides its items.
bool isEditable(Box box);
// Whether the box says how the video is made (a format without video
// leaves it out of the job): codec, bit rate, frame rate, size, aspect,
// speed.
bool isVideo(Box box);

// What the box offers for the profile. The aspect box is the same for every
// profile: auto, 4:3 and 16:9, always enabled; the speed box offers
// faster, balanced and smaller wherever there is video. The video bit-rate
// box also takes a target size ("Size: 25 MB").
SettingChoices choices(const Profile &profile, Box box);

// The profile's format with every box showing what it shows after filling.
JobSettings defaults(const Profile &profile);

QString value(const JobSettings &settings, Box box);
void setValue(JobSettings &settings, Box box, const QString &text);

// Why the text may not go into the box, or an empty text when it may. An
// item the profile offers is always taken; "auto" in any letter case too
// by a box that takes typed text.
QString refusal(const Profile &profile, Box box, const QString &text);

// Why the boxes do not go together, naming the box and its value as
// "NAME=VALUE: why", or empty: a quality level, a target size or a speed
// the chosen video codec does not have. Known only with every box set.
QString mismatch(const JobSettings &settings);

} // namespace SettingBoxes

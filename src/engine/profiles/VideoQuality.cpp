#include "engine/profiles/VideoQuality.h"

namespace VideoQuality {

namespace {

const char *const Names[] = {"Quality: visually lossless", "Quality: high", "Quality: medium", "Quality: small file"};
constexpr int LevelCount = int(std::size(Names));

struct Scale
{
    const char *codec;
    int values[LevelCount]; // in the order of Names
};

// The x264 and x265 scales run 0 to 51, VP9's and AV1's 0 to 63; the values
// are where each encoder's own guidance puts those words.
const Scale Scales[] = {
    {"libx264", {18, 21, 23, 28}},    {"libx265", {20, 24, 26, 30}},  {"libvpx-vp9", {20, 28, 33, 40}},
    {"libsvtav1", {20, 28, 35, 45}}, {"libaom-av1", {20, 28, 35, 45}},
};

const Scale *scaleOf(const QString &codec)
{
    for (const Scale &scale : Scales)
        if (codec == QLatin1String(scale.codec))
            return &scale;
    return nullptr;
}

int levelIndex(const QString &text)
{
    for (int i = 0; i < LevelCount; ++i)
        if (text == QLatin1String(Names[i]))
            return i;
    return -1;
}

} // namespace

QStringList allLevels()
{
    QStringList list;
    for (const char *name : Names)
        list << QLatin1String(name);
    return list;
}

QStringList levels(const QString &videoCodec)
{
    return scaleOf(videoCodec) ? allLevels() : QStringList();
}

bool isLevel(const QString &text)
{
    return levelIndex(text) >= 0;
}

int crf(const QString &level, const QString &videoCodec)
{
    const Scale *scale = scaleOf(videoCodec);
    const int index = levelIndex(level);
    return scale && index >= 0 ? scale->values[index] : -1;
}

} // namespace VideoQuality

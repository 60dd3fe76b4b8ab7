#include "engine/profiles/JobCommand.h"

#include "engine/profiles/EncoderOptions.h"
#include "engine/profiles/EncoderSpeed.h"
#include "engine/profiles/SettingCheck.h"
#include "engine/profiles/SettingChoices.h"
#include "engine/profiles/TargetSize.h"
#include "engine/program/TextHelpers.h"
#include "engine/profiles/VideoQuality.h"

#include <optional>
#include <utility>

namespace {

bool isH265(const QString &encoder)
{
    return encoder == QLatin1String("libx265") || encoder.startsWith(QLatin1String("hevc_"));
}

QString boxValue(const QString &text)
{
    return SettingChoices::isAuto(text) ? QString() : text;
}

} // namespace

JobCommand JobCommand::build(const QString &programDir, const QString &inputFile, const QString &outputFile,
                             const QString &startTime, const QString &duration, const JobSettings &s)
{
    EncoderOptions options;
    options.setAspect(s.aspect == QLatin1String("4:3") || s.aspect == QLatin1String("16:9") ? s.aspect : QString());
    options.setInputFile(inputFile);
    options.setOutputFile(outputFile);
    options.setOverwrite(true);
    options.setStartTime(TextHelpers::trim(startTime));
    options.setDuration(TextHelpers::trim(duration));
    options.setOutputFormat(s.formatName);
    options.setDisableVideo(!s.hasVideo);

    options.setVideoCodec(boxValue(s.videoCodec));
    // A quality level asks for constant quality instead of a bit rate.
    const int crf = s.hasVideo ? VideoQuality::crf(s.videoBitrate, s.videoCodec) : -1;
    // A target size leaves the rate to the encoder, which works it out.
    const std::optional<qint64> targetBytes = s.hasVideo ? TargetSize::fromBoxText(s.videoBitrate) : std::nullopt;
    if (!VideoQuality::isLevel(s.videoBitrate) && !TargetSize::looksLikeSize(s.videoBitrate))
        options.setVideoBitrate(SettingCheck::bitrateOption(s.videoBitrate));
    options.setFrameRate(boxValue(s.frameRate));
    options.setFrameSize(boxValue(s.videoSize));
    options.setAudioCodec(boxValue(s.audioCodec));
    options.setAudioBitrate(SettingCheck::bitrateOption(s.audioBitrate));
    options.setSampleRate(boxValue(s.sampleRate));
    options.setChannels(boxValue(s.channels));

    JobCommand command{options.commandLine(), options.arguments()};

    const auto add = [&command](const QString &option, const QString &value) {
        command.text += QLatin1Char(' ') + option + QLatin1Char(' ') + value;
        command.arguments << option << value;
    };
    if (crf >= 0)
        add(QStringLiteral("-crf"), QString::number(crf));
    if (targetBytes)
        add(QStringLiteral("-targetsize"), QString::number(*targetBytes));
    if (const QString speed = s.hasVideo ? EncoderSpeed::option(s.speed, s.videoCodec) : QString(); !speed.isEmpty())
        add(QStringLiteral("-speed"), speed);
    // Tags go after the output path, where the encoder takes them. The asf
    // muxer needs MP4S; H.265 in MP4 or MOV plays on Apple's players and
    // most others only when tagged hvc1 (FFmpeg writes hev1).
    QString tag;
    if (s.extension == QLatin1String("asf"))
        tag = QStringLiteral("MP4S");
    else if (s.hasVideo && isH265(s.videoCodec) &&
             (s.formatName == QLatin1String("mp4") || s.formatName == QLatin1String("mov")))
        tag = QStringLiteral("hvc1");
    if (!tag.isEmpty())
        add(QStringLiteral("-vtag"), tag);
    // The encoder keeps every track unless told otherwise.
    for (const auto &[option, choice] : {std::pair{QStringLiteral("-audio"), s.audioTracks},
                                         std::pair{QStringLiteral("-subtitles"), s.subtitleTracks}}) {
        if (!choice.isEmpty() && choice != QLatin1String("all"))
            add(option, choice);
    }

    command.text.prepend(programDir);
    command.arguments.first().prepend(programDir);
    return command;
}

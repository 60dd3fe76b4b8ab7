#include "engine/JobCommand.h"

#include "engine/EncoderOptions.h"
#include "engine/SettingCheck.h"
#include "engine/SettingChoices.h"
#include "engine/TextHelpers.h"

namespace {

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
    options.setVideoBitrate(SettingCheck::bitrateOption(s.videoBitrate));
    options.setFrameRate(boxValue(s.frameRate));
    options.setFrameSize(boxValue(s.videoSize));
    options.setAudioCodec(boxValue(s.audioCodec));
    options.setAudioBitrate(SettingCheck::bitrateOption(s.audioBitrate));
    options.setSampleRate(boxValue(s.sampleRate));
    options.setChannels(boxValue(s.channels));

    JobCommand command{options.commandLine(), options.arguments()};

    // The asf muxer needs this tag; the encoder takes it after the output path.
    if (s.extension == QLatin1String("asf")) {
        command.text += QLatin1String(" -vtag MP4S");
        command.arguments << QStringLiteral("-vtag") << QStringLiteral("MP4S");
    }

    command.text.prepend(programDir);
    command.arguments.first().prepend(programDir);
    return command;
}

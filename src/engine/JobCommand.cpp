/*
 * Builds one encoder job's command in two forms, a display text and an argument list, from the job
 * settings. Choices reading auto become empty so EncoderOptions leaves them out. A quality level
 * turns into -crf instead of a video bit rate. The -crf and asf -vtag words follow everything
 * EncoderOptions produced, and the program folder is prepended to the first word of both forms.
 */
#include "engine/JobCommand.h"

#include "engine/EncoderOptions.h"
#include "engine/SettingCheck.h"
#include "engine/SettingChoices.h"
#include "engine/TextHelpers.h"
#include "engine/VideoQuality.h"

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
    // Any other aspect, auto included, is left empty.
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
    if (!VideoQuality::isLevel(s.videoBitrate))
        options.setVideoBitrate(SettingCheck::bitrateOption(s.videoBitrate));
    options.setFrameRate(boxValue(s.frameRate));
    options.setFrameSize(boxValue(s.videoSize));
    options.setAudioCodec(boxValue(s.audioCodec));
    options.setAudioBitrate(SettingCheck::bitrateOption(s.audioBitrate));
    options.setSampleRate(boxValue(s.sampleRate));
    options.setChannels(boxValue(s.channels));

    JobCommand command{options.commandLine(), options.arguments()};

    // Both forms get the same words, so the logged text matches what is run.
    if (crf >= 0) {
        command.text += QStringLiteral(" -crf %1").arg(crf);
        command.arguments << QStringLiteral("-crf") << QString::number(crf);
    }
    // The asf muxer needs this tag; the encoder takes it after the output path.
    if (s.extension == QLatin1String("asf")) {
        command.text += QLatin1String(" -vtag MP4S");
        command.arguments << QStringLiteral("-vtag") << QStringLiteral("MP4S");
    }

    command.text.prepend(programDir);
    // The first argument is the program itself, so the folder turns it into a path in the list
    // just as in the text.
    command.arguments.first().prepend(programDir);
    return command;
}

// Assembly of one job's encoder command from the row and the setting boxes.
#include "mainwindow/TfrmMain.h"

#include "engine/TextHelpers.h"
#include "app/TfrmCommon.h"
#include "engine/EncoderOptions.h"
#include "engine/Profile.h"

namespace {

// "auto" in any letter case (A to Z only) leaves the option to the encoder;
// " auto" with a blank is a value like any other.
bool isAuto(const QString &text)
{
    static const char word[] = "auto";
    if (text.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        char16_t c = text[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != char16_t(word[i]))
            return false;
    }
    return true;
}

QString boxValue(const QComboBox *box, const char *suffix = "")
{
    const QString text = box->currentText();
    return isAuto(text) ? QString() : text + QLatin1String(suffix);
}

} // namespace

QString TfrmMain::BuildJobCommand(const QString &inputFile, const QString &outputFile, const QString &startTime,
                                  const QString &duration)
{
    // A failed call must not leave the words of an earlier job behind.
    LastJobArguments.clear();

    const QString start = TextHelpers::trim(startTime);
    const QString length = TextHelpers::trim(duration);

    EncoderOptions options;
    const QString aspect = ComboBoxAspect->currentText();
    options.setAspect(aspect == QLatin1String("4:3") || aspect == QLatin1String("16:9") ? aspect : QString());

    options.setInputFile(inputFile);
    options.setOutputFile(outputFile);
    options.setOverwrite(true);
    options.setStartTime(start);
    options.setDuration(length);
    options.setOutputFormat(CurrentFormat);
    options.setDisableVideo(!VideoProfile->hasVideo);

    options.setVideoCodec(boxValue(ComboBoxVideoCodec));
    options.setVideoBitrate(boxValue(comboBoxVideoBitrate, "k"));
    options.setFrameRate(boxValue(comboBoxFrameRate));
    options.setFrameSize(boxValue(comboBoxVideoSize));
    options.setAudioCodec(boxValue(ComboBoxAudioCodec));
    options.setAudioBitrate(boxValue(comboBoxAudioBitrate, "k"));
    options.setSampleRate(boxValue(comboBoxSampleRate));
    options.setChannels(boxValue(comboBoxChannel));

    QString command = options.commandLine();
    QStringList words = options.arguments();

    // The asf muxer needs this tag; the encoder takes it after the output path.
    if (CurrentExtension == QLatin1String("asf")) {
        command += QLatin1String(" -vtag MP4S");
        words << QStringLiteral("-vtag") << QStringLiteral("MP4S");
    }

    const QString programDir = frmCommon ? frmCommon->ProgramDir : QString();
    command.prepend(programDir);
    words.first().prepend(programDir);

    if (frmCommon && frmCommon->ReadLogFileSetting())
        AppendLog(command);

    LastJobArguments = words;
    return command;
}

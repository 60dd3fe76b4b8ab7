// zendrel-cli: Zendrel's formats, encoder and settings on the command line.
#include "cli/ChunkCommands.h"
#include "cli/CommandLine.h"
#include "cli/ConvertSession.h"
#include "cli/FormatList.h"
#include "cli/Inputs.h"
#include "cli/ProgressPrinter.h"
#include "cli/SignalWatcher.h"
#include "engine/chunks/ChunkPlan.h"
#include "engine/media/MediaFiles.h"
#include "engine/running/HardwareEncoders.h"
#include "engine/running/OutputPlanner.h"
#include "engine/program/EncoderCarrier.h"
#include "engine/program/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cstdio>

namespace {

// Exit status for a bad command line or an unusable request, kept apart from 1, which the code
// below uses when a run or a needed tool fails.
constexpr int UsageError = 2;

// Prints the message on standard error under the program's name and hands back code, so a caller
// can write return fail(...) in one step.
int fail(int code, const QString &message)
{
    std::fprintf(stderr, "zendrel-cli: %s\n", qPrintable(message));
    return code;
}

// Writes UTF-8 bytes to standard output with no newline added, so the help and version texts must
// carry their own.
void print(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// Each profile the list could not read gets one warning line; the formats that were read stay
// usable.
void warnAboutProfiles(const FormatList &formats)
{
    for (const QString &e : formats.errors())
        std::fprintf(stderr, "zendrel-cli: a profile could not be read and is left out: %s\n", qPrintable(e));
}

// What each format's container holds, as the encoder program (which
// decides what a conversion keeps) tells it; empty when it cannot.
QHash<QString, QJsonObject> streamKinds(const Settings &settings, const FormatList &formats)
{
    // The encoder must be in place before it can be asked; when it cannot be installed the result
    // is empty, with no message from here.
    if (!EncoderCarrier::install(settings.carrierPath(), settings.encoderPath()))
        return {};
    QProcess holds;
    // A null standard input keeps the encoder from waiting on the terminal.
    holds.setStandardInputFile(QProcess::nullDevice());
    holds.start(settings.encoderPath(), QStringList{QStringLiteral("--holds")} + formats.containers());
    // Thirty seconds at most; a timeout and a non-zero exit are handled alike.
    if (!holds.waitForFinished(30000) || holds.exitCode() != 0) {
        // Killing and waiting again ends a process that is still running before its standard error
        // is read.
        holds.kill();
        holds.waitForFinished();
        std::fprintf(stderr, "zendrel-cli: the encoder cannot tell what the formats hold: %s\n",
                     holds.readAllStandardError().trimmed().constData());
        return {};
    }
    return FormatList::readHolds(holds.readAllStandardOutput());
}

// Installs the encoder, ties termination signals to the command's stop and runs the event loop
// until the command reports its exit code.
int runChunks(QCoreApplication &app, const Settings &settings, const ChunkOptions &options)
{
    if (!EncoderCarrier::install(settings.carrierPath(), settings.encoderPath()))
        return fail(1, QStringLiteral("the encoder %1 is missing and could not be installed from %2")
                           .arg(settings.encoderPath(), settings.carrierPath()));
    ChunkCommand command(options);
    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::received, &command, &ChunkCommand::stopForSignal);
    // Queued, so the exit is posted and takes effect inside app.exec even when the command
    // finishes during start().
    QObject::connect(&command, &ChunkCommand::finished, &app, [](int code) { QCoreApplication::exit(code); },
                     Qt::QueuedConnection);
    command.start();
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zendrel-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZENDREL_VERSION));

    // The program's own name is dropped before parsing.
    const CommandLine::Parsed parsed = CommandLine::parse(app.arguments().mid(1));
    if (!parsed.error.isEmpty())
        return fail(UsageError, parsed.error);
    const CliRequest &request = parsed.request;

    // Help and version end here without reading any settings; the other three commands fall
    // through.
    switch (request.command) {
    case CliRequest::Help:
        // An unknown or empty topic gets the general usage text.
        print(request.helpTopic == QLatin1String("convert")   ? CommandLine::convertHelp()
              : request.helpTopic == QLatin1String("formats") ? CommandLine::formatsHelp()
              : request.helpTopic == QLatin1String("chunks")  ? CommandLine::chunksHelp()
                                                              : CommandLine::usage());
        return 0;
    case CliRequest::Version:
        print(QStringLiteral("zendrel-cli %1\n").arg(QCoreApplication::applicationVersion()));
        return 0;
    case CliRequest::Formats:
    case CliRequest::Convert:
    case CliRequest::Chunks:
        break;
    }

    const Settings settings;
    // A piece or a join needs no format: the plan in the work folder says it all.
    if (request.command == CliRequest::Chunks && request.chunkAction != QLatin1String("plan")) {
        ChunkOptions options;
        options.request = request;
        options.encoderDir = settings.encoderDir();
        // Everything past this point serves formats, conversions and chunks plan.
        return runChunks(app, settings, options);
    }
    // Hardware formats only where their encoder works. Asking FFmpeg costs
    // a process start, so a conversion asks only for a hardware format.
    HardwareEncoders hardware(settings.hardwareCacheFile(), settings.ffmpegProgram());
    // Runs a nested event loop until the check is done; the quit is queued so that it reaches this
    // loop even if check() reports at once.
    const auto checkHardware = [&] {
        QObject::connect(&hardware, &HardwareEncoders::checked, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        hardware.check();
        app.exec();
    };
    const bool listing = request.command == CliRequest::Formats;
    if (listing)
        checkHardware();
    FormatList formats;
    // A conversion loads every format, hardware ones included, so a hardware format is still found
    // by name and can be refused further down with a clear reason.
    formats.load(settings.profileFolders(), listing ? hardware.working() : HardwareEncoders::all());
    warnAboutProfiles(formats);

    if (request.command == CliRequest::Formats) {
        if (formats.formats().isEmpty())
            return fail(1, QStringLiteral("no formats in %1").arg(settings.profileFolder()));
        // Only the JSON listing asks the encoder what each container holds; the text listing never
        // starts that process.
        print(request.json ? QString::fromUtf8(formats.json(streamKinds(settings, formats))) : formats.text());
        return 0;
    }

    const CommandLine::Resolved resolved = CommandLine::resolve(request, formats);
    if (!resolved.error.isEmpty())
        return fail(UsageError, resolved.error);
    const QString &encoder = resolved.plan.settings.videoCodec;
    // A format whose video codec is a hardware encoder triggers the check; a format without video
    // never does, whatever its codec says.
    if (resolved.plan.settings.hasVideo && HardwareEncoders::isHardware(encoder)) {
        checkHardware();
        if (!hardware.working().contains(encoder))
            return fail(UsageError, QStringLiteral("format %1 needs the %2 encoder, which does not work on this machine "
                                                   "(zendrel-cli formats lists those that do)")
                                        .arg(resolved.plan.formatName, encoder));
    }
    QString outputFolder;
    if (!request.outputFolder.isEmpty())
        outputFolder = QDir::cleanPath(QFileInfo(request.outputFolder).absoluteFilePath());
    const QString extension = resolved.plan.settings.extension;
    // True when a file's output would be the file itself: with no -o, /v/a.mp4 and extension mp4
    // give /v/a.mp4, which sameFile matches.
    const auto ownOutput = [&](const QString &file) {
        const QString folder = outputFolder.isEmpty() ? QFileInfo(file).absolutePath() : outputFolder;
        return OutputPlanner::sameFile(OutputPlanner::outputPath(folder, file, extension), file);
    };
    const Inputs::Collected inputs = Inputs::collect(request.inputs, request.recursive, request.extensions, ownOutput);
    if (!inputs.error.isEmpty())
        return fail(UsageError, inputs.error);
    if (inputs.leftOut > 0)
        std::fprintf(stderr, "zendrel-cli: %d file(s) of the folders left out: each would be its own output "
                             "(name such a file to convert it to a new name)\n", inputs.leftOut);

    if (request.chunks) {
        // A non-empty refusal for the resolved settings ends a chunked run with a usage error
        // before any folder is made.
        const QString refusal = ChunkPlan::refusal(resolved.plan.settings, resolved.plan.formatName);
        if (!refusal.isEmpty())
            return fail(UsageError, refusal);
    }
    if (request.command == CliRequest::Chunks) {
        // chunks plan needs exactly one readable file. A failed input exits 1 with its path and
        // reason, while zero or several files are a usage error.
        if (inputs.files.size() != 1 || !inputs.failures.isEmpty())
            return fail(inputs.failures.isEmpty() ? UsageError : 1,
                        inputs.failures.isEmpty()
                            ? QStringLiteral("chunks plan takes one file, not a folder")
                            : QStringLiteral("%1: %2").arg(inputs.failures.first().path, inputs.failures.first().reason));
        ChunkOptions options;
        options.request = request;
        options.plan = resolved.plan;
        options.files = inputs.files;
        options.encoderDir = settings.encoderDir();
        options.cliPath = QCoreApplication::applicationFilePath();
        if (!outputFolder.isEmpty()) {
            // The folder is made only after every check above has passed, and only when it is not
            // a folder already.
            if (!QFileInfo(outputFolder).isDir() && !QDir().mkpath(outputFolder))
                return fail(UsageError, QStringLiteral("-o: cannot make the folder %1").arg(request.outputFolder));
            options.outputFolder = outputFolder;
        }
        return runChunks(app, settings, options);
    }

    ConvertOptions options;
    options.plan = resolved.plan;
    options.files = inputs.files;
    options.failedInputs = inputs.failures;
    options.startTime = request.startTime;
    options.duration = request.duration;
    options.ifExists = request.ifExists;
    options.stallTimeout = request.stallTimeout;
    // Without -j there is one job per ideal thread, and at least one: on an 8-thread machine that
    // makes 8.
    options.parallel = request.parallel > 0 ? request.parallel : qMax(1, QThread::idealThreadCount());
    if (request.chunks) {
        // One file at a time, -j of its pieces at once.
        options.splitting.enabled = true;
        options.splitting.minSeconds = 0;
        options.splitting.chunkSeconds = request.chunkSeconds;
        // With -j 4 and chunks, the files run one after another while up to 4 pieces of each are
        // encoded at once.
        options.splitting.parallel = options.parallel;
        options.parallel = 1;
    }
    if (!outputFolder.isEmpty()) {
        if (!QFileInfo(outputFolder).isDir() && !QDir().mkpath(outputFolder))
            return fail(UsageError, QStringLiteral("-o: cannot make the folder %1").arg(request.outputFolder));
        options.outputFolder = outputFolder;
    }

    // JSON progress when asked for; otherwise the text mode chosen for standard output.
    ProgressPrinter printer(request.json ? ProgressPrinter::Json : ProgressPrinter::textModeFor(stdout), stdout);
    ConvertSession session(settings, options, &printer);
    QString error;
    // The encoder is installed before signals are watched or the loop starts, so a missing encoder
    // exits with 1 at once.
    if (!session.installEncoder(&error))
        return fail(1, error);
    // Made after the session, so it is destroyed first and no signal reaches a destroyed session.
    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::received, &session, &ConvertSession::stopForSignal);
    // As in runChunks, the exit is queued into the loop that app.exec starts.
    QObject::connect(&session, &ConvertSession::finished, &app, [](int code) { QCoreApplication::exit(code); },
                     Qt::QueuedConnection);
    session.start();
    return app.exec();
}

/*
 * Runs zendrel-cli's three chunk actions through one ChunkCommand. start picks plan, encode or
 * join from the action word. Each action creates an engine worker parented to the command, stores
 * how to stop it in m_stop and waits for the worker's finished signal. Every path ends in done,
 * which emits finished exactly once. A signal received meanwhile stops the worker and turns the
 * exit code into 128 plus the signal's number. Messages go to standard error, while standard
 * output carries only what a script consumes: the encode commands from plan, and the joined
 * output's path from join.
 */
#include "cli/ChunkCommands.h"

#include "engine/chunks/ChunkTasks.h"
#include "engine/running/OutputPlanner.h"
#include "engine/running/Runner.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

namespace {

void note(const QString &text)
{
    std::fprintf(stderr, "zendrel-cli: %s\n", qPrintable(text));
}

// A word as a POSIX shell reads it back whole, whatever it holds.
QString shellQuoted(const QString &word)
{
    // Closes the quote, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// This program as the printed commands call it: its plain name when that
// is the one a shell finds on PATH, else its whole path.
QString programWord(const QString &path)
{
    const QFileInfo self(path);
    const QString found = QStandardPaths::findExecutable(self.fileName());
    // Canonical paths are compared, so a different program of the same name earlier on PATH is not
    // called by mistake.
    if (!found.isEmpty() && QFileInfo(found).canonicalFilePath() == self.canonicalFilePath())
        return self.fileName();
    return shellQuoted(path);
}

QString ifExistsName(IfExists ifExists)
{
    switch (ifExists) {
    case IfExists::Skip: return QStringLiteral("skip");
    case IfExists::Overwrite: return QStringLiteral("overwrite");
    case IfExists::Rename: break;
    }
    // Rename, and any value outside the enum, both give "rename".
    return QStringLiteral("rename");
}

} // namespace

ChunkCommand::ChunkCommand(ChunkOptions options, QObject *parent) : QObject(parent), m_options(std::move(options)) {}

ChunkPlan ChunkCommand::requestFor(const ChunkOptions &options, const QString &file)
{
    // As a conversion of the file with --chunks would ask it: the same
    // request finds the same work folder.
    Job job;
    job.inputPath = file;
    ChunkSplitting splitting;
    splitting.chunkSeconds = options.request.chunkSeconds;
    splitting.formatKey = options.plan.formatName;
    ChunkPlan request = Runner::chunkRequest(job, options.outputFolder, options.plan.settings, splitting);
    // Set after chunkRequest, so the answer to an existing output travels with the request.
    request.ifExists = ifExistsName(options.request.ifExists);
    return request;
}

void ChunkCommand::start()
{
    const QString &action = m_options.request.chunkAction;
    // Any action word other than plan or encode runs join.
    if (action == QLatin1String("plan"))
        plan();
    else if (action == QLatin1String("encode"))
        encode();
    else
        join();
}

void ChunkCommand::stopForSignal(int signalNumber)
{
    // Only the first signal counts, and none after the command has ended.
    if (m_signal || m_done)
        return;
    m_signal = signalNumber;
    // With a worker running, its stop leads to its finished handler calling done; with none, the
    // command ends here. SIGINT (2) gives 130.
    if (m_stop)
        m_stop();
    else
        done(128 + signalNumber);
}

void ChunkCommand::done(int code)
{
    if (m_done)
        return;
    m_done = true;
    // A recorded signal overrides the code, so a worker that finishes with 0 after being stopped
    // still yields 128 plus the signal.
    emit finished(m_signal ? 128 + m_signal : code);
}

void ChunkCommand::plan()
{
    const ChunkPlan request = requestFor(m_options, m_options.files.value(0));
    // With skip, an output that already exists ends the command successfully before any planning.
    if (m_options.request.ifExists == IfExists::Skip && OutputPlanner::pathTaken(request.output)) {
        note(QStringLiteral("%1 exists; nothing to do (--if-exists skip)").arg(request.output));
        done(0);
        return;
    }
    auto *planner = new ChunkPlanner(this);
    planner->setEncoderDir(m_options.encoderDir);
    // Stopping a plan ends the command at once; the exit code comes from the signal.
    m_stop = [this] { done(0); };
    connect(planner, &ChunkPlanner::finished, this, [this](const ChunkPlan &plan, bool reused, const QString &error) {
        m_stop = nullptr;
        if (!error.isEmpty()) {
            note(error);
            done(1);
            return;
        }
        // The count reads "3 left" when an earlier plan was reused, and plain "3" for a fresh one;
        // with nothing missing it reads "nothing left".
        const QStringList missing = plan.missingPieces();
        std::fprintf(stderr, "work folder: %s\n", qPrintable(plan.workFolder));
        note(QStringLiteral("%1 chunks of about %2 s%3; %4 to encode")
                 .arg(plan.chunks.size())
                 .arg(plan.chunkSeconds)
                 .arg(plan.withSound ? QStringLiteral(" and the sound") : QString())
                 .arg(missing.isEmpty() ? QStringLiteral("nothing left") : QString::number(missing.size()) +
                                                                           QString::fromLatin1(reused ? " left" : "")));
        QByteArray commands;
        // One line per missing piece, each a full command another machine can run: program, chunks
        // encode, quoted work folder, piece.
        for (const QString &piece : missing)
            commands += QStringLiteral("%1 chunks encode %2 %3\n")
                            .arg(programWord(m_options.cliPath), shellQuoted(plan.workFolder), piece)
                            .toUtf8();
        std::fwrite(commands.constData(), 1, size_t(commands.size()), stdout);
        done(0);
    });
    planner->start(request);
}

std::optional<ChunkPlan> ChunkCommand::loadPlan()
{
    QString error;
    const ChunkPlan plan = ChunkPlan::load(m_options.request.workFolder, &error);
    if (error.isEmpty())
        return plan;
    note(error);
    // Deferred to the event loop, so finished is not emitted from inside start().
    QTimer::singleShot(0, this, [this] { done(1); });
    return std::nullopt;
}

void ChunkCommand::encode()
{
    const std::optional<ChunkPlan> plan = loadPlan();
    if (!plan)
        return;
    auto *encoder = new ChunkEncoder(this);
    m_stop = [encoder] { encoder->stop(); };
    const QString piece = m_options.request.piece;
    connect(encoder, &ChunkEncoder::finished, this, [this, piece](bool ok, bool alreadyDone, const QString &reason) {
        if (!ok)
            note(reason);
        else
            note(QStringLiteral("%1 %2").arg(piece == QLatin1String("audio") ? QStringLiteral("the audio")
                                                                             : QStringLiteral("chunk ") + piece,
                                             alreadyDone ? QStringLiteral("was already encoded")
                                                         : QStringLiteral("encoded")));
        done(ok ? 0 : 1);
    });
    encoder->start(*plan, piece, m_options.encoderDir);
}

void ChunkCommand::join()
{
    const std::optional<ChunkPlan> plan = loadPlan();
    if (!plan)
        return;
    auto *joiner = new ChunkJoiner(this);
    m_stop = [joiner] { joiner->stop(); };
    connect(joiner, &ChunkJoiner::finished, this, [this](bool ok, const QString &output, const QString &reason) {
        if (!ok) {
            note(QStringLiteral("the join failed: %1").arg(reason));
        } else {
            // Only a successful join prints, with the output's path on a line of its own.
            const QByteArray line = output.toUtf8() + '\n';
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        }
        done(ok ? 0 : 1);
    });
    joiner->start(*plan, m_options.encoderDir);
}

#include "cli/ChunkCommands.h"

#include "engine/chunks/ChunkTasks.h"
#include "engine/chunks/ChunkedConversion.h"
#include "engine/running/OutputPlanner.h"

#include <QFileInfo>

#include <cstdio>

namespace {

void note(const QString &text)
{
    std::fprintf(stderr, "zendrel-cli: %s\n", qPrintable(text));
}

// A word as a POSIX shell reads it back whole, whatever it holds.
QString shellQuoted(const QString &word)
{
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString ifExistsName(IfExists ifExists)
{
    switch (ifExists) {
    case IfExists::Skip: return QStringLiteral("skip");
    case IfExists::Overwrite: return QStringLiteral("overwrite");
    case IfExists::Rename: break;
    }
    return QStringLiteral("rename");
}

} // namespace

ChunkCommand::ChunkCommand(ChunkOptions options, ProgressPrinter *printer, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_printer(printer)
{
}

ChunkPlan ChunkCommand::requestFor(const ChunkOptions &options, const QString &file)
{
    ChunkPlan request;
    request.input = QFileInfo(file).absoluteFilePath();
    request.formatKey = options.plan.formatName;
    request.settings = options.plan.settings;
    const QString folder = options.outputFolder.isEmpty() ? QFileInfo(file).absolutePath() : options.outputFolder;
    request.output = OutputPlanner::outputPath(folder, request.input, request.settings.extension);
    request.ifExists = ifExistsName(options.request.ifExists);
    request.chunkSeconds = options.request.chunkSeconds;
    return request;
}

void ChunkCommand::start()
{
    const QString &action = m_options.request.chunkAction;
    if (action == QLatin1String("plan"))
        plan();
    else if (action == QLatin1String("encode"))
        encode();
    else if (action == QLatin1String("join"))
        join();
    else {
        m_clock.start();
        connect(&m_tick, &QTimer::timeout, this, [this] { m_printer->tick(snapshot()); });
        m_tick.start(1000);
        convertNext();
    }
}

void ChunkCommand::stopForSignal(int signalNumber)
{
    if (m_signal || m_done)
        return;
    m_signal = signalNumber;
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
    m_tick.stop();
    emit finished(m_signal ? 128 + m_signal : code);
}

void ChunkCommand::plan()
{
    const ChunkPlan request = requestFor(m_options, m_options.files.value(0));
    if (m_options.request.ifExists == IfExists::Skip && OutputPlanner::pathTaken(request.output)) {
        note(QStringLiteral("%1 exists; nothing to do (--if-exists skip)").arg(request.output));
        done(0);
        return;
    }
    auto *planner = new ChunkPlanner(this);
    m_stop = [this] { done(0); };
    connect(planner, &ChunkPlanner::finished, this, [this](const ChunkPlan &plan, bool reused, const QString &error) {
        m_stop = nullptr;
        if (!error.isEmpty()) {
            note(error);
            done(1);
            return;
        }
        const QStringList missing = plan.missingPieces();
        std::fprintf(stderr, "work folder: %s\n", qPrintable(plan.workFolder));
        note(QStringLiteral("%1 chunks of about %2 s%3; %4 to encode")
                 .arg(plan.chunks.size())
                 .arg(plan.chunkSeconds)
                 .arg(plan.withSound ? QStringLiteral(" and the sound") : QString())
                 .arg(missing.isEmpty() ? QStringLiteral("nothing left") : QString::number(missing.size()) +
                                                                           QString::fromLatin1(reused ? " left" : "")));
        QByteArray commands;
        for (const QString &piece : missing)
            commands += QStringLiteral("%1 chunks encode %2 %3\n")
                            .arg(shellQuoted(m_options.cliPath), shellQuoted(plan.workFolder), piece)
                            .toUtf8();
        std::fwrite(commands.constData(), 1, size_t(commands.size()), stdout);
        done(0);
    });
    planner->start(request);
}

void ChunkCommand::encode()
{
    QString error;
    const ChunkPlan plan = ChunkPlan::load(m_options.request.workFolder, &error);
    if (!error.isEmpty()) {
        note(error);
        QTimer::singleShot(0, this, [this] { done(1); });
        return;
    }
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
    encoder->start(plan, piece, m_options.encoderDir);
}

void ChunkCommand::join()
{
    QString error;
    const ChunkPlan plan = ChunkPlan::load(m_options.request.workFolder, &error);
    if (!error.isEmpty()) {
        note(error);
        QTimer::singleShot(0, this, [this] { done(1); });
        return;
    }
    auto *joiner = new ChunkJoiner(this);
    m_stop = [joiner] { joiner->stop(); };
    connect(joiner, &ChunkJoiner::finished, this, [this](bool ok, const QString &output, const QString &reason) {
        if (!ok) {
            note(QStringLiteral("the join failed: %1").arg(reason));
        } else {
            const QByteArray line = output.toUtf8() + '\n';
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        }
        done(ok ? 0 : 1);
    });
    joiner->start(plan, m_options.encoderDir);
}

QueueEstimator::Snapshot ChunkCommand::snapshot() const
{
    QueueEstimator::Snapshot s;
    s.filesTotal = int(m_options.files.size());
    s.filesDone = m_counts.converted + m_counts.failed + m_counts.skipped;
    s.elapsedSeconds = m_clock.isValid() ? m_clock.elapsed() / 1000.0 : 0;
    s.percent = s.filesTotal > 0 ? 100.0 * (s.filesDone + m_progress.percent / 100.0) / s.filesTotal : 0;
    s.speed = m_progress.speed;
    if (m_progress.speed > 0 && m_options.files.size() == 1)
        s.remainingSeconds = (m_progress.secondsToDo - m_progress.secondsDone) / m_progress.speed;
    return s;
}

void ChunkCommand::convertNext()
{
    if (m_signal || m_next >= m_options.files.size()) {
        m_counts.notStarted = int(m_options.files.size()) - m_next;
        const int code = m_counts.failed > 0 ? 1 : 0;
        m_printer->queueEnded(m_counts, snapshot(), m_signal ? 128 + m_signal : code);
        done(code);
        return;
    }
    const quint64 id = quint64(++m_next);
    const QString file = m_options.files.at(m_next - 1);
    const ChunkPlan request = requestFor(m_options, file);
    m_progress = JobProgress();
    if (m_options.request.ifExists == IfExists::Skip && OutputPlanner::pathTaken(request.output)) {
        ++m_counts.skipped;
        m_printer->jobEnded(id, file, request.output, JobState::Skipped,
                            QStringLiteral("the output exists"), FailureKind::None, {}, snapshot());
        QTimer::singleShot(0, this, &ChunkCommand::convertNext);
        return;
    }
    m_conversion = new ChunkedConversion(this);
    m_conversion->setEncoderDir(m_options.encoderDir);
    m_conversion->setParallel(m_options.parallel);
    m_stop = [this] { m_conversion->stop(); };
    connect(m_conversion, &ChunkedConversion::planned, this, [this, id, file, request](const ChunkPlan &plan) {
        m_printer->jobStarted(id, file, request.output, 0, snapshot());
        if (m_conversion->reusedPieces() > 0 || plan.missingPieces().size() < plan.pieceNames().size())
            note(QStringLiteral("%1: %2 of %3 pieces were finished by an earlier run and are reused")
                     .arg(file)
                     .arg(plan.pieceNames().size() - plan.missingPieces().size())
                     .arg(plan.pieceNames().size()));
    });
    connect(m_conversion, &ChunkedConversion::progress, this, [this, id](const JobProgress &progress) {
        if (progress.percent == m_progress.percent && qFuzzyCompare(progress.secondsDone + 1, m_progress.secondsDone + 1))
            return;
        m_progress = progress;
        m_printer->jobProgress(id, progress, snapshot());
    });
    connect(m_conversion, &ChunkedConversion::finished, this,
            [this, id, file, request](JobState state, const QString &output, const QString &reason) {
                m_stop = nullptr;
                m_progress = JobProgress();
                m_conversion->deleteLater();
                m_conversion = nullptr;
                switch (state) {
                case JobState::Done: ++m_counts.converted; break;
                case JobState::Stopped: ++m_counts.stopped; break;
                default: ++m_counts.failed; break;
                }
                m_printer->jobEnded(id, file, output.isEmpty() ? request.output : output, state, reason,
                                    state == JobState::Failed ? FailureKind::Other : FailureKind::None, {}, snapshot());
                convertNext();
            });
    m_conversion->start(request);
}

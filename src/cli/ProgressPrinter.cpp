/*
 * Shows the conversion session's events in one of three modes. In Json mode each event becomes one
 * compact JSON line. In the text modes, m_running keeps the jobs that have started but not ended,
 * and redraw() prints them with the queue line as a block. On a terminal, the block is erased with
 * escape codes and drawn again under each lasting line, no more than once per 200 ms unless
 * forced. In plain output, the block is appended at most every 5 s unless forced. Every event
 * first stores the latest queue snapshot in m_queue.
 */
#include "cli/ProgressPrinter.h"

#include "engine/profiles/TargetSize.h"
#include "engine/program/TextHelpers.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Redraws of the block closer together than this are left out, and plain
// output prints the block at most this often.
constexpr qint64 TerminalRedrawMs = 200;
constexpr qint64 PlainBlockMs = 5000;

// Negative times are clamped to 0 and rounded to the nearest second: 59.6 becomes 60.
QString clock(double seconds)
{
    return TextHelpers::secondsToClockText(qint64(std::llround(std::max(0.0, seconds))));
}

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Falls back to 80 columns when the ioctl fails (the stream is not a terminal) or reports 0
// columns.
int terminalWidth(FILE *out)
{
    winsize size = {};
    if (::ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// Percent and elapsed keep one decimal and speed keeps two: 42.37 becomes 42.4. A negative
// remaining time, meaning not known, becomes JSON null.
QJsonObject queueJson(const QueueEstimator::Snapshot &q)
{
    return QJsonObject{{QStringLiteral("files-done"), q.filesDone},
                       {QStringLiteral("files-total"), q.filesTotal},
                       {QStringLiteral("percent"), std::round(q.percent * 10) / 10},
                       {QStringLiteral("speed"), std::round(q.speed * 100) / 100},
                       {QStringLiteral("elapsed"), std::round(q.elapsedSeconds * 10) / 10},
                       {QStringLiteral("remaining"),
                        q.remainingSeconds < 0 ? QJsonValue() : QJsonValue(std::round(q.remainingSeconds))}};
}

} // namespace

ProgressPrinter::ProgressPrinter(Mode mode, FILE *out) : m_mode(mode), m_out(out) {}

ProgressPrinter::Mode ProgressPrinter::textModeFor(FILE *out)
{
    const QByteArray term = qgetenv("TERM");
    // Json is never returned here. The caller chooses it for --json.
    return ::isatty(fileno(out)) && !term.isEmpty() && term != "dumb" ? Terminal : Plain;
}

QString ProgressPrinter::stateName(JobState state)
{
    switch (state) {
    case JobState::Waiting: return QStringLiteral("waiting");
    case JobState::Running: return QStringLiteral("running");
    case JobState::Done: return QStringLiteral("done");
    case JobState::Failed: return QStringLiteral("failed");
    case JobState::Stopped: return QStringLiteral("stopped");
    case JobState::Skipped: return QStringLiteral("skipped");
    }
    // A value outside the enum gives an empty string.
    return {};
}

QString ProgressPrinter::kindName(FailureKind kind)
{
    switch (kind) {
    case FailureKind::InputUnreadable: return QStringLiteral("input-unreadable");
    case FailureKind::OutputRefused: return QStringLiteral("output-refused");
    case FailureKind::None:
    case FailureKind::Other: break;
    }
    // None and Other both come out as "other".
    return QStringLiteral("other");
}

QString ProgressPrinter::queueLine(const QueueEstimator::Snapshot &q)
{
    return QStringLiteral("queue: %1/%2 files, %3%, %4x, elapsed %5, remaining %6")
        .arg(q.filesDone)
        .arg(q.filesTotal)
        .arg(int(std::floor(q.percent)))
        .arg(q.speed, 0, 'f', 2)
        .arg(clock(q.elapsedSeconds), q.remainingSeconds < 0 ? QStringLiteral("--:--:--") : clock(q.remainingSeconds));
}

void ProgressPrinter::write(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // A closed stream (a pipe whose reader went) is no reason to stop converting.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
    // Every write is flushed, so a pipe's reader gets each line at once and the cursor codes reach
    // the terminal in order.
    std::fflush(m_out);
}

void ProgressPrinter::writeJson(const QJsonObject &event)
{
    write(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
}

void ProgressPrinter::eraseBlock()
{
    if (m_mode != Terminal || m_blockLines == 0)
        return;
    // Up to the block's first line, then clear to the end of the screen.
    write(QStringLiteral("\x1b[%1F\x1b[J").arg(m_blockLines));
    // Reset so that a second erase before the next draw does not move the cursor up again.
    m_blockLines = 0;
}

void ProgressPrinter::printLasting(const QString &line)
{
    eraseBlock();
    write(line + QLatin1Char('\n'));
    if (m_mode == Terminal)
        redraw(true);
}

void ProgressPrinter::redraw(bool force)
{
    if (m_mode == Json)
        return;
    // A call that is not forced is skipped while the interval since the last draw has not passed.
    // The first draw always goes through because the timer is not yet valid.
    const qint64 interval = m_mode == Terminal ? TerminalRedrawMs : PlainBlockMs;
    if (!force && m_lastDraw.isValid() && m_lastDraw.elapsed() < interval)
        return;
    m_lastDraw.start();
    QStringList lines;
    for (const Running &r : std::as_const(m_running))
        lines << QStringLiteral("%1%  %2  %3x").arg(r.percent, 3).arg(r.name).arg(r.speed, 0, 'f', 2);
    lines << queueLine(m_queue);
    if (m_mode == Terminal) {
        // Lines are cut to the width so none wraps and the count stays true.
        const int width = terminalWidth(m_out) - 1;
        for (QString &l : lines)
            if (l.size() > width)
                l = l.left(std::max(0, width - 3)) + QStringLiteral("...");
        // The old block is erased only now, after the new lines are built, so that m_blockLines
        // counts exactly the lines written next.
        eraseBlock();
        m_blockLines = int(lines.size());
    } else {
        for (QString &l : lines)
            l.prepend(l.startsWith(QLatin1String("queue")) ? QString() : QStringLiteral("  "));
    }
    write(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void ProgressPrinter::jobStarted(quint64 id, const QString &input, const QString &output, qint64 processId,
                                 const QueueEstimator::Snapshot &queue)
{
    m_queue = queue;
    if (m_mode == Json) {
        writeJson({{QStringLiteral("event"), QStringLiteral("job-started")},
                   {QStringLiteral("job"), qint64(id)},
                   {QStringLiteral("input"), input},
                   {QStringLiteral("output"), output},
                   {QStringLiteral("pid"), processId}});
        return;
    }
    // The text modes keep only the file name for the block. The full paths appear in the lasting
    // line.
    m_running.append({id, fileName(input)});
    printLasting(QStringLiteral("converting %1 -> %2").arg(input, output));
}

void ProgressPrinter::jobProgress(quint64 id, const JobProgress &progress, const QueueEstimator::Snapshot &queue)
{
    m_queue = queue;
    if (m_mode == Json) {
        writeJson({{QStringLiteral("event"), QStringLiteral("progress")},
                   {QStringLiteral("job"), qint64(id)},
                   {QStringLiteral("percent"), progress.percent},
                   {QStringLiteral("seconds-done"), progress.secondsDone},
                   {QStringLiteral("seconds-total"), progress.secondsToDo},
                   {QStringLiteral("speed"), std::round(progress.speed * 100) / 100},
                   {QStringLiteral("queue"), queueJson(queue)}});
        return;
    }
    // Progress for an id that is not listed changes nothing, but it can still trigger a redraw.
    for (Running &r : m_running)
        if (r.id == id) {
            r.percent = progress.percent;
            r.speed = progress.speed;
        }
    redraw(false);
}

void ProgressPrinter::jobEnded(quint64 id, const QString &input, const QString &output, JobState state,
                               const QString &reason, FailureKind kind, const QStringList &notes,
                               const QueueEstimator::Snapshot &queue, qint64 bytes, qint64 targetBytes)
{
    m_queue = queue;
    if (m_mode == Json) {
        QJsonObject event{{QStringLiteral("event"), QStringLiteral("job-ended")},
                          {QStringLiteral("job"), qint64(id)},
                          {QStringLiteral("input"), input},
                          {QStringLiteral("output"), output},
                          {QStringLiteral("state"), stateName(state)},
                          {QStringLiteral("queue"), queueJson(queue)}};
        // Optional fields are added only where they mean something: a reason when there is one,
        // kind only for Failed, and notes, bytes and target-bytes only for Done.
        if (!reason.isEmpty())
            event.insert(QStringLiteral("reason"), reason);
        if (state == JobState::Failed)
            event.insert(QStringLiteral("kind"), kindName(kind));
        if (state == JobState::Done && !notes.isEmpty())
            event.insert(QStringLiteral("notes"), QJsonArray::fromStringList(notes));
        if (state == JobState::Done && bytes > 0)
            event.insert(QStringLiteral("bytes"), bytes);
        if (state == JobState::Done && targetBytes > 0)
            event.insert(QStringLiteral("target-bytes"), targetBytes);
        writeJson(event);
        return;
    }
    // The job is removed before printing, so the block redrawn under its line no longer shows it.
    m_running.erase(std::remove_if(m_running.begin(), m_running.end(), [id](const Running &r) { return r.id == id; }),
                    m_running.end());
    QString line;
    switch (state) {
    case JobState::Done:
        line = QStringLiteral("done %1").arg(output);
        if (targetBytes > 0)
            line += QStringLiteral(" (%1, the target was %2)")
                        .arg(TargetSize::sizeText(bytes), TargetSize::sizeText(targetBytes));
        // What the format could not hold, where a copy cut, one line each.
        for (const QString &note : notes)
            line += QStringLiteral("\n  ") + note;
        break;
    case JobState::Skipped: line = QStringLiteral("skipped %1: %2").arg(input, reason); break;
    case JobState::Stopped: line = QStringLiteral("stopped %1 (its unfinished output was removed)").arg(input); break;
    default: line = QStringLiteral("FAILED %1: %2").arg(input, reason); break;
    }
    // On a terminal, printLasting() already redraws. In plain output the block is forced here, so
    // it follows every ended job.
    printLasting(line);
    if (m_mode == Plain)
        redraw(true);
}

void ProgressPrinter::tick(const QueueEstimator::Snapshot &queue)
{
    m_queue = queue;
    // Throttled like progress, so the once-a-second ticks still redraw a terminal every time but
    // plain output only every 5 s.
    redraw(false);
}

void ProgressPrinter::queueEnded(const QueueCounts &c, const QueueEstimator::Snapshot &queue, int exitCode)
{
    m_queue = queue;
    if (m_mode == Json) {
        writeJson({{QStringLiteral("event"), QStringLiteral("queue-ended")},
                   {QStringLiteral("converted"), c.converted},
                   {QStringLiteral("failed"), c.failed},
                   {QStringLiteral("skipped"), c.skipped},
                   {QStringLiteral("stopped"), c.stopped},
                   {QStringLiteral("not-started"), c.notStarted},
                   {QStringLiteral("elapsed"), std::round(queue.elapsedSeconds * 10) / 10},
                   {QStringLiteral("exit"), exitCode}});
        return;
    }
    // The block is erased and not drawn again, so the summary is the last thing printed. The
    // stopped and not-started counts appear only when one of them is nonzero.
    m_running.clear();
    eraseBlock();
    QString line = QStringLiteral("converted %1, failed %2, skipped %3").arg(c.converted).arg(c.failed).arg(c.skipped);
    if (c.stopped || c.notStarted)
        line += QStringLiteral(", stopped %1, not started %2").arg(c.stopped).arg(c.notStarted);
    write(line + QStringLiteral(" in %1\n").arg(clock(queue.elapsedSeconds)));
}

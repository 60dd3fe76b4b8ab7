#include "engine/running/EncoderProcess.h"

#include "engine/program/Errors.h"

#include <QFileInfo>

#include <csignal>
#include <unistd.h>

EncoderProcess::EncoderProcess(QObject *parent) : QObject(parent)
{
    m_killTimer.setSingleShot(true);
    connect(&m_killTimer, &QTimer::timeout, this, &EncoderProcess::killProcessGroup);
}

EncoderProcess::~EncoderProcess()
{
    stopNow();
}

void EncoderProcess::stopNow()
{
    // Nobody may hear of the end any more, but the child must not outlive
    // us: the program is closing, so a short wait is acceptable here.
    const QSignalBlocker quiet(this);
    m_killTimer.stop();
    if (m_process) {
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->write("q\nquit\n");
            if (!m_process->waitForFinished(1000))
                killProcessGroup();
            m_process->waitForFinished(5000);
        }
        delete m_process;
        m_process = nullptr;
    }
    m_running = false;
    m_pid = 0;
}

qint64 EncoderProcess::processId() const
{
    return m_running ? m_pid : 0;
}

void EncoderProcess::dropProcess()
{
    if (!m_process)
        return;
    m_process->disconnect(this);
    m_process->deleteLater();
    m_process = nullptr;
}

void EncoderProcess::start(const QStringList &words)
{
    if (m_running)
        throw ZError(QStringLiteral("Cannot run a second process: one is still running"), ZError::OS);
    const QString program = words.value(0);
    if (program.isEmpty())
        throw ZError(QStringLiteral("Cannot run an empty command"), ZError::OS);

    dropProcess();
    auto *process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(words.mid(1));
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // Its own process group, like a console of its own: a stop can end the
    // child together with whatever it started, and a terminal's Ctrl+C
    // meant for Zendrel does not reach it.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(process, &QProcess::readyReadStandardOutput, this, &EncoderProcess::readOutput);
    connect(process, &QProcess::readyReadStandardError, this, &EncoderProcess::readError);
    connect(process, &QProcess::finished, this, &EncoderProcess::processEnded);

    m_pendingOut.clear();
    m_errDecoder.resetState();
    m_lastExitOk = false;
    m_lastExitCrashed = false;
    m_lastExitCode = 0;

    process->start(QIODevice::ReadWrite);
    // Returns as soon as the child exists (or could not be made).
    if (!process->waitForStarted(-1)) {
        QString reason = process->errorString();
        const QFileInfo info(program);
        if (!info.exists())
            reason = QStringLiteral("No such file or directory");
        else if (!info.isExecutable() || info.isDir())
            reason = QStringLiteral("Permission denied");
        process->disconnect(this);
        delete process;
        throw ZError(QStringLiteral("Cannot run %1: %2").arg(program, reason), ZError::OS);
    }
    m_process = process;
    m_pid = process->processId();
    m_running = true;
    emit started();
}

void EncoderProcess::readOutput()
{
    if (!m_process)
        return;
    m_pendingOut += m_process->readAllStandardOutput();
    // Each line leaves the buffer before it is handed out, so a handler that
    // reads more output itself never sees a line twice.
    for (;;) {
        const qsizetype at = m_pendingOut.indexOf('\n');
        if (at < 0)
            break;
        const QString line = QString::fromUtf8(m_pendingOut.constData(), at);
        m_pendingOut.remove(0, at + 1);
        emit outputLine(line);
    }
}

void EncoderProcess::readError()
{
    if (!m_process)
        return;
    const QByteArray data = m_process->readAllStandardError();
    if (!data.isEmpty())
        emit errorOutput(m_errDecoder.decode(data));
}

void EncoderProcess::processEnded(int exitCode, QProcess::ExitStatus status)
{
    if (!m_running)
        return;
    m_killTimer.stop();
    // Whatever is still buffered comes first, then the rest of a last line
    // (possibly empty), then the end.
    readOutput();
    readError();
    const QString rest = QString::fromUtf8(m_pendingOut);
    m_pendingOut.clear();
    emit outputLine(rest);
    m_lastExitCrashed = status != QProcess::NormalExit;
    m_lastExitCode = exitCode;
    m_lastExitOk = !m_lastExitCrashed && exitCode == 0;
    m_running = false;
    // A process group whose leader is gone may still hold children of it.
    if (m_pid > 0)
        ::kill(-static_cast<pid_t>(m_pid), SIGKILL);
    m_pid = 0;
    emit finished(m_lastExitOk);
}

void EncoderProcess::sendLine(const QString &text)
{
    if (!m_running || !m_process || m_process->state() != QProcess::Running)
        throw ZError(QStringLiteral("Cannot write to the process: none is running"), ZError::OS);
    const QByteArray bytes = text.toUtf8() + '\n';
    if (m_process->write(bytes) != bytes.size())
        throw ZError(QStringLiteral("Cannot write to %1: %2").arg(m_process->program(), m_process->errorString()),
                     ZError::OS);
}

void EncoderProcess::stop(int killAfterMs)
{
    if (!m_running || !m_process)
        return;
    if (m_process->state() == QProcess::Running)
        m_process->write("q\nquit\n"); // a child that stopped reading is killed below
    m_killTimer.start(killAfterMs);
}

void EncoderProcess::pause()
{
    if (m_running && m_pid > 0)
        ::kill(-static_cast<pid_t>(m_pid), SIGSTOP);
}

void EncoderProcess::resume()
{
    if (m_running && m_pid > 0)
        ::kill(-static_cast<pid_t>(m_pid), SIGCONT);
}

void EncoderProcess::killProcessGroup()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    if (m_pid > 0)
        ::kill(-static_cast<pid_t>(m_pid), SIGKILL);
    m_process->kill();
}

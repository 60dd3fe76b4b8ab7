#include "engine/running/HardwareEncoders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString RenderNode = QStringLiteral("/dev/dri/renderD128");

// One black frame, encoded and thrown away: what a real job needs of the
// encoder (its device, its driver, its frame upload), and nothing written.
QStringList testArguments(const QString &encoder)
{
    QStringList args{"-hide_banner", "-nostdin", "-loglevel", "error"};
    if (encoder.endsWith(QLatin1String("_vaapi")))
        args << "-vaapi_device" << RenderNode;
    args << "-f" << "lavfi" << "-i" << "color=c=black:s=256x256:r=25" << "-frames:v" << "1";
    if (encoder.endsWith(QLatin1String("_vaapi")))
        args << "-vf" << "format=nv12,hwupload";
    else if (encoder.endsWith(QLatin1String("_qsv")))
        args << "-vf" << "format=nv12";
    args << "-c:v" << encoder << "-f" << "null" << "-";
    return args;
}

} // namespace

HardwareEncoders::HardwareEncoders(const QString &cacheFile, const QString &ffmpeg, QObject *parent)
    : QObject(parent), m_cacheFile(cacheFile), m_ffmpeg(ffmpeg)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        if (m_process)
            m_process->kill(); // ends in finished(), counted as failed
    });
    readCache();
    m_working = m_cachedWorking;
}

HardwareEncoders::~HardwareEncoders()
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

const QStringList &HardwareEncoders::all()
{
    static const QStringList encoders{"h264_vaapi", "hevc_vaapi", "h264_nvenc", "hevc_nvenc", "h264_qsv", "hevc_qsv"};
    return encoders;
}

bool HardwareEncoders::isHardware(const QString &encoder)
{
    return all().contains(encoder);
}

void HardwareEncoders::check()
{
    if (m_running)
        return;
    m_running = true;
    m_checked = false;
    m_next = -1;
    startProcess({QStringLiteral("-version")});
}

void HardwareEncoders::startProcess(const QStringList &arguments)
{
    auto *process = new QProcess(this);
    m_process = process;
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        m_timeout.stop();
        process->deleteLater();
        processEnded(status == QProcess::NormalExit && code == 0, process->readAll());
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        m_timeout.stop();
        process->deleteLater();
        processEnded(false, {});
    });
    m_timeout.start(m_testTimeoutMs);
    process->start(m_ffmpeg, arguments);
}

void HardwareEncoders::processEnded(bool ok, const QByteArray &output)
{
    if (m_next < 0) {
        // "ffmpeg version 5.1.8-0+deb12u1 Copyright (c) ...": the version is
        // the first line up to the copyright.
        QString first = QString::fromUtf8(output.left(output.indexOf('\n')));
        first = first.left(first.indexOf(QLatin1String(" Copyright"))).trimmed();
        m_version = ok ? first : QString();
        if (m_version.isEmpty()) {
            // No FFmpeg to ask: nothing works, and nothing is kept for later.
            m_working.clear();
            finish();
            return;
        }
        if (m_version == m_cachedVersion) {
            m_working = m_cachedWorking;
            finish();
            return;
        }
        m_found.clear();
    } else if (ok) {
        m_found << all().at(m_next);
    }
    testNext();
}

void HardwareEncoders::testNext()
{
    if (++m_next < all().size()) {
        startProcess(testArguments(all().at(m_next)));
        return;
    }
    m_working = m_found;
    writeCache();
    finish();
}

void HardwareEncoders::finish()
{
    m_running = false;
    m_checked = true;
    emit checked();
}

// Two lines: the FFmpeg version, then the encoders that worked with it,
// separated by blanks.
void HardwareEncoders::readCache()
{
    QFile file(m_cacheFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    if (lines.size() < 2)
        return;
    QStringList working;
    for (const QByteArray &name : lines.at(1).split(' '))
        if (isHardware(QString::fromUtf8(name)))
            working << QString::fromUtf8(name);
        else if (!name.isEmpty())
            return; // not a file of ours: tried again
    m_cachedVersion = QString::fromUtf8(lines.at(0)).trimmed();
    m_cachedWorking = working;
}

void HardwareEncoders::writeCache() const
{
    // Not kept: the next start tries again, which costs a second at most.
    QDir().mkpath(QFileInfo(m_cacheFile).path());
    QSaveFile file(m_cacheFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(m_version.toUtf8() + '\n' + m_working.join(QLatin1Char(' ')).toUtf8() + '\n');
    file.commit();
}

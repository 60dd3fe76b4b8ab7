// Probe throughput and event-loop stalls: the files of a folder probed with
// 1, 2 and 4 probe processes at once, while a 1 ms timer measures the
// longest gap between its ticks (how long the event loop was ever blocked).
// Usage: bench_probe ENCODER_PROGRAM FOLDER
#include "engine/media/MediaProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Longest time between two ticks of a 1 ms timer while it runs: on the
// clock, and in CPU time of this thread (the part that is our own work, not
// the machine giving its cores to other programs).
class GapMeter
{
public:
    GapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_maxGap = std::max(m_maxGap, m_clock.nsecsElapsed());
            m_clock.restart();
            const qint64 cpu = threadCpuNs();
            m_maxCpuGap = std::max(m_maxCpuGap, cpu - m_lastCpu);
            m_lastCpu = cpu;
        });
    }
    void start()
    {
        m_maxGap = m_maxCpuGap = 0;
        m_clock.start();
        m_lastCpu = threadCpuNs();
        m_timer.start();
    }
    // "longest gap X ms (Y ms of it busy in this thread)"
    QByteArray stop()
    {
        m_timer.stop();
        return QByteArray::number(m_maxGap / 1e6, 'f', 1) + " ms (longest busy stretch "
            + QByteArray::number(m_maxCpuGap / 1e6, 'f', 1) + " ms)";
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_maxGap = 0;
    qint64 m_lastCpu = 0;
    qint64 m_maxCpuGap = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_probe ENCODER_PROGRAM FOLDER\n");
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    QStringList paths;
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name))
        paths << folder.filePath(name);
    if (paths.isEmpty()) {
        std::fprintf(stderr, "bench_probe: no files in %s\n", argv[2]);
        return 2;
    }

    // The same meter on an idle loop: what the machine's scheduling alone
    // costs, to read the figures below against.
    GapMeter meter;
    {
        QEventLoop idle;
        meter.start();
        QTimer::singleShot(3000, &idle, &QEventLoop::quit);
        idle.exec();
        std::printf("idle event loop, 3 s: longest gap %s\n", meter.stop().constData());
    }
    for (int limit : {1, 2, 4}) {
        MediaProbe probe(program);
        probe.setMaxRunning(limit);
        int done = 0, readable = 0;
        QEventLoop loop;
        QObject::connect(&probe, &MediaProbe::probed, [&](const QString &, const MediaInfo &info) {
            readable += info.readable;
            if (++done == paths.size())
                loop.quit();
        });
        QElapsedTimer clock;
        meter.start();
        // Queued from inside the running loop, as a file dialog would.
        QTimer::singleShot(0, [&] {
            clock.start();
            for (const QString &p : paths)
                probe.probe(p);
        });
        loop.exec();
        const double seconds = clock.nsecsElapsed() / 1e9;
        const QByteArray gap = meter.stop();
        std::printf("%lld probes, %d at once: %.2f s (%.1f ms each, %d readable); longest event-loop gap %s\n",
                    static_cast<long long>(paths.size()), limit, seconds, seconds * 1000 / paths.size(), readable,
                    gap.constData());
    }

    // Queueing a long list and dropping it again costs the caller little.
    QStringList many;
    for (int i = 0; i < 1000; ++i)
        many << folder.filePath(QStringLiteral("queued-%1.mp4").arg(i));
    MediaProbe probe(program);
    QElapsedTimer clock;
    clock.start();
    for (const QString &p : many)
        probe.probe(p);
    const double queueMs = clock.nsecsElapsed() / 1e6;
    clock.restart();
    probe.clear();
    std::printf("queueing 1000 paths: %.2f ms; clearing them: %.2f ms\n", queueMs, clock.nsecsElapsed() / 1e6);
    return 0;
}

// Probe throughput and event-loop stalls: the files of a folder probed with
// 1, 2 and 4 probe processes at once, while a 1 ms timer measures the
// longest gap between its ticks (how long the event loop was ever blocked).
// Usage: bench_probe ENCODER_PROGRAM FOLDER
#include "../GapMeter.h"

#include "engine/media/MediaProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>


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
        meter.stop();
        std::printf("idle event loop, 3 s: %s\n", meter.text().constData());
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
        meter.stop();
        const QByteArray gap = meter.text();
        std::printf("%lld probes, %d at once: %.2f s (%.1f ms each, %d readable); event loop: %s\n",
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

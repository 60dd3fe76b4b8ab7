// Adds the files of a folder (1000 by run.sh) to the queue of the shown main
// window the way the open dialog does, in one turn of the event loop, and
// prints: the time that turn takes, the longest gap between event-loop turns
// while the files are probed in the background, the most probes running at
// once, and the time until every row is probed. An idle loop's longest gap
// comes first to read the figures against.
// Usage: bench_probe1000 PROGRAM_DIR FOLDER
#include "../GapMeter.h"

#include "engine/queue/JobQueue.h"
#include "engine/media/MediaProbe.h"
#include "gui/MainWindow.h"
#include "gui/SplashScreen.h"
#include "gui/Startup.h"
#include "gui/ZendrelApplication.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>


int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_probe1000 PROGRAM_DIR FOLDER\n");
        return 2;
    }
    ZendrelApplication app(argc, argv);
    ZendrelApplication::errorSink() = [](const QString &t) { std::fprintf(stderr, "error: %s\n", qPrintable(t)); };
    Settings::setProgramDirOverride(QString::fromLocal8Bit(argv[1]));
    SplashScreen::fadeMilliseconds = 0;
    Startup startup;
    startup.start(nullptr);
    MainWindow *window = startup.mainWindow();
    window->show();
    while (!window->firstPaintDone())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    const QDir folder(QString::fromLocal8Bit(argv[2]));
    QStringList paths;
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name))
        paths << folder.filePath(name);
    if (paths.isEmpty()) {
        std::fprintf(stderr, "bench_probe1000: no files in %s\n", argv[2]);
        return 2;
    }

    MediaProbe *probe = window->mediaProbe();
    GapMeter meter([probe] { return probe->runningCount(); });
    {
        QEventLoop idle;
        meter.start();
        QTimer::singleShot(2000, &idle, &QEventLoop::quit);
        idle.exec();
        meter.stop();
        std::printf("idle window, 2 s: longest event-loop gap %.1f ms (longest busy stretch %.1f ms)\n",
                    meter.maxGapMs(), meter.maxCpuGapMs());
    }

    int probed = 0, readable = 0;
    QEventLoop loop;
    QObject::connect(probe, &MediaProbe::probed, [&](const QString &, const MediaInfo &info) {
        readable += info.readable;
        if (++probed == paths.size())
            loop.quit();
    });
    QElapsedTimer clock;
    double addMs = 0;
    // Added from inside the running loop, as the open dialog's answer is.
    QTimer::singleShot(0, [&] {
        clock.start();
        for (const QString &p : paths)
            window->queue()->addFile(p);
        addMs = clock.nsecsElapsed() / 1e6;
        // The gaps from here on are the probes' doing, not the adding's.
        meter.start();
    });
    QTimer::singleShot(600000, &loop, [&] {
        std::fprintf(stderr, "bench_probe1000: %d of %lld probed after 10 minutes\n", probed,
                     static_cast<long long>(paths.size()));
        QCoreApplication::exit(1);
        loop.quit();
    });
    loop.exec();
    const double allProbedS = clock.nsecsElapsed() / 1e9;
    meter.stop();
    QCoreApplication::processEvents(); // the window's own handler has run for the last one
    int rowsProbed = 0;
    for (int row = 0; row < window->queue()->count(); ++row)
        rowsProbed += window->queue()->at(row).probed;

    const long long n = paths.size();
    std::printf("adding %lld files in one turn: %.1f ms (%.3f ms a file); %d rows\n", n, addMs, addMs / n,
                window->queue()->count());
    std::printf("probing them in the background: longest event-loop gap %.1f ms (longest busy stretch %.1f ms) "
                "over %lld turns of a 1 ms timer\n",
                meter.maxGapMs(), meter.maxCpuGapMs(), static_cast<long long>(meter.ticks()));
    std::printf("probes running at once: at most %d (limit %d)\n", meter.maxSample(), probe->maxRunning());
    std::printf("all probed: %.2f s after the adding began (%.1f ms a file); %d readable, %d rows probed\n", allProbedS,
                allProbedS * 1000 / n, readable, rowsProbed);
    window->queue()->clear();
    return probed == n ? 0 : 1;
}

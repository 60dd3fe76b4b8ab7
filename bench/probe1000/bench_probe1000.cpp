// Adds the files of a folder (1000 by run.sh) to the queue of the shown main
// window the way the open dialog does, in one turn of the event loop, and
// prints: the time that turn takes, the longest gap between event-loop turns
// while the files are probed in the background, the most probes running at
// once, and the time until every row is probed. An idle loop's longest gap
// comes first to read the figures against.
// Usage: bench_probe1000 PROGRAM_DIR FOLDER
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

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Longest time between two ticks of a 1 ms timer: how long the window's
// event loop was ever kept from input and painting, on the clock and as CPU
// time of its thread (the part that is the window's own work, not the
// machine giving its cores to the probes or other programs). Also samples a
// figure at each tick and keeps its largest value.
class GapMeter
{
public:
    explicit GapMeter(std::function<int()> sample = {}) : m_sample(std::move(sample))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_maxGapNs = std::max(m_maxGapNs, m_clock.nsecsElapsed());
            m_clock.restart();
            const qint64 cpu = threadCpuNs();
            m_maxCpuGapNs = std::max(m_maxCpuGapNs, cpu - m_lastCpuNs);
            m_lastCpuNs = cpu;
            ++m_ticks;
            if (m_sample)
                m_maxSample = std::max(m_maxSample, m_sample());
        });
    }
    void start()
    {
        m_maxGapNs = m_maxCpuGapNs = 0;
        m_lastCpuNs = threadCpuNs();
        m_ticks = 0;
        m_maxSample = 0;
        m_clock.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double maxGapMs() const { return m_maxGapNs / 1e6; }
    double maxCpuGapMs() const { return m_maxCpuGapNs / 1e6; }
    qint64 ticks() const { return m_ticks; }
    int maxSample() const { return m_maxSample; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::function<int()> m_sample;
    qint64 m_maxGapNs = 0;
    qint64 m_maxCpuGapNs = 0;
    qint64 m_lastCpuNs = 0;
    qint64 m_ticks = 0;
    int m_maxSample = 0;
};

} // namespace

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

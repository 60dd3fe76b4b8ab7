// Long queues in the shown main window (offscreen).
//
// bench_queue PROGRAM_DIR WORK_DIR walk: walks generated folder trees of
// 10,000 and 20,000 supported files into the queue and prints both times and
// their ratio; then adds a tree of 100,000 files by folder and prints how long
// the walk took, the window's longest busy stretch meanwhile, and the same
// while the rows are probed.
//
// bench_queue PROGRAM_DIR WORK_DIR open: starts with a saved queue of
// 100,000 rows (the files of the 100,000 tree) and prints the time until the
// window shows them, the longest busy stretch while they are probed, then
// the same for one message on the single-instance socket that hands over as
// many paths as a message may hold.
#include "../GapMeter.h"

#include "engine/media/FolderScanner.h"
#include "engine/media/MediaProbe.h"
#include "engine/program/AppPaths.h"
#include "engine/queue/JobQueue.h"
#include "gui/InstanceChannel.h"
#include "gui/MainWindow.h"
#include "gui/SplashScreen.h"
#include "gui/Startup.h"
#include "gui/ZendrelApplication.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

constexpr int LongQueue = 100000;

// files spread over folders of 100 files, two levels deep, with a mix of
// supported extensions and a few files the queue turns away. Made once.
QString makeTree(const QString &root, int files)
{
    static const char *const exts[] = {"avi", "mp4", "MKV", "mov", "flv", "wmv", "mp3", "mpg"};
    if (QFile::exists(root + QStringLiteral("/complete")))
        return root;
    for (int i = 0; i < files; ++i) {
        const QString dir = QStringLiteral("%1/group %2/folder %3").arg(root).arg(i / 2000).arg(i / 100);
        if (i % 100 == 0) {
            QDir().mkpath(dir);
            QFile notes(dir + QStringLiteral("/notes.txt"));
            notes.open(QIODevice::WriteOnly);
        }
        QFile f(QStringLiteral("%1/clip %2.%3").arg(dir).arg(i).arg(QLatin1String(exts[i % 8])));
        if (!f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
            std::exit(1);
        }
    }
    QFile done(root + QStringLiteral("/complete"));
    done.open(QIODevice::WriteOnly);
    return root;
}

QStringList mediaFiles(const QString &root)
{
    QStringList paths = FolderScanner::scan(root, true, QStringLiteral("*.*"));
    paths.removeIf([](const QString &p) { return !p.contains(QLatin1String("/clip ")); });
    return paths;
}

MainWindow *window = nullptr;

void waitFor(const std::function<bool()> &done, int timeoutMs, int pollMs = 20)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(pollMs);
    loop.exec();
}

int probedRows()
{
    int probed = 0;
    for (int row = 0; row < window->queue()->count(); ++row)
        probed += window->queue()->at(row).probed;
    return probed;
}

// Until every row is probed (at most 10 minutes): the time it took and the
// meter's figures. The rows tell, not a count of answers from now on: the
// probe has begun on the first rows long before the last are in.
QByteArray probingFigures(GapMeter &meter)
{
    QElapsedTimer clock;
    clock.start();
    meter.start();
    // Counting 100,000 rows is work of its own: not too often.
    waitFor([&] { return probedRows() == window->queue()->count(); }, 600000, 250);
    meter.stop();
    const int probed = probedRows();
    QByteArray text = QByteArray::number(probed) + " rows probed in " +
                      QByteArray::number(clock.elapsed() / 1000.0, 'f', 1) + " s, " + meter.text();
    if (probed < window->queue()->count())
        text += " (not all: " + QByteArray::number(window->mediaProbe()->pendingCount()) + " waiting, " +
                QByteArray::number(window->mediaProbe()->runningCount()) + " probe processes)";
    return text;
}

// From the walk's start until its last rows are in the shown queue.
double walkMs(const QString &root, int expected, GapMeter *meter = nullptr)
{
    window->queue()->clear();
    QCoreApplication::processEvents();
    bool finished = false;
    QObject context;
    QObject::connect(window->folderScanner(), &FolderScanner::finished, &context, [&] { finished = true; });
    QElapsedTimer t;
    t.start();
    if (meter)
        meter->start();
    window->addFolder(root, true, QStringLiteral("*"));
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const double ms = t.nsecsElapsed() / 1e6;
    if (meter)
        meter->stop();
    if (window->queue()->count() != expected) {
        std::fprintf(stderr, "walk of %s gave %d rows, not %d\n", qPrintable(root), window->queue()->count(), expected);
        std::exit(1);
    }
    return ms;
}

double bestWalkMs(const QString &root, int expected)
{
    double best = 1e18;
    for (int round = 0; round < 3; ++round)
        best = std::min(best, walkMs(root, expected));
    return best;
}

void startWindow(const QString &programDir)
{
    static Startup *startup = nullptr;
    Settings::setProgramDirOverride(programDir);
    SplashScreen::fadeMilliseconds = 0;
    startup = new Startup;
    startup->start(nullptr);
    window = startup->mainWindow();
    window->show();
    while (!window->firstPaintDone())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

int walk(const QString &programDir, const QString &work)
{
    startWindow(programDir);
    GapMeter meter;
    const QString small = makeTree(work + QStringLiteral("/t10000"), 10000);
    const QString large = makeTree(work + QStringLiteral("/t20000"), 20000);
    const double ms10 = bestWalkMs(small, 10000);
    const double ms20 = bestWalkMs(large, 20000);
    std::printf("queue walk, 10000 files: %.0f ms (target <= 2000 ms)\n", ms10);
    std::printf("queue walk, 20000 files: %.0f ms\n", ms20);
    std::printf("queue walk ratio 20000/10000: %.2f (target <= 2.5)\n", ms20 / ms10);
    std::fflush(stdout);

    const QString huge = makeTree(work + QStringLiteral("/t100000"), LongQueue);
    const double ms = walkMs(huge, LongQueue, &meter);
    std::printf("adding %d files by folder: %.1f s, %s (target: busy stretch < 100 ms)\n", LongQueue, ms / 1000,
                meter.text().constData());
    std::printf("  then probing them: %s\n", probingFigures(meter).constData());
    window->queue()->clear();
    return 0;
}

int open(const QString &programDir, const QString &work)
{
    const QStringList files = mediaFiles(makeTree(work + QStringLiteral("/t100000"), LongQueue));
    QJsonArray rows;
    for (const QString &file : files)
        rows.append(QJsonObject{{QStringLiteral("input"), file},
                                {QStringLiteral("start"), QStringLiteral("00:00:00")},
                                {QStringLiteral("duration"), QString()},
                                {QStringLiteral("state"), QStringLiteral("waiting")}});
    const QString queueFile = AppPaths::forProgramDir(programDir).stateDir + QStringLiteral("queue.json");
    QFile saved(queueFile);
    if (!saved.open(QIODevice::WriteOnly) ||
        saved.write(QJsonDocument(QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("jobs"), rows}})
                        .toJson()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(queueFile));
        return 1;
    }
    saved.close();

    // The wall time depends on what else the machine runs; the main
    // thread's CPU time is the program's own part of it.
    QElapsedTimer clock;
    clock.start();
    const qint64 cpuBefore = GapMeter::threadCpuNs();
    startWindow(programDir);
    const double shownAfter = clock.elapsed() / 1000.0;
    const int rowsAtFirstPaint = window->queue()->count();
    GapMeter meter;
    meter.start();
    waitFor([] { return window->queue()->count() >= LongQueue; }, 60000);
    meter.stop();
    std::printf("saved queue of %lld rows: shown with all rows after %.2f s (target < 3 s), main thread's CPU "
                "%.2f s; window painted after %.2f s with %d rows, then %s\n",
                static_cast<long long>(files.size()), clock.elapsed() / 1000.0,
                (GapMeter::threadCpuNs() - cpuBefore) / 1e9, shownAfter, rowsAtFirstPaint, meter.text().constData());
    std::printf("  then probing them: %s (target: busy stretch < 100 ms)\n", probingFigures(meter).constData());
    std::fflush(stdout);

    // As many paths as one message may hold, handed over by another start.
    window->queue()->clear();
    QStringList message;
    qint64 bytes = 2;
    for (const QString &file : files) {
        bytes += file.toUtf8().size() + 3;
        if (bytes >= InstanceChannel::RequestLimit)
            break;
        message << file;
    }
    InstanceChannel channel;
    const QString socket = work + QStringLiteral("/bench.socket");
    QString error;
    if (!channel.listen(socket, &error)) {
        std::fprintf(stderr, "cannot listen on %s: %s\n", qPrintable(socket), qPrintable(error));
        return 1;
    }
    // As the program's start-up connects them.
    QObject::connect(&channel, &InstanceChannel::filesReceived, window, &MainWindow::openFiles);
    clock.restart();
    meter.start();
    std::thread sender([&] { InstanceChannel::handOver(socket, message, nullptr, 60000); });
    waitFor([&] { return window->queue()->count() >= message.size(); }, 120000);
    meter.stop();
    sender.join();
    std::printf("one message of %lld paths on the single-instance socket: all rows in after %.2f s, %s "
                "(target: busy stretch < 100 ms)\n",
                static_cast<long long>(message.size()), clock.elapsed() / 1000.0, meter.text().constData());
    window->queue()->clear();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_queue PROGRAM_DIR WORK_DIR walk|open\n");
        return 2;
    }
    ZendrelApplication app(argc, argv);
    ZendrelApplication::errorSink() = [](const QString &t) { std::fprintf(stderr, "error: %s\n", qPrintable(t)); };
    const QString programDir = QString::fromLocal8Bit(argv[1]);
    const QString work = QString::fromLocal8Bit(argv[2]);
    return qstrcmp(argv[3], "open") == 0 ? open(programDir, work) : walk(programDir, work);
}

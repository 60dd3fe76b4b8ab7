// Time from process start to the main window being shown (both splash
// fades included), and the resident memory of the idle program.
// Usage: bench_startup PROGRAM_DIR START_NANOSECONDS
#include "gui/MainWindow.h"
#include "gui/Startup.h"
#include "gui/ZendrelApplication.h"

#include "../ResidentMemory.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <ctime>

static qint64 nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_startup PROGRAM_DIR START_NS\n");
        return 2;
    }
    const qint64 started = QByteArray(argv[2]).toLongLong();
    ZendrelApplication app(argc, argv);
    // No one is there to click an error box: print it.
    ZendrelApplication::errorSink() = [](const QString &t) { std::fprintf(stderr, "error: %s\n", qPrintable(t)); };
    Settings::setProgramDirOverride(QString::fromLocal8Bit(argv[1]));
    Startup startup;
    startup.start([](MainWindow *window) { window->show(); });
    while (!startup.mainWindow() || !startup.mainWindow()->firstPaintDone())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double shownMs = double(nowNs() - started) / 1e6;

    // Let the idle program settle for a second, then read its memory.
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    const long rssKb = residentKb();
    std::printf("start-up to main window shown: %.0f ms (target <= 2300 ms, fades 2 x 1000 ms included)\n", shownMs);
    std::printf("resident memory, idle: %.1f MB (target <= 80 MB)\n", rssKb / 1024.0);
    return 0;
}

// Resident memory of the program over many short jobs: the real window
// (offscreen) converts a queue of ten tiny clips again and again through
// the real encoder, and the resident memory is printed after 100 and after
// 1,000 jobs. What a job used must be given back, so the two stay close.
// Usage: bench_memory PROGRAM_DIR OUTPUT_DIR JOBS CLIP...
#include "engine/queue/JobQueue.h"
#include "engine/running/Runner.h"
#include "gui/DesktopLinks.h"
#include "gui/MainWindow.h"

#include <QComboBox>

#include <QAction>
#include "gui/OutputFolderBox.h"
#include "gui/SplashScreen.h"
#include "gui/Startup.h"
#include "gui/ZendrelApplication.h"

#include "../ResidentMemory.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <malloc.h>

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_memory PROGRAM_DIR OUTPUT_DIR JOBS CLIP...\n");
        return 2;
    }
    ZendrelApplication app(argc, argv);
    ZendrelApplication::errorSink() = [](const QString &t) { std::fprintf(stderr, "error: %s\n", qPrintable(t)); };
    Settings::setProgramDirOverride(QString::fromLocal8Bit(argv[1]));
    DesktopLinks::openHook() = [](const QString &) {};
    SplashScreen::fadeMilliseconds = 0;
    Startup startup;
    startup.start(nullptr);
    MainWindow *window = startup.mainWindow();
    window->show();

    const int jobs = QByteArray(argv[3]).toInt();
    auto *formats = window->findChild<QComboBox *>(QStringLiteral("formatCombo"));
    for (int i = 0; i < formats->count(); ++i)
        if (QFileInfo(formats->itemData(i).toString()).fileName() == QLatin1String("mp3.pf"))
            formats->setCurrentIndex(i);
    emit formats->activated(formats->currentIndex());
    window->findChild<OutputFolderBox *>()->setFolder(QString::fromLocal8Bit(argv[2]));
    window->runner()->planner().setRememberedAnswer(OutputPlanner::OverwriteAll);
    for (int i = 4; i < argc; ++i)
        window->queue()->addFile(QString::fromLocal8Bit(argv[i]));
    const int perRun = window->queue()->count();

    // Whoever asks at the end of a run gets "No".
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            if (QAbstractButton *no = box->button(QMessageBox::No))
                no->click();
            else
                box->close();
        }
    });
    answer.start(5);

    int done = 0, converted = 0;
    long at100 = -1;
    bool runEnded = false;
    QObject::connect(window->runner(), &Runner::runFinished, window, [&](const RunSummary &s) {
        converted += s.converted;
        runEnded = true;
    });
    QObject::connect(window->runner(), &Runner::jobFinished, window, [&](quint64, JobState) {
        if (++done == 100) {
            malloc_trim(0);
            at100 = residentKb();
        }
    });
    while (done < jobs) {
        runEnded = false;
        window->findChild<QAction *>(QStringLiteral("convertAction"))->trigger();
        while (!runEnded)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Let deferred deletions and the finish question settle.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0);
    const long atEnd = residentKb();
    if (converted != done) {
        std::fprintf(stderr, "error: %d of %d jobs converted\n", converted, done);
        return 1;
    }
    std::printf("resident memory after 100 jobs: %.1f MB\n", at100 / 1024.0);
    std::printf("resident memory after %d jobs: %.1f MB\n", done, atEnd / 1024.0);
    std::printf("growth per job between them: %.2f KB (runs of %d jobs)\n", double(atEnd - at100) / (done - 100),
                perRun);
    return 0;
}

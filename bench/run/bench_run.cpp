// Converts a queue through the real window and encoder, the way a user's
// Convert does, and prints the wall time from the press to the end of the
// last job in seconds.
// Usage: bench_run PROGRAM_DIR OUTPUT_DIR CLIP...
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

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

// Sets a combo box the way a user would: an editable box takes the text directly, while a fixed
// box is cut down to one item holding the text and that item is made current (a fixed bitrate box
// set to "800" is left with the single item "800" at index 0).
static void setBox(QComboBox *box, const QString &text)
{
    if (box->isEditable()) {
        box->setEditText(text);
    } else {
        box->clear();
        box->addItem(text);
        box->setCurrentIndex(0);
    }
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_run PROGRAM_DIR OUTPUT_DIR CLIP...\n");
        return 2;
    }
    ZendrelApplication app(argc, argv);
    // Start-up complaints (a missing splash bitmap, say) are not the run's.
    bool running = false, failed = false;
    // The sink reads running and failed by reference, so only errors reported between the Convert
    // press and the end of the run mark the run as failed.
    ZendrelApplication::errorSink() = [&](const QString &t) {
        if (running) {
            std::fprintf(stderr, "error: %s\n", qPrintable(t));
            failed = true;
        }
    };
    Settings::setProgramDirOverride(QString::fromLocal8Bit(argv[1]));
    DesktopLinks::openHook() = [](const QString &) {};
    SplashScreen::fadeMilliseconds = 0;
    // No callback is passed to start; the window is shown by hand on the next lines.
    Startup startup;
    startup.start(nullptr);
    MainWindow *window = startup.mainWindow();
    window->show();
    // Pumps events in slices of at most 10 ms until the window reports its first paint, so the run
    // starts with the window already up.
    while (!window->firstPaintDone())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    // The settings of the direct ffmpeg loop in run.sh.
    auto *formats = window->findChild<QComboBox *>(QStringLiteral("formatCombo"));
    // If several items match, the last one wins; if none does, the current format stays.
    for (int i = 0; i < formats->count(); ++i)
        if (QFileInfo(formats->itemData(i).toString()).fileName() == QLatin1String("avi_mpeg4_mp3.pf"))
            formats->setCurrentIndex(i);
    // Emitted before the boxes are set, so the values set next override whatever the handlers of
    // this signal change in them.
    emit formats->activated(formats->currentIndex());
    setBox(window->findChild<QComboBox *>(QStringLiteral("videoCodecCombo")), QStringLiteral("mpeg4"));
    setBox(window->findChild<QComboBox *>(QStringLiteral("videoBitrateCombo")), QStringLiteral("800"));
    setBox(window->findChild<QComboBox *>(QStringLiteral("frameRateCombo")), QStringLiteral("25"));
    setBox(window->findChild<QComboBox *>(QStringLiteral("videoSizeCombo")), QStringLiteral("320x240"));
    setBox(window->findChild<QComboBox *>(QStringLiteral("aspectCombo")), QStringLiteral("auto"));
    setBox(window->findChild<QComboBox *>(QStringLiteral("audioCodecCombo")), QStringLiteral("mp3"));
    setBox(window->findChild<QComboBox *>(QStringLiteral("audioBitrateCombo")), QStringLiteral("128"));
    setBox(window->findChild<QComboBox *>(QStringLiteral("sampleRateCombo")), QStringLiteral("44100"));
    setBox(window->findChild<QComboBox *>(QStringLiteral("channelsCombo")), QStringLiteral("2"));
    window->findChild<OutputFolderBox *>()->setFolder(QString::fromLocal8Bit(argv[2]));
    // Outputs of an earlier round are overwritten.
    window->runner()->planner().setRememberedAnswer(OutputPlanner::OverwriteAll);
    // The arguments after the program and output directories are clips: five arguments give 2
    // clips.
    const int clips = argc - 3;
    for (int i = 3; i < argc; ++i)
        window->queue()->addFile(QString::fromLocal8Bit(argv[i]));
    // addFile can refuse a file, so the count is checked before timing starts.
    if (window->queue()->count() != clips) {
        std::fprintf(stderr, "error: the queue took %d of %d clips\n", window->queue()->count(), clips);
        return 1;
    }

    QElapsedTimer clock;
    // -1 means the run has not finished yet; the wait loop below stops once the handler stores a
    // time.
    qint64 endNs = -1;
    RunSummary summary;
    QObject::connect(window->runner(), &Runner::runFinished, window, [&](const RunSummary &s) {
        endNs = clock.nsecsElapsed();
        summary = s;
    });
    // Whoever asks at the end gets "No".
    QTimer answer;
    // Every 10 ms, any modal message box is answered No, or closed when it has no No button, so
    // the run never stalls on a question.
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            if (QAbstractButton *no = box->button(QMessageBox::No))
                no->click();
            else
                box->close();
        }
    });
    answer.start(10);

    // Errors count from here on, and timing starts just before the Convert action is triggered.
    running = true;
    clock.start();
    window->findChild<QAction *>(QStringLiteral("convertAction"))->trigger();
    // Blocks until events arrive.
    while (endNs < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    running = false;

    // Any reported error, or a converted count other than the number of clips, fails the run.
    if (failed || summary.converted != clips) {
        std::fprintf(stderr, "error: %d of %d jobs converted\n", summary.converted, clips);
        return 1;
    }
    // Nanoseconds to seconds: 12345678900 ns prints 12.3457.
    std::printf("%.4f\n", double(endNs) / 1e9);
    return 0;
}

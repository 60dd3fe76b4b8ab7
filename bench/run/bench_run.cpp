// Converts a queue through the real window and encoder, the way a user's
// Convert does, and prints the wall time from the press to the end of the
// last job in seconds.
// Usage: bench_run PROGRAM_DIR OUTPUT_DIR CLIP...
#include "gui/Startup.h"
#include "gui/DesktopLinks.h"
#include "gui/SplashScreen.h"
#include "gui/ZendrelApplication.h"
#include "gui/MainWindow.h"
#include "engine/Profile.h"
#include "run/TConsoleIO.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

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
    ZendrelApplication::errorSink() = [&](const QString &t) {
        if (running) {
            std::fprintf(stderr, "error: %s\n", qPrintable(t));
            failed = true;
        }
    };
    Settings::setProgramDirOverride(QString::fromLocal8Bit(argv[1]));
    DesktopLinks::openHook() = [](const QString &) {};
    SplashScreen::fadeMilliseconds = 0;
    Startup::CreateWindows();
    mainWindow()->show();
    while (!mainWindow()->firstPaintDone())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    // The settings of the direct ffmpeg loop in run.sh.
    setBox(mainWindow()->videoCodecCombo, QStringLiteral("mpeg4"));
    setBox(mainWindow()->videoBitrateCombo, QStringLiteral("800"));
    setBox(mainWindow()->frameRateCombo, QStringLiteral("25"));
    setBox(mainWindow()->videoSizeCombo, QStringLiteral("320x240"));
    setBox(mainWindow()->aspectCombo, QStringLiteral("auto"));
    setBox(mainWindow()->audioCodecCombo, QStringLiteral("mp3"));
    setBox(mainWindow()->audioBitrateCombo, QStringLiteral("128"));
    setBox(mainWindow()->sampleRateCombo, QStringLiteral("44100"));
    setBox(mainWindow()->channelsCombo, QStringLiteral("2"));
    mainWindow()->currentFormat() = QStringLiteral("avi");
    mainWindow()->currentExtension() = QStringLiteral("avi");
    mainWindow()->profile().hasVideo = true;
    mainWindow()->outputFolderEdit->setText(QString::fromLocal8Bit(argv[2]));
    mainWindow()->OverwriteChoice = 4; // outputs of an earlier round are overwritten
    const int clips = argc - 3;
    for (int i = 3; i < argc; ++i)
        mainWindow()->addFile(QString::fromLocal8Bit(argv[i]));
    if (mainWindow()->queueView->topLevelItemCount() != clips) {
        std::fprintf(stderr, "error: the queue took %d of %d clips\n", mainWindow()->queueView->topLevelItemCount(), clips);
        return 1;
    }

    QElapsedTimer clock;
    qint64 endNs = -1;
    int ended = 0, converted = 0;
    QObject::connect(mainWindow()->ConsoleIO, &TConsoleIO::OnProcessStatusChange, mainWindow(), [&](bool running) {
        if (running)
            return;
        converted += mainWindow()->ConsoleIO->LastExitSucceeded() ? 1 : 0;
        if (++ended == clips)
            endNs = clock.nsecsElapsed();
    });
    // Whoever asks at the end gets "No".
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            if (QAbstractButton *no = box->button(QMessageBox::No))
                no->click();
            else
                box->close();
        }
    });
    answer.start(10);

    running = true;
    clock.start();
    mainWindow()->convertOrStop();
    running = false;

    Startup::DestroyWindows();
    if (failed || converted != clips || endNs < 0) {
        std::fprintf(stderr, "error: %d of %d jobs converted\n", converted, clips);
        return 1;
    }
    std::printf("%.4f\n", double(endNs) / 1e9);
    return 0;
}

// The window in Chinese: every text a user can see — the main window, every
// menu, the queue's rows in the states real conversions leave them in, and
// the dialogs a run and the menus open — holds no English word. Names stay
// as they are: files and folders, the tracks' languages, codecs and titles,
// the encoder's own version line, format names, and units such as MB.
#include "TestUtil.h"

#include "engine/profiles/SettingBoxes.h"
#include "engine/queue/JobQueue.h"
#include "engine/running/Runner.h"
#include "gui/AddFolderDialog.h"
#include "gui/MainWindow.h"
#include "gui/OpenFilesDialog.h"
#include "gui/OutputFolderBox.h"
#include "gui/OutputFolderDialog.h"
#include "gui/OverwriteDialog.h"
#include "gui/TrackDialog.h"
#include "gui/TrimPanel.h"
#include "gui/UnsupportedFormatDialog.h"
#include "gui/WelcomeDialog.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocumentFragment>

#include <algorithm>

namespace {

// Latin words a Chinese window shows as they are: units, and the names of
// the program, the encoder, the language offered by its own name and the
// skins whose names are kept.
const QStringList UnitsAndNames = {"MB",      "kB",      "kbit",     "Hz",    "DVD", "Zendrel", "FFmpeg",
                                   "English", "Longhorn", "MacOS", "MSN", "XP", "avi"};

// Collects every English word the walked texts hold.
class EnglishWalk
{
public:
    // Texts that are names (paths, file names, what the files hold) and
    // are taken out before a text is read.
    QStringList names;
    QStringList problems;

    void check(const QString &where, QString text)
    {
        if (text.isEmpty())
            return;
        if (Qt::mightBeRichText(text))
            text = QTextDocumentFragment::fromHtml(text).toPlainText();
        QString plain = text;
        // Keyboard accelerators: "转换(&C)".
        static const QRegularExpression accelerator(QStringLiteral("&(.)"));
        plain.replace(accelerator, QStringLiteral("\\1"));
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
        for (const QString &name : std::as_const(sorted))
            if (!name.isEmpty())
                plain.replace(name, QStringLiteral(" "));
        // A word: two Latin letters or more, no digit (h264, 640x480 and
        // 2x are names and figures).
        static const QRegularExpression word(QStringLiteral("[A-Za-z][A-Za-z0-9_]*"));
        for (auto it = word.globalMatch(plain); it.hasNext();) {
            const QString w = it.next().captured();
            if (w.size() < 2 || w.contains(QRegularExpression(QStringLiteral("\\d"))))
                continue;
            if (UnitsAndNames.contains(w, Qt::CaseInsensitive))
                continue;
            problems << QStringLiteral("%1: \"%2\" has \"%3\"").arg(where, text, w);
            return;
        }
    }

    void menu(const QMenu *menu)
    {
        check(QStringLiteral("menu %1").arg(menu->objectName()), menu->title());
        for (const QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            const QString where = QStringLiteral("menu %1, %2").arg(menu->objectName(), a->objectName());
            check(where, a->text());
            check(where + QStringLiteral(" tip"), a->statusTip());
        }
    }

    // The window's own visible widgets (not those of the dialogs it owns)
    // and, for the main window, every menu.
    void window(QWidget *top)
    {
        QVERIFY(top);
        check(QStringLiteral("%1 title").arg(top->objectName()), top->windowTitle());
        QList<QWidget *> widgets = top->findChildren<QWidget *>();
        widgets.prepend(top);
        for (QWidget *w : std::as_const(widgets)) {
            if (w->window() != top || !w->isVisible())
                continue;
            const QString where = top->objectName() + QLatin1Char('/') +
                                  (w->objectName().isEmpty() ? QLatin1String(w->metaObject()->className()) : w->objectName());
            check(where + QStringLiteral(" tip"), w->toolTip());
            if (auto *l = qobject_cast<QLabel *>(w))
                check(where, l->text());
            else if (auto *b = qobject_cast<QAbstractButton *>(w))
                check(where, b->text());
            else if (auto *g = qobject_cast<QGroupBox *>(w))
                check(where, g->title());
            else if (auto *e = qobject_cast<QLineEdit *>(w))
                check(where, e->placeholderText());
            else if (auto *c = qobject_cast<QComboBox *>(w))
                combo(where, c);
            else if (auto *v = qobject_cast<QAbstractItemView *>(w))
                view(where, v);
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                check(where, box->text());
                check(where, box->informativeText());
                check(where, box->detailedText());
            }
        }
        if (auto *main = qobject_cast<QMainWindow *>(top))
            for (const QMenu *m : main->findChildren<QMenu *>())
                menu(m);
    }

private:
    void combo(const QString &where, const QComboBox *c)
    {
        // Format names, and the codecs a profile offers, are names; the
        // format list's group titles are not.
        const bool names = c->objectName() == QLatin1String("videoCodecCombo") ||
                           c->objectName() == QLatin1String("audioCodecCombo");
        for (int i = 0; i < c->count(); ++i) {
            if (names || (c->objectName() == QLatin1String("formatCombo") && !c->itemData(i).toString().isEmpty()))
                continue;
            check(QStringLiteral("%1 item %2").arg(where).arg(i), c->itemText(i));
        }
        if (c->isEditable() && c->currentIndex() < 0 && !names)
            check(where + QStringLiteral(" text"), c->currentText());
    }

    void view(const QString &where, const QAbstractItemView *v)
    {
        const QAbstractItemModel *model = v->model();
        if (!model)
            return;
        if (auto *tree = qobject_cast<const QTreeView *>(v); tree && !tree->isHeaderHidden())
            for (int c = 0; c < model->columnCount(); ++c)
                if (!tree->isColumnHidden(c))
                    check(QStringLiteral("%1 column %2").arg(where).arg(c), model->headerData(c, Qt::Horizontal).toString());
        // The top rows: the queue's rows, a folder tree's top.
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < model->columnCount(); ++c) {
                const QModelIndex i = model->index(r, c);
                check(QStringLiteral("%1 row %2 column %3").arg(where).arg(r).arg(c), i.data().toString());
                check(QStringLiteral("%1 row %2 column %3 tip").arg(where).arg(r).arg(c), i.data(Qt::ToolTipRole).toString());
            }
    }
};

// Waits for a window-modal dialog of that object name to open.
QWidget *waitForDialog(const QString &name, int ms = 60000)
{
    QWidget *found = nullptr;
    QElapsedTimer clock;
    clock.start();
    while (!found && clock.elapsed() < ms) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                found = w;
        if (!found)
            QTest::qWait(20);
    }
    return found;
}

} // namespace

class TestChineseWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // In order: each goes on with the window the one before left.
    void idleWindow();
    void runPausedAndOutputExists();
    void refusedAndUnreadable();
    void dialogsOfTheMenusAndRows();

private:
    void walkMain();
    // Fails on what the walks since the last call found.
    void verifyNoEnglish()
    {
        const QStringList found = std::exchange(m_walk.problems, {});
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }
    QTemporaryDir m_tmp;
    QString m_media, m_out;
    EnglishWalk m_walk;
};

void TestChineseWindow::initTestCase()
{
    const QString program = TestUtil::makeProgramDir(m_tmp);
    TestUtil::writeFile(program + "config.ini", "[common]\nlanguage=1\n[setting]\ndisplayHelpDialog=0\n");
    m_media = m_tmp.path() + QStringLiteral("/media/");
    m_out = m_tmp.path() + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(m_media));
    QVERIFY(QDir().mkpath(m_out));
    // Long enough to be paused while it converts.
    TestUtil::makeClip(m_media + "long.mp4", QStringLiteral("testsrc=size=640x360:rate=25:duration=30"),
                       QStringLiteral("sine=duration=30"));
    TestUtil::makeClip(m_media + "short.mp4", QStringLiteral("testsrc2=size=160x120:rate=25:duration=1"),
                       QStringLiteral("sine=duration=1"));
    TestUtil::makeFilm(m_media + "film.mkv");
    TestUtil::writeFile(m_media + "broken.avi", QByteArray("no media here, only words", 25).repeated(40));
    // What converting short.mp4 would write is there already.
    TestUtil::writeFile(m_out + "/short.mp4", "kept");

    // The names the window may show as they are.
    m_walk.names << m_media << m_out << m_tmp.path() << QDir::homePath();
    for (const char *file : {"long.mp4", "short.mp4", "film.mkv", "broken.avi"})
        m_walk.names << m_media + QLatin1String(file) << QLatin1String(file);
    m_walk.names << QStringLiteral("Français") << QStringLiteral("eng") << QStringLiteral("fra");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-version")});
    QVERIFY(ffmpeg.waitForFinished(20000));
    m_walk.names << QString::fromLocal8Bit(ffmpeg.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();

    TestUtil::startProgram(program);
    QVERIFY(mainWindow());
    mainWindow()->show();
    // The language file is read at the first showing.
    QTRY_VERIFY(mainWindow()->firstPaintDone());
    TestUtil::control<OutputFolderBox>("outputBox")->setFolder(m_out);
    TestUtil::selectFormat(QStringLiteral("mp4_h264_aac.pf"));
}

void TestChineseWindow::cleanupTestCase()
{
    TestUtil::stopProgram();
    Settings::setProgramDirOverride(QString());
}

void TestChineseWindow::walkMain()
{
    JobQueue *queue = mainWindow()->queue();
    for (int row = 0; row < queue->count(); ++row) {
        const Job &job = queue->at(row);
        // Codecs are names.
        m_walk.names << job.media.videoCodec << job.media.audioCodec;
        for (const MediaTrack &track : job.media.tracks)
            m_walk.names << track.codec;
    }
    m_walk.window(mainWindow());
}

void TestChineseWindow::idleWindow()
{
    MainWindow *w = mainWindow();
    for (const char *file : {"short.mp4", "long.mp4", "film.mkv", "broken.avi"})
        w->queue()->addFile(m_media + QLatin1String(file));
    QTRY_VERIFY_WITH_TIMEOUT(w->queue()->at(2).probed && w->queue()->at(3).state == JobState::Unreadable, 20000);
    // The trim panel of a row, over the list.
    auto *trim = w->findChild<TrimPanel *>();
    QVERIFY(trim);
    trim->openRow(1);
    QVERIFY(trim->isVisible());

    // "auto" reads in Chinese; the encoder still gets "auto".
    QComboBox *aspect = TestUtil::box("aspectCombo");
    aspect->setCurrentIndex(0);
    QCOMPARE(aspect->currentText(), TestUtil::mainText("SettingAuto"));
    QVERIFY(aspect->currentText() != QLatin1String("auto"));
    QCOMPARE(SettingBoxes::value(TestUtil::settingsPanel()->jobSettings(), SettingBoxes::Aspect), QStringLiteral("auto"));

    walkMain();
    verifyNoEnglish();
    trim->hide();
    // The last two rows wait for a later run.
    w->queue()->removeAt(3);
    w->queue()->removeAt(2);
}

void TestChineseWindow::runPausedAndOutputExists()
{
    MainWindow *w = mainWindow();
    bool finished = false;
    QObject context;
    connect(w->runner(), &Runner::runFinished, &context, [&] { finished = true; });
    TestUtil::action("convertAction")->trigger();

    // short.mp4's output is there: the question, asked while the run goes on.
    auto *overwrite = qobject_cast<OverwriteDialog *>(waitForDialog(QStringLiteral("overwriteDialog")));
    QVERIFY(overwrite);
    m_walk.window(overwrite);
    QTest::mouseClick(overwrite->findChild<QPushButton *>(QStringLiteral("skipButton")), Qt::LeftButton);

    // long.mp4 converting, then paused: the row, the status line and the
    // queue's figures.
    QTRY_VERIFY_WITH_TIMEOUT(w->queue()->at(1).state == JobState::Running && w->queue()->at(1).progress.percent > 0, 60000);
    TestUtil::action("pauseAction")->trigger();
    QTRY_VERIFY(w->runner()->isPaused());
    walkMain();
    TestUtil::action("pauseAction")->trigger();
    QTRY_VERIFY(!w->runner()->isPaused());
    walkMain();

    // The end: one converted, one skipped.
    QTRY_VERIFY_WITH_TIMEOUT(finished, 120000);
    QWidget *finish = waitForDialog(QStringLiteral("finishQuestionBox"), 10000);
    QVERIFY(finish);
    m_walk.window(finish);
    qobject_cast<QMessageBox *>(finish)->button(QMessageBox::No)->click();
    QCOMPARE(w->queue()->at(0).state, JobState::Skipped);
    QCOMPARE(w->queue()->at(1).state, JobState::Done);
    walkMain();
    verifyNoEnglish();
}

void TestChineseWindow::refusedAndUnreadable()
{
    MainWindow *w = mainWindow();
    w->queue()->clear();
    w->queue()->addFile(m_media + QStringLiteral("film.mkv"));
    w->queue()->addFile(m_media + QStringLiteral("broken.avi"));
    // Gone before it was read: FFmpeg's reader says why, in Chinese too.
    w->queue()->addFile(m_media + QStringLiteral("gone.avi"));
    m_walk.names << m_media + QStringLiteral("gone.avi");
    QTRY_VERIFY_WITH_TIMEOUT(w->queue()->at(0).probed && w->queue()->at(1).state == JobState::Unreadable &&
                                 w->queue()->at(2).state == JobState::Unreadable,
                             20000);
    // A size typed as the Chinese box writes it, smaller than the sound.
    QComboBox *rate = TestUtil::box("videoBitrateCombo");
    rate->setCurrentIndex(-1);
    rate->setEditText(QString(TestUtil::mainText("TargetSizeItem")).arg(QStringLiteral("0.02")));

    bool finished = false;
    QObject context;
    connect(w->runner(), &Runner::runFinished, &context, [&] { finished = true; });
    TestUtil::action("convertAction")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(finished, 60000);
    QCOMPARE(w->queue()->at(0).state, JobState::Failed);

    // The refusal, in Chinese with the engine's figures.
    auto *failed = qobject_cast<QMessageBox *>(waitForDialog(QStringLiteral("failedJobsBox"), 10000));
    QVERIFY(failed);
    const QString refusal = TestUtil::mainText("msgSizeBelowSound").section(QStringLiteral("%1"), 0, 0);
    QVERIFY(!refusal.isEmpty());
    QVERIFY2(failed->informativeText().contains(refusal), qPrintable(failed->informativeText()));
    m_walk.window(failed);
    failed->button(QMessageBox::Ok)->click();
    walkMain();
    verifyNoEnglish();
    rate->setCurrentIndex(0);
}

void TestChineseWindow::dialogsOfTheMenusAndRows()
{
    MainWindow *w = mainWindow();
    // The film's tracks, each described in Chinese.
    TestUtil::selectRow(0);
    TestUtil::queuePanel()->findChild<QAction *>(QStringLiteral("tracksAction"))->trigger();
    auto *tracks = w->findChild<TrackDialog *>();
    QVERIFY(tracks && tracks->isVisible());
    QVERIFY(!tracks->audioBoxes().isEmpty());
    m_walk.window(tracks);
    tracks->reject();

    // Add Folder, with a typed path it cannot use.
    TestUtil::action("addFolderAction")->trigger();
    auto *addFolder = w->findChild<AddFolderDialog *>();
    QVERIFY(addFolder && addFolder->isVisible());
    auto *path = addFolder->findChild<QLineEdit *>(QStringLiteral("folderPathEdit"));
    path->setText(m_media + QStringLiteral("missing"));
    QTest::keyClick(path, Qt::Key_Return);
    QVERIFY(addFolder->findChild<QLabel *>(QStringLiteral("folderPathProblemLabel"))->isVisible());
    m_walk.names << m_media + QStringLiteral("missing");
    m_walk.window(addFolder);
    addFolder->hide();

    // "Save to" with a path that is no full path: the reason under it.
    auto *saveTo = TestUtil::control<QLineEdit>("outputFolderEdit");
    QVERIFY(saveTo);
    saveTo->setFocus();
    saveTo->selectAll();
    QTest::keyClicks(saveTo, QStringLiteral("somewhere"));
    QTest::keyClick(saveTo, Qt::Key_Tab);
    m_walk.names << QStringLiteral("somewhere");
    walkMain();
    TestUtil::control<OutputFolderBox>("outputBox")->setFolder(m_out);

    // The open dialog: its type list names each kind of file in Chinese.
    // The extensions and the formats' own names stay as they are.
    {
        QStringList typesShown;
        TestUtil::answerNextModal(QStringLiteral("close"), [&](QWidget *dialog) {
            auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            QVERIFY(types);
            for (int i = 0; i < types->count(); ++i)
                typesShown << types->itemText(i);
            EnglishWalk walk;
            walk.names = m_walk.names;
            static const QRegularExpression pattern(QStringLiteral("\\*\\.\\w+|\\(\\*\\)"));
            walk.names << QStringList{"3GPP2", "3GPP", "AAC", "AC-3", "AIFF", "AVCHD", "AVI", "CD", "CUE", "DV",
                                      "VCD", "FLAC", "Macromedia Flash", "Flash", "Matroska", "Monkey's Audio", "MPEG",
                                      "NUT", "Ogg", "Opus", "QuickTime", "RealMedia", "Sun Au", "WAV", "WebM",
                                      "Windows Media"};
            for (const QString &type : std::as_const(typesShown))
                for (auto it = pattern.globalMatch(type); it.hasNext();)
                    walk.names << it.next().captured();
            walk.names << QDir(static_cast<QFileDialog *>(dialog)->directory()).absolutePath();
            walk.window(dialog);
            // The folder's contents are names, dates and the system's own
            // kinds of file, not texts of the window.
            static const QRegularExpression folderView(QStringLiteral("^openFilesDialog/(treeView|listView|sidebar|QHeaderView) "));
            for (const QString &problem : std::as_const(walk.problems))
                if (!problem.contains(folderView))
                    m_walk.problems << problem;
        });
        TestUtil::action("addFilesAction")->trigger();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(typesShown.size(), OpenFilesDialog::typeLabels().size());
        static const QRegularExpression chinese(QStringLiteral("\\p{Han}"));
        for (const QString &type : std::as_const(typesShown))
            QVERIFY2(type.contains(chinese), qPrintable(type));
    }

    // The output folder dialog and the Clear All question wait for their
    // answer; they are read while open.
    TestUtil::answerNextModal(QStringLiteral("cancelButton"), [this](QWidget *dialog) { m_walk.window(dialog); });
    const auto modalName = [] {
        return QApplication::activeModalWidget() ? QApplication::activeModalWidget()->objectName() : QString();
    };
    QVERIFY2(!QApplication::activeModalWidget(), qPrintable(modalName()));
    TestUtil::action("chooseOutputFolderAction")->trigger();
    QTRY_VERIFY2(!QApplication::activeModalWidget(), qPrintable(modalName()));
    TestUtil::answerNextModal(QStringLiteral("close"), [this](QWidget *dialog) { m_walk.window(dialog); });
    TestUtil::action("clearAllAction")->trigger();
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(w->queue()->count(), 3);

    // A setting the encoder does not take: the message names the box and
    // what it takes, in Chinese.
    {
        TestUtil::ErrorRecorder errors;
        QComboBox *rate = TestUtil::box("videoBitrateCombo");
        rate->setCurrentIndex(-1);
        rate->setEditText(QStringLiteral("abc"));
        TestUtil::action("convertAction")->trigger();
        QCOMPARE(errors.texts.size(), 1);
        m_walk.names << QStringLiteral("abc");
        m_walk.check(QStringLiteral("bad setting"), errors.texts.first());
        rate->setCurrentIndex(0);
    }

    // The codecs dialog, as a run opens it for an input the encoder could
    // not read.
    auto *unsupported = TestUtil::dialog<UnsupportedFormatDialog>();
    QVERIFY(unsupported);
    unsupported->showFor(QStringLiteral("avi"), QString());
    m_walk.window(unsupported);
    unsupported->hide();

    // About, and the welcome dialog.
    TestUtil::action("aboutAction")->trigger();
    QWidget *about = waitForDialog(QStringLiteral("aboutBox"), 20000);
    QVERIFY(about);
    m_walk.window(about);
    about->close();
    auto *welcome = w->findChild<WelcomeDialog *>();
    QVERIFY(welcome);
    welcome->show();
    m_walk.window(welcome);
    welcome->hide();
    verifyNoEnglish();
}

ZENDREL_TEST_MAIN(TestChineseWindow)
#include "tst_chinesewindow.moc"

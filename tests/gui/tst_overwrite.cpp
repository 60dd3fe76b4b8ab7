// The overwrite dialog as the window's answer to the runner's question
// "the output exists", over real files and real conversions of a short clip
// in a temporary folder.
#include "TestUtil.h"

#include "engine/queue/JobQueue.h"
#include "engine/running/OutputPlanner.h"
#include "engine/running/Runner.h"
#include "gui/MainWindow.h"
#include "gui/OverwriteDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

namespace {

// How to answer one showing of the overwrite dialog: the button to press
// ("close" for the close box) and whether "for all files" is ticked first.
struct Reply
{
    QString button;
    bool tick = false;
};

// What the dialog looked like each time it came.
struct Showing
{
    QString path;
    bool windowModal = false;
    bool tickBefore = false;
    QPoint centre;
};

// Answers every overwrite dialog that opens with the next reply (the close
// box, the tick left as it is, when none is left) and the finish question
// with No, recording each showing.
struct DialogAnswers
{
    QList<Reply> replies;
    QList<Showing> shown;
    QTimer timer;

    explicit DialogAnswers(QList<Reply> r = {}) : replies(std::move(r))
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                box->done(QMessageBox::No);
                return;
            }
            auto *dialog = qobject_cast<OverwriteDialog *>(modal);
            if (!dialog || !dialog->isVisible())
                return;
            shown.append({TestUtil::inDialog<QLabel>(dialog, "fileLabel")->toolTip(), dialog->windowModality() == Qt::WindowModal,
                          TestUtil::inDialog<QCheckBox>(dialog, "applyToAllCheck")->isChecked(), dialog->frameGeometry().center()});
            const Reply reply = replies.isEmpty() ? Reply{QStringLiteral("close"), TestUtil::inDialog<QCheckBox>(dialog, "applyToAllCheck")->isChecked()}
                                                  : replies.takeFirst();
            if (TestUtil::inDialog<QCheckBox>(dialog, "applyToAllCheck")->isChecked() != reply.tick)
                QTest::mouseClick(TestUtil::inDialog<QCheckBox>(dialog, "applyToAllCheck"), Qt::LeftButton);
            if (reply.button == QLatin1String("close"))
                dialog->close();
            else if (reply.button == QLatin1String("return"))
                QTest::keyClick(dialog, Qt::Key_Return);
            else
                QTest::mouseClick(dialog->findChild<QPushButton *>(reply.button), Qt::LeftButton);
        });
        timer.start();
    }
};

QByteArray bytesOf(const QString &path)
{
    return TestUtil::readFile(path);
}

// A converted clip, not the bytes a test put there.
bool converted(const QString &path)
{
    return TestUtil::probe(path).contains("codec_name=\"mpeg4\"");
}

} // namespace

class TestOverwrite : public QObject
{
    Q_OBJECT

    QTemporaryDir m_programTmp;
    QString m_programDir;
    QString m_clip; // a second of video and sound
    TestUtil::ErrorRecorder *m_errors = nullptr;

    QString makeFile(const QDir &dir, const QString &name, const QByteArray &content = "old content")
    {
        const QString path = dir.filePath(name);
        TestUtil::writeFile(path, content);
        return path;
    }

    // A copy of the clip under the name, as an input.
    QString makeInput(const QDir &dir, const QString &name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!QFile::copy(m_clip, path))
            qFatal("cannot copy the clip to %s", qPrintable(path));
        return path;
    }

    // Converts the inputs into the folder through the window's Convert, as
    // AVI files, and waits until the run has ended.
    bool convert(const QStringList &inputs, const QString &folder)
    {
        MainWindow *w = mainWindow();
        QDir().mkpath(folder);
        w->queue()->clear();
        for (const QString &input : inputs)
            w->queue()->addFile(input);
        TestUtil::control<QLineEdit>("outputFolderEdit")->setText(folder);
        return TestUtil::runToEnd([] { TestUtil::action("convertAction")->trigger(); });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_programTmp.isValid());
        m_programDir = TestUtil::makeProgramDir(m_programTmp, true);
        TestUtil::writeFile(m_programDir + QStringLiteral("config.ini"), "[setting]\r\ndisplayHelpDialog=0\r\n");
        m_clip = m_programTmp.filePath(QStringLiteral("clip.mkv"));
        TestUtil::makeClip(m_clip, QStringLiteral("testsrc=size=160x120:rate=10:duration=1"),
                           QStringLiteral("sine=frequency=440:duration=1"));
        m_errors = new TestUtil::ErrorRecorder; // a profile that fails to load must not block
        TestUtil::startProgram(m_programDir);
        QVERIFY(mainWindow());
        QVERIFY(TestUtil::dialog<OverwriteDialog>());
        mainWindow()->setGeometry(300, 200, 480, 560);
        TestUtil::selectFormat(QStringLiteral("avi_mpeg4_mp3.pf"));
        TestUtil::setBox(TestUtil::box("videoSizeCombo"), QStringLiteral("auto"));
    }

    void cleanupTestCase()
    {
        TestUtil::stopProgram();
        delete m_errors;
    }

    void init()
    {
        QCOMPARE(mainWindow()->runner()->planner().rememberedAnswer(), OutputPlanner::Skip);
    }

    // Runs before any dialog showing, so the controls are as designed.
    void dialogAsDesigned()
    {
        OverwriteDialog *d = TestUtil::dialog<OverwriteDialog>();
        QCOMPARE(d->parentWidget(), static_cast<QWidget *>(mainWindow()));
        QCOMPARE(d->windowTitle(), QStringLiteral("文件已存在"));
        QCOMPARE(TestUtil::inDialog<QLabel>(d, "questionLabel")->text(), QStringLiteral("文件已存在，是否覆盖？"));
        QVERIFY(TestUtil::inDialog<QLabel>(d, "questionLabel")->font().bold());
        QVERIFY(TestUtil::inDialog<QLabel>(d, "questionLabel")->alignment() & Qt::AlignHCenter);
        QCOMPARE(TestUtil::inDialog<QPushButton>(d, "overwriteButton")->text(), QStringLiteral("覆盖"));
        QCOMPARE(TestUtil::inDialog<QPushButton>(d, "skipButton")->text(), QStringLiteral("忽略"));
        QCOMPARE(TestUtil::inDialog<QPushButton>(d, "autoNameButton")->text(), QStringLiteral("自动命名"));
        QCOMPARE(TestUtil::inDialog<QCheckBox>(d, "applyToAllCheck")->text(), QStringLiteral("下次不再提示，均依此次选择执行"));
        QVERIFY(!TestUtil::inDialog<QCheckBox>(d, "applyToAllCheck")->isChecked());
        QVERIFY(TestUtil::inDialog<QPushButton>(d, "autoNameButton")->isDefault());
        QVERIFY(!TestUtil::inDialog<QPushButton>(d, "overwriteButton")->isDefault());
        QVERIFY(!TestUtil::inDialog<QPushButton>(d, "skipButton")->isDefault());
        const Qt::WindowFlags flags = d->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!d->isVisible());
    }

    // Window-modal, opened while the run goes on, centred on the main
    // window, naming the file; Return presses the default button.
    void dialogShowsModalCentred()
    {
        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        const QString out = makeFile(dir, QStringLiteral("out/clip.avi"));
        DialogAnswers answers({{QStringLiteral("return")}});
        QVERIFY(convert({makeInput(dir, QStringLiteral("clip.mkv"))}, dir.filePath(QStringLiteral("out"))));
        QCOMPARE(answers.shown.size(), 1);
        QCOMPARE(answers.shown[0].path, out);
        QVERIFY(answers.shown[0].windowModal);
        const QPoint centre = answers.shown[0].centre;
        const QPoint ownerCentre = mainWindow()->frameGeometry().center();
        QVERIFY2((centre - ownerCentre).manhattanLength() <= 4,
                 qPrintable(QStringLiteral("dialog centre %1,%2 owner centre %3,%4")
                                .arg(centre.x()).arg(centre.y()).arg(ownerCentre.x()).arg(ownerCentre.y())));
        QCOMPARE(int(TestUtil::dialog<OverwriteDialog>()->answer()), 5);
        QVERIFY(converted(dir.filePath(QStringLiteral("out/clip(1).avi"))));
        QCOMPARE(bytesOf(out), QByteArray("old content"));
        QVERIFY(!TestUtil::dialog<OverwriteDialog>()->isVisible());
    }

    void noExistingOutput()
    {
        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        DialogAnswers answers;
        QVERIFY(convert({makeInput(dir, QStringLiteral("new.mkv"))}, dir.filePath(QStringLiteral("out"))));
        QCOMPARE(answers.shown.size(), 0);
        QVERIFY(converted(dir.filePath(QStringLiteral("out/new.avi"))));
    }

    void answerCodes_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("result"); // same, kept or auto
        QTest::addColumn<bool>("remembered");

        QTest::newRow("ignore") << "skipButton" << false << 0 << "kept" << false;
        QTest::newRow("ignore, ticked") << "skipButton" << true << 2 << "kept" << true;
        QTest::newRow("overwrite") << "overwriteButton" << false << 3 << "same" << false;
        QTest::newRow("overwrite, ticked") << "overwriteButton" << true << 4 << "same" << true;
        QTest::newRow("auto name") << "autoNameButton" << false << 5 << "auto" << false;
        QTest::newRow("auto name, ticked") << "autoNameButton" << true << 6 << "auto" << true;
        QTest::newRow("close box") << "close" << false << 0 << "kept" << false;
        QTest::newRow("close box, ticked") << "close" << true << 0 << "kept" << false;
    }

    // Two existing outputs in one run: after an answer for all files the
    // second is settled without a dialog; otherwise the dialog comes again
    // (closed here) and keeps the tick of its last showing. A run after
    // that asks again: an answer for all files holds for its own run only.
    void answerCodes()
    {
        QFETCH(QString, button);
        QFETCH(bool, tick);
        QFETCH(int, code);
        QFETCH(QString, result);
        QFETCH(bool, remembered);

        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        const QString first = makeFile(dir, QStringLiteral("out/first.avi"), "first");
        const QString second = makeFile(dir, QStringLiteral("out/second.avi"), "second");
        const QStringList inputs{makeInput(dir, QStringLiteral("first.mkv")), makeInput(dir, QStringLiteral("second.mkv"))};
        auto check = [&](const QString &path, const QByteArray &old) {
            const QString renamed = dir.filePath(QStringLiteral("out/") + QFileInfo(path).completeBaseName() +
                                                 QStringLiteral("(1).avi"));
            if (result == QLatin1String("same")) {
                QVERIFY2(converted(path), qPrintable(path));
            } else {
                QCOMPARE(bytesOf(path), old);
                QCOMPARE(converted(renamed), result == QLatin1String("auto"));
            }
        };

        DialogAnswers answers({{button, tick}});
        QVERIFY(convert(inputs, dir.filePath(QStringLiteral("out"))));
        QCOMPARE(int(TestUtil::dialog<OverwriteDialog>()->answer()), remembered ? code : 0);
        QCOMPARE(TestUtil::inDialog<QCheckBox>(TestUtil::dialog<OverwriteDialog>(), "applyToAllCheck")->isChecked(), tick); // keeps its tick
        QCOMPARE(answers.shown.size(), remembered ? 1 : 2);
        QCOMPARE(answers.shown[0].path, first);
        QVERIFY(answers.shown[0].windowModal);
        check(first, "first");
        if (remembered) {
            check(second, "second");
        } else {
            QCOMPARE(answers.shown[1].path, second);
            QCOMPARE(answers.shown[1].tickBefore, tick); // the tick of the last showing stays
            QCOMPARE(bytesOf(second), QByteArray("second"));
        }

        // The next run asks again, whatever was ticked.
        answers.timer.stop();
        QFile::remove(dir.filePath(QStringLiteral("out/first(1).avi")));
        DialogAnswers again;
        QVERIFY(convert({inputs[0]}, dir.filePath(QStringLiteral("out"))));
        QCOMPARE(again.shown.size(), 1);
        QCOMPARE(again.shown[0].path, first);
        QCOMPARE(mainWindow()->runner()->planner().rememberedAnswer(), OutputPlanner::Skip);
    }

    void outputIsInput_data()
    {
        QTest::addColumn<int>("choiceInForce");
        QTest::addColumn<QString>("naming"); // how the output path names the input

        for (int choice : {0, 2, 4, 6})
            for (const char *naming : {"same path", "dot-dot path", "symbolic link", "hard link"})
                QTest::addRow("choice %d, %s", choice, naming) << choice << QString::fromLatin1(naming);
    }

    // Writing the output onto the input would destroy it: the output always
    // gets an automatic name, without asking, whatever is in force.
    void outputIsInput()
    {
        QFETCH(int, choiceInForce);
        QFETCH(QString, naming);

        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        QVERIFY(dir.mkpath(QStringLiteral("sub")));
        QVERIFY(dir.mkpath(QStringLiteral("out")));
        const QString input = makeInput(dir, QStringLiteral("clip.avi"));
        QString folder = dir.path();
        QString output = dir.filePath(QStringLiteral("clip.avi"));
        if (naming == QLatin1String("dot-dot path")) {
            folder = dir.filePath(QStringLiteral("sub/.."));
        } else if (naming == QLatin1String("symbolic link")) {
            folder = dir.filePath(QStringLiteral("out"));
            output = dir.filePath(QStringLiteral("out/clip.avi"));
            QVERIFY(QFile::link(input, output));
        } else if (naming == QLatin1String("hard link")) {
            folder = dir.filePath(QStringLiteral("out"));
            output = dir.filePath(QStringLiteral("out/clip.avi"));
            QCOMPARE(::link(QFile::encodeName(input).constData(), QFile::encodeName(output).constData()), 0);
        }
        const QByteArray before = bytesOf(input);

        mainWindow()->runner()->planner().setRememberedAnswer(OutputPlanner::Answer(choiceInForce));
        DialogAnswers answers;
        QVERIFY(convert({input}, folder));
        QCOMPARE(answers.shown.size(), 0);
        QCOMPARE(bytesOf(input), before);
        const QString renamed = QFileInfo(output).absolutePath() + QStringLiteral("/clip(1).avi");
        QVERIFY2(converted(renamed), qPrintable(renamed));
    }
};

ZENDREL_TEST_MAIN(TestOverwrite)
#include "tst_overwrite.moc"

// The overwrite dialog as the window's answer to the output planner's
// question, over real files in a temporary folder.
#include "TestUtil.h"

#include "engine/running/OutputPlanner.h"
#include "engine/running/Runner.h"
#include "gui/MainWindow.h"
#include "gui/OverwriteDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

namespace {

// Closes any modal window that opens while it lives and counts them, so a
// dialog that should not come fails the test instead of hanging it.
struct NoDialogGuard
{
    QTimer timer;
    int shown = 0;
    NoDialogGuard()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                ++shown;
                modal->close();
            }
        });
        timer.start();
    }
};

// Answers the next overwrite dialog: ticks or unticks the check box with a
// click, then presses the button ("close" for the close box).
struct DialogAnswer
{
    bool shown = false;
    bool modal = false;
    bool tickBefore = false;
};

void answerOverwrite(const QString &button, bool tick, DialogAnswer *seen)
{
    TestUtil::answerNextModal(button, [tick, seen](QWidget *w) {
        auto *dialog = qobject_cast<OverwriteDialog *>(w);
        if (!dialog)
            return;
        seen->shown = true;
        seen->modal = dialog->isModal();
        seen->tickBefore = TestUtil::inDialog<QCheckBox>(dialog, "applyToAllCheck")->isChecked();
        if (TestUtil::inDialog<QCheckBox>(dialog, "applyToAllCheck")->isChecked() != tick)
            QTest::mouseClick(TestUtil::inDialog<QCheckBox>(dialog, "applyToAllCheck"), Qt::LeftButton);
    });
}

QByteArray bytesOf(const QString &path)
{
    return TestUtil::readFile(path);
}

} // namespace

class TestOverwrite : public QObject
{
    Q_OBJECT

    // The runner's planner, whose question the window answers with its dialog.
    static OutputPlanner &planner() { return mainWindow()->runner()->planner(); }

    QTemporaryDir m_programTmp;
    QString m_programDir;
    TestUtil::ErrorRecorder *m_errors = nullptr;

    QString makeFile(const QDir &dir, const QString &name, const QByteArray &content = "old content")
    {
        const QString path = dir.filePath(name);
        TestUtil::writeFile(path, content);
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_programTmp.isValid());
        m_programDir = TestUtil::makeProgramDir(m_programTmp, false);
        m_errors = new TestUtil::ErrorRecorder; // a profile that fails to load must not block
        TestUtil::startProgram(m_programDir);
        QVERIFY(mainWindow());
        QVERIFY(TestUtil::dialog<OverwriteDialog>());
        mainWindow()->setGeometry(300, 200, 480, 560);
    }

    void cleanupTestCase()
    {
        TestUtil::stopProgram();
        delete m_errors;
    }

    void init()
    {
        planner().setRememberedAnswer(OutputPlanner::Skip);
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

    // Modal, centred on the main window; Return presses the default button.
    void dialogShowsModalCentred()
    {
        QTemporaryDir tmp;
        const QString out = makeFile(QDir(tmp.path()), QStringLiteral("clip.avi"));
        bool modal = false;
        QPoint centre;
        auto *timer = new QTimer;
        timer->setInterval(20);
        connect(timer, &QTimer::timeout, [&] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w)
                return;
            timer->stop();
            modal = w == TestUtil::dialog<OverwriteDialog>() && TestUtil::dialog<OverwriteDialog>()->isModal();
            centre = w->frameGeometry().center();
            QTest::keyClick(w, Qt::Key_Return);
        });
        timer->start();
        const QString result = planner().resolve(out, QString());
        delete timer;
        QVERIFY(modal);
        const QPoint ownerCentre = mainWindow()->frameGeometry().center();
        QVERIFY2((centre - ownerCentre).manhattanLength() <= 4,
                 qPrintable(QStringLiteral("dialog centre %1,%2 owner centre %3,%4")
                                .arg(centre.x()).arg(centre.y()).arg(ownerCentre.x()).arg(ownerCentre.y())));
        QCOMPARE(int(TestUtil::dialog<OverwriteDialog>()->answer()), 5);
        QCOMPARE(result, QDir(tmp.path()).filePath(QStringLiteral("clip(1).avi")));
        QCOMPARE(int(planner().rememberedAnswer()), 0);
        QVERIFY(!TestUtil::dialog<OverwriteDialog>()->isVisible());
    }

    void noExistingOutput()
    {
        QTemporaryDir tmp;
        const QString out = QDir(tmp.path()).filePath(QStringLiteral("new.avi"));
        NoDialogGuard guard;
        QCOMPARE(planner().resolve(out, QString()), out);
        QCOMPARE(guard.shown, 0);
        QVERIFY(!QFileInfo::exists(out)); // deciding writes nothing
    }

    void answerCodes_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("result"); // same, empty or auto
        QTest::addColumn<bool>("remembered");

        QTest::newRow("ignore") << "skipButton" << false << 0 << "empty" << false;
        QTest::newRow("ignore, ticked") << "skipButton" << true << 2 << "empty" << true;
        QTest::newRow("overwrite") << "overwriteButton" << false << 3 << "same" << false;
        QTest::newRow("overwrite, ticked") << "overwriteButton" << true << 4 << "same" << true;
        QTest::newRow("auto name") << "autoNameButton" << false << 5 << "auto" << false;
        QTest::newRow("auto name, ticked") << "autoNameButton" << true << 6 << "auto" << true;
        QTest::newRow("close box") << "close" << false << 0 << "empty" << false;
        QTest::newRow("close box, ticked") << "close" << true << 0 << "empty" << false;
    }

    // One answer, then a second existing output: a remembered answer acts
    // again without a dialog; otherwise the dialog comes again (closed here).
    void answerCodes()
    {
        QFETCH(QString, button);
        QFETCH(bool, tick);
        QFETCH(int, code);
        QFETCH(QString, result);
        QFETCH(bool, remembered);

        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        const QString first = makeFile(dir, QStringLiteral("first.avi"), "first");
        const QString second = makeFile(dir, QStringLiteral("second.mp4"), "second");

        auto expected = [&](const QString &path, const QString &kind) {
            if (kind == QLatin1String("same"))
                return path;
            if (kind == QLatin1String("empty"))
                return QString();
            const QFileInfo info(path);
            return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("(1).") + info.suffix();
        };

        DialogAnswer seen;
        answerOverwrite(button, tick, &seen);
        QCOMPARE(planner().resolve(first, QString()), expected(first, result));
        QVERIFY(seen.shown);
        QVERIFY(seen.modal);
        QCOMPARE(int(TestUtil::dialog<OverwriteDialog>()->answer()), code);
        QCOMPARE(int(planner().rememberedAnswer()), remembered ? code : 0);
        QCOMPARE(TestUtil::inDialog<QCheckBox>(TestUtil::dialog<OverwriteDialog>(), "applyToAllCheck")->isChecked(), tick); // keeps its tick
        QCOMPARE(bytesOf(first), QByteArray("first"));

        if (remembered) {
            NoDialogGuard guard;
            QCOMPARE(planner().resolve(second, QString()), expected(second, result));
            QCOMPARE(guard.shown, 0);
            QCOMPARE(int(planner().rememberedAnswer()), code);
        } else {
            DialogAnswer again;
            answerOverwrite(QStringLiteral("close"), tick, &again);
            QCOMPARE(planner().resolve(second, QString()), QString());
            QVERIFY(again.shown);
            QCOMPARE(again.tickBefore, tick); // the tick of the last showing stays
            QCOMPARE(int(planner().rememberedAnswer()), 0);
        }
        QCOMPARE(bytesOf(second), QByteArray("second"));

        // A free path never asks, whatever answer is in force.
        NoDialogGuard guard;
        const QString free = dir.filePath(QStringLiteral("free.avi"));
        QCOMPARE(planner().resolve(free, QString()), free);
        QCOMPARE(guard.shown, 0);
    }

    void outputIsInput_data()
    {
        QTest::addColumn<int>("choiceInForce");
        QTest::addColumn<QString>("naming"); // how the output path names the input

        for (int choice : {0, 2, 4, 6})
            for (const char *naming : {"same path", "dot-dot path", "symbolic link", "hard link"})
                QTest::addRow("choice %d, %s", choice, naming) << choice << QString::fromLatin1(naming);
    }

    // Writing the placeholder onto the input would destroy it: the output
    // always gets an automatic name, without asking, whatever is in force.
    void outputIsInput()
    {
        QFETCH(int, choiceInForce);
        QFETCH(QString, naming);

        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        QVERIFY(dir.mkpath(QStringLiteral("sub")));
        const QString input = makeFile(dir, QStringLiteral("clip.avi"), "the input");
        QString output;
        if (naming == QLatin1String("same path")) {
            output = input;
        } else if (naming == QLatin1String("dot-dot path")) {
            output = dir.filePath(QStringLiteral("sub/../clip.avi"));
        } else if (naming == QLatin1String("symbolic link")) {
            output = dir.filePath(QStringLiteral("link.avi"));
            QVERIFY(QFile::link(input, output));
        } else {
            output = dir.filePath(QStringLiteral("hard.avi"));
            QCOMPARE(::link(QFile::encodeName(input).constData(), QFile::encodeName(output).constData()), 0);
        }

        planner().setRememberedAnswer(OutputPlanner::Answer(choiceInForce));
        NoDialogGuard guard;
        const QString result = planner().resolve(output, input);
        QCOMPARE(guard.shown, 0);
        QVERIFY(!result.isEmpty());
        QVERIFY2(!QFileInfo::exists(result), qPrintable(result));
        QCOMPARE(result, OutputPlanner::freeName(output));
        QCOMPARE(int(planner().rememberedAnswer()), choiceInForce);
        QCOMPARE(bytesOf(input), QByteArray("the input"));

        // Another existing output still follows the answer in force.
        if (choiceInForce == 4) {
            const QString other = makeFile(dir, QStringLiteral("other.avi"));
            QCOMPARE(planner().resolve(other, input), other);
        }
    }
};

ZENDREL_TEST_MAIN(TestOverwrite)
#include "tst_overwrite.moc"

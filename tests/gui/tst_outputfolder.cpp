// The output folder: the directory dialog and the stored setting.
#include "QueueTestHelpers.h"
#include "TestUtil.h"

#include "engine/program/IniFile.h"
#include "gui/MainWindow.h"
#include "gui/FolderTree.h"
#include "gui/OutputFolderBox.h"
#include "gui/OutputFolderDialog.h"

#include <QApplication>
#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

class TestOutputFolder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_programDir;
    QString m_home;
    QString m_desktop;

    QString config() const { return m_programDir + QStringLiteral("config.ini"); }
    QString stored() const
    {
        return Ini::readString(config(), QStringLiteral("setting"), QStringLiteral("outputFolder"), QStringLiteral("<none>"));
    }
    // Puts a value into the settings file behind the program's back, so a
    // later write shows as a change of it.
    void tamper() { Ini::writeString(config(), QStringLiteral("setting"), QStringLiteral("outputFolder"), QStringLiteral("tampered")); }

    // Opens the dialog through the main window's button and answers it.
    void chooseWith(std::function<void(OutputFolderDialog *)> act)
    {
        bool ran = false;
        QueueTest::onNextModal<OutputFolderDialog>([&](OutputFolderDialog *d) {
            ran = true;
            // A failed check must not leave the dialog waiting.
            const auto closeAnyway = qScopeGuard([d] {
                if (d->isVisible())
                    d->reject();
            });
            QVERIFY(d->isModal());
            act(d);
        });
        QTest::mouseClick(TestUtil::control<QPushButton>("outputFolderButton"), Qt::LeftButton);
        QVERIFY(ran);
        QVERIFY(!TestUtil::dialog<OutputFolderDialog>()->isVisible());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_home = m_tmp.path() + QStringLiteral("/home");
        m_desktop = m_home + QStringLiteral("/Desktop");
        QVERIFY(QDir().mkpath(m_desktop + QStringLiteral("/Videos")));
        QVERIFY(QDir().mkpath(m_desktop + QStringLiteral("/Other")));
        qputenv("HOME", m_home.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (m_home + QStringLiteral("/.config")).toLocal8Bit());
        m_programDir = TestUtil::makeProgramDir(m_tmp);
        TestUtil::writeFile(config(), "[setting]\ndisplayHelpDialog=0\n");
        TestUtil::startProgram(m_programDir);
        mainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
    }
    void cleanupTestCase() { TestUtil::stopProgram(); }

    // The names of the folders the tree shows below a folder.
    QStringList shownBelow(FolderTree *tree, const QString &folder) const
    {
        const QModelIndex parent = tree->indexOf(folder);
        QStringList names;
        for (int i = 0; i < tree->model()->rowCount(parent); ++i)
            names << tree->model()->index(i, 0, parent).data().toString();
        return names;
    }

    // The whole file system, opened at the current output folder when it
    // exists, else at the home folder.
    void treeOpensAtTheOutputFolder_data()
    {
        QTest::addColumn<QString>("outputFolder");
        QTest::addColumn<QString>("selected");
        QTest::newRow("home at first") << "" << m_home;
        QTest::newRow("current output folder") << m_desktop + "/Videos" << m_desktop + "/Videos";
        QTest::newRow("missing output folder") << m_tmp.path() + "/gone" << m_home;
        QTest::newRow("a file") << m_programDir + "config.ini" << m_home;
    }
    void treeOpensAtTheOutputFolder()
    {
        QFETCH(QString, outputFolder);
        QFETCH(QString, selected);
        TestUtil::control<QLineEdit>("outputFolderEdit")->setText(outputFolder);
        chooseWith([&](OutputFolderDialog *d) {
            FolderTree *tree = d->folderTree();
            QTreeView *view = TestUtil::inDialog<QTreeView>(d, "folderView");
            QCOMPARE(view->model()->rowCount(), 1);
            QCOMPARE(tree->placeName(tree->topIndex()), QStringLiteral("/"));
            QCOMPARE(tree->selectedPlace(), selected);
            const QModelIndex current = view->currentIndex();
            QVERIFY(view->selectionModel()->isSelected(current));
            QVERIFY(view->isExpanded(current));
            for (QModelIndex up = current.parent(); up.isValid(); up = up.parent())
                QVERIFY(view->isExpanded(up));
            QVERIFY(tree->indexOf(m_tmp.path()).isValid()); // outside home too
            QTest::mouseClick(TestUtil::inDialog<QPushButton>(d, "cancelButton"), Qt::LeftButton);
        });
    }

    // Folders made or removed while the dialog is open show as they are.
    void treeFollowsTheDisk()
    {
        TestUtil::control<QLineEdit>("outputFolderEdit")->setText(m_desktop);
        chooseWith([&](OutputFolderDialog *d) {
            FolderTree *tree = d->folderTree();
            QTRY_COMPARE(shownBelow(tree, m_desktop), (QStringList{"Other", "Videos"}));
            QVERIFY(QDir(m_desktop).mkdir("Made while open"));
            QTRY_COMPARE(shownBelow(tree, m_desktop), (QStringList{"Made while open", "Other", "Videos"}));
            QVERIFY(QDir(m_desktop).rmdir("Made while open"));
            QVERIFY(QDir(m_desktop).rename("Other", "Renamed"));
            QTRY_COMPARE(shownBelow(tree, m_desktop), (QStringList{"Renamed", "Videos"}));
            QVERIFY(QDir(m_desktop).rename("Renamed", "Other"));
            QTRY_COMPARE(shownBelow(tree, m_desktop), (QStringList{"Other", "Videos"}));
            QTest::mouseClick(TestUtil::inDialog<QPushButton>(d, "cancelButton"), Qt::LeftButton);
        });
    }

    // "Save to" takes a typed or pasted folder when the field is left: one
    // that can take outputs (or can be made) is stored; otherwise the field
    // says why and the stored folder stays.
    void typedFolder_data()
    {
        QTest::addColumn<QString>("typed"); // "@" stands for the test's folder
        QTest::addColumn<QString>("taken"); // empty: refused
        QTest::addColumn<QString>("said");  // what the field says beneath it, in part
        QTest::newRow("a folder") << "@/typed" << "@/typed" << "";
        QTest::newRow("a separator at the end") << "@/typed/" << "@/typed" << "";
        QTest::newRow("blanks around it") << "  @/typed  " << "@/typed" << "";
        QTest::newRow("home") << "~" << QDir::homePath() << "";
        QTest::newRow("not there yet") << "@/new one" << "@/new one" << "does not exist yet";
        QTest::newRow("relative") << "videos" << "" << "is not a full path";
        QTest::newRow("a file") << "@/file.txt" << "" << "is not a folder";
        QTest::newRow("under a file") << "@/file.txt/sub" << "" << "is not a folder";
    }
    void typedFolder()
    {
        QFETCH(QString, typed);
        QFETCH(QString, taken);
        QFETCH(QString, said);
        const QString here = m_tmp.path();
        typed.replace(QLatin1Char('@'), here);
        taken.replace(QLatin1Char('@'), here);
        QVERIFY(QDir().mkpath(here + QStringLiteral("/typed")));
        TestUtil::writeFile(here + QStringLiteral("/file.txt"), "text");
        QLineEdit *box = TestUtil::control<QLineEdit>("outputFolderEdit");
        QLabel *problem = TestUtil::control<QLabel>("outputProblemLabel");
        QVERIFY(!box->isReadOnly());
        box->setText(m_home);
        tamper();
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, typed);
        QCOMPARE(stored(), QStringLiteral("tampered")); // nothing stored while typing
        QTest::keyClick(box, Qt::Key_Return);
        if (taken.isEmpty()) {
            QCOMPARE(stored(), QStringLiteral("tampered"));
            QCOMPARE(box->text(), typed); // kept for mending
        } else {
            QCOMPARE(stored(), taken);
            QCOMPARE(box->text(), taken);
        }
        QCOMPARE(problem->isVisibleTo(box->window()), !said.isEmpty());
        QVERIFY2(problem->text().contains(said), qPrintable(problem->text()));
        // A folder set later clears what the field said.
        box->setText(m_home);
        TestUtil::control<OutputFolderBox>("outputBox")->setFolder(m_home);
        QVERIFY(!problem->isVisibleTo(box->window()));
    }

    // Every real change of the box is written at once; the same text again
    // writes nothing.
    void settingWrittenOncePerRealChange()
    {
        QLineEdit *box = TestUtil::control<QLineEdit>("outputFolderEdit");
        box->setText(QStringLiteral("/srv/out one"));
        QCOMPARE(stored(), QStringLiteral("/srv/out one"));
        tamper();
        box->setText(QStringLiteral("/srv/out one"));
        QCOMPARE(stored(), QStringLiteral("tampered"));
        box->setText(QStringLiteral("/srv/vidéos"));
        QCOMPARE(stored(), QStringLiteral("/srv/vidéos"));
    }

    void directoryDialog()
    {
        QLineEdit *box = TestUtil::control<QLineEdit>("outputFolderEdit");
        box->setText(QStringLiteral("/start"));

        // OK without touching the tree: the home folder.
        chooseWith([](OutputFolderDialog *d) { QTest::mouseClick(TestUtil::inDialog<QPushButton>(d, "okButton"), Qt::LeftButton); });
        QCOMPARE(TestUtil::dialog<OutputFolderDialog>()->chosenFolder, m_home);
        QCOMPARE(box->text(), m_home);
        QCOMPARE(stored(), m_home);

        // The same folder again writes nothing.
        tamper();
        chooseWith([](OutputFolderDialog *d) { QTest::mouseClick(TestUtil::inDialog<QPushButton>(d, "okButton"), Qt::LeftButton); });
        QCOMPARE(stored(), QStringLiteral("tampered"));

        // Another folder.
        const QString videos = m_desktop + QStringLiteral("/Videos");
        chooseWith([&](OutputFolderDialog *d) {
            QVERIFY(d->folderTree()->selectFolder(videos));
            QTest::mouseClick(TestUtil::inDialog<QPushButton>(d, "okButton"), Qt::LeftButton);
        });
        QCOMPARE(box->text(), videos);
        QCOMPARE(stored(), videos);

        // Cancel empties chosenFolder and changes nothing.
        chooseWith([&](OutputFolderDialog *d) {
            QCOMPARE(d->folderTree()->selectedPlace(), videos);
            QVERIFY(d->folderTree()->selectFolder(m_desktop + QStringLiteral("/Other")));
            QTest::mouseClick(TestUtil::inDialog<QPushButton>(d, "cancelButton"), Qt::LeftButton);
        });
        QCOMPARE(TestUtil::dialog<OutputFolderDialog>()->chosenFolder, QString());
        QCOMPARE(box->text(), videos);

        // Escape works like Cancel.
        chooseWith([&](OutputFolderDialog *d) {
            QVERIFY(d->folderTree()->selectFolder(m_desktop + QStringLiteral("/Other")));
            QTest::keyClick(TestUtil::inDialog<QTreeView>(d, "folderView"), Qt::Key_Escape);
        });
        QCOMPARE(TestUtil::dialog<OutputFolderDialog>()->chosenFolder, QString());
        QCOMPARE(box->text(), videos);

        // The close box gives Cancel but leaves chosenFolder as it was.
        chooseWith([](OutputFolderDialog *d) { QTest::mouseClick(TestUtil::inDialog<QPushButton>(d, "okButton"), Qt::LeftButton); });
        QCOMPARE(TestUtil::dialog<OutputFolderDialog>()->chosenFolder, videos);
        chooseWith([&](OutputFolderDialog *d) {
            QVERIFY(d->folderTree()->selectFolder(m_desktop + QStringLiteral("/Other")));
            d->close();
        });
        QCOMPARE(TestUtil::dialog<OutputFolderDialog>()->chosenFolder, videos);
        QCOMPARE(box->text(), videos);
    }

    // A refused write is reported; the box keeps the new text.
    void refusedWrite()
    {
        TestUtil::ErrorRecorder errors;
        QVERIFY(QFile::remove(config()));
        QVERIFY(QDir().mkpath(config())); // a folder where the file belongs
        chooseWith([&](OutputFolderDialog *d) {
            QVERIFY(d->folderTree()->selectFolder(m_desktop + QStringLiteral("/Other")));
            QTest::mouseClick(TestUtil::inDialog<QPushButton>(d, "okButton"), Qt::LeftButton);
        });
        QCOMPARE(errors.texts.size(), 1);
        QVERIFY2(errors.texts.first().startsWith(QStringLiteral("Unable to write to")), qPrintable(errors.texts.first()));
        QCOMPARE(TestUtil::control<QLineEdit>("outputFolderEdit")->text(), m_desktop + QStringLiteral("/Other"));
        QVERIFY(QDir(config()).removeRecursively());
        TestUtil::writeFile(config(), "[setting]\ndisplayHelpDialog=0\n");
    }

    // The chosen folder is there again at the next start.
    void rememberedAcrossStarts()
    {
        const QString other = m_desktop + QStringLiteral("/Videos");
        chooseWith([&](OutputFolderDialog *d) {
            QVERIFY(d->folderTree()->selectFolder(other));
            QTest::mouseClick(TestUtil::inDialog<QPushButton>(d, "okButton"), Qt::LeftButton);
        });
        QCOMPARE(stored(), other);
        TestUtil::stopProgram();
        TestUtil::startProgram(m_programDir);
        mainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
        QCOMPARE(TestUtil::control<QLineEdit>("outputFolderEdit")->text(), other);
    }
};

ZENDREL_TEST_MAIN(TestOutputFolder)
#include "tst_outputfolder.moc"

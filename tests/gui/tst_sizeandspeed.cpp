// The target size and the encoder's speed in the settings panel: offered
// for the codecs that have them, typed and picked in either language and
// reaching the job's command as the engine takes them, giving way when the
// codec changes; and a real run whose row shows the size reached.
#include "TestUtil.h"

#include "engine/profiles/JobCommand.h"
#include "engine/profiles/SettingCheck.h"
#include "engine/profiles/TargetSize.h"
#include "engine/queue/JobQueue.h"
#include "engine/running/Runner.h"
#include "gui/MainWindow.h"
#include "gui/SettingsPanel.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QTreeView>
#include <QtTest>

using TestUtil::setBox;

class TestSizeAndSpeed : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_dir;
    int m_language = 0; // of the program running: 1 Chinese, 2 English

    // Starts the program in a language unless it runs in it already.
    void startIn(int language)
    {
        if (m_language == language)
            return;
        if (m_language)
            TestUtil::stopProgram();
        TestUtil::writeFile(m_dir + QStringLiteral("config.ini"),
                            QStringLiteral("[common]\r\nlanguage=%1\r\n[setting]\r\ndisplayHelpDialog=0\r\nlogfile=0\r\n")
                                .arg(language)
                                .toUtf8());
        TestUtil::startProgram(m_dir);
        m_language = language;
        mainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
    }

    static JobSettings job() { return TestUtil::settingsPanel()->jobSettings(); }
    static int sizeItem() { return TestUtil::box("videoBitrateCombo")->findData(QStringLiteral("Size: 25 MB")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_dir = TestUtil::makeProgramDir(m_tmp, true);
    }
    void cleanupTestCase()
    {
        if (m_language)
            TestUtil::stopProgram();
    }

    void offeredWhereTheCodecHasThem_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("size");
        QTest::addColumn<bool>("speed");
        QTest::newRow("H.264") << "mp4_h264_aac.pf" << true << true;
        QTest::newRow("VP9") << "webm_vp9_opus.pf" << true << true;
        QTest::newRow("SVT-AV1") << "mkv_av1_opus.pf" << true << true;
        QTest::newRow("MPEG-4 part 2") << "avi_mpeg4_mp3.pf" << false << false;
        QTest::newRow("sound alone") << "mp3.pf" << false << false;
    }
    void offeredWhereTheCodecHasThem()
    {
        QFETCH(QString, format);
        QFETCH(bool, size);
        QFETCH(bool, speed);
        startIn(2);
        TestUtil::selectFormat(format);
        QCOMPARE(sizeItem() >= 0, size);
        QCOMPARE(TestUtil::box("speedCombo")->isEnabled(), speed);
        if (!speed)
            QCOMPARE(job().speed, QStringLiteral("balanced"));
    }

    // The size picked from the list and its number typed over, in the words
    // of the language shown; a speed picked; both in the job's command. A
    // codec without them takes them away.
    void typedSizeAndPickedSpeedReachTheJob_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("offered"); // the size item as shown
        QTest::addColumn<QString>("smaller"); // the speed as shown
        QTest::newRow("English") << 2 << "Size: 8.5 MB" << "Size: 25 MB" << "smaller file";
        QTest::newRow("Chinese") << 1 << QStringLiteral("大小：8.5 MB") << QStringLiteral("大小：25 MB")
                                 << QStringLiteral("文件更小");
    }
    void typedSizeAndPickedSpeedReachTheJob()
    {
        QFETCH(int, language);
        QFETCH(QString, typed);
        QFETCH(QString, offered);
        QFETCH(QString, smaller);
        startIn(language);
        TestUtil::selectFormat(QStringLiteral("mp4_h264_aac.pf"));
        QComboBox *rate = TestUtil::box("videoBitrateCombo");
        QComboBox *speed = TestUtil::box("speedCombo");
        QCOMPARE(rate->itemText(sizeItem()), offered);

        // Picking the size leaves its number selected, for typing over.
        rate->setCurrentIndex(sizeItem());
        emit rate->activated(sizeItem());
        QCOMPARE(rate->lineEdit()->selectedText(), QStringLiteral("25"));
        QCOMPARE(job().videoBitrate, QStringLiteral("Size: 25 MB"));
        rate->setEditText(typed);
        QCOMPARE(job().videoBitrate, QStringLiteral("Size: 8.5 MB"));
        QCOMPARE(speed->currentText(), speed->itemText(1));
        speed->setCurrentIndex(speed->findText(smaller));
        QCOMPARE(job().speed, QStringLiteral("smaller"));
        QVERIFY(!SettingCheck::check(job()));
        const JobCommand command = JobCommand::build(QStringLiteral("/z/"), QStringLiteral("/in.avi"),
                                                     QStringLiteral("/out.mp4"), QStringLiteral("00:00:00"), QString(), job());
        QVERIFY2(command.text.endsWith(QLatin1String("/out.mp4 -targetsize 8500000 -speed smaller")), qPrintable(command.text));

        // A codec that can do neither: the size gives way to the format's
        // rate, the speed to the encoder's own.
        setBox(TestUtil::box("videoCodecCombo"), QStringLiteral("mpeg4"));
        QCOMPARE(sizeItem(), -1);
        QVERIFY(!TargetSize::looksLikeSize(job().videoBitrate));
        QVERIFY(!speed->isEnabled());
        QCOMPARE(job().speed, QStringLiteral("balanced"));
        // A size typed for it anyway is refused before the run.
        rate->setEditText(typed);
        const auto problem = SettingCheck::check(job());
        QVERIFY(problem);
        QCOMPARE(problem->expected, QStringLiteral("a bit rate in kbit/s (mpeg4 cannot aim at a file size)"));
    }

    // A real run aiming at a size: the row's status tells the size reached.
    void rowShowsTheSizeReached()
    {
        startIn(2);
        const QString clip = m_tmp.filePath(QStringLiteral("clip.avi"));
        TestUtil::makeClip(clip, QStringLiteral("testsrc=size=160x120:rate=25:duration=2"),
                           QStringLiteral("sine=frequency=440:duration=2"));
        const QString out = m_tmp.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        TestUtil::control<QLineEdit>("outputFolderEdit")->setText(out);
        TestUtil::selectFormat(QStringLiteral("mp4_h264_aac.pf"));
        setBox(TestUtil::box("videoSizeCombo"), QStringLiteral("160x120"));
        setBox(TestUtil::box("audioBitrateCombo"), QStringLiteral("64"));
        setBox(TestUtil::box("videoBitrateCombo"), QStringLiteral("Size: 0.1 MB"));
        mainWindow()->queue()->clear();
        QVERIFY(mainWindow()->queue()->addFile(clip));
        TestUtil::ModalWatch modals(QStringLiteral("No"));
        QVERIFY(TestUtil::runToEnd([] { TestUtil::action("convertAction")->trigger(); }));

        const Job &job = mainWindow()->queue()->at(0);
        QVERIFY2(job.state == JobState::Done, qPrintable(job.failureReason));
        const qint64 bytes = QFileInfo(job.outputPath).size();
        QVERIFY(bytes > 0 && bytes <= 100000);
        const QAbstractItemModel *rows = TestUtil::control<QTreeView>("queueView")->model();
        QCOMPARE(rows->index(0, JobQueue::StatusColumn).data().toString(),
                 TestUtil::mainText("StatusDone") + QStringLiteral(" (%1)").arg(TargetSize::sizeText(bytes)));
    }
};

ZENDREL_TEST_MAIN(TestSizeAndSpeed)
#include "tst_sizeandspeed.moc"

// The AppStream screenshot: the main window at its first size, with a few
// real clips queued and a format chosen, grabbed on the offscreen platform
// into the build tree (SCREENSHOT_PATH). The metainfo's default screenshot
// names that file, as the source image AppStream tools fetch. Beside it
// the same window maximised and in Chinese, to judge the layout by eye.
#include "TestUtil.h"

#include "engine/queue/JobQueue.h"
#include "gui/MainWindow.h"
#include "gui/QueuePanel.h"
#include "gui/OutputFolderBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

class TestScreenshot : public QObject
{
    Q_OBJECT
private slots:
    void mainWindowScreenshot();
    void maximisedAndChinese_data();
    void maximisedAndChinese();
    void cleanup();

private:
    // Starts the program in the language given (1 Chinese, 2 English) with
    // three real clips queued, one trimmed, the first selected.
    void startWithClips(int language);
    QTemporaryDir m_tmp;
    QString m_videos;
};

namespace {

// The <image> of the metainfo's default screenshot and its type.
struct MetainfoImage
{
    QString url;
    QString type;
};

MetainfoImage defaultScreenshotImage(const QString &metainfoPath)
{
    QFile file(metainfoPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    bool inDefault = false;
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (xml.isEndElement() && xml.name() == QLatin1String("screenshot"))
            inDefault = false;
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("screenshot"))
            inDefault = xml.attributes().value(QLatin1String("type")) == QLatin1String("default");
        else if (inDefault && xml.name() == QLatin1String("image")) {
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            return {xml.readElementText().trimmed(), type.isEmpty() ? QStringLiteral("source") : type};
        }
    }
    return {};
}

} // namespace

void TestScreenshot::cleanup()
{
    TestUtil::stopProgram();
    Settings::setProgramDirOverride(QString());
}

// Written beside the final name first: a failed save leaves no PNG.
void savePicture(const QImage &shot, const QString &path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile::remove(path + ".part");
    QVERIFY(shot.save(path + ".part", "PNG"));
    QFile::remove(path);
    QVERIFY(QFile::rename(path + ".part", path));
}

void TestScreenshot::startWithClips(int language)
{
    const QString program = TestUtil::makeProgramDir(m_tmp);
    TestUtil::writeFile(program + "config.ini",
                        QStringLiteral("[common]\nlanguage=%1\n[setting]\ndisplayHelpDialog=0\n").arg(language).toUtf8());
    m_videos = m_tmp.path() + QStringLiteral("/Videos/");
    if (!QFileInfo::exists(m_videos + "holiday.mp4")) {
        QVERIFY(QDir().mkpath(m_videos));
        TestUtil::makeClip(m_videos + "holiday.mp4", QStringLiteral("testsrc=size=320x240:rate=25:duration=1"),
                           QStringLiteral("sine=duration=1"));
        TestUtil::makeClip(m_videos + "concert.mkv", QStringLiteral("smptebars=size=320x240:rate=25:duration=1"),
                           QStringLiteral("sine=frequency=440:duration=1"));
        TestUtil::makeClip(m_videos + "interview.avi", QStringLiteral("testsrc2=size=320x240:rate=25:duration=1"),
                           QStringLiteral("sine=frequency=220:duration=1"));
    }
    TestUtil::startProgram(program);
    MainWindow *w = mainWindow();
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTRY_VERIFY(w->firstPaintDone());
    w->queue()->clear();
    for (const char *name : {"holiday.mp4", "concert.mkv", "interview.avi"})
        w->queue()->addFile(m_videos + QLatin1String(name));
    QCOMPARE(w->queue()->count(), 3);
    w->queue()->setTrim(1, QStringLiteral("00:00:10"), QStringLiteral("00:01:30"));
    TestUtil::selectFormat(QStringLiteral("mp4_h264_aac.pf"));
    TestUtil::selectRow(0);
    TestUtil::control<OutputFolderBox>(QStringLiteral("outputBox"))->setFolder(m_videos + QStringLiteral("Converted"));
    // The rows show their files' own lengths once probed.
    QTRY_VERIFY_WITH_TIMEOUT(w->queue()->at(0).probed && w->queue()->at(2).probed, 20000);
}

void TestScreenshot::mainWindowScreenshot()
{
    startWithClips(2);
    MainWindow *w = mainWindow();
    // The window at its first size.
    const QImage shot = w->grab().toImage();
    QCOMPARE(shot.size(), w->size());
    // A painted window, not an empty frame: many colours.
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = 0; x < shot.width(); x += 4)
            colours.insert(shot.pixel(x, y));
    QVERIFY2(colours.size() > 50, qPrintable(QStringLiteral("%1 colours").arg(colours.size())));

    const QString path = QStringLiteral(SCREENSHOT_PATH);
    savePicture(shot, path);
    QCOMPARE(QImage(path).size(), w->size());

    const MetainfoImage image = defaultScreenshotImage(QStringLiteral(METAINFO_PATH));
    QCOMPARE(image.type, QStringLiteral("source"));
    const QUrl url(image.url);
    QVERIFY2(url.scheme() == QLatin1String("https"), qPrintable(image.url));
    QCOMPARE(url.fileName(), QFileInfo(path).fileName());
}

void TestScreenshot::maximisedAndChinese_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<QString>("file");
    QTest::newRow("maximised") << 2 << true << QStringLiteral("main-window-maximised.png");
    QTest::newRow("Chinese") << 1 << false << QStringLiteral("main-window-chinese.png");
}

void TestScreenshot::maximisedAndChinese()
{
    QFETCH(int, language);
    QFETCH(bool, maximised);
    QFETCH(QString, file);
    startWithClips(language);
    MainWindow *w = mainWindow();
    if (maximised) {
        w->showMaximized();
        QTRY_COMPARE(w->frameGeometry().size(), w->screen()->availableGeometry().size());
    }
    QTest::qWait(50);
    const QImage shot = w->grab().toImage();
    QCOMPARE(shot.size(), w->size());
    savePicture(shot, QFileInfo(QStringLiteral(SCREENSHOT_PATH)).absolutePath() + QLatin1Char('/') + file);
}

ZENDREL_TEST_MAIN(TestScreenshot)
#include "tst_screenshot.moc"

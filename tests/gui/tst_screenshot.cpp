// The AppStream screenshot: the main window at its fixed size, with a few
// real clips queued and a format chosen, grabbed on the offscreen platform
// into the build tree (SCREENSHOT_PATH). The metainfo's default screenshot
// names that file, as the source image AppStream tools fetch.
#include "TestUtil.h"

#include "engine/queue/JobQueue.h"
#include "gui/MainWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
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
    void cleanup();

private:
    QTemporaryDir m_tmp;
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

void TestScreenshot::mainWindowScreenshot()
{
    const QString program = TestUtil::makeProgramDir(m_tmp);
    TestUtil::writeFile(program + "config.ini", "[common]\nlanguage=2\n[setting]\ndisplayHelpDialog=0\n");
    const QString videos = m_tmp.path() + QStringLiteral("/Videos/");
    QVERIFY(QDir().mkpath(videos));
    TestUtil::makeClip(videos + "holiday.mp4", QStringLiteral("testsrc=size=320x240:rate=25:duration=1"),
                       QStringLiteral("sine=duration=1"));
    TestUtil::makeClip(videos + "concert.mkv", QStringLiteral("smptebars=size=320x240:rate=25:duration=1"),
                       QStringLiteral("sine=frequency=440:duration=1"));
    TestUtil::makeClip(videos + "interview.avi", QStringLiteral("testsrc2=size=320x240:rate=25:duration=1"),
                       QStringLiteral("sine=frequency=220:duration=1"));

    TestUtil::startProgram(program);
    MainWindow *w = mainWindow();
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTRY_VERIFY(w->firstPaintDone());
    for (const char *name : {"holiday.mp4", "concert.mkv", "interview.avi"})
        w->addFile(videos + QLatin1String(name));
    QCOMPARE(w->queue()->count(), 3);
    w->queue()->setTrim(1, QStringLiteral("00:00:10"), QStringLiteral("00:01:30"));
    TestUtil::selectFormat(QStringLiteral("mp4_h264_aac.pf"));
    w->selectRow(0);
    w->outputFolderEdit->setText(videos + QStringLiteral("Converted"));

    // The window's own size, which the user cannot change.
    const QImage shot = w->grab().toImage();
    QCOMPARE(shot.size(), w->size());
    // A painted window, not an empty frame: many colours.
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = 0; x < shot.width(); x += 4)
            colours.insert(shot.pixel(x, y));
    QVERIFY2(colours.size() > 50, qPrintable(QStringLiteral("%1 colours").arg(colours.size())));

    // Written beside the final name first: a failed save leaves no PNG.
    const QString path = QStringLiteral(SCREENSHOT_PATH);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile::remove(path + ".part");
    QVERIFY(shot.save(path + ".part", "PNG"));
    QFile::remove(path);
    QVERIFY(QFile::rename(path + ".part", path));
    QCOMPARE(QImage(path).size(), w->size());

    const MetainfoImage image = defaultScreenshotImage(QStringLiteral(METAINFO_PATH));
    QCOMPARE(image.type, QStringLiteral("source"));
    const QUrl url(image.url);
    QVERIFY2(url.scheme() == QLatin1String("https"), qPrintable(image.url));
    QCOMPARE(url.fileName(), QFileInfo(path).fileName());
}

ZENDREL_TEST_MAIN(TestScreenshot)
#include "tst_screenshot.moc"

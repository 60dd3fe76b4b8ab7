#pragma once
// Hardware video encoders (VAAPI, NVENC, QSV) work only on machines with
// the device and its driver, and FFmpeg lists them all the same. So each is
// tried once, in the background, with a one-frame test encode; the ones that
// work are kept in a small file with the FFmpeg version they were found
// with, and tried again only when that version changes. Formats for the
// others are not offered.

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

class HardwareEncoders : public QObject
{
    Q_OBJECT

public:
    // cacheFile: where the findings are kept; ffmpeg: the program the
    // encoder runs (a bare name is looked up in PATH).
    HardwareEncoders(const QString &cacheFile, const QString &ffmpeg, QObject *parent = nullptr);
    ~HardwareEncoders() override;

    // Every hardware encoder Zendrel has formats for.
    static const QStringList &all();
    static bool isHardware(const QString &encoder);

    // What works: until check() has finished, what the cache file says.
    QStringList working() const { return m_working; }
    bool isChecked() const { return m_checked; }
    // The FFmpeg version the findings belong to (empty before check()).
    QString ffmpegVersion() const { return m_version; }

    // Asks FFmpeg its version and, when the cache is for another one (or
    // there is none), tries each encoder in turn; emits checked() once done.
    void check();
    // How long one test encode may take before it counts as failed.
    void setTestTimeout(int ms) { m_testTimeoutMs = ms; }

signals:
    void checked();

private:
    void startProcess(const QStringList &arguments);
    void processEnded(bool ok, const QByteArray &output);
    void testNext();
    void finish();
    void readCache();
    void writeCache() const;

    QString m_cacheFile;
    QString m_ffmpeg;
    QString m_cachedVersion;
    QStringList m_cachedWorking;
    QString m_version;
    QStringList m_working;
    QStringList m_found; // during the tests
    int m_next = -1;     // the encoder under test; -1 while asking the version
    bool m_checked = false;
    bool m_running = false;
    int m_testTimeoutMs = 20000;
    QPointer<QProcess> m_process;
    QTimer m_timeout;
};

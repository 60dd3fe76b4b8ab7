// Where a file is cut into chunks, from its frames' times and key frames.
#include "engine/chunks/ChunkPlan.h"

#include <QTest>

class TestChunkPlan : public QObject
{
    Q_OBJECT

private slots:
    void cut_data()
    {
        QTest::addColumn<int>("seconds");    // of frames at 25 fps
        QTest::addColumn<int>("keyEveryMs"); // 0: the first frame alone
        QTest::addColumn<int>("chunkSeconds");
        QTest::addColumn<QList<int>>("startsMs");

        // Key frames every 1.2 s: the one nearest each multiple of 10 s,
        // whichever side; aimed from the last cut they would drift to 19.2,
        // 28.8, 38.4 and 48 s.
        QTest::newRow("nearest each multiple, no drift") << 60 << 1200 << 10 << QList<int>{0, 9600, 20400, 30000, 39600, 50400};
        QTest::newRow("no key frame near: the frame at the multiple") << 30 << 0 << 10 << QList<int>{0, 10000, 20000};
        QTest::newRow("a short end goes with the chunk before") << 24 << 1000 << 10 << QList<int>{0, 10000};
    }

    void cut()
    {
        QFETCH(int, seconds);
        QFETCH(int, keyEveryMs);
        QFETCH(int, chunkSeconds);
        QFETCH(QList<int>, startsMs);
        // Times start at 1.4 s, as in a file with an edit list: chunks count
        // from the first frame.
        const qint64 offset = 1400000, frameUs = 40000;
        QList<qint64> times;
        QList<int> keys;
        for (int i = 0; i < seconds * 25; ++i) {
            times << offset + i * frameUs;
            if (i == 0 || (keyEveryMs > 0 && (i * 40) % keyEveryMs == 0))
                keys << i;
        }
        const QList<ChunkPiece> pieces = ChunkPlan::cut(times, keys, times.last() + frameUs, chunkSeconds);
        QList<int> starts;
        qint64 frames = 0, end = 0;
        for (const ChunkPiece &p : pieces) {
            starts << int(p.startUs / 1000);
            // Each chunk ends where the next begins, the last with the file.
            QCOMPARE(p.startUs, end);
            QCOMPARE(p.frames * frameUs, p.durationUs);
            end = p.startUs + p.durationUs;
            frames += p.frames;
        }
        QCOMPARE(starts, startsMs);
        QCOMPARE(frames, qint64(times.size()));
        QCOMPARE(end, seconds * 1000000LL);
    }
};

QTEST_GUILESS_MAIN(TestChunkPlan)
#include "tst_chunkplan.moc"

#pragma once
// How long an event loop was ever kept from its work: the longest time
// between two ticks of a 1 ms timer, on the clock and as CPU time of the
// loop's thread (the part that is the program's own work, not the machine
// giving its cores to other processes). Can also sample a figure at each
// tick and keep its largest value.

#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>

class GapMeter
{
public:
    explicit GapMeter(std::function<int()> sample = {}) : m_sample(std::move(sample))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_maxGapNs = std::max(m_maxGapNs, m_clock.nsecsElapsed());
            m_clock.restart();
            const qint64 cpu = threadCpuNs();
            m_maxCpuGapNs = std::max(m_maxCpuGapNs, cpu - m_lastCpuNs);
            m_lastCpuNs = cpu;
            ++m_ticks;
            if (m_sample)
                m_maxSample = std::max(m_maxSample, m_sample());
        });
    }
    void start()
    {
        m_maxGapNs = m_maxCpuGapNs = 0;
        m_lastCpuNs = threadCpuNs();
        m_ticks = 0;
        m_maxSample = 0;
        m_clock.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double maxGapMs() const { return m_maxGapNs / 1e6; }
    double maxCpuGapMs() const { return m_maxCpuGapNs / 1e6; }
    qint64 ticks() const { return m_ticks; }
    int maxSample() const { return m_maxSample; }
    // "longest gap X ms (longest busy stretch Y ms)"
    QByteArray text() const
    {
        return "longest gap " + QByteArray::number(maxGapMs(), 'f', 1) + " ms (longest busy stretch " +
               QByteArray::number(maxCpuGapMs(), 'f', 1) + " ms)";
    }

    static qint64 threadCpuNs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::function<int()> m_sample;
    qint64 m_maxGapNs = 0;
    qint64 m_maxCpuGapNs = 0;
    qint64 m_lastCpuNs = 0;
    qint64 m_ticks = 0;
    int m_maxSample = 0;
};

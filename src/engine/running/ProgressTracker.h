#pragma once
// Reads the encoder's progress markers for one job: the input's length
// ("ffmpeg_release_duration=hh:mm:ss.ff=ffmpeg_release_duration") and the
// seconds written so far ("ffmpeg_release_time=S=ffmpeg_release_time").
// In a delivery holding several reports the last complete one counts; a
// marker whose value does not read is passed over.

#include "engine/queue/Job.h"

class ProgressTracker
{
public:
    ProgressTracker(const QString &startTime, const QString &duration);

    // Reads one delivery of encoder output and returns the job's progress.
    JobProgress read(const QString &delivery);
    JobProgress progress() const;

    qint64 inputDurationSeconds() const { return m_inputDuration; }
    // The same to the hundredth; 0 until told.
    double inputSeconds() const { return m_inputSeconds; }
    // The furthest time value the encoder has told, as it told it: a value
    // said again is no progress.
    double furthestTime() const { return m_furthest; }
    // The largest time told, to the nearest second.
    qint64 maxTimeSeconds() const { return m_maxTime; }

private:
    qint64 m_start = 0;         // where in the input the job starts
    qint64 m_trimLength = -1;   // -1: up to the end of the input
    qint64 m_inputDuration = 0;
    double m_inputSeconds = 0;
    double m_furthest = -1;
    qint64 m_maxTime = 0; // rounded half to even
    double m_maxSeconds = 0;
    double m_current = 0;
};

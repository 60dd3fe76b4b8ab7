#pragma once
// One queued file and what became of it.

#include "engine/media/MediaProbe.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

// The chosen format and the setting boxes as they were when a run started.
// Box texts are kept as shown: "auto" leaves the option to the encoder.
struct JobSettings
{
    QString formatName; // the encoder's container format
    QString extension;  // of the output file, without the dot
    bool hasVideo = true;
    QString videoCodec;
    QString videoBitrate;
    QString frameRate;
    QString videoSize;
    QString aspect = QStringLiteral("auto");
    QString audioCodec;
    QString audioBitrate;
    QString sampleRate;
    QString channels;
    // faster, balanced or smaller (EncoderSpeed); balanced leaves each
    // encoder's own default.
    QString speed = QStringLiteral("balanced");
    // Which tracks to keep, as the encoder's -audio and -subtitles take
    // them ("fra,eng", "2", "none"); empty: every one.
    QString audioTracks;
    QString subtitleTracks;
};

// Unreadable: the file is no media the encoder can read; it is passed over
// and is no failure.
enum class JobState { Waiting, Running, Done, Failed, Stopped, Skipped, Unreadable };

// What made a job fail.
enum class FailureKind {
    None,
    InputUnreadable, // the input cannot be read or decoded
    OutputRefused,   // the chosen format or a setting cannot be written
    Other,           // anything else: a full disk, a stalled encoder, a bad output
};

struct JobProgress
{
    double secondsDone = 0;   // of output written so far
    double secondsToDo = 0;   // the trimmed length (0 until known)
    double speed = 0;         // seconds of output per second of run time
    qint64 endSeconds = 0;    // where in the input the job ends
    int percent = 0;          // 0 to 99 while the job runs
};

struct Job
{
    quint64 id = 0;
    QString inputPath;
    QString startTime = QStringLiteral("00:00:00"); // hh:mm:ss
    QString duration;                                // empty: to the end of the input
    QString outputPath;                              // known once the job was taken up
    QString outputFolder; // empty: the run's folder (a command line writes beside each input)
    // The row's own choice of tracks (JobSettings); empty: the run's.
    QString audioTracks;
    QString subtitleTracks;
    JobState state = JobState::Waiting;
    QString failureReason;
    FailureKind failureKind = FailureKind::None;
    // What the encoder said of the output on the job's behalf: what it
    // lacks of the input, with the reason ("left out subtitle track 1
    // (eng): the avi format holds no subtitles"), where a copy really cut.
    QStringList notes;
    // The file the encoder writes until the output is published; known
    // while the job runs.
    QString partialPath;
    JobProgress progress;
    // The published output's size, and the size the job aimed at (0: none).
    qint64 outputBytes = 0;
    qint64 targetBytes = 0;
    // What a probe found in the input; probed stays false until it has.
    MediaInfo media;
    bool probed = false;
    // The end of what the encoder printed for this job (a few kilobytes).
    QString output;
};

// Moved by copying its bytes when a long queue grows.
Q_DECLARE_TYPEINFO(Job, Q_RELOCATABLE_TYPE);

Q_DECLARE_METATYPE(JobProgress)
Q_DECLARE_METATYPE(JobState)
Q_DECLARE_METATYPE(FailureKind)

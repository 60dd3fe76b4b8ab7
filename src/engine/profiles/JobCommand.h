#pragma once
// One job's encoder command, from the job's trim and the settings of the run.

#include "engine/queue/Job.h"

#include <QStringList>

struct JobCommand
{
    QString text;          // exactly as the option table spells it
    QStringList arguments; // the same words; arguments[0] is the program

    // programDir ends in "/"; start and duration are trimmed of blanks.
    static JobCommand build(const QString &programDir, const QString &inputFile, const QString &outputFile,
                            const QString &startTime, const QString &duration, const JobSettings &settings);
};

#pragma once
// Checks the typed setting boxes before a run starts, so "abc" as a bit
// rate is refused at once, naming the box, rather than failing every job.

#include "engine/profiles/SettingBoxes.h"
#include "engine/queue/Job.h"

#include <optional>

namespace SettingCheck {

using Box = SettingBoxes::Box;

struct Problem
{
    Box box;      // one of the boxes that take typed text
    QString text;     // what the box holds
    QString expected; // what it takes, in words
};

// The first typed box whose text is no value the encoder takes ("auto" always is).
std::optional<Problem> check(const JobSettings &settings);

// One box's text; the expected form in words when it is wrong, else empty
// (a pick-only box takes anything here: its list is the check).
QString checkValue(Box box, const QString &text);

// A bit rate as the encoder option wants it: the number with "k" ("800"
// and "800k" both give "800k"); "auto" leaves the option out.
QString bitrateOption(const QString &text);

} // namespace SettingCheck

#include "engine/running/ProgressTracker.h"

#include "engine/program/Errors.h"
#include "engine/program/TextHelpers.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

const QString DurationStart = QStringLiteral("ffmpeg_release_duration=");
const QString DurationEnd = QStringLiteral("=ffmpeg_release_duration");
const QString TimeStart = QStringLiteral("ffmpeg_release_time=");
const QString TimeEnd = QStringLiteral("=ffmpeg_release_time");

// A clock text with ".0" appended: the trim fields carry no fraction.
qint64 clockSeconds(const QString &text)
{
    try {
        return TextHelpers::clockTextToSeconds(text + QStringLiteral(".0"));
    } catch (const ZError &) {
        return 0;
    }
}

// The encoder's time value, always with "." as its decimal separator.
std::optional<double> timeValue(const QString &text)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(text, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Nearest whole number, halves to the even neighbour, kept inside 64 bits.
qint64 roundHalfEven(double v)
{
    const double r = std::nearbyint(v);
    if (r >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (r <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(r);
}

} // namespace

ProgressTracker::ProgressTracker(const QString &startTime, const QString &duration)
    : m_start(clockSeconds(startTime)), m_trimLength(duration.isEmpty() ? -1 : clockSeconds(duration))
{
}

JobProgress ProgressTracker::read(const QString &delivery)
{
    const QString d = TextHelpers::trim(TextHelpers::extractBetween(DurationStart, DurationEnd, delivery));
    if (!d.isEmpty()) {
        try {
            m_inputDuration = TextHelpers::clockTextToSeconds(d);
            const QStringList parts = d.split(QLatin1Char(':'));
            if (parts.size() == 3)
                m_inputSeconds = parts[0].toDouble() * 3600 + parts[1].toDouble() * 60 + parts[2].toDouble();
        } catch (const ZError &) {
            // Not a length: the last one that read stays.
        }
    }
    m_current = m_maxSeconds;
    const QString t = TextHelpers::trim(TextHelpers::extractBetween(TimeStart, TimeEnd, delivery));
    if (!t.isEmpty()) {
        if (const auto v = timeValue(t)) {
            m_furthest = std::max(m_furthest, *v);
            // As told, to the hundredth: a whole second is a quarter of a
            // short clip, and the estimate reads every step.
            m_current = *v;
            m_maxSeconds = std::max(m_maxSeconds, m_current);
            m_maxTime = std::max(m_maxTime, roundHalfEven(*v));
        }
    }
    return progress();
}

JobProgress ProgressTracker::progress() const
{
    qint64 w = m_trimLength < 0 ? m_inputDuration - m_start : m_trimLength;
    if (w == 0)
        w = 1;
    JobProgress p;
    p.secondsDone = m_current;
    p.secondsToDo = double(w);
    p.endSeconds = m_start + w;
    const double percent = std::nearbyint(m_current / double(w) * 100.0);
    p.percent = percent > 99 ? 99 : percent < 0 ? 0 : int(percent);
    return p;
}

/*
 * Renders an option set into the encoder command from one walk of the option table rows, in
 * emission order: commandLine puts each value into its row's pattern within one text, and
 * arguments keeps option word and value as separate words. Empty text options, unset flags and,
 * once DisableVideo is set, the video-group rows are left out; the output path comes last, outside
 * the table.
 */
#include "engine/profiles/EncoderOptions.h"

namespace {

struct Row
{
    int number;
    const char *text;
    EncoderOptions::Option option;
    bool isText;
};

// T and F turn the table's kind letters into the isText field: T rows are text options, F rows are
// flags.
constexpr bool T = true;
constexpr bool F = false;
const Row rows[] = {
#define X(n, text, name, kind) {n, text, EncoderOptions::opt##name, kind},
    ZENDREL_ENCODER_OPTIONS(X)
#undef X
};

bool inVideoGroup(int number) { return number >= 7 && number <= 65; }

} // namespace

// Both renderings walk the same rows, so the words always match the text.
template <typename EmitText, typename EmitFlag>
static void walkOptions(const QString *text, const bool *flag, EmitText emitText, EmitFlag emitFlag)
{
    const bool videoOff = flag[EncoderOptions::optDisableVideo];
    for (const Row &r : rows) {
        if (videoOff && inVideoGroup(r.number))
            continue;
        if (r.isText) {
            if (!text[r.option].isEmpty())
                emitText(r.text, text[r.option]);
        } else if (flag[r.option]) {
            emitFlag(r.text);
        }
    }
}

QString EncoderOptions::commandLine() const
{
    QString result = executableName();
    walkOptions(
        m_text, m_flag,
        [&](const char *pattern, const QString &value) { result += QString::fromLatin1(pattern).replace(QLatin1String("%s"), value); },
        [&](const char *textOfFlag) { result += QLatin1String(textOfFlag); });
    if (!m_text[optOutputFile].isEmpty())
        result += QLatin1Char(' ') + m_text[optOutputFile];
    return result;
}

QStringList EncoderOptions::arguments() const
{
    QStringList words{executableName()};
    walkOptions(
        m_text, m_flag,
        [&](const char *pattern, const QString &value) {
            // The pattern, trimmed and cut at its first blank, gives the option word: " -b %s "
            // yields "-b", and the value follows whole as its own word.
            words << QString::fromLatin1(pattern).trimmed().section(QLatin1Char(' '), 0, 0) << value;
        },
        [&](const char *textOfFlag) { words << QString::fromLatin1(textOfFlag).trimmed(); });
    if (!m_text[optOutputFile].isEmpty())
        words << m_text[optOutputFile];
    return words;
}

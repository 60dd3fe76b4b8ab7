/*
 * Puts one argument into a language-file template by copying it character by character.
 */
#include "engine/program/Templates.h"

namespace Templates {

QString format(const QString &templ, const QString &argument)
{
    QString out;
    out.reserve(templ.size() + argument.size());
    bool placed = false;
    for (int i = 0; i < templ.size(); ++i) {
        const QChar c = templ[i];
        if (c == QLatin1Char('%') && i + 1 < templ.size()) {
            const QChar next = templ[i + 1];
            if (next == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
            // Example: "%s of %s%%" with "3" gives "3 of %s%"; a lone '%' at the end is copied as
            // is.
            if (next == QLatin1Char('s') && !placed) {
                out += argument;
                placed = true;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace Templates

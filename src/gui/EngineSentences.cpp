/*
 * Puts an English engine sentence into the language's own words. Each listed key's English is
 * turned into an anchored pattern, once, from the fallback texts. The first pattern that matches,
 * among keys the language has a text for, gives its captured pieces, and those go into the
 * language's text at its %N. A sentence that no pattern matches comes back unchanged.
 */
#include "gui/EngineSentences.h"

#include "gui/LanguageTable.h"

#include <QList>
#include <QRegularExpression>

namespace {

struct Pattern
{
    QString key;
    QRegularExpression english;
    QList<int> numbers; // the %N of each capture, in order
};

// A key's English as a pattern: the text between the %N literally, each
// %N one captured piece.
Pattern patternOf(const QString &key, const QString &english)
{
    static const QRegularExpression marker(QStringLiteral("%([1-9])"));
    Pattern p{key, {}, {}};
    QString expression = QStringLiteral("\\A");
    qsizetype at = 0;
    for (auto it = marker.globalMatch(english); it.hasNext();) {
        const auto m = it.next();
        // The text between markers is escaped so its dots or brackets match as written. With \A
        // and \z around the whole pattern, each lazy capture runs up to the literal text that
        // follows it. E.g. "Rate %1 below %2" captures two pieces and gives numbers [1, 2].
        expression += QRegularExpression::escape(english.mid(at, m.capturedStart() - at)) + QStringLiteral("(.+?)");
        p.numbers << m.captured(1).toInt();
        at = m.capturedEnd();
    }
    expression += QRegularExpression::escape(english.mid(at)) + QStringLiteral("\\z");
    p.english.setPattern(expression);
    p.english.optimize();
    return p;
}

const QList<Pattern> &patterns()
{
    static const QList<Pattern> list = [] {
        static const char *const keys[] = {
            "msgSizeBelowSound",  "msgSizeBelowFloor",  "msgSizeUnsupported", "msgExpectSizeForm",
            "msgExpectBitrate",   "msgExpectFrameRate", "msgExpectFrameSize", "msgExpectSampleRate",
            "msgExpectNoLevels",  "msgExpectNoSize",    "msgNoStreams",       "msgReadInvalidData",
            "msgReadNoSuchFile",  "msgReadPermission",  "msgReadIsFolder",    "msgReadEndOfFile",
            "msgReadIoError",     "msgUndecodableName"};
        const LanguageTexts english = LanguageTexts::fallbacks();
        QList<Pattern> out;
        for (const char *key : keys)
            out << patternOf(QLatin1String(key), english.main(QLatin1String(key)));
        return out;
    }();
    return list;
}

// Puts the pieces into the sentence at their %N, in one pass so a piece
// holding "%2" stays as it is.
QString fill(const QString &sentence, const QStringList &pieces)
{
    QString out;
    for (qsizetype i = 0; i < sentence.size(); ++i) {
        const QChar c = sentence.at(i);
        // Only one digit after % counts, so "%10" gives piece 1 followed by "0". A number outside
        // 1..pieces.size(), such as %0, is copied as it stands.
        if (c == QLatin1Char('%') && i + 1 < sentence.size() && sentence.at(i + 1).isDigit()) {
            const int n = sentence.at(i + 1).digitValue();
            if (n >= 1 && n <= pieces.size()) {
                out += pieces.at(n - 1);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

QString EngineSentences::inLanguage(const QString &sentence, const LanguageTexts &texts)
{
    // The engine writes its own codec's name in English; a captured piece equal to it is replaced
    // by the language's name, when the language has one.
    const QString ownCodec = LanguageTexts::fallbacks().main(QStringLiteral("msgEncoderOwnCodec"));
    for (const Pattern &p : patterns()) {
        const QString shown = texts.main(p.key);
        if (shown.isEmpty())
            continue;
        const auto m = p.english.match(sentence);
        if (!m.hasMatch())
            continue;
        QStringList pieces;
        for (qsizetype c = 0; c < p.numbers.size(); ++c) {
            const int n = p.numbers.at(c);
            // Pads the list so pieces[n - 1] exists even when the markers are out of order. E.g.
            // English "%2 of %1" gives numbers [2, 1], so the first capture makes two slots and
            // fills the second.
            while (pieces.size() < n)
                pieces << QString();
            QString piece = m.captured(int(c) + 1);
            if (piece == ownCodec && !texts.main(QStringLiteral("msgEncoderOwnCodec")).isEmpty())
                piece = texts.main(QStringLiteral("msgEncoderOwnCodec"));
            pieces[n - 1] = piece;
        }
        return fill(shown, pieces);
    }
    return sentence;
}

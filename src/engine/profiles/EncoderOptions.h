#pragma once
// The encoder option set: one value per encoder option, rendered into one
// command line in a fixed order. It validates, quotes and escapes nothing.

#include "engine/profiles/EncoderOptionTable.h"

#include <QString>
#include <QStringList>

class EncoderOptions
{
public:
    enum Option {
#define X(n, text, name, kind) opt##name,
        ZENDREL_ENCODER_OPTIONS(X)
#undef X
        optOutputFile,
        OptionCount
    };

    static QString executableName() { return QStringLiteral("libm9s.exe"); }

#define ZENDREL_SETTER_T(name) \
    void set##name(const QString &v) { m_text[opt##name] = v; }
#define ZENDREL_SETTER_F(name) \
    void set##name(bool v) { m_flag[opt##name] = v; }
#define X(n, text, name, kind) ZENDREL_SETTER_##kind(name)
    ZENDREL_ENCODER_OPTIONS(X)
#undef X
    ZENDREL_SETTER_T(OutputFile)
#undef ZENDREL_SETTER_T
#undef ZENDREL_SETTER_F

    // The command line as one text, exactly as the option table spells it.
    QString commandLine() const;
    // The same command as words: "libm9s.exe", then each option word and each
    // value as one word, the output path last. Values with blanks stay whole.
    QStringList arguments() const;

private:
    QString m_text[OptionCount];
    bool m_flag[OptionCount] = {};
};

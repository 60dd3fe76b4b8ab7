#pragma once
// The engine writes its refusals and the forms a setting box takes in
// English. A sentence of that kind is shown in the language's own words:
// the English of each such key is the engine's sentence with %1, %2 ... for
// its figures and names, so a match gives the figures to put into the
// language's sentence. Any other text (the encoder's own lines) stays as
// it is.

#include <QString>

class LanguageTexts;

namespace EngineSentences {

QString inLanguage(const QString &sentence, const LanguageTexts &texts);

} // namespace EngineSentences

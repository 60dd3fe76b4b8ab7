// Fuzz target: any file content through the profile reader, plus the
// cipher's own invariants. Failures must be ZError, never a crash.
#include "engine/program/Errors.h"
#include "engine/profiles/ProfileCipher.h"
#include "engine/profiles/Profile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray line = Profile::firstLine(bytes);

    Profile profile;
    try {
        profile.loadFromLine(line);
    } catch (const ZError &) {
    }

    // Enciphering any text and reading it back gives the text again.
    if (ProfileCipher::decipher(ProfileCipher::encipher(line)) != line)
        std::abort();

    // Splitting loses nothing: joining the items gives the text back.
    const QString text = QString::fromUtf8(line);
    if (Profile::splitBy(text, QStringLiteral("|")).join(QLatin1Char('|')) != text)
        std::abort();
    return 0;
}

/*
 * Maps Skin menu numbers to skin file names and applies a skin file's text as the application's
 * style sheet. setSkinFile records the path first, then reads and checks the whole file. Only
 * after every check passes does it hand the text to the application and record the file as loaded,
 * so a failure leaves the previous look and loadedFile as they were.
 */
#include "gui/SkinLoader.h"

#include "engine/program/Errors.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <array>

namespace {

ZError cannotOpen(const QString &path, const QString &reason)
{
    return ZError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason), ZError::InOut);
}

// Skin index K (1 to 18) selects entry K - 1.
constexpr std::array<const char *, 18> SkinFiles = {
    "Calmness.ssk",    "DiamondBlue.ssk", "DiamondGreen.ssk", "GlassGreen.ssk", "Longhorn.ssk",
    "MacOS.ssk",       "MP10.ssk",        "MSN.ssk",          "OneBlue.ssk",    "Silver.ssk",
    "SportsBlack.ssk", "SportsBlue.ssk",  "Midsummer.ssk",    "Emerald.ssk",    "Warm.ssk",
    "XPBlue.ssk",      "XPGreen.ssk",     "XPSilver.ssk",
};

} // namespace

QString SkinLoader::fileName(int index)
{
    // Numbers outside 1 to 18, 0 and 19 alike, fall back to Silver.ssk; 1 gives Calmness.ssk and
    // 18 gives XPSilver.ssk.
    if (index < 1 || index > int(SkinFiles.size()))
        return QStringLiteral("Silver.ssk");
    return QLatin1String(SkinFiles[size_t(index - 1)]);
}

void SkinLoader::setSkinFile(const QString &path)
{
    m_skinFile = path;
    const QFileInfo info(path);
    if (!info.exists())
        return;

    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        throw cannotOpen(path, info.isDir() ? QStringLiteral("Is a directory") : file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw cannotOpen(path, file.errorString());
    file.close();

    // A style sheet is UTF-8 text; anything else would be applied as garbage.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString sheet = decoder.decode(bytes);
    // The UTF-8 decoder accepts NUL bytes, so they are checked separately.
    if (decoder.hasError() || bytes.contains('\0'))
        throw cannotOpen(path, QStringLiteral("The file is not a skin file."));

    // Without a QApplication nothing is applied, yet the path is still recorded as loaded.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->setStyleSheet(sheet);
    m_loadedFile = path;
}

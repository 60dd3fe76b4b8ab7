/*
 * Decides every folder the program reads and writes, from the executable's folder and the XDG
 * variables. forProgramDir first tells an installed layout from a program folder and places data
 * and encoder. It then puts config and state beside the program when its folder takes user files,
 * and in the XDG folders otherwise. userFolders picks out which of these should be created.
 */
#include "engine/program/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString EncoderName = QStringLiteral("libm9s.exe");

QString withSlash(const QString &dir)
{
    // Made absolute and cleaned so that "bin/.." collapses to the prefix and equal folders compare
    // equal as strings, which userFolders relies on.
    QString d = QDir::cleanPath(QDir(dir).absolutePath());
    if (!d.endsWith(QLatin1Char('/')))
        d += QLatin1Char('/');
    return d;
}

// $variable/zendrel/, or ~/fallback/zendrel/ when the variable is unset or
// not an absolute path.
QString xdgFolder(const char *variable, const char *fallback)
{
    const QString value = qEnvironmentVariable(variable);
    const QString base = QDir::isAbsolutePath(value) ? value : QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
    return withSlash(base + QStringLiteral("/zendrel"));
}

bool takesUserFiles(const QString &dir)
{
    const QByteArray path = QFile::encodeName(dir);
    struct stat st;
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // AT_EACCESS checks with the effective user and group rather than the real ones.
    return (st.st_mode & 0222) != 0 && ::faccessat(AT_FDCWD, path.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

} // namespace

AppPaths AppPaths::forProgramDir(const QString &programDir)
{
    AppPaths p;
    p.programDir = withSlash(programDir);
    p.userDataDir = xdgFolder("XDG_DATA_HOME", ".local/share");

    const QString prefix = withSlash(p.programDir + QStringLiteral(".."));
    // Example: /usr/bin/ gives the prefix /usr/, and the layout counts as installed only when
    // /usr/share/zendrel is a folder.
    p.installed = QDir(p.programDir).dirName() == QLatin1String("bin") &&
                  QFileInfo(prefix + QStringLiteral("share/zendrel")).isDir();
    if (p.installed) {
        p.dataDir = prefix + QStringLiteral("share/zendrel/");
        p.encoderDir = prefix + QStringLiteral("lib/zendrel/");
        p.userFilesInProgramDir = false;
    } else {
        p.dataDir = p.programDir;
        p.userFilesInProgramDir = takesUserFiles(p.programDir);
        const bool encoderShipped = QFileInfo(p.programDir + EncoderName).isExecutable();
        // The encoder stays beside the program when the folder takes user files or an executable
        // encoder is already there; otherwise it goes to the XDG cache folder.
        p.encoderDir = p.userFilesInProgramDir || encoderShipped ? p.programDir : xdgFolder("XDG_CACHE_HOME", ".cache");
    }
    if (p.userFilesInProgramDir) {
        p.configDir = p.programDir;
        p.stateDir = p.programDir;
    } else {
        p.configDir = xdgFolder("XDG_CONFIG_HOME", ".config");
        p.stateDir = xdgFolder("XDG_STATE_HOME", ".local/state");
    }
    return p;
}

QStringList AppPaths::userFolders() const
{
    QStringList folders;
    for (const QString &dir : {configDir, stateDir, encoderDir}) {
        // The program's own folders are never made: an installed encoder
        // folder that is missing stays missing rather than appearing empty.
        if (dir != programDir && dir != dataDir && !(installed && dir == encoderDir) && !folders.contains(dir))
            folders << dir;
    }
    return folders;
}

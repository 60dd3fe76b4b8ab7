#include "engine/program/EncoderCarrier.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace EncoderCarrier {

bool extract(const QString &carrierPath, const QString &targetPath)
{
    QFile carrier(carrierPath);
    if (!carrier.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = carrier.size();
    if (size < 4 || !carrier.seek(size - 4))
        return false;
    unsigned char le[4];
    if (carrier.read(reinterpret_cast<char *>(le), 4) != 4)
        return false;
    const qint32 n = static_cast<qint32>(quint32(le[0]) | quint32(le[1]) << 8 | quint32(le[2]) << 16 | quint32(le[3]) << 24);
    // An empty payload (N = 4) installs nothing.
    if (n <= 4 || n > size || !carrier.seek(size - n))
        return false;
    const QByteArray payload = carrier.read(n - 4);
    carrier.close();
    if (payload.size() != n - 4)
        return false;

    // Write beside the target first, so a failed write never leaves a
    // half-written encoder behind.
    const QByteArray target = QFile::encodeName(targetPath);
    const QByteArray temp = target + ".part";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (fd < 0)
        return false;
    qint64 written = 0;
    while (written < payload.size()) {
        const ssize_t w = ::write(fd, payload.constData() + written, size_t(payload.size() - written));
        if (w <= 0)
            break;
        written += w;
    }
    const bool ok = written == payload.size() && ::fchmod(fd, 0755) == 0;
    if (::close(fd) != 0 || !ok || ::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

bool install(const QString &carrierPath, const QString &encoderPath)
{
    // An encoder that cannot be run is as good as missing.
    const QFileInfo encoder(encoderPath);
    return (encoder.isFile() && encoder.isExecutable()) || extract(carrierPath, encoderPath);
}

} // namespace EncoderCarrier

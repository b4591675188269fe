// A driver package's INF as it may come with a package: whatever it holds,
// reading it gives a package or a reason, and a package read names its
// driver file inside the package folder.
#include "tools/driver/driver_package.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    static const QString inf = dir.path() + QStringLiteral("/package.inf");
    QFile f(inf);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    f.close();

    QString error;
    const auto package = px::driver::readDriverPackage(inf, &error);
    if (!package) {
        if (error.isEmpty()) std::abort();
        return 0;
    }
    const QString& file = package->driverFile;
    if (file.isEmpty() || file.contains(QLatin1Char('/')) || file == QStringLiteral("..") || file == QStringLiteral(".")) std::abort();
    return 0;
}

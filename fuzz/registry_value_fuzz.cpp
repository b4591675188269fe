// A registry value file as another program, a crash or the user may have
// left it: whatever its bytes, reading the key lists and reads its values
// without a fault, and a value read is no larger than asked.
#include "platform/registry/file_backend.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Store {
    Store() : backend(dir.path() + QStringLiteral("/user"), dir.path() + QStringLiteral("/machine")) {
        px::registry::parseKeyPath(QStringLiteral("software\\RVMouseSeriesX740"), path);
        backend.openKey(px::registry::HKEY_CURRENT_USER, path, true);
        file = backend.valueFile(px::registry::HKEY_CURRENT_USER, path, QStringLiteral("Profile1.pfd"));
    }
    QTemporaryDir dir;
    px::registry::FileBackend backend;
    px::registry::KeyPath path;
    QString file;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Store store;
    QFile f(store.file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    f.close();

    QStringList names;
    store.backend.valueNames(px::registry::HKEY_CURRENT_USER, store.path, names);
    for (const QString& name : names) {
        px::registry::ValueInfo info;
        store.backend.queryValue(px::registry::HKEY_CURRENT_USER, store.path, name, info);
        px::registry::ValueType type{};
        std::vector<std::uint8_t> value;
        if (store.backend.readValue(px::registry::HKEY_CURRENT_USER, store.path, name, type, value, 4096) ==
                px::registry::Error::None &&
            value.size() > 4096)
            std::abort();
    }
    return 0;
}

// The INI reader on any bytes: no crash, and every section and key it lists
// can be read back by the name it gives.
#include "core/services/ini_file.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const px::IniFile ini = px::IniFile::fromBytes(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    for (const QString& section : ini.ReadSections()) {
        if (!ini.SectionExists(section)) std::abort();
        for (const QString& key : ini.ReadSection(section)) {
            if (!ini.ValueExists(section, key)) std::abort();
            ini.ReadInteger(section, key, 0);
        }
    }
    return 0;
}

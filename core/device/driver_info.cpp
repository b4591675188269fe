/*
 * Reads the [DEVICE] section of an ini file into a TDriverInfo, key by key, with each missing key
 * taking the struct's own initializer as its fallback.
 */
#include "core/device/driver_info.h"

#include "core/services/ini_file.h"

#include <QDir>

namespace px {

namespace {
const QString kSection = QStringLiteral("DEVICE");
}

TDriverInfo ReadDriverInfo(const IniFile& ini)
{
    // A default-built record supplies every fallback, so the defaults are kept only in
    // TDriverInfo's initializers.
    const TDriverInfo defaults;
    TDriverInfo info;
    info.InfFileName = ini.ReadString(kSection, QStringLiteral("InfFileName"), defaults.InfFileName);
    info.FileName = ini.ReadString(kSection, QStringLiteral("FileName"), defaults.FileName);
    info.ServiceName = ini.ReadString(kSection, QStringLiteral("ServiceName"), defaults.ServiceName);
    info.ServiceNamex86 = ini.ReadString(kSection, QStringLiteral("ServiceNamex86"), defaults.ServiceNamex86);
    info.ServiceNamex64 = ini.ReadString(kSection, QStringLiteral("ServiceNamex64"), defaults.ServiceNamex64);
    info.DeviceName = ini.ReadString(kSection, QStringLiteral("DeviceName"), defaults.DeviceName);
    info.WHQL = ini.ReadInteger(kSection, QStringLiteral("WHQL"), defaults.WHQL);
    info.X32WHQL = ini.ReadInteger(kSection, QStringLiteral("X32WHQL"), defaults.X32WHQL);
    info.UpperFilter = ini.ReadInteger(kSection, QStringLiteral("UpperFilter"), defaults.UpperFilter);
    return info;
}

TDriverInfo ReadDriverInfoFromFolder(const QString& programFolder)
{
    // The path is config.ini joined onto the given folder; the folder is not checked for existence
    // here.
    return ReadDriverInfo(IniFile(QDir(programFolder).filePath(QStringLiteral("config.ini"))));
}

}  // namespace px

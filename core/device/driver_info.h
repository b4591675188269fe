#pragma once
// The [DEVICE] section of config.ini: the driver package's file names, the
// filter driver's service and device names and the install road's flags.
// Sentry uses DeviceName; Refit the rest. A missing key (or an integer that
// does not parse) gives its default.

#include <QString>

#include <cstdint>

namespace px {

class IniFile;

struct TDriverInfo {
    QString InfFileName = QStringLiteral("velmar00001.inf");
    QString FileName = QStringLiteral("velmar00001.sys");
    QString ServiceName = QStringLiteral("velmar00001");
    QString ServiceNamex86 = QStringLiteral("velmar00001");
    QString ServiceNamex64 = QStringLiteral("velmar00001");
    QString DeviceName = QStringLiteral("velmar00001");
    std::int32_t WHQL = 0;
    std::int32_t X32WHQL = 0;
    std::int32_t UpperFilter = 0;
};

// The nine keys of [DEVICE], in their order, with the defaults above.
TDriverInfo ReadDriverInfo(const IniFile& ini);
// The same from config.ini in `programFolder`.
TDriverInfo ReadDriverInfoFromFolder(const QString& programFolder);

}  // namespace px

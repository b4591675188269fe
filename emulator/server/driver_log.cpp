/*
 * Writes, parses and reads the lines of the emulated driver's log: five space-separated fields,
 * the code as eight hex digits and the buffer as hex or "-".
 */
#include "emulator/server/driver_log.h"

#include <QFile>
#include <QStringList>

namespace px::emulator {

QString formatDriverLogLine(const DriverLogLine& l) {
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(l.bytes.data()), static_cast<qsizetype>(l.bytes.size())).toHex();
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(l.timeUs)
        .arg(l.deviceName)
        .arg(l.code, 8, 16, QLatin1Char('0'))
        .arg(l.result)
        .arg(hex.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(hex));
}

std::optional<DriverLogLine> parseDriverLogLine(const QString& text) {
    // No trim is needed when reading a file: the split on '\n' in readDriverLog already removes
    // line ends, and the empty piece after the last newline fails the five-field check.
    const QStringList w = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.size() != 5) return std::nullopt;
    DriverLogLine l;
    bool ok1 = false, ok2 = false, ok3 = false;
    l.timeUs = w[0].toLongLong(&ok1);
    l.deviceName = w[1];
    // Base 16 with no prefix, matching how formatDriverLogLine writes the code.
    l.code = w[2].toUInt(&ok2, 16);
    l.result = w[3].toUInt(&ok3);
    if (!ok1 || !ok2 || !ok3) return std::nullopt;
    if (w[4] != QStringLiteral("-")) {
        // The hex is not checked; fromHex skips characters that are not hex digits.
        const QByteArray raw = QByteArray::fromHex(w[4].toLatin1());
        l.bytes.assign(raw.begin(), raw.end());
    }
    return l;
}

std::vector<DriverLogLine> readDriverLog(const QString& path) {
    std::vector<DriverLogLine> lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return lines;
    // The file is read whole and split on '\n'; lines that do not parse are left out.
    for (const QByteArray& raw : f.readAll().split('\n'))
        if (auto l = parseDriverLogLine(QString::fromLatin1(raw))) lines.push_back(*l);
    return lines;
}

}  // namespace px::emulator

/*
 * Turns LogLine records into the one-line text of the emulator's log and back, and reads a whole
 * log file. formatLogLine writes seven space-separated fields. parseLogLine accepts a line only
 * when it splits into exactly seven fields, each a known word, a number in range or well-formed
 * hex. readLog can therefore skip any line that is not a log line.
 */
#include "emulator/log_line.h"

#include <QFile>

#include <cctype>

namespace px::emulator {

QString formatLogLine(const LogLine& l) {
    // No bytes are written as "-" so the line still has seven fields; parseLogLine turns "-" back
    // into an empty byte list.
    const QByteArray hex = l.bytes.empty()
                               ? QByteArray("-")
                               : QByteArray(reinterpret_cast<const char*>(l.bytes.data()), static_cast<qsizetype>(l.bytes.size())).toHex();
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
        .arg(l.timeUs)
        .arg(l.client)
        .arg(l.toDevice ? QStringLiteral("in") : QStringLiteral("out"))
        .arg(l.input ? QStringLiteral("input") : QStringLiteral("feature"))
        .arg(l.reportId)
        .arg(QLatin1String(outcomeText(l.outcome)))
        .arg(QString::fromLatin1(hex));
}

std::optional<LogLine> parseLogLine(const QString& text) {
    // Trimming drops the newline that readLine leaves on each line, and SkipEmptyParts lets a run
    // of spaces count as one separator.
    const QStringList f = text.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (f.size() != 7) return std::nullopt;
    LogLine l;
    bool ok = false;
    l.timeUs = f[0].toLongLong(&ok);
    if (!ok) return std::nullopt;
    l.client = f[1].toInt(&ok);
    if (!ok) return std::nullopt;
    if (f[2] == QStringLiteral("in")) l.toDevice = true;
    else if (f[2] == QStringLiteral("out")) l.toDevice = false;
    else return std::nullopt;
    if (f[3] == QStringLiteral("input")) l.input = true;
    else if (f[3] == QStringLiteral("feature")) l.input = false;
    else return std::nullopt;
    const uint id = f[4].toUInt(&ok);
    // toUInt takes any unsigned number, so "256" would parse; it is refused here rather than
    // wrapping to report id 0 in the byte.
    if (!ok || id > 255) return std::nullopt;
    l.reportId = static_cast<std::uint8_t>(id);
    bool known = false;
    // The field must match the text of one of the four outcomes exactly; any other word rejects
    // the line.
    for (Outcome o : {Outcome::Ok, Outcome::Failed, Outcome::Garbled, Outcome::Refused})
        if (f[5] == QLatin1String(outcomeText(o))) {
            l.outcome = o;
            known = true;
        }
    if (!known) return std::nullopt;
    if (f[6] != QStringLiteral("-")) {
        const QByteArray hex = f[6].toLatin1();
        // QByteArray::fromHex skips characters that are not hex, so without these checks "0g1"
        // would still give bytes; the checks make the bytes match the text exactly.
        if (hex.size() % 2 != 0) return std::nullopt;
        for (char c : hex)
            if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        const QByteArray raw = QByteArray::fromHex(hex);
        l.bytes.assign(raw.begin(), raw.end());
    }
    return l;
}

std::vector<LogLine> readLog(const QString& path) {
    std::vector<LogLine> out;
    QFile f(path);
    // A missing or unreadable file gives an empty list, the same as an empty log.
    if (!f.open(QIODevice::ReadOnly)) return out;
    while (!f.atEnd()) {
        // Latin-1 maps each byte to one character, so the ASCII fields and hex come through
        // unchanged; lines that do not parse are left out.
        if (auto l = parseLogLine(QString::fromLatin1(f.readLine()))) out.push_back(std::move(*l));
    }
    return out;
}

}  // namespace px::emulator

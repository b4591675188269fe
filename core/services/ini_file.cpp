#include "core/services/ini_file.h"

#include <QFile>
#include <QStringDecoder>

#include <limits>

namespace px {

namespace {

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

QString trimBlanks(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s[begin])) ++begin;
    while (end > begin && isBlank(s[end - 1])) --end;
    return s.mid(begin, end - begin).toString();
}

// Section and key names compare by this one rule, both when the file is
// read and when a name is looked up: the blanks around the name do not
// count, and neither does case. Any other character (a vertical tab, a
// no-break space) is part of the name.
QString foldName(QStringView name) { return trimBlanks(name).toCaseFolded(); }

QString stripQuotes(const QString& value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

QString decode(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringConverter::Utf16LE);
        return d(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringConverter::Utf16BE);
        return d(bytes.mid(2));
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8(bytes);
    if (!utf8.hasError()) return text;
    // Files from older tools are in a single-byte code page.
    return QString::fromLatin1(bytes);
}

// Parses the integer forms a profile string may hold: decimal digits, $hex
// or 0xhex, each with an optional + or - sign.
// Hexadecimal takes the full 32-bit range (as two's complement), decimal the
// signed range.
bool parseInteger(const QString& text, std::int32_t& out) {
    QStringView s(text);
    bool negative = false;
    if (!s.isEmpty() && (s[0] == QLatin1Char('+') || s[0] == QLatin1Char('-'))) {
        negative = s[0] == QLatin1Char('-');
        s = s.mid(1);
    }
    int base = 10;
    if (s.startsWith(QLatin1Char('$'))) {
        base = 16;
        s = s.mid(1);
    } else if (s.size() > 2 && s[0] == QLatin1Char('0') && (s[1] == QLatin1Char('x') || s[1] == QLatin1Char('X'))) {
        base = 16;
        s = s.mid(2);
    }
    if (s.isEmpty()) return false;
    std::uint64_t value = 0;
    for (const QChar c : s) {
        int digit;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = c.unicode() - '0';
        else if (base == 16 && c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            digit = c.unicode() - 'a' + 10;
        else if (base == 16 && c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            digit = c.unicode() - 'A' + 10;
        else
            return false;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFull) return false;
    }
    std::int64_t result;
    if (base == 16) {
        result = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    } else {
        const std::uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
        if (value > limit) return false;
        result = static_cast<std::int64_t>(value);
    }
    if (negative) result = -result;
    if (result < std::numeric_limits<std::int32_t>::min() || result > std::numeric_limits<std::int32_t>::max())
        return false;
    out = static_cast<std::int32_t>(result);
    return true;
}

}  // namespace

IniFile::IniFile(const QString& path) : fileName_(path) {
    QFile file(path);
    if (!file.exists()) {
        error_ = QStringLiteral("File not found: \"%1\"").arg(path);
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("Cannot open \"%1\": %2").arg(path, file.errorString());
        return;
    }
    if (file.size() > kMaxFileSize) {
        error_ = QStringLiteral("File \"%1\" is larger than %2 bytes").arg(path).arg(kMaxFileSize);
        return;
    }
    // read() bounds what is taken even when the file grows meanwhile (or is
    // not a regular file and reports no size).
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (bytes.size() > kMaxFileSize) {
        error_ = QStringLiteral("File \"%1\" is larger than %2 bytes").arg(path).arg(kMaxFileSize);
        return;
    }
    parse(decode(bytes));
    loaded_ = true;
}

IniFile IniFile::fromBytes(const QByteArray& bytes) {
    IniFile ini;
    ini.parse(decode(bytes));
    ini.loaded_ = true;
    return ini;
}

void IniFile::parse(const QString& text) {
    sections_.clear();
    Section* current = nullptr;  // null before the first section, or inside a repeated one
    qsizetype pos = 0;
    while (pos <= text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r')) ++end;
        const QString line = trimBlanks(QStringView(text).mid(pos, end - pos));
        // A CR LF pair ends one line.
        pos = end + ((end + 1 < text.size() && text[end] == QLatin1Char('\r') && text[end + 1] == QLatin1Char('\n')) ? 2 : 1);

        if (line.isEmpty() || line.front() == QLatin1Char(';')) continue;
        if (line.front() == QLatin1Char('[')) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            if (close < 0) {
                // A broken header: its keys belong to no section we could name.
                current = nullptr;
                continue;
            }
            const QString name = trimBlanks(QStringView(line).mid(1, close - 1));
            const QString folded = foldName(name);
            current = nullptr;
            if (findSection(name)) continue;  // the first section of a name wins; a repeat is skipped
            sections_.push_back(Section{name, folded, {}});
            current = &sections_.back();
            continue;
        }
        if (!current) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = trimBlanks(QStringView(line).left(eq));
        if (key.isEmpty()) continue;
        const QString folded = foldName(key);
        bool seen = false;
        for (const Entry& e : current->entries) {
            if (e.foldedKey == folded) {
                seen = true;
                break;
            }
        }
        if (seen) continue;
        current->entries.push_back(Entry{key, folded, stripQuotes(trimBlanks(QStringView(line).mid(eq + 1)))});
    }
}

const IniFile::Section* IniFile::findSection(const QString& section) const {
    const QString folded = foldName(section);
    for (const Section& s : sections_)
        if (s.foldedName == folded) return &s;
    return nullptr;
}

const IniFile::Entry* IniFile::findEntry(const QString& section, const QString& key) const {
    const Section* s = findSection(section);
    if (!s) return nullptr;
    const QString folded = foldName(key);
    for (const Entry& e : s->entries)
        if (e.foldedKey == folded) return &e;
    return nullptr;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
    const Entry* e = findEntry(section, key);
    return e ? e->value : defaultValue;
}

std::int32_t IniFile::ReadInteger(const QString& section, const QString& key, std::int32_t defaultValue) const {
    const Entry* e = findEntry(section, key);
    std::int32_t value = 0;
    if (e && parseInteger(e->value, value)) return value;
    return defaultValue;
}

QStringList IniFile::ReadSection(const QString& section) const {
    QStringList keys;
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries) keys.append(e.key);
    return keys;
}

QStringList IniFile::ReadSections() const {
    QStringList names;
    for (const Section& s : sections_) names.append(s.name);
    return names;
}

bool IniFile::SectionExists(const QString& section) const { return findSection(section) != nullptr; }

bool IniFile::ValueExists(const QString& section, const QString& key) const { return findEntry(section, key) != nullptr; }

}  // namespace px

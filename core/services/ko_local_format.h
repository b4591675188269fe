#pragma once
// The byte layout of the language file ko.local, shared by the build tool that
// writes it and by the language component that reads it, so the two can never
// drift apart. Header-only on purpose: the build tool links Qt Core alone.
//
// Layout, every integer a signed 32-bit little-endian value:
//   source length (UTF-16 code units), the source texts as lines,
//   language count N, then N times:
//     name length, name (e.g. "0409"), table length, table lines "source=translation".
// Texts are UTF-16LE without terminator; lines end with CR LF when written.
//
// The reader trusts nothing in the file: every length is checked against what
// is left of it before anything is allocated, and on the first damaged field it
// stops and keeps the languages that were complete before it.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <limits>

namespace px::kolocal {

// The file's name in the program folder.
inline constexpr const char* kFileName = "ko.local";

// The break written after every line.
inline constexpr QStringView kLineBreak = u"\r\n";

// The languages shipped with the programs, at the positions that the stored
// language choice of the settings record refers to.
inline constexpr const char16_t* kShippedLanguages[] = {u"0409", u"0804", u"0404"};
inline constexpr int kShippedLanguageCount = 3;

// The separator between a table line's source text and its translation.
inline constexpr QChar kNameValueSeparator = u'=';

struct Language {
    QString name;
    QString tableText;  // the table's lines, as stored
};

struct Contents {
    QString sourceText;  // the source texts' lines, as stored
    QList<Language> languages;
};

// True for the characters that end a line when a text is split into lines.
constexpr bool isLineBreak(char16_t c) {
    return c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' || c == 0x2028 || c == 0x2029;
}

// Splits a stored text into lines: a line ends at CR LF, CR, LF, VT, FF,
// U+2028 or U+2029, or at the end of the text. CR directly followed by LF is
// one break. An empty line between two breaks is kept as an empty entry; a
// final break does not start another line.
inline QStringList splitLines(QStringView text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (!isLineBreak(c)) continue;
        lines.append(text.mid(start, i - start).toString());
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.append(text.mid(start).toString());
    return lines;
}

// Joins lines into a stored text, each line followed by CR LF, so that an
// empty last line survives a round trip through splitLines.
inline QString joinLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += kLineBreak;
    }
    return text;
}

namespace detail {

inline void appendI32(QByteArray& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((u >> (8 * i)) & 0xFF));
}

inline bool appendText(QByteArray& out, const QString& text) {
    if (text.size() > std::numeric_limits<std::int32_t>::max() / 2) return false;
    appendI32(out, static_cast<std::int32_t>(text.size()));
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        out.append(static_cast<char>(c & 0xFF));
        out.append(static_cast<char>(c >> 8));
    }
    return true;
}

// A cursor over the file's bytes that refuses to read past the end.
class Reader {
public:
    explicit Reader(QByteArrayView data) : data_(data) {}

    bool readI32(std::int32_t& v) {
        if (left() < 4) return false;
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i)
            u |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(data_[pos_ + i])) << (8 * i);
        pos_ += 4;
        v = static_cast<std::int32_t>(u);
        return true;
    }

    // Reads a length and that many UTF-16 code units; a negative length or
    // one longer than what is left of the file fails without allocating.
    bool readText(QString& text, const char* what, QString& error) {
        std::int32_t units = 0;
        if (!readI32(units)) {
            error = QStringLiteral("the file ends inside the length of %1").arg(QLatin1String(what));
            return false;
        }
        if (units < 0) {
            error = QStringLiteral("negative length %1 of %2").arg(units).arg(QLatin1String(what));
            return false;
        }
        if (static_cast<qint64>(units) * 2 > left()) {
            error = QStringLiteral("length %1 of %2 runs past the end of the file").arg(units).arg(QLatin1String(what));
            return false;
        }
        text.resize(units);
        for (std::int32_t i = 0; i < units; ++i) {
            const auto lo = static_cast<std::uint8_t>(data_[pos_ + 2 * i]);
            const auto hi = static_cast<std::uint8_t>(data_[pos_ + 2 * i + 1]);
            text[i] = QChar(static_cast<char16_t>(lo | (hi << 8)));
        }
        pos_ += static_cast<qsizetype>(units) * 2;
        return true;
    }

    qsizetype left() const { return data_.size() - pos_; }

private:
    QByteArrayView data_;
    qsizetype pos_ = 0;
};

}  // namespace detail

// Writes the file image. Fails only for a text too long for its length field.
inline bool encode(const Contents& contents, QByteArray& out) {
    QByteArray bytes;
    if (!detail::appendText(bytes, contents.sourceText)) return false;
    if (contents.languages.size() > std::numeric_limits<std::int32_t>::max()) return false;
    detail::appendI32(bytes, static_cast<std::int32_t>(contents.languages.size()));
    for (const Language& language : contents.languages) {
        if (!detail::appendText(bytes, language.name)) return false;
        if (!detail::appendText(bytes, language.tableText)) return false;
    }
    out = bytes;
    return true;
}

// Reads a file image into `out` (replacing what it held). Returns false with
// a description in `error` when the image is damaged; `out` then holds the
// source texts when they were intact and every language read completely
// before the damage. Bytes after the last language are ignored.
inline bool decode(QByteArrayView data, Contents& out, QString* error = nullptr) {
    out = Contents{};
    QString problem;
    detail::Reader reader(data);
    auto fail = [&] {
        if (error) *error = problem;
        return false;
    };

    QString source;
    if (!reader.readText(source, "the source texts", problem)) return fail();
    out.sourceText = source;

    std::int32_t count = 0;
    if (!reader.readI32(count)) {
        problem = QStringLiteral("the file ends before the language count");
        return fail();
    }
    if (count < 0) {
        problem = QStringLiteral("negative language count %1").arg(count);
        return fail();
    }
    for (std::int32_t i = 0; i < count; ++i) {
        Language language;
        if (!reader.readText(language.name, "a language name", problem) ||
            !reader.readText(language.tableText, "a language table", problem)) {
            problem = QStringLiteral("language %1 of %2: %3").arg(i + 1).arg(count).arg(problem);
            return fail();
        }
        out.languages.append(language);
    }
    if (error) error->clear();
    return true;
}

}  // namespace px::kolocal

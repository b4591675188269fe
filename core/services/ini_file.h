#pragma once
// Reader for config.ini and driver INF files, with the lookup rules of the
// Windows profile-string calls the files were written for:
//  - section and key names compare without regard to case;
//  - the first occurrence wins: the first section of a name, and in it the
//    first line of a key;
//  - a value is the text after the first "=", with the surrounding blanks
//    trimmed and one pair of matching surrounding quotes (" or ') removed;
//    everything else stays as written: backslashes, "&", commas, ";";
//  - lines whose first non-blank character is ";" are comments, lines
//    without "=" inside a section and lines before the first section are
//    ignored;
//  - the file is UTF-8 (with or without a byte-order mark) or UTF-16 with a
//    byte-order mark; bytes that are not valid UTF-8 are read as Latin-1.
// A missing or unreadable file reads as empty, so every lookup gives its
// default; isLoaded()/errorString() tell why.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class QByteArray;

namespace px {

class IniFile {
public:
    // Reads `path` at once; the object does not keep the file open.
    explicit IniFile(const QString& path);
    IniFile() = default;

    // Parses the bytes of a file (as read from disk).
    static IniFile fromBytes(const QByteArray& bytes);

    // Files larger than this are refused: a config or INF file is a few kB.
    static constexpr std::int64_t kMaxFileSize = 8 * 1024 * 1024;

    const QString& fileName() const { return fileName_; }
    // False when the file was missing, unreadable or too large.
    bool isLoaded() const { return loaded_; }
    const QString& errorString() const { return error_; }

    // The value of `key` in `section`; `defaultValue` when either is missing.
    // A key written with an empty value gives "" (not the default).
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;

    // The value as an integer: decimal with an optional sign, or hexadecimal
    // written "0x..." or "$..."; `defaultValue` when missing or when the text
    // is not such a number in the 32-bit range.
    std::int32_t ReadInteger(const QString& section, const QString& key, std::int32_t defaultValue) const;

    // The key names of `section` in file order (each name once, as first
    // written); empty when the section is missing.
    QStringList ReadSection(const QString& section) const;

    // The names of all sections in file order (each once).
    QStringList ReadSections() const;

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;

private:
    struct Entry {
        QString key;
        QString foldedKey;
        QString value;
    };
    struct Section {
        QString name;
        QString foldedName;
        std::vector<Entry> entries;  // first occurrence of each key only
    };

    void parse(const QString& text);
    const Section* findSection(const QString& section) const;
    const Entry* findEntry(const QString& section, const QString& key) const;

    QString fileName_;
    bool loaded_ = false;
    QString error_;
    std::vector<Section> sections_;  // first occurrence of each section only
};

}  // namespace px

// Build tool: turns the UTF-8 language source into the binary language file
// ko.local that the programs read beside themselves.
//
//   ko_local_writer <source.tsv>... <ko.local>
//
// Each window or program keeps its texts in a source file of its own; a text
// given in two files must carry the same translations in both.
// Source: one text per line, "English<TAB>0804 text<TAB>0404 text"; lines that
// start with "#" and blank lines are skipped. The English text is the key the
// programs look up, so it is taken exactly as written (leading spaces too).
// Written: the sorted English texts as source texts, then the languages at
// their fixed positions "0409" (each text as itself), "0804" and "0404".
// Any problem in the source fails the build with the line that caused it, and
// the output is replaced only by a complete file.

#include "core/services/ko_local_format.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <cstdio>

namespace {

struct Entry {
    QString english;
    QString simplified;
    QString traditional;
};

void report(const QString& message) { std::fprintf(stderr, "ko_local_writer: %s\n", qUtf8Printable(message)); }

bool hasLineBreak(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return px::kolocal::isLineBreak(c.unicode()); });
}

struct SeenText {
    QString where;
    Entry entry;
};

bool readSource(const QString& path, QList<Entry>& entries, QHash<QString, SeenText>& seen) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return false;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(file.readAll());
    if (decoder.hasError()) {
        report(QStringLiteral("%1: not valid UTF-8").arg(path));
        return false;
    }
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

    // Split on LF only (CR before it dropped), so that no other character
    // can silently end a text early.
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool ok = true;
    bool any = false;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QString where = QStringLiteral("%1:%2").arg(path).arg(i + 1);
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != 3) {
            report(QStringLiteral("%1: expected 3 tab-separated texts, found %2").arg(where).arg(fields.size()));
            ok = false;
            continue;
        }
        const Entry entry{fields[0], fields[1], fields[2]};
        if (entry.english.isEmpty() || entry.simplified.isEmpty() || entry.traditional.isEmpty()) {
            report(QStringLiteral("%1: every text needs both translations").arg(where));
            ok = false;
            continue;
        }
        // A source text holding "=" could never be found in a table line.
        if (entry.english.contains(px::kolocal::kNameValueSeparator)) {
            report(QStringLiteral("%1: an English text must not contain \"=\"").arg(where));
            ok = false;
            continue;
        }
        if (hasLineBreak(entry.english) || hasLineBreak(entry.simplified) || hasLineBreak(entry.traditional)) {
            report(QStringLiteral("%1: a text must not contain a line break").arg(where));
            ok = false;
            continue;
        }
        any = true;
        if (const auto earlier = seen.constFind(entry.english); earlier != seen.cend()) {
            const Entry& first = earlier->entry;
            const bool sameFile = earlier->where.startsWith(path + QLatin1Char(':'));
            if (sameFile || first.simplified != entry.simplified || first.traditional != entry.traditional) {
                report(QStringLiteral("%1: \"%2\" is already given at %3").arg(where, entry.english, earlier->where));
                ok = false;
            }
            continue;
        }
        seen.insert(entry.english, SeenText{where, entry});
        entries.append(entry);
    }
    if (ok && !any) {
        report(QStringLiteral("%1: no texts").arg(path));
        ok = false;
    }
    return ok;
}

px::kolocal::Contents buildContents(QList<Entry> entries) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.english < b.english; });
    QStringList sources, english, simplified, traditional;
    for (const Entry& e : entries) {
        const QString eq(px::kolocal::kNameValueSeparator);
        sources << e.english;
        english << e.english + eq + e.english;
        simplified << e.english + eq + e.simplified;
        traditional << e.english + eq + e.traditional;
    }
    px::kolocal::Contents contents;
    contents.sourceText = px::kolocal::joinLines(sources);
    const QStringList* tables[] = {&english, &simplified, &traditional};
    static_assert(std::size(px::kolocal::kShippedLanguages) == std::size(tables));
    for (std::size_t i = 0; i < std::size(tables); ++i)
        contents.languages.append(
            {QString::fromUtf16(px::kolocal::kShippedLanguages[i]), px::kolocal::joinLines(*tables[i])});
    return contents;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        report(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        report(QStringLiteral("usage: ko_local_writer <source.tsv>... <ko.local>"));
        return 2;
    }
    QList<Entry> entries;
    QHash<QString, SeenText> seen;
    bool ok = true;
    for (qsizetype i = 1; i + 1 < args.size(); ++i) ok = readSource(args[i], entries, seen) && ok;
    if (!ok) return 1;
    QByteArray bytes;
    if (!px::kolocal::encode(buildContents(entries), bytes)) {
        report(QStringLiteral("the texts are too long for the file format"));
        return 1;
    }
    return writeFile(args.last(), bytes) ? 0 : 1;
}

#include "core/services/start_notices.h"

#include "core/services/ko_language.h"
#include "core/services/ko_local_format.h"
#include "platform/emulation/emulation_folder.h"
#include "platform/ipc/runtime_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <iterator>
#include <vector>

namespace px {

namespace {

// The sentences a start notice's or a message's detail may hold, with %1..
// where a path, a name or a reason of the system goes: those of the layers
// that name theirs (the emulation folder, the runtime folder and its locks),
// then these, as their layers write them. A sentence whose place holds
// another sentence of the list comes first.
constexpr const char* kOtherSentences[] = {
    // a file or a folder that could not be read or written, %2 the
    // system's own text (of those below, when it is a common one)
    "Cannot open \"%1\": %2",
    "Cannot create a file in \"%1\": %2",
    "Cannot follow the links of \"%1\": %2",
    "Cannot follow the link \"%1\": %2",
    "Changed while written: \"%1\": %2",
    "Cannot write \"%1\": %2",
    "Cannot set the permissions of \"%1\": %2",
    "Cannot flush \"%1\": %2",
    "Cannot replace \"%1\": %2",
    "Cannot read \"%1\": %2",
    "Cannot create the folder \"%1\": %2",
    "No file name in \"%1\"",
    "Not following the link of another user \"%1\"",
    "Not a regular file: \"%1\"",
    "Write interrupted before replacing \"%1\"",
    "File larger than %1 bytes: \"%2\"",
    "Not a folder: \"%1\"",
    // the macro folder
    "No macro folder is set",
    "The macro name \"%1\" cannot name a file in the macro folder",
    // the system's texts of the faults met on reading and saving
    "Permission denied",
    "Operation not permitted",
    "No space left on device",
    "Read-only file system",
    "Disk quota exceeded",
    "No such file or directory",
    "Not a directory",
    "Is a directory",
    "Input/output error",
    "File name too long",
    "Too many levels of symbolic links",
    "Resource temporarily unavailable",
    // the language file
    "%1 is damaged (%2); %3 language(s) before the damage are used",
    // this layer's own
    start_text::kKeptIn,
    start_text::kNotReadLeft,
    start_text::kNotCopiedLeft,
    start_text::kCannotBeShownAndMore,
    start_text::kCannotBeShown,
    start_text::kIsMissing,
};

std::vector<const char*> detailSentenceList() {
    std::vector<const char*> list(std::begin(emulation::reason::kAll), std::end(emulation::reason::kAll));
    list.insert(list.end(), std::begin(ipc::reason::kAll), std::end(ipc::reason::kAll));
    list.insert(list.end(), std::begin(kOtherSentences), std::end(kOtherSentences));
    return list;
}

struct DetailSentence {
    QString english;
    QRegularExpression pattern;
};

const std::vector<DetailSentence>& detailSentences() {
    static const std::vector<DetailSentence> sentences = [] {
        std::vector<DetailSentence> list;
        static const QRegularExpression place(QStringLiteral("%[1-9]"));
        for (const char* sentence : detailSentenceList()) {
            const QString english = QString::fromUtf8(sentence);
            QString pattern = QStringLiteral("^");
            qsizetype at = 0;
            for (auto it = place.globalMatch(english); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                pattern += QRegularExpression::escape(english.mid(at, m.capturedStart() - at)) + QStringLiteral("(.+)");
                at = m.capturedEnd();
            }
            pattern += QRegularExpression::escape(english.mid(at)) + QLatin1Char('$');
            list.push_back({english, QRegularExpression(pattern)});
        }
        return list;
    }();
    return sentences;
}

// `sentence` with each %n replaced by places[n-1], in one pass (a place
// holding "%2" stays as it is).
QString filled(const QString& sentence, const QStringList& places) {
    QString out;
    for (qsizetype i = 0; i < sentence.size(); ++i) {
        const QChar c = sentence[i];
        if (c == QLatin1Char('%') && i + 1 < sentence.size() && sentence[i + 1] >= QLatin1Char('1') && sentence[i + 1] <= QLatin1Char('9')) {
            const qsizetype n = sentence[i + 1].unicode() - u'1';
            if (n < places.size()) {
                out += places[n];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString shownLine(const QString& line, int depth) {
    if (depth > 2) return line;
    for (const DetailSentence& sentence : detailSentences()) {
        const QRegularExpressionMatch m = sentence.pattern.match(line);
        if (!m.hasMatch()) continue;
        QStringList places;
        // A place may hold a sentence of its own (the emulation folder's
        // reasons); a path matches none and stays as it is.
        for (int n = 1; n <= m.lastCapturedIndex(); ++n) places << shownLine(m.captured(n), depth + 1);
        return filled(TranslateText(sentence.english), places);
    }
    return line;
}

}  // namespace

QString shownDetail(const QString& detail) {
    QStringList lines = detail.split(QLatin1Char('\n'));
    for (QString& line : lines) line = shownLine(line, 0);
    return lines.join(QLatin1Char('\n'));
}

std::optional<StartNotice> missingProgramFile(const QString& programFolder, bool needsImages, bool needsConfig) {
    const QDir folder(programFolder);
    if (needsImages && !QFileInfo(folder.filePath(QStringLiteral("Images"))).isDir())
        return StartNotice{QString::fromLatin1(start_text::kImagesMissing), folder.filePath(QStringLiteral("Images"))};
    if (needsConfig && !QFileInfo(folder.filePath(QStringLiteral("config.ini"))).isFile())
        return StartNotice{QString::fromLatin1(start_text::kConfigMissing), folder.filePath(QStringLiteral("config.ini"))};
    return std::nullopt;
}

std::optional<StartNotice> emulationNotice() {
    const auto chosen = emulation::selection();
    if (!chosen.refused()) return std::nullopt;
    return StartNotice{QString::fromLatin1(start_text::kEmulationRefused), chosen.problem};
}

std::optional<StartNotice> languageFileNotice(const QString& programFolder, const QString& loadError) {
    const QString file = QDir(programFolder).filePath(QString::fromLatin1(kolocal::kFileName));
    if (!QFileInfo(file).isFile())
        return StartNotice{QString::fromLatin1(start_text::kLanguageMissing), QString::fromLatin1(start_text::kIsMissing).arg(file)};
    if (!loadError.isEmpty()) return StartNotice{QString::fromLatin1(start_text::kLanguageDamaged), loadError};
    return std::nullopt;
}

StartNotice storeDamageNotice(const QString& stored, const QString& keptAt, bool copyFailed, bool defaultsShown) {
    const QString text = QString::fromLatin1(defaultsShown ? start_text::kStoredDefaults : start_text::kStoredRepaired);
    if (!keptAt.isEmpty()) return StartNotice{text, QString::fromLatin1(start_text::kKeptIn).arg(keptAt)};
    return StartNotice{text, QString::fromLatin1(copyFailed ? start_text::kNotCopiedLeft : start_text::kNotReadLeft).arg(stored)};
}

std::optional<StartNotice> skinNotice(const QString& skinFolder, const QStringList& unusablePictures) {
    const QString text = QString::fromLatin1(start_text::kSkinDamaged);
    if (!QFileInfo(skinFolder).isDir()) return StartNotice{text, QString::fromLatin1(start_text::kIsMissing).arg(skinFolder)};
    if (unusablePictures.isEmpty()) return std::nullopt;
    if (unusablePictures.size() == 1) return StartNotice{text, QString::fromLatin1(start_text::kCannotBeShown).arg(unusablePictures.first())};
    return StartNotice{text, QString::fromLatin1(start_text::kCannotBeShownAndMore)
                                 .arg(unusablePictures.first(), QString::number(unusablePictures.size() - 1))};
}

}  // namespace px

/*
 * Implements the language component: translation tables, one current table shared by the whole
 * process, and the windows that redraw their texts when it changes. A TkoLanguage registers its
 * owner window with a retranslation callback, then loads the language file from the program folder
 * into its own list of named tables. After that it picks a language from the system locale, unless
 * a language was already chosen. SetLang and the automatic choice copy one of those tables into
 * the shared state and call every registered window's callback with the table that was current
 * before. TranslateText reads only the shared table, so every instance and free function sees the
 * same current language.
 */
#include "core/services/ko_language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <optional>

namespace px {

// --- language table ---------------------------------------------------------

LanguageTable::LanguageTable(const QStringList& lines) : lines_(lines) {
    // Plain code-unit order keeps the lookup independent of the user's locale.
    std::sort(lines_.begin(), lines_.end());
    // Only fully identical lines are dropped. Two lines with the same name and different values
    // both stay, and lookup returns the one whose value sorts first: with "a=y" and "a=x",
    // lookup("a") gives "x".
    lines_.erase(std::unique(lines_.begin(), lines_.end()), lines_.end());
}

// The stored text is split into lines by kolocal::splitLines; the constructor then sorts them and
// drops duplicates.
LanguageTable LanguageTable::fromText(QStringView storedText) { return LanguageTable(kolocal::splitLines(storedText)); }

// Returns an empty string when nothing matches; TranslateText then keeps the original text.
QString LanguageTable::lookup(const QString& text) const {
    // A name ends at the first "=", so a text holding one names no line.
    if (text.isEmpty() || text.contains(kolocal::kNameValueSeparator)) return QString();
    // For "Save" the key is "Save=". A line "Save As=..." sorts before it, because a space is
    // lower than "=", so lower_bound passes over it.
    const QString key = text + kolocal::kNameValueSeparator;
    // Every line named `text` starts with `key`; in sorted order they follow
    // each other, beginning at the first line not below `key`.
    const auto it = std::lower_bound(lines_.cbegin(), lines_.cend(), key);
    // The startsWith test rejects the neighbour lower_bound lands on when no line has this name,
    // such as "Saved=..." when there is no "Save=" line.
    if (it == lines_.cend() || !it->startsWith(key)) return QString();
    // The text holds no "=", so the key's "=" is the first one in the line, and the value may
    // itself contain further "=" signs.
    return it->mid(key.size());
}

// Reverse lookup: a linear scan in sorted order that returns the name of the first line whose
// value equals `translated` exactly, with case counting.
QString LanguageTable::sourceOf(const QString& translated) const {
    if (translated.isEmpty()) return QString();
    for (const QString& line : lines_) {
        const qsizetype eq = line.indexOf(kolocal::kNameValueSeparator);
        // Lines without a separator carry no name and are skipped.
        if (eq < 0) continue;
        if (QStringView(line).mid(eq + 1) == translated) return line.left(eq);
    }
    return QString();
}

// --- process-wide state -------------------------------------------------------

namespace {

// The destructor finds its entry by `raw`. Before calling a callback, `guard` is checked, so
// entries of destroyed windows are skipped rather than called.
struct RegisteredWindow {
    QObject* raw;               // identifies the entry, also while it is being destroyed
    QPointer<QObject> guard;    // tells whether it is still alive
    WindowRetranslation retranslate;
};

// One instance for the whole process, shared by every TkoLanguage and by the free functions below.
struct LanguageState {
    std::optional<LanguageTable> current;  // none at start: texts stay as written
    QList<RegisteredWindow> windows;
    TkoLanguage::LocaleSource localeSource;
    QString defaultProgramFolder;
};

// Function-local static: it is built on first use, so no start-up order between files matters.
LanguageState& state() {
    static LanguageState s;
    return s;
}

// A source installed through setSystemLocaleSource replaces the real system locale, both for the
// automatic selection and for GetOSDefaultLang.
QLocale systemLocale() {
    const auto& source = state().localeSource;
    return source ? source() : QLocale::system();
}

// `before` is the table that was current until now, or null when texts were untranslated. Each
// callback receives it together with its window.
void retranslateAll(const LanguageTable* before) {
    // Copy: a window's code may register or destroy windows meanwhile.
    const QList<RegisteredWindow> windows = state().windows;
    // Iterates the copy, so a window added meanwhile is not called in this round. A window
    // destroyed meanwhile fails the guard test and is skipped.
    for (const RegisteredWindow& window : windows)
        if (window.guard) window.retranslate(window.guard.data(), before);
}

// --- language ids -------------------------------------------------------------

struct LanguageIdEntry {
    quint16 id;
    QLocale::Language language;
    QLocale::Script script;
    QLocale::Territory territory;
};

// Language ids of the locales, the default variant of each language first.
const QList<LanguageIdEntry>& languageIdTable() {
    using L = QLocale;
    // Order matters: windowsLanguageId falls back to the first entry of a language, and
    // systemLocaleNames lists entries in this order.
    static const QList<LanguageIdEntry> table = {
        {0x0409, L::English, L::AnyScript, L::UnitedStates},
        {0x0809, L::English, L::AnyScript, L::UnitedKingdom},
        {0x0C09, L::English, L::AnyScript, L::Australia},
        {0x1009, L::English, L::AnyScript, L::Canada},
        {0x1409, L::English, L::AnyScript, L::NewZealand},
        {0x1809, L::English, L::AnyScript, L::Ireland},
        {0x1C09, L::English, L::AnyScript, L::SouthAfrica},
        {0x2009, L::English, L::AnyScript, L::Jamaica},
        {0x2809, L::English, L::AnyScript, L::Belize},
        {0x2C09, L::English, L::AnyScript, L::TrinidadAndTobago},
        {0x3009, L::English, L::AnyScript, L::Zimbabwe},
        {0x3409, L::English, L::AnyScript, L::Philippines},
        {0x4009, L::English, L::AnyScript, L::India},
        {0x4409, L::English, L::AnyScript, L::Malaysia},
        {0x4809, L::English, L::AnyScript, L::Singapore},
        {0x0804, L::Chinese, L::SimplifiedHanScript, L::China},
        {0x0404, L::Chinese, L::TraditionalHanScript, L::Taiwan},
        {0x0C04, L::Chinese, L::TraditionalHanScript, L::HongKong},
        {0x1004, L::Chinese, L::SimplifiedHanScript, L::Singapore},
        {0x1404, L::Chinese, L::TraditionalHanScript, L::Macau},
        {0x0401, L::Arabic, L::AnyScript, L::SaudiArabia},
        {0x0801, L::Arabic, L::AnyScript, L::Iraq},
        {0x0C01, L::Arabic, L::AnyScript, L::Egypt},
        {0x1001, L::Arabic, L::AnyScript, L::Libya},
        {0x1401, L::Arabic, L::AnyScript, L::Algeria},
        {0x1801, L::Arabic, L::AnyScript, L::Morocco},
        {0x1C01, L::Arabic, L::AnyScript, L::Tunisia},
        {0x2001, L::Arabic, L::AnyScript, L::Oman},
        {0x2401, L::Arabic, L::AnyScript, L::Yemen},
        {0x2801, L::Arabic, L::AnyScript, L::Syria},
        {0x2C01, L::Arabic, L::AnyScript, L::Jordan},
        {0x3001, L::Arabic, L::AnyScript, L::Lebanon},
        {0x3401, L::Arabic, L::AnyScript, L::Kuwait},
        {0x3801, L::Arabic, L::AnyScript, L::UnitedArabEmirates},
        {0x3C01, L::Arabic, L::AnyScript, L::Bahrain},
        {0x4001, L::Arabic, L::AnyScript, L::Qatar},
        {0x0402, L::Bulgarian, L::AnyScript, L::Bulgaria},
        {0x0403, L::Catalan, L::AnyScript, L::Spain},
        {0x0405, L::Czech, L::AnyScript, L::CzechRepublic},
        {0x0406, L::Danish, L::AnyScript, L::Denmark},
        {0x0407, L::German, L::AnyScript, L::Germany},
        {0x0807, L::German, L::AnyScript, L::Switzerland},
        {0x0C07, L::German, L::AnyScript, L::Austria},
        {0x1007, L::German, L::AnyScript, L::Luxembourg},
        {0x1407, L::German, L::AnyScript, L::Liechtenstein},
        {0x0408, L::Greek, L::AnyScript, L::Greece},
        {0x0C0A, L::Spanish, L::AnyScript, L::Spain},
        {0x080A, L::Spanish, L::AnyScript, L::Mexico},
        {0x100A, L::Spanish, L::AnyScript, L::Guatemala},
        {0x140A, L::Spanish, L::AnyScript, L::CostaRica},
        {0x180A, L::Spanish, L::AnyScript, L::Panama},
        {0x1C0A, L::Spanish, L::AnyScript, L::DominicanRepublic},
        {0x200A, L::Spanish, L::AnyScript, L::Venezuela},
        {0x240A, L::Spanish, L::AnyScript, L::Colombia},
        {0x280A, L::Spanish, L::AnyScript, L::Peru},
        {0x2C0A, L::Spanish, L::AnyScript, L::Argentina},
        {0x300A, L::Spanish, L::AnyScript, L::Ecuador},
        {0x340A, L::Spanish, L::AnyScript, L::Chile},
        {0x380A, L::Spanish, L::AnyScript, L::Uruguay},
        {0x3C0A, L::Spanish, L::AnyScript, L::Paraguay},
        {0x400A, L::Spanish, L::AnyScript, L::Bolivia},
        {0x440A, L::Spanish, L::AnyScript, L::ElSalvador},
        {0x480A, L::Spanish, L::AnyScript, L::Honduras},
        {0x4C0A, L::Spanish, L::AnyScript, L::Nicaragua},
        {0x500A, L::Spanish, L::AnyScript, L::PuertoRico},
        {0x540A, L::Spanish, L::AnyScript, L::UnitedStates},
        {0x040B, L::Finnish, L::AnyScript, L::Finland},
        {0x040C, L::French, L::AnyScript, L::France},
        {0x080C, L::French, L::AnyScript, L::Belgium},
        {0x0C0C, L::French, L::AnyScript, L::Canada},
        {0x100C, L::French, L::AnyScript, L::Switzerland},
        {0x140C, L::French, L::AnyScript, L::Luxembourg},
        {0x180C, L::French, L::AnyScript, L::Monaco},
        {0x040D, L::Hebrew, L::AnyScript, L::Israel},
        {0x040E, L::Hungarian, L::AnyScript, L::Hungary},
        {0x040F, L::Icelandic, L::AnyScript, L::Iceland},
        {0x0410, L::Italian, L::AnyScript, L::Italy},
        {0x0810, L::Italian, L::AnyScript, L::Switzerland},
        {0x0411, L::Japanese, L::AnyScript, L::Japan},
        {0x0412, L::Korean, L::AnyScript, L::SouthKorea},
        {0x0413, L::Dutch, L::AnyScript, L::Netherlands},
        {0x0813, L::Dutch, L::AnyScript, L::Belgium},
        {0x0414, L::NorwegianBokmal, L::AnyScript, L::Norway},
        {0x0814, L::NorwegianNynorsk, L::AnyScript, L::Norway},
        {0x0415, L::Polish, L::AnyScript, L::Poland},
        {0x0416, L::Portuguese, L::AnyScript, L::Brazil},
        {0x0816, L::Portuguese, L::AnyScript, L::Portugal},
        {0x0417, L::Romansh, L::AnyScript, L::Switzerland},
        {0x0418, L::Romanian, L::AnyScript, L::Romania},
        {0x0419, L::Russian, L::AnyScript, L::Russia},
        {0x041A, L::Croatian, L::AnyScript, L::Croatia},
        {0x041B, L::Slovak, L::AnyScript, L::Slovakia},
        {0x041C, L::Albanian, L::AnyScript, L::Albania},
        {0x041D, L::Swedish, L::AnyScript, L::Sweden},
        {0x081D, L::Swedish, L::AnyScript, L::Finland},
        {0x041E, L::Thai, L::AnyScript, L::Thailand},
        {0x041F, L::Turkish, L::AnyScript, L::Turkey},
        {0x0420, L::Urdu, L::AnyScript, L::Pakistan},
        {0x0421, L::Indonesian, L::AnyScript, L::Indonesia},
        {0x0422, L::Ukrainian, L::AnyScript, L::Ukraine},
        {0x0423, L::Belarusian, L::AnyScript, L::Belarus},
        {0x0424, L::Slovenian, L::AnyScript, L::Slovenia},
        {0x0425, L::Estonian, L::AnyScript, L::Estonia},
        {0x0426, L::Latvian, L::AnyScript, L::Latvia},
        {0x0427, L::Lithuanian, L::AnyScript, L::Lithuania},
        {0x0429, L::Persian, L::AnyScript, L::Iran},
        {0x042A, L::Vietnamese, L::AnyScript, L::Vietnam},
        {0x042B, L::Armenian, L::AnyScript, L::Armenia},
        {0x042C, L::Azerbaijani, L::LatinScript, L::Azerbaijan},
        {0x042D, L::Basque, L::AnyScript, L::Spain},
        {0x042F, L::Macedonian, L::AnyScript, L::Macedonia},
        {0x0436, L::Afrikaans, L::AnyScript, L::SouthAfrica},
        {0x0437, L::Georgian, L::AnyScript, L::Georgia},
        {0x0438, L::Faroese, L::AnyScript, L::FaroeIslands},
        {0x0439, L::Hindi, L::AnyScript, L::India},
        {0x043A, L::Maltese, L::AnyScript, L::Malta},
        {0x043E, L::Malay, L::AnyScript, L::Malaysia},
        {0x083E, L::Malay, L::AnyScript, L::Brunei},
        {0x043F, L::Kazakh, L::AnyScript, L::Kazakhstan},
        {0x0440, L::Kyrgyz, L::AnyScript, L::Kyrgyzstan},
        {0x0441, L::Swahili, L::AnyScript, L::Kenya},
        {0x0443, L::Uzbek, L::LatinScript, L::Uzbekistan},
        {0x0444, L::Tatar, L::AnyScript, L::Russia},
        {0x0445, L::Bangla, L::AnyScript, L::India},
        {0x0845, L::Bangla, L::AnyScript, L::Bangladesh},
        {0x0446, L::Punjabi, L::GurmukhiScript, L::India},
        {0x0447, L::Gujarati, L::AnyScript, L::India},
        {0x0449, L::Tamil, L::AnyScript, L::India},
        {0x044A, L::Telugu, L::AnyScript, L::India},
        {0x044B, L::Kannada, L::AnyScript, L::India},
        {0x044C, L::Malayalam, L::AnyScript, L::India},
        {0x044E, L::Marathi, L::AnyScript, L::India},
        {0x0450, L::Mongolian, L::CyrillicScript, L::Mongolia},
        {0x0452, L::Welsh, L::AnyScript, L::UnitedKingdom},
        {0x0453, L::Khmer, L::AnyScript, L::Cambodia},
        {0x0454, L::Lao, L::AnyScript, L::Laos},
        {0x0456, L::Galician, L::AnyScript, L::Spain},
        {0x045B, L::Sinhala, L::AnyScript, L::SriLanka},
        {0x045E, L::Amharic, L::AnyScript, L::Ethiopia},
        {0x0461, L::Nepali, L::AnyScript, L::Nepal},
        {0x0462, L::WesternFrisian, L::AnyScript, L::Netherlands},
        {0x0463, L::Pashto, L::AnyScript, L::Afghanistan},
        {0x0464, L::Filipino, L::AnyScript, L::Philippines},
        {0x0468, L::Hausa, L::AnyScript, L::Nigeria},
        {0x046A, L::Yoruba, L::AnyScript, L::Nigeria},
        {0x046E, L::Luxembourgish, L::AnyScript, L::Luxembourg},
        {0x0481, L::Maori, L::AnyScript, L::NewZealand},
        {0x083C, L::Irish, L::AnyScript, L::Ireland},
        {0x0491, L::Gaelic, L::AnyScript, L::UnitedKingdom},
        {0x0434, L::Xhosa, L::AnyScript, L::SouthAfrica},
        {0x0435, L::Zulu, L::AnyScript, L::SouthAfrica},
        {0x281A, L::Serbian, L::CyrillicScript, L::Serbia},
        {0x241A, L::Serbian, L::LatinScript, L::Serbia},
        {0x141A, L::Bosnian, L::LatinScript, L::BosniaAndHerzegovina},
    };
    return table;
}

// Four upper-case hex digits with leading zeros: 0x0409 gives "0409" and 0x0C0A gives "0C0A".
QString formatLanguageId(quint16 id) { return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper(); }

// The first two letters of the locale's abbreviated language name, lower
// case, as the automatic selection compares them with language names.
QString abbreviatedLanguagePrefix(const QLocale& locale) {
    // The C locale and AnyLanguage count as English. Chinese gives "ch" rather than the two
    // letters of its code, and so do the other cases listed here. Any other language takes the
    // first two letters of its ISO code, so German gives "de".
    switch (locale.language()) {
        case QLocale::C:
        case QLocale::AnyLanguage: return QStringLiteral("en");
        case QLocale::Chinese: return QStringLiteral("ch");
        case QLocale::Japanese: return QStringLiteral("jp");
        case QLocale::Indonesian: return QStringLiteral("in");
        case QLocale::NorwegianBokmal:
        case QLocale::NorwegianNynorsk: return QStringLiteral("no");
        default: return QLocale::languageToCode(locale.language()).left(2).toLower();
    }
}

}  // namespace

// The result is never empty for a non-empty text: without a current table, or without an entry for
// the text, the text comes back unchanged.
QString TranslateText(const QString& text) {
    if (text.isEmpty()) return QString();
    const auto& current = state().current;
    if (!current) return text;
    const QString translated = current->lookup(text);
    return translated.isEmpty() ? text : translated;
}

// The pointer stays valid only until the shared table is replaced or reset by SetLang, the
// automatic selection or resetCurrentTable.
const LanguageTable* currentLanguageTable() {
    const auto& current = state().current;
    return current ? &*current : nullptr;
}

// --- component ----------------------------------------------------------------

TkoLanguage::TkoLanguage(QObject* owner, const QString& programFolder)
    : TkoLanguage(owner, programFolder, WindowRetranslation()) {}

// Order: register the window, find the folder, load the file, then select automatically. The
// folder comes from the argument, otherwise from setDefaultProgramFolder, otherwise from the
// application's own folder.
TkoLanguage::TkoLanguage(QObject* owner, const QString& programFolder, WindowRetranslation retranslation)
    : QObject(owner) {
    // Registered first, so that the automatic selection below translates it.
    if (owner != nullptr && retranslation) {
        // Remembered so that the destructor can remove this entry from the shared list.
        registeredWindow_ = owner;
        state().windows.append({owner, QPointer<QObject>(owner), std::move(retranslation)});
    }
    QString folder = programFolder;
    if (folder.isEmpty()) folder = state().defaultProgramFolder;
    // applicationDirPath needs a QCoreApplication; without one and without a folder, no file is
    // loaded.
    if (folder.isEmpty() && QCoreApplication::instance()) folder = QCoreApplication::applicationDirPath();
    if (!folder.isEmpty()) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(kolocal::kFileName));
        // No language file is an ordinary set-up: the texts stay English.
        if (QFile::exists(path)) loadFile(path);
    }
    autoSelect();
}

// Removes this component's registration by comparing raw pointers. The QPointer may already be
// null while the owner is being destroyed.
TkoLanguage::~TkoLanguage() {
    if (!registeredWindow_) return;
    auto& windows = state().windows;
    const auto it = std::find_if(windows.begin(), windows.end(),
                                 [this](const RegisteredWindow& w) { return w.raw == registeredWindow_; });
    if (it != windows.end()) windows.erase(it);
}

// Loaded languages are appended to the ones already present, so loading twice lists each language
// twice and lookups by name find the first. sourceTexts_ is replaced instead. Returns true only
// for an intact file.
bool TkoLanguage::loadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        lastLoadError_ = QStringLiteral("%1: %2").arg(path, file.errorString());
        qWarning("language file not read: %s", qUtf8Printable(lastLoadError_));
        return false;
    }
    const QByteArray data = file.readAll();
    // A program start reads the file for its first notices and again for its
    // window: the same bytes are decoded once.
    struct Decoded {
        QByteArray data;
        QStringList sourceTexts;
        QList<LanguageEntry> languages;
        bool intact = false;
        QString problem;
    };
    // Static cache shared by all instances. The file is still read every time, but it is decoded
    // again only when its bytes differ from the previous read.
    static Decoded last;
    if (last.data.isNull() || last.data != data) {
        kolocal::Contents contents;
        Decoded decoded;
        decoded.data = data;
        // On damage, decode still fills `contents` with what came before the damage, and those
        // languages are kept and used.
        decoded.intact = kolocal::decode(data, contents, &decoded.problem);
        decoded.sourceTexts = kolocal::splitLines(contents.sourceText);
        std::sort(decoded.sourceTexts.begin(), decoded.sourceTexts.end());
        for (const kolocal::Language& language : contents.languages)
            decoded.languages.append({language.name, LanguageTable::fromText(language.tableText)});
        last = std::move(decoded);
    }
    sourceTexts_ = last.sourceTexts;
    languages_.append(last.languages);
    if (last.intact) {
        lastLoadError_.clear();
        return true;
    }
    // Example: a file whose third language is damaged reports "2 language(s)" and keeps the first
    // two.
    lastLoadError_ = QStringLiteral("%1 is damaged (%2); %3 language(s) before the damage are used")
                         .arg(path, last.problem)
                         .arg(last.languages.size());
    qWarning("%s", qUtf8Printable(lastLoadError_));
    return false;
}

// Like loadFile, but decodes every time, without the cache, and runs the automatic selection
// itself, because no constructor follows it.
bool TkoLanguage::loadResources(QByteArrayView data) {
    kolocal::Contents contents;
    QString problem;
    const bool intact = kolocal::decode(data, contents, &problem);
    sourceTexts_ = kolocal::splitLines(contents.sourceText);
    std::sort(sourceTexts_.begin(), sourceTexts_.end());
    for (const kolocal::Language& language : contents.languages)
        languages_.append({language.name, LanguageTable::fromText(language.tableText)});
    lastLoadError_ = intact ? QString() : QStringLiteral("window resources are damaged (%1)").arg(problem);
    if (!intact) qWarning("%s", qUtf8Printable(lastLoadError_));
    autoSelect();
    return intact;
}

// lang_ stays empty here, so a later loadResources can still select automatically. Once SetLang
// has run, this never changes the table.
void TkoLanguage::autoSelect() {
    // Only before a language was chosen: the choice of the user wins.
    if (!lang_.isEmpty()) return;
    const QString prefix = abbreviatedLanguagePrefix(systemLocale());
    // The system's prefix must match the name of a loaded language. For English that means a
    // language named "en" must exist, and selecting it then removes the table.
    if (GetLanguageIndexByShortID(prefix) < 0) return;
    // Copied by value, because selectTable overwrites the shared table that a pointer would refer
    // to.
    const std::optional<LanguageTable> before = state().current;
    selectTable(prefix);
    retranslateAll(before ? &*before : nullptr);
}

void TkoLanguage::selectTable(const QString& name) {
    // "en" always means untranslated, even if a language called "en" was loaded.
    if (name == QLatin1String("en")) {
        state().current.reset();
        return;
    }
    const int index = GetLanguageIndexByShortID(name);
    if (index < 0) return;  // unknown: the previous table stays current
    // The table is copied into the shared state, so later loads into languages_ leave the current
    // table as it is.
    state().current = languages_[index].table;
}

// lang_ takes the name even when it is unknown and the previous table stays. Windows are
// retranslated on every call; langChanged fires only when the name differs, with case counting.
void TkoLanguage::SetLang(const QString& name) {
    const std::optional<LanguageTable> before = state().current;
    selectTable(name);
    const bool changed = lang_ != name;
    lang_ = name;
    retranslateAll(before ? &*before : nullptr);
    if (changed) emit langChanged(lang_);
}

// Case-insensitive; the first match wins when a language was loaded more than once.
int TkoLanguage::GetLanguageIndexByShortID(const QString& name) const {
    for (int i = 0; i < languages_.size(); ++i)
        if (languages_[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString TkoLanguage::GetLanguageShortIDByIndex(int index) const {
    if (index < 0 || index >= languages_.size()) return QString();
    return languages_[index].name;
}

// Positions outside the shipped list give an empty id.
QString TkoLanguage::languageIdForPosition(int position) {
    if (position < 0 || position >= kolocal::kShippedLanguageCount) return QString();
    return QString::fromUtf16(kolocal::kShippedLanguages[position]);
}

int TkoLanguage::positionOfLanguageId(const QString& id) {
    for (int i = 0; i < kolocal::kShippedLanguageCount; ++i)
        if (id.compare(QString::fromUtf16(kolocal::kShippedLanguages[i]), Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Returns true only when it switched. An invalid position, or the id already selected (compared
// without case), changes nothing and retranslates nothing.
bool TkoLanguage::applyStoredLanguage(int position) {
    const QString id = languageIdForPosition(position);
    if (id.isEmpty() || lang_.compare(id, Qt::CaseInsensitive) == 0) return false;
    SetLang(id);
    return true;
}

QStringList TkoLanguage::SpecialClassName() const {
    return {QStringLiteral("TMenuItem"), QStringLiteral("TTabControl"), QStringLiteral("TTabSheet"),
            QStringLiteral("TListView"), QStringLiteral("TTreeView"),   QStringLiteral("TStatusBar"),
            QStringLiteral("TComboBoxEx"), QStringLiteral("TkoMenuEx")};
}

// With a null `before`, each callback receives no previous table.
void TkoLanguage::retranslateRegisteredWindows() { retranslateAll(nullptr); }

// --- system language ----------------------------------------------------------

QString TkoLanguage::windowsLanguageId(const QLocale& locale) {
    // Preference: an entry with the locale's territory and a fitting script, then the first entry
    // whose specific script matches, then the first entry of the language. Chinese with simplified
    // script in Malaysia has no exact entry, so it gives "0804" through the script match. German
    // in Belgium falls back to the first German entry, "0407".
    const auto& table = languageIdTable();
    const QLocale::Language language = locale.language();
    const LanguageIdEntry* sameScript = nullptr;
    const LanguageIdEntry* sameLanguage = nullptr;
    for (const LanguageIdEntry& entry : table) {
        if (entry.language != language) continue;
        const bool scriptFits = entry.script == QLocale::AnyScript || entry.script == locale.script();
        if (entry.territory == locale.territory() && scriptFits) return formatLanguageId(entry.id);
        if (!sameScript && entry.script != QLocale::AnyScript && entry.script == locale.script()) sameScript = &entry;
        if (!sameLanguage) sameLanguage = &entry;
    }
    if (sameScript) return formatLanguageId(sameScript->id);
    if (sameLanguage) return formatLanguageId(sameLanguage->id);
    // The C locale and languages absent from the table get the first English id.
    return formatLanguageId(0x0409);  // the C locale and languages without an id
}

QString TkoLanguage::GetOSDefaultLang() { return windowsLanguageId(systemLocale()); }

// Built once, in table order. The id is marked seen only after a locale was accepted, so an entry
// that Qt cannot build does not block a later entry with the same id.
const QList<TkoLanguage::LocaleName>& TkoLanguage::systemLocaleNames() {
    static const QList<LocaleName> names = [] {
        QList<LocaleName> list;
        QSet<quint16> seen;
        for (const LanguageIdEntry& entry : languageIdTable()) {
            if (seen.contains(entry.id)) continue;
            const QLocale locale(entry.language, entry.script, entry.territory);
            if (locale.language() != entry.language) continue;  // Qt has no data for it
            const QString name = locale.nativeLanguageName();
            if (name.isEmpty()) continue;
            seen.insert(entry.id);
            list.append({formatLanguageId(entry.id), name});
        }
        return list;
    }();
    return names;
}

// Case-insensitive match on the id; an unknown id gives an empty string.
QString TkoLanguage::nativeLanguageName(const QString& id) {
    for (const LocaleName& name : systemLocaleNames())
        if (name.id.compare(id, Qt::CaseInsensitive) == 0) return name.nativeName;
    return QString();
}

// Affects every instance, including their later automatic selections.
void TkoLanguage::setSystemLocaleSource(LocaleSource source) { state().localeSource = std::move(source); }

// Used only by components constructed after this call and given no folder of their own.
void TkoLanguage::setDefaultProgramFolder(const QString& folder) { state().defaultProgramFolder = folder; }

// Only the table is removed: registered windows are not retranslated, and the lang_ of every
// instance stays as it was.
void TkoLanguage::resetCurrentTable() { state().current.reset(); }

}  // namespace px

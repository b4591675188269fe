/*
 * Tests the translation layer: the binary language file read and written by kolocal, the sorted
 * LanguageTable lookup, and TkoLanguage, which loads a folder's language file, switches the
 * process-wide current table through SetLang or a stored position, re-translates registered
 * windows and picks a language from the system locale. TranslateText reads that process-wide
 * table, so each fixture test clears the current table, the locale source and the default program
 * folder before and after it runs. Folders are built in temporary directories from
 * kolocal::Contents encoded by the helpers. Two tests read the shipped file from the program
 * folder, and when the build defines PX_KO_LOCAL_WRITER two more run the build's writer tool as a
 * child process and read back what it wrote.
 */
#include "core/services/ko_language.h"

#include "core/tests/language_files.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QRegularExpression>

#include <memory>

using px::LanguageTable;
using px::TkoLanguage;
using px::TranslateText;
namespace kolocal = px::kolocal;

namespace {

using px::testing::threeLanguages;

QString tableText(const QStringList& lines) { return px::testing::languageTableText(lines); }
QByteArray encoded(const kolocal::Contents& contents) { return px::testing::encodedLanguages(contents); }
QString writeFolderWith(const QByteArray& bytes) { return px::testing::languageFolderWith(bytes); }

// Overwrites the four bytes at `at` with `value`, lowest byte first, without inserting anything,
// so `at + 4` must not pass bytes.size(); -1 becomes FF FF FF FF and 0x7FFFFFFF becomes FF FF FF
// 7F.
void putI32(QByteArray& bytes, qsizetype at, qint32 value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((static_cast<quint32>(value) >> (8 * i)) & 0xFF);
}

// Offset of the length field of the n-th language's name (0-based).
qsizetype nameLengthOffset(const kolocal::Contents& c, int n) {
    // The layout is a 4-byte source length, 2 bytes per UTF-16 code unit of source text and a
    // 4-byte language count; each language then takes a 4-byte name length, its name, a 4-byte
    // table length and its table. With a 3-unit source the first name length sits at 4 + 6 + 4 =
    // 14.
    qsizetype at = 4 + 2 * c.sourceText.size() + 4;
    // Skips each earlier language whole, both length fields and both texts, so n = 2 lands on the
    // third language's name length field.
    for (int i = 0; i < n; ++i) at += 4 + 2 * c.languages[i].name.size() + 4 + 2 * c.languages[i].tableText.size();
    return at;
}

// A window's component as the UI makes it, whose re-translation notes each
// call as "<window>:<Apply now>/<Apply before>" instead of walking widgets.
class RecordingLanguage : public TkoLanguage {
public:
    // The callback captures `log` by reference, so the list must outlive the component.
    RecordingLanguage(QObject* window, const QString& folder, QStringList& log)
        : TkoLanguage(window, folder, [&log](QObject* w, const LanguageTable* before) {
              // `before` is the table current before the change; a null one is logged as "none",
              // which marks that no table was set.
              const QString was = before ? before->lookup(QStringLiteral("Apply")) : QStringLiteral("none");
              // TranslateText here already reads the new table, so each entry shows the text after
              // and before the change, such as "first:套用/应用".
              log.append(w->objectName() + QLatin1Char(':') + TranslateText(QStringLiteral("Apply")) + QLatin1Char('/') + was);
          }) {}
};

class LanguageTest : public ::testing::Test {
protected:
    // Reset on both sides so neither a test that ran earlier nor this one's failure leaks a
    // current table or a locale source into the next test.
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        TkoLanguage::resetCurrentTable();
        TkoLanguage::setSystemLocaleSource({});
        TkoLanguage::setDefaultProgramFolder(QString());
    }
};

}  // namespace

// --- the file layout ----------------------------------------------------------

TEST(KoLocalFormat, RoundTripKeepsEveryCodeUnit) {
    kolocal::Contents in;
    // A blank CRLF line and a value holding two "=" must come back unchanged, since the encoder
    // stores raw code units and splits nothing.
    in.sourceText = QStringLiteral("a\r\n\r\nb=c=d\r\n");
    // The middle language has an empty name and an empty table, which must encode as zero lengths
    // and decode as empty strings.
    in.languages = {{"0409", "x=y\r\n"}, {"", ""}, {"0804", QString::fromUtf8("表=\xF0\x9F\x98\x80\r\n")}};
    QByteArray bytes;
    ASSERT_TRUE(kolocal::encode(in, bytes));
    // Lengths count UTF-16 code units, little-endian.
    EXPECT_EQ(static_cast<quint8>(bytes[0]), in.sourceText.size());
    EXPECT_EQ(bytes.mid(1, 3), QByteArray(3, '\0'));

    kolocal::Contents out;
    QString error;
    // The decoder's message is printed only when decoding fails.
    ASSERT_TRUE(kolocal::decode(bytes, out, &error)) << error.toStdString();
    EXPECT_EQ(out.sourceText, in.sourceText);
    ASSERT_EQ(out.languages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out.languages[i].name, in.languages[i].name);
        EXPECT_EQ(out.languages[i].tableText, in.languages[i].tableText);
    }
}

TEST(KoLocalFormat, DamageKeepsWhatPrecedesIt) {
    const kolocal::Contents good = threeLanguages();
    const QByteArray intact = encoded(good);
    // The helper languages are 0409, 0804 and 0404, so the third name is 4 code units long.
    const qsizetype third = nameLengthOffset(good, 2);
    // Skips the third name's length field and its 4 units (8 bytes), landing on the third table's
    // length field.
    const qsizetype thirdTable = third + 4 + 2 * 4;
    struct Case {
        const char* what;
        std::function<QByteArray()> damage;
        int languagesKept;
        bool sourceKept;
    };
    // Each case gives how many languages must still come out whole and whether the source text
    // survived: the decoder keeps every language read completely before the damage and drops the
    // one it was reading.
    const Case cases[] = {
        {"empty file", [] { return QByteArray(); }, 0, false},
        {"cut inside the source length", [&] { return intact.left(2); }, 0, false},
        {"negative source length", [&] { QByteArray b = intact; putI32(b, 0, -1); return b; }, 0, false},
        {"huge source length", [&] { QByteArray b = intact; putI32(b, 0, 0x7FFFFFFF); return b; }, 0, false},
        {"odd source length past the end", [&] { QByteArray b = intact; putI32(b, 0, (b.size() - 4) / 2 + 1); return b; }, 0, false},
        {"cut before the count", [&] { return intact.left(4 + 2 * good.sourceText.size()); }, 0, true},
        {"negative count", [&] { QByteArray b = intact; putI32(b, 4 + 2 * good.sourceText.size(), -3); return b; }, 0, true},
        {"count larger than the file holds", [&] { QByteArray b = intact; putI32(b, 4 + 2 * good.sourceText.size(), 1000000); return b; }, 3, true},
        {"negative name length", [&] { QByteArray b = intact; putI32(b, third, -7); return b; }, 2, true},
        {"huge table length", [&] { QByteArray b = intact; putI32(b, thirdTable, 0x40000000); return b; }, 2, true},
        {"table cut in the middle", [&] { return intact.left(thirdTable + 4 + 10); }, 2, true},
        {"cut inside a length field", [&] { return intact.left(third + 3); }, 2, true},
    };
    // Every case must fail with a non-empty error while still handing back the data read before
    // the damage.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kolocal::Contents out;
        QString error;
        // damage() builds a fresh copy from `intact`, so cases never see each other's changes.
        EXPECT_FALSE(kolocal::decode(c.damage(), out, &error));
        EXPECT_FALSE(error.isEmpty());
        ASSERT_EQ(out.languages.size(), c.languagesKept);
        for (int i = 0; i < c.languagesKept; ++i) {
            EXPECT_EQ(out.languages[i].name, good.languages[i].name);
            EXPECT_EQ(out.languages[i].tableText, good.languages[i].tableText);
        }
        // The source counts as kept only when its length field and all of its code units could be
        // read.
        EXPECT_EQ(out.sourceText == good.sourceText, c.sourceKept);
    }
    // Bytes after the last language are not damage.
    kolocal::Contents out;
    // Decoding stops after the number of languages the count gives, so trailing bytes succeed; the
    // error argument is left out here.
    EXPECT_TRUE(kolocal::decode(intact + QByteArray("junk"), out));
    EXPECT_EQ(out.languages.size(), 3);
}

TEST(KoLocalFormat, LinesEndAtEveryBreakCharacter) {
    struct Case {
        QString text;
        QStringList lines;
    };
    // CR, LF, VT, FF, U+2028 and U+2029 each end a line and CR LF counts as one break; so "\r\r\n"
    // gives an empty line between a and b, and "\n\r" is two breaks; a final break adds no empty
    // line and empty text gives no lines.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"\r\n", {""}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {QStringLiteral("a\rb\nc\vd\fe") + QChar(0x2028) + "f" + QChar(0x2029) + "g", {"a", "b", "c", "d", "e", "f", "g"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(kolocal::splitLines(c.text), c.lines);
        // joinLines must write the lines so that splitting them again gives the same list, the
        // empty middle lines included.
        EXPECT_EQ(kolocal::splitLines(kolocal::joinLines(c.lines)), c.lines);
    }
}

// --- the table lookup ---------------------------------------------------------

TEST(LanguageTableTest, LookupFollowsTheFirstLineOfThatName) {
    // The table sorts its lines and keeps one copy of each identical line; lines without "=" are
    // kept but name nothing.
    const LanguageTable table = LanguageTable::fromText(tableText(
        {"Apply=A2", "Apply=A1", "Apply=A1", "Empty=", "Empty=late", "Eq=x=y", "a=b=c", "Tip=T", "Case=C", "", "NoValue"}));
    // Three lines "Apply=..." are given but only two remain, as the second "Apply=A1" is a
    // duplicate.
    EXPECT_EQ(table.lines().count(QStringLiteral("Apply=A1")), 1) << "an identical line is stored once";
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"Apply", "A1"},    // the line that sorts first
        {"Empty", ""},      // its first line has no value
        {"Eq", "x=y"},      // the value is everything after the first "="
        {"a=b", ""},        // a text holding "=" names no line
        {"case", ""},       // names are case-sensitive
        {"Tip ", ""},       // and compared exactly
        {"NoValue", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(table.lookup(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
    // sourceOf goes the other way, from a value back to the name of its line, and is empty when no
    // line holds that value.
    EXPECT_EQ(table.sourceOf(QStringLiteral("A1")), QStringLiteral("Apply"));
    EXPECT_EQ(table.sourceOf(QStringLiteral("x=y")), QStringLiteral("Eq"));
    EXPECT_TRUE(table.sourceOf(QStringLiteral("missing")).isEmpty());
}

TEST_F(LanguageTest, TranslateTextCases) {
    // Constructing the component loads the folder but chooses no language, so the current table
    // stays unset.
    TkoLanguage language(nullptr, writeFolderWith(encoded(threeLanguages())));
    // Without a current table every text is returned as written.
    EXPECT_EQ(TranslateText(QStringLiteral("Apply")), QStringLiteral("Apply")) << "no table before a choice";
    EXPECT_TRUE(TranslateText(QString()).isEmpty());

    language.SetLang(QStringLiteral("0804"));
    EXPECT_EQ(TranslateText(QStringLiteral("Apply")), QStringLiteral("应用"));
    EXPECT_EQ(TkoLanguage::TranslateText(QStringLiteral("Tip")), QStringLiteral("提示"));
    // Lookup is case-sensitive, so "apply" finds no line and comes back unchanged.
    EXPECT_EQ(TranslateText(QStringLiteral("apply")), QStringLiteral("apply"));
    EXPECT_EQ(TranslateText(QStringLiteral("Unknown text")), QStringLiteral("Unknown text"));
    EXPECT_TRUE(TranslateText(QString()).isEmpty());

    // An unknown name keeps the table but is remembered as Lang.
    language.SetLang(QStringLiteral("0411"));
    EXPECT_EQ(language.lang(), QStringLiteral("0411"));
    EXPECT_EQ(language.GetLanguageIndexByShortID(language.lang()), -1);
    EXPECT_EQ(TranslateText(QStringLiteral("Apply")), QStringLiteral("应用"));

    // "en" drops the table: every text is its own source again.
    language.SetLang(QStringLiteral("en"));
    EXPECT_EQ(TranslateText(QStringLiteral("Apply")), QStringLiteral("Apply"));
}

TEST_F(LanguageTest, IndexAndIdLookups) {
    kolocal::Contents contents = threeLanguages();
    // Two extra languages, "CH" at index 3 and "ch" at index 4, differ only in case.
    contents.languages.append({"CH", tableText({"Apply=first"})});
    contents.languages.append({"ch", tableText({"Apply=second"})});
    TkoLanguage language(nullptr, writeFolderWith(encoded(contents)));
    ASSERT_TRUE(language.lastLoadError().isEmpty()) << language.lastLoadError().toStdString();
    // The three from the helper plus the two appended make five.
    EXPECT_EQ(language.languages().size(), 5);
    EXPECT_EQ(language.GetLanguageShortIDByIndex(1), QStringLiteral("0804"));
    EXPECT_EQ(language.GetLanguageIndexByShortID(QStringLiteral("0804")), 1);
    EXPECT_EQ(language.GetLanguageIndexByShortID(QStringLiteral("0c04")), -1);
    // An index outside 0..4 gives an empty id instead of failing.
    EXPECT_TRUE(language.GetLanguageShortIDByIndex(5).isEmpty());
    EXPECT_TRUE(language.GetLanguageShortIDByIndex(-1).isEmpty());
    // Names ignore case and the first one read wins.
    EXPECT_EQ(language.GetLanguageIndexByShortID(QStringLiteral("cH")), 3);
    language.SetLang(QStringLiteral("ch"));
    // SetLang resolves "ch" the same way, so the table of "CH", whose value is "first", becomes
    // current.
    EXPECT_EQ(TranslateText(QStringLiteral("Apply")), QStringLiteral("first"));
}

TEST_F(LanguageTest, DamagedFileKeepsTheLanguagesBeforeTheDamage) {
    const kolocal::Contents good = threeLanguages();
    QByteArray bytes = encoded(good);
    // A name length of -1 for the third language makes the decoder stop there.
    putI32(bytes, nameLengthOffset(good, 2), -1);  // the third language is damaged
    TkoLanguage language(nullptr, writeFolderWith(bytes));
    // The load reports an error yet keeps the two languages read before the damage.
    EXPECT_FALSE(language.lastLoadError().isEmpty());
    ASSERT_EQ(language.languages().size(), 2);
    language.SetLang(QStringLiteral("0804"));
    EXPECT_EQ(TranslateText(QStringLiteral("Apply")), QStringLiteral("应用"));
    // 0404 is gone with the damage, so SetLang finds nothing and the 0804 table stays current.
    language.SetLang(QStringLiteral("0404"));  // lost with the damage: nothing changes
    EXPECT_EQ(TranslateText(QStringLiteral("Apply")), QStringLiteral("应用"));
}

TEST_F(LanguageTest, MissingFileLeavesTextsAsWritten) {
    // An empty temp folder holds no language file.
    TkoLanguage language(nullptr, px::testing::makeTempDir());
    EXPECT_TRUE(language.languages().isEmpty());
    EXPECT_TRUE(language.lastLoadError().isEmpty()) << "no file is not an error";
    // The stored position maps to 0404 through the fixed list even with no file; the name is taken
    // but no table exists to make current.
    EXPECT_TRUE(language.applyStoredLanguage(2));
    EXPECT_EQ(language.lang(), QStringLiteral("0404"));
    EXPECT_EQ(TranslateText(QStringLiteral("Apply")), QStringLiteral("Apply"));
    EXPECT_EQ(px::currentLanguageTable(), nullptr);
}

// --- registered windows --------------------------------------------------------

// Every language change, through any component, re-translates each registered
// window once, in registration order, with the table current before it; a
// window goes from the list with its component, and a component registered
// without a re-translation, or without an owner, registers nothing.
TEST_F(LanguageTest, RegisteredWindowsFollowEveryChangeInOrderUntilTheirComponentGoes) {
    // All four components read the same encoded folder.
    const QString folder = writeFolderWith(encoded(threeLanguages()));
    QStringList log;
    auto first = std::make_unique<QObject>();
    first->setObjectName(QStringLiteral("first"));
    QObject second;
    second.setObjectName(QStringLiteral("second"));
    QObject plain;
    // Created with `new` and parented to its window, so deleting the window deletes the component.
    new RecordingLanguage(first.get(), folder, log);  // owned by its window
    RecordingLanguage secondLanguage(&second, folder, log);
    // A plain component passes no re-translation and so registers no window.
    TkoLanguage plainLanguage(&plain, folder);
    // With no owner, nothing is registered even though a re-translation is given.
    RecordingLanguage ownerless(nullptr, folder, log);
    EXPECT_TRUE(log.isEmpty()) << "no language is chosen at creation";

    // The change is made through the component that registered nothing, yet both registered
    // windows are walked in order, with no previous table.
    plainLanguage.SetLang(QStringLiteral("0804"));
    EXPECT_EQ(log, (QStringList{"first:应用/none", "second:应用/none"}));
    log.clear();
    // The previous table is now 0804, so each entry shows 0404's text over 0804's.
    secondLanguage.SetLang(QStringLiteral("0404"));
    EXPECT_EQ(log, (QStringList{"first:套用/应用", "second:套用/应用"}));
    log.clear();

    // Deleting the window deletes its component, which leaves the list, so only "second" is walked
    // below.
    first.reset();  // its component goes with it
    secondLanguage.SetLang(QStringLiteral("0409"));
    EXPECT_EQ(log, QStringList{"second:Apply/套用"});
    log.clear();
    // A name not in the list changes no table, yet the windows are walked.
    secondLanguage.SetLang(QStringLiteral("0411"));
    EXPECT_EQ(log, QStringList{"second:Apply/Apply"});
    log.clear();
    // Walking the windows directly passes no previous table, logged as "none".
    TkoLanguage::retranslateRegisteredWindows();
    EXPECT_EQ(log, QStringList{"second:Apply/none"});
}

// --- stored choice and system language --------------------------------------------

TEST_F(LanguageTest, StoredPositionMeansTheFixedLanguageList) {
    // A file that lists its languages in another order.
    kolocal::Contents contents = threeLanguages();
    // After the swap the file order is 0404, 0804, 0409, the reverse of the fixed list.
    std::swap(contents.languages[0], contents.languages[2]);  // 0404, 0804, 0409
    TkoLanguage language(nullptr, writeFolderWith(encoded(contents)));

    // Position 0 means 0409 from the fixed list, whatever the file order, and the 0409 table is
    // found by name.
    EXPECT_TRUE(language.applyStoredLanguage(0));
    EXPECT_EQ(language.lang(), QStringLiteral("0409"));
    EXPECT_EQ(TranslateText(QStringLiteral("Apply")), QStringLiteral("Apply"));
    EXPECT_TRUE(language.applyStoredLanguage(2));
    EXPECT_EQ(language.lang(), QStringLiteral("0404"));
    EXPECT_EQ(TranslateText(QStringLiteral("Apply")), QStringLiteral("套用"));
    // Choosing the language already current returns false and changes nothing.
    EXPECT_FALSE(language.applyStoredLanguage(2)) << "already that language";
    // Positions outside 0..2 are refused and leave lang() as it was.
    EXPECT_FALSE(language.applyStoredLanguage(3));
    EXPECT_FALSE(language.applyStoredLanguage(-1));
    EXPECT_EQ(language.lang(), QStringLiteral("0404"));

    // The stored positions map to ids through this fixed list in both directions.
    const QStringList fixed = {"0409", "0804", "0404"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(TkoLanguage::languageIdForPosition(i), fixed[i]);
        EXPECT_EQ(TkoLanguage::positionOfLanguageId(fixed[i]), i);
    }
    EXPECT_TRUE(TkoLanguage::languageIdForPosition(3).isEmpty());
    EXPECT_EQ(TkoLanguage::positionOfLanguageId(QStringLiteral("0C04")), -1);
}

TEST_F(LanguageTest, SystemLanguageIdComesFromTheLocale) {
    struct Case {
        QLocale locale;
        const char* id;
    };
    const Case cases[] = {
        {QLocale::c(), "0409"},
        {QLocale(QStringLiteral("en_US")), "0409"},
        {QLocale(QStringLiteral("en_GB")), "0809"},
        {QLocale(QStringLiteral("zh_CN")), "0804"},
        {QLocale(QStringLiteral("zh_TW")), "0404"},
        {QLocale(QStringLiteral("zh_HK")), "0C04"},
        {QLocale(QStringLiteral("zh_SG")), "1004"},
        {QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::UnitedStates), "0404"},
        {QLocale(QStringLiteral("de_AT")), "0C07"},
        {QLocale(QLocale::German, QLocale::Belgium), "0407"},  // no id of its own: the language's first
        {QLocale(QStringLiteral("ja_JP")), "0411"},
        {QLocale(QStringLiteral("sr_Latn_RS")), "241A"},
        {QLocale(QLocale::Yiddish), "0409"},  // no id known
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // The locale is given through a replaceable source so each case can stand in for the
        // system's; the capture is used before `c` goes out of scope.
        TkoLanguage::setSystemLocaleSource([&] { return c.locale; });
        // The id follows language and territory; Chinese in traditional script in the United
        // States maps to 0404, German in Belgium falls back to 0407, and the C locale and a
        // language with no known id give 0409.
        EXPECT_EQ(TkoLanguage::GetOSDefaultLang(), QString::fromLatin1(c.id));
    }
    EXPECT_EQ(TkoLanguage::nativeLanguageName(QStringLiteral("0804")), QStringLiteral("简体中文"));
    EXPECT_EQ(TkoLanguage::nativeLanguageName(QStringLiteral("0404")), QStringLiteral("繁體中文"));
    // An unknown id has no native name and gives an empty string.
    EXPECT_TRUE(TkoLanguage::nativeLanguageName(QStringLiteral("FFFF")).isEmpty());
}

TEST_F(LanguageTest, WindowResourcesAppendAndAutoSelectByLocale) {
    // The locale is set before the component is built so the later automatic choice sees Chinese
    // for China.
    TkoLanguage::setSystemLocaleSource([] { return QLocale(QStringLiteral("zh_CN")); });
    QObject window;
    window.setObjectName(QStringLiteral("window"));
    QStringList log;
    RecordingLanguage language(&window, writeFolderWith(encoded(threeLanguages())), log);
    // Creating the component picks no language from the locale, so nothing is translated yet.
    EXPECT_TRUE(log.isEmpty()) << "no language is named after the locale";
    EXPECT_EQ(TranslateText(QStringLiteral("Apply")), QStringLiteral("Apply"));

    kolocal::Contents resources;
    resources.sourceText = tableText({"Apply"});
    resources.languages = {{"CH", tableText({"Apply=应用(窗口)"})}, {"US", tableText({"Apply=Apply"})}};
    // loadResources appends the two window languages after the three from the folder.
    EXPECT_TRUE(language.loadResources(encoded(resources)));
    EXPECT_EQ(language.languages().size(), 5);
    // "US" is the fifth entry, so index 4.
    EXPECT_EQ(language.GetLanguageIndexByShortID(QStringLiteral("US")), 4);
    // The source texts are now those of the appended resources.
    EXPECT_EQ(language.sourceTexts(), QStringList{"Apply"});
    // The locale's abbreviation "ch" matches "CH" ignoring case, so the window's table becomes
    // current and its window is re-translated.
    EXPECT_EQ(TranslateText(QStringLiteral("Apply")), QStringLiteral("应用(窗口)")) << "the locale's abbreviation ch selects CH";
    EXPECT_EQ(log, QStringList{"window:应用(窗口)/none"}) << "and translates the window";
    // The automatic choice makes a table current without recording a name in lang().
    EXPECT_TRUE(language.lang().isEmpty());
}

// --- the shipped file and the build's writer ----------------------------------

TEST_F(LanguageTest, ShippedFileHoldsTheThreeLanguages) {
    // Reads the language file that ships in the program folder, not one made by a helper.
    TkoLanguage language(nullptr, px::testing::programDir());
    ASSERT_TRUE(language.lastLoadError().isEmpty()) << language.lastLoadError().toStdString();
    ASSERT_EQ(language.languages().size(), 3);
    const QStringList sources = language.sourceTexts();
    ASSERT_FALSE(sources.isEmpty());
    for (int i = 0; i < 3; ++i) {
        const auto& entry = language.languages()[i];
        // The shipped languages come in the order of the fixed list used for stored positions.
        EXPECT_EQ(entry.name, TkoLanguage::languageIdForPosition(i));
        // Each table has one line per source text, so no text lacks a translation in any language.
        EXPECT_EQ(entry.table.lines().size(), sources.size()) << "every text is in every language";
    }
    struct Case {
        const char* english;
        const char* simplified;
        const char* traditional;
    };
    const Case cases[] = {
        {"Apply", "应用", "套用"},
        {"Please connect your mouse device!", "请连接您的鼠标！", "請連接您的滑鼠！"},
        {"    Please connect your mouse device before apply new settings!", "    应用新设置前请先连接鼠标！",
         "    套用新設定前請先連接滑鼠！"},
        {"Are your sure you want to delete this macro?", "确定要删除这个宏吗？", "確定要刪除這個巨集嗎？"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        const QString english = QString::fromUtf8(c.english);
        // 0409 maps every text to itself, so English must read as written.
        language.SetLang(QStringLiteral("0409"));
        EXPECT_EQ(TranslateText(english), english);
        language.SetLang(QStringLiteral("0804"));
        EXPECT_EQ(TranslateText(english), QString::fromUtf8(c.simplified));
        language.SetLang(QStringLiteral("0404"));
        EXPECT_EQ(TranslateText(english), QString::fromUtf8(c.traditional));
    }
}

// A word reads one way wherever it is shown: the dialogs' CANCEL as the
// main window's Cancel, and no Chinese text spaces its characters apart.
TEST_F(LanguageTest, ShippedFileWritesEachWordOneWayInEachLanguage) {
    TkoLanguage language(nullptr, px::testing::programDir());
    ASSERT_TRUE(language.lastLoadError().isEmpty()) << language.lastLoadError().toStdString();
    // Matches two Han characters with whitespace between them, such as characters spaced apart.
    const QRegularExpression spacedApart(QStringLiteral("\\p{Han}\\s+\\p{Han}"));
    for (const char* id : {"0804", "0404"}) {
        SCOPED_TRACE(id);
        language.SetLang(QString::fromLatin1(id));
        // The upper-case and mixed-case source texts must share one translation in each Chinese
        // language.
        EXPECT_EQ(TranslateText(QStringLiteral("CANCEL")), TranslateText(QStringLiteral("Cancel")));
        // And that translation must differ from the English source.
        EXPECT_NE(TranslateText(QStringLiteral("CANCEL")), QStringLiteral("CANCEL"));
        for (const QString& source : language.sourceTexts()) {
            const QString shown = TranslateText(source);
            EXPECT_FALSE(spacedApart.match(shown).hasMatch()) << source.toStdString() << " reads " << shown.toStdString();
        }
    }
    // Leaves English current for any check that runs before TearDown.
    language.SetLang(QStringLiteral("0409"));
}

#ifdef PX_KO_LOCAL_WRITER
namespace {

// exitCode is -1 when the tool did not finish or crashed; error holds what it wrote to standard
// error.
struct WriterRun {
    int exitCode;
    QString error;
};

WriterRun runWriter(const QString& source, const QString& output) {
    QProcess process;
    // PX_KO_LOCAL_WRITER is the path of the writer tool, which takes a source file and an output
    // path.
    process.start(QStringLiteral(PX_KO_LOCAL_WRITER), {source, output});
    // Waits at most 60000 ms; a hung tool counts as a failure with a message of its own.
    if (!process.waitForFinished(60000)) return {-1, QStringLiteral("did not finish")};
    // A crash is reported as -1 so it cannot pass as exit code 0.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

// EXPECT rather than ASSERT, since a non-void helper cannot use ASSERT; a failed open lets the
// writer report the missing file.
QString writeSource(const QString& folder, const QByteArray& bytes) {
    const QString path = QDir(folder).filePath(QStringLiteral("texts.tsv"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

}  // namespace

TEST_F(LanguageTest, WriterOutputRoundTripsThroughTheReader) {
    const QString folder = px::testing::makeTempDir(QStringLiteral("writer"));
    // Carries a byte order mark, a comment line, a blank line, CR LF and LF endings, leading
    // spaces in every column, an "=" in the translations and a line starting with "#" that holds
    // tabs.
    const QByteArray source =
        "\xEF\xBB\xBF# comment line\r\n"
        "\r\n"
        "OK\t\xE7\xA1\xAE\xE5\xAE\x9A\t\xE7\xA2\xBA\xE5\xAE\x9A\r\n"
        "    Leading spaces\t  lead\t   lead\n"
        "Sum\ta=b\tc=d\n"
        "#not a text\tx\ty\n";
    // ko.local in the same folder is what the component loads below.
    ASSERT_EQ(runWriter(writeSource(folder, source), QDir(folder).filePath("ko.local")).exitCode, 0);

    TkoLanguage language(nullptr, folder);
    ASSERT_TRUE(language.lastLoadError().isEmpty()) << language.lastLoadError().toStdString();
    ASSERT_EQ(language.languages().size(), 3);
    // Comment and blank lines produce no text; the rest come out sorted, and a leading space sorts
    // before letters, so "    Leading spaces" comes first.
    EXPECT_EQ(language.sourceTexts(), (QStringList{"    Leading spaces", "OK", "Sum"}));
    language.SetLang(QStringLiteral("0804"));
    EXPECT_EQ(TranslateText(QStringLiteral("OK")), QStringLiteral("确定"));
    // Leading spaces in the translation column are kept as written.
    EXPECT_EQ(TranslateText(QStringLiteral("    Leading spaces")), QStringLiteral("  lead"));
    // An "=" in a translation is allowed, as the lookup takes everything after the first "=".
    EXPECT_EQ(TranslateText(QStringLiteral("Sum")), QStringLiteral("a=b"));
    // The line starting with "#" was a comment, so its text has no translation.
    EXPECT_EQ(TranslateText(QStringLiteral("#not a text")), QStringLiteral("#not a text"));
    language.SetLang(QStringLiteral("0404"));
    EXPECT_EQ(TranslateText(QStringLiteral("OK")), QStringLiteral("確定"));
    language.SetLang(QStringLiteral("0409"));
    // The 0409 table gives the English text itself.
    EXPECT_EQ(TranslateText(QStringLiteral("Sum")), QStringLiteral("Sum"));
}

TEST_F(LanguageTest, WriterRefusesABrokenSourceAndKeepsTheOldFile) {
    struct Case {
        const char* what;
        QByteArray source;
    };
    // Each case is a source the writer must reject: wrong column counts, an empty translation, an
    // "=" in the English text, a line break inside a text, a repeated text, bytes that are not
    // UTF-8 and a file with no texts.
    const Case cases[] = {
        {"two columns", "OK\tx\n"},
        {"four columns", "OK\tx\ty\tz\n"},
        {"missing translation", "OK\t\ty\n"},
        {"equals sign in the English text", "a=b\tx\ty\n"},
        {"line break inside a text", "OK\tx\vy\tz\n"},
        {"the same text twice", "OK\tx\ty\nOK\tx\ty\n"},
        {"not UTF-8", "OK\t\xFF\xFE\ty\n"},
        {"no texts at all", "# only a comment\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = px::testing::makeTempDir(QStringLiteral("writer"));
        const QString output = QDir(folder).filePath("ko.local");
        // An existing output is written first so the check can see that a refused run leaves it
        // untouched.
        QFile old(output);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous");
        old.close();
        const WriterRun run = runWriter(writeSource(folder, c.source), output);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_FALSE(run.error.isEmpty());
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        // The old output keeps exactly its bytes, so a failed run neither truncates nor replaces
        // it.
        EXPECT_EQ(old.readAll(), QByteArray("previous"));
    }
}
#endif

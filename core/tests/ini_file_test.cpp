/*
 * Checks IniFile against the Windows profile-string rules. Section and key lookups ignore case and
 * surrounding blanks, the first occurrence wins, and surrounding quotes are stripped. Integers
 * parse or fall back to the default, encodings and line endings are detected, and files that
 * cannot be loaded read as empty. Input comes either from a file written by writeFile into a temp
 * folder or straight from bytes through fromBytes. Every read goes through a const IniFile after
 * loading.
 */
#include "core/services/ini_file.h"

#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>

using px::IniFile;

namespace {

// Returns the path even when the file could not be opened, so a test then sees an unloaded IniFile
// rather than failing here.
QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = px::testing::makeTempDir(QStringLiteral("ini")) + QLatin1Char('/') + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
}

// A config.ini as shipped, with the traps the Windows reader lets through.
const char* const kConfig =
    "; shipped configuration\n"
    "orphan=before any section\n"
    "[IncludeHIDDeviceList]\n"
    "id1=HID\\VID_1209&PID_0001&MI_00\n"
    "ID2 = HID\\VID_1209&PID_0001 \n"
    "id3=\n"
    "id1=second id1 is ignored\n"
    "; id4=commented out\n"
    "a line without equals\n"
    "[ DEVICE ]\n"
    "InfFileName=\"velmar00001.inf\"\n"
    "FileName='single.sys'\n"
    "Odd=\"half quoted\n"
    "Inner=a \"b\" c\n"
    "DriverVer=03/25/2010,1.0.0.1\n"
    "Comment=value ; not a comment\n"
    "Equals=a=b\n"
    "WHQL=1\n"
    "[includehiddevicelist]\n"
    "id4=from a repeated section\n"
    "[Empty]\n"
    "[Broken\n"
    "lost=1\n";

TEST(IniFile, LookupsFollowTheProfileStringRules) {
    const IniFile ini(writeFile(QStringLiteral("config.ini"), kConfig));
    ASSERT_TRUE(ini.isLoaded()) << ini.errorString().toStdString();
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const QString def = QStringLiteral("<default>");
    const Case cases[] = {
        {"IncludeHIDDeviceList", "id1", "HID\\VID_1209&PID_0001&MI_00"},  // backslash and & verbatim, first wins
        {"includehiddevicelist", "Id2", "HID\\VID_1209&PID_0001"},        // case, blanks trimmed
        {"IncludeHIDDeviceList", "id3", ""},                              // empty value is not the default
        {"IncludeHIDDeviceList", "id4", "<default>"},                     // comment; repeated section ignored
        {"IncludeHIDDeviceList", "a line without equals", "<default>"},
        {"DEVICE", "InfFileName", "velmar00001.inf"},                    // quotes stripped
        {"device", "FileName", "single.sys"},
        {"DEVICE", "Odd", "\"half quoted"},
        {"DEVICE", "Inner", "a \"b\" c"},
        {"DEVICE", "DriverVer", "03/25/2010,1.0.0.1"},                    // comma kept
        {"DEVICE", "Comment", "value ; not a comment"},
        {"DEVICE", "Equals", "a=b"},
        {"DEVICE", "Missing", "<default>"},
        {"Nowhere", "id1", "<default>"},
        {"", "orphan", "<default>"},
        {"Broken", "lost", "<default>"},
    };
    // Each failure names the section and key of its case.
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), def).toStdString(), c.expected)
            << c.section << "/" << c.key;

    // Keys come in file order with their first spelling, ID2 as written. The duplicate id1, the
    // commented id4, the line without '=' and the repeated section's key are not listed.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("includeHIDdevicelist")),
              (QStringList{QStringLiteral("id1"), QStringLiteral("ID2"), QStringLiteral("id3")}));
    EXPECT_TRUE(ini.ReadSection(QStringLiteral("Empty")).isEmpty());
    EXPECT_TRUE(ini.ReadSection(QStringLiteral("Nowhere")).isEmpty());
    // Section names are trimmed, so "[ DEVICE ]" gives DEVICE. The repeated section is not listed
    // again, and the unclosed "[Broken" is no section, nor does its lost=1 fall into Empty.
    EXPECT_EQ(ini.ReadSections(),
              (QStringList{QStringLiteral("IncludeHIDDeviceList"), QStringLiteral("DEVICE"), QStringLiteral("Empty")}));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("empty")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("IncludeHIDDeviceList"), QStringLiteral("ID3")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("IncludeHIDDeviceList"), QStringLiteral("id4")));
}

TEST(IniFile, EveryNameItListsCanBeReadBack) {
    // Names with characters around them that are not the blanks the reader
    // trims: each is listed, and each listed name reads its own value.
    const QByteArray file = QByteArray("[s]\n\x0bk=1\n\xc2\xa0nb=2\n k3 =3\n\tk4\t=4\n[\x0bsec]\nx=5\n[ t ]\ny=6\n");
    const IniFile ini = IniFile::fromBytes(file);
    const QStringList sections = ini.ReadSections();
    // The sections are s, the one whose name starts with a vertical tab, and t trimmed of its
    // spaces.
    ASSERT_EQ(sections.size(), 3);
    int values = 0;
    for (const QString& section : sections) {
        ASSERT_TRUE(ini.SectionExists(section)) << section.toStdString();
        for (const QString& key : ini.ReadSection(section)) {
            EXPECT_TRUE(ini.ValueExists(section, key)) << section.toStdString() << "/" << key.toStdString();
            EXPECT_NE(ini.ReadString(section, key, QStringLiteral("<default>")), QStringLiteral("<default>"));
            ++values;
        }
    }
    // Four keys in s plus x and y give 6.
    EXPECT_EQ(values, 6);
    // The same one rule from the caller's side: blanks and case do not count.
    EXPECT_EQ(ini.ReadString(QStringLiteral(" S "), QStringLiteral("\x0bK"), QString()), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("\tk3 "), QString()), QStringLiteral("3"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("t"), QStringLiteral("y"), QString()), QStringLiteral("6"));
    // A vertical tab is part of the name, not a blank.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("s"), QStringLiteral("k")));
}

TEST(IniFile, IntegersParseOrFallBackToTheDefault) {
    struct Case {
        const char* text;
        std::int32_t expected;  // with default 99
    };
    // Hex takes a 0x/0X or $ prefix and is read as 32 bits, so 0xFFFFFFFF wraps to -1. Values past
    // 32 bits, trailing text, empty text and inner blanks give the default; outer blanks and
    // quotes are stripped first.
    const Case cases[] = {
        {"12", 12},           {"-7", -7},           {"+3", 3},          {" 5 ", 5},
        {"0x1F", 31},         {"0X1f", 31},         {"$ff", 255},       {"0xFFFFFFFF", -1},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"2147483648", 99},   {"0x100000000", 99},  {"abc", 99},        {"12abc", 99},
        {"", 99},             {"0x", 99},           {"1.5", 99},        {"- 1", 99},
        {"\"42\"", 42},
    };
    QByteArray text = "[S]\n";
    // Key i holds case i, so the keys run k0 to k18.
    for (std::size_t i = 0; i < std::size(cases); ++i) text += "k" + QByteArray::number(qulonglong(i)) + "=" + cases[i].text + "\n";
    const IniFile ini = IniFile::fromBytes(text);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("k%1").arg(i), 99), cases[i].expected)
            << "\"" << cases[i].text << "\"";
    // A missing key gives the default, -4 here.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("absent"), -4), -4);
}

TEST(IniFile, ReadsEveryEncodingAndLineEndingTheSame) {
    const QString text = QStringLiteral("[Lang]\nname=中文 Ä\nid=0804\n");
    QByteArray crlf = text.toUtf8();
    crlf.replace("\n", "\r\n");
    QByteArray cr = text.toUtf8();
    cr.replace("\n", "\r");
    QStringEncoder le(QStringConverter::Utf16LE), be(QStringConverter::Utf16BE);
    struct Case {
        const char* what;
        QByteArray bytes;
        QString name;
    };
    // Each form must yield the same name and id. The Latin-1 case is not valid UTF-8 and must fall
    // back to Latin-1, and it also lacks a final newline.
    const Case cases[] = {
        {"UTF-8", text.toUtf8(), QStringLiteral("中文 Ä")},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + text.toUtf8(), QStringLiteral("中文 Ä")},
        {"UTF-16LE with BOM", "\xFF\xFE" + QByteArray(le(text)), QStringLiteral("中文 Ä")},
        {"UTF-16BE with BOM", "\xFE\xFF" + QByteArray(be(text)), QStringLiteral("中文 Ä")},
        {"CR LF", crlf, QStringLiteral("中文 Ä")},
        {"CR", cr, QStringLiteral("中文 Ä")},
        {"Latin-1", QByteArray("[Lang]\nname=\xC4rger\nid=0804"), QStringLiteral("Ärger")},
    };
    for (const Case& c : cases) {
        const IniFile ini(writeFile(QStringLiteral("lang.ini"), c.bytes));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Lang"), QStringLiteral("name"), {}), c.name) << c.what;
        // Section and key lookups ignore case in every encoding.
        EXPECT_EQ(ini.ReadString(QStringLiteral("LANG"), QStringLiteral("ID"), {}), QStringLiteral("0804")) << c.what;
        // The byte-order mark must not stick to the first section's name.
        EXPECT_EQ(ini.ReadSections(), QStringList{QStringLiteral("Lang")}) << c.what;
    }
}

TEST(IniFile, MissingOrOversizedFilesReadAsEmpty) {
    // A path in a fresh temp folder that was never written.
    const IniFile missing(px::testing::makeTempDir() + QStringLiteral("/config.ini"));
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_FALSE(missing.errorString().isEmpty());
    EXPECT_EQ(missing.ReadString(QStringLiteral("specialversion"), QStringLiteral("VERSION"), QStringLiteral("V1")),
              QStringLiteral("V1"));
    EXPECT_EQ(missing.ReadInteger(QStringLiteral("OtherConfig"), QStringLiteral("NoLogo"), 0), 0);
    EXPECT_TRUE(missing.ReadSection(QStringLiteral("HelpFiles")).isEmpty());

    // The valid 8 bytes plus kMaxFileSize more exceed the limit, so the whole file is refused and
    // even k=v at its top is not read.
    QByteArray huge = "[S]\nk=v\n";
    huge += QByteArray(IniFile::kMaxFileSize, ';');
    const IniFile big(writeFile(QStringLiteral("big.ini"), huge));
    EXPECT_FALSE(big.isLoaded());
    EXPECT_EQ(big.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));

    // A folder in place of the file is no file either.
    const IniFile folder(px::testing::makeTempDir());
    EXPECT_FALSE(folder.isLoaded());
}

}  // namespace

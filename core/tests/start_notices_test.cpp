#include "core/services/start_notices.h"

#include "core/services/ko_language.h"
#include "platform/emulation/emulation_folder.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace px;

namespace {

class StartNoticesTest : public ::testing::Test {
protected:
    void TearDown() override { TkoLanguage::resetCurrentTable(); }
    TkoLanguage language{nullptr, px::testing::programDir()};
};

}  // namespace

// The details of the notices are the programs' own sentences: they are
// shown in the language chosen, and the paths in them stay exactly as they
// are. The sentences come from the layers that make them, so a changed
// sentence that lost its translation fails here.
TEST_F(StartNoticesTest, TheDetailsAreTranslatedAndTheirPathsKept) {
    const QString sandbox = px::testing::makeTempDir(QStringLiteral("notices"));
    const QString linked = sandbox + QStringLiteral("/linked emulation");
    ASSERT_TRUE(QDir().mkpath(linked));
    ASSERT_TRUE(QFile::link(sandbox, linked + QStringLiteral("/machine")));
    const QString shared = sandbox + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    const QString kept = sandbox + QStringLiteral("/registry/profilesettinggroup.pfd.v.damaged-20261217-053300");

    struct Case {
        QString detail;
        QString path;  // what must stay as it is
        const char* simplified;
        const char* traditional;
    };
    const Case cases[] = {
        {emulation::folderProblem(linked), linked + QStringLiteral("/machine"), "是符号链接", "是符號連結"},
        {emulation::folderProblem(shared), shared, "其他用户可以更改", "其他使用者可以變更"},
        {storeDamageNotice(QStringLiteral("ProfileSettingGroup.pfd"), kept, true).detail, kept, "原样内容已保存在", "原樣內容已保存在"},
        {storeDamageNotice(sandbox + QStringLiteral("/Profile3.pfd"), QString(), true).detail, sandbox + QStringLiteral("/Profile3.pfd"),
         "保持原样", "保持原樣"},
        {skinNotice(sandbox + QStringLiteral("/Images/0409"), {})->detail, sandbox + QStringLiteral("/Images/0409"), "不见了", "不見了"},
        {skinNotice(sandbox, {sandbox + QStringLiteral("/a.png"), sandbox + QStringLiteral("/b.png")})->detail,
         sandbox + QStringLiteral("/a.png"), "及另外 1 个文件", "及另外 1 個檔案"},
        {QStringLiteral("/run/user/1000/px740 is not a folder of this user's alone"), QStringLiteral("/run/user/1000/px740"),
         "不是仅属于此用户的文件夹", "不是僅屬於此使用者的資料夾"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail.toStdString());
        ASSERT_TRUE(c.detail.contains(c.path));
        language.SetLang(QStringLiteral("0409"));
        EXPECT_EQ(shownDetail(c.detail), c.detail);
        for (const auto& [id, words] : {std::pair{"0804", c.simplified}, std::pair{"0404", c.traditional}}) {
            language.SetLang(QString::fromLatin1(id));
            const QString shown = shownDetail(c.detail);
            EXPECT_TRUE(shown.contains(QString::fromUtf8(words))) << id << ": " << shown.toStdString();
            EXPECT_TRUE(shown.contains(c.path)) << id << ": " << shown.toStdString();
            for (const char* english : {"symbolic", "Kept", "is missing", "cannot be", "folder"})
                EXPECT_FALSE(shown.contains(QLatin1String(english))) << id << ": " << shown.toStdString();
        }
    }
    // A line of no known sentence, and a path holding "%2", stay as they are.
    language.SetLang(QStringLiteral("0804"));
    EXPECT_EQ(shownDetail(QStringLiteral("/opt/px740/config.ini")), QStringLiteral("/opt/px740/config.ini"));
    EXPECT_EQ(shownDetail(QStringLiteral("/tmp/%2 is missing")), QStringLiteral("/tmp/%2 不见了"));
}

// ko.local missing, damaged, or whole.
TEST_F(StartNoticesTest, TheLanguageFileIsToldWhenMissingOrDamaged) {
    const QString folder = px::testing::makeTempDir(QStringLiteral("program"));
    const auto missing = languageFileNotice(folder, QString());
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->text, QString::fromLatin1(start_text::kLanguageMissing));
    EXPECT_EQ(missing->detail, folder + QStringLiteral("/ko.local is missing"));

    QFile damaged(folder + QStringLiteral("/ko.local"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a language file");
    damaged.close();
    TkoLanguage reader(nullptr, folder);
    const auto told = languageFileNotice(folder, reader.lastLoadError());
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->text, QString::fromLatin1(start_text::kLanguageDamaged));
    EXPECT_TRUE(told->detail.contains(folder + QStringLiteral("/ko.local"))) << told->detail.toStdString();

    EXPECT_FALSE(languageFileNotice(px::testing::programDir(), QString()).has_value());
}

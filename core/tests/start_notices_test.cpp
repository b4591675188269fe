#include "core/services/start_notices.h"

#include "core/services/ko_language.h"
#include "platform/emulation/emulation_folder.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/ipc/single_instance.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <vector>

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
    // What Tuner says when its runtime folder is not its own: a folder of
    // another user's in the place of it.
    const QString runtime = sandbox + QStringLiteral("/runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::link(sandbox, runtime + QStringLiteral("/px740")));
    const QByteArray savedRuntime = qgetenv(ipc::kRuntimeVariable);
    qputenv(ipc::kRuntimeVariable, QFile::encodeName(runtime));
    ipc::SingleInstance lock(QStringLiteral("TPX740CfgMain"));
    EXPECT_FALSE(lock.tryAcquire());
    const QString runtimeProblem = lock.problem();
    qputenv(ipc::kRuntimeVariable, savedRuntime);

    struct Case {
        QString detail;
        QString path;  // what must stay as it is
        const char* simplified;
        const char* traditional;
    };
    const Case cases[] = {
        {emulation::folderProblem(linked), linked + QStringLiteral("/machine"), "是符号链接", "是符號連結"},
        {emulation::folderProblem(shared), shared, "其他用户可以更改", "其他使用者可以變更"},
        {storeDamageNotice(QStringLiteral("ProfileSettingGroup.pfd"), kept, false, true).detail, kept, "原样内容已保存在", "原樣內容已保存在"},
        {storeDamageNotice(sandbox + QStringLiteral("/Profile3.pfd"), QString(), false, true).detail, sandbox + QStringLiteral("/Profile3.pfd"),
         "无法读取", "無法讀取"},
        {storeDamageNotice(sandbox + QStringLiteral("/Profile3.pfd"), QString(), true, false).detail, sandbox + QStringLiteral("/Profile3.pfd"),
         "无法复制", "無法複製"},
        {skinNotice(sandbox + QStringLiteral("/Images/0409"), {})->detail, sandbox + QStringLiteral("/Images/0409"), "不见了", "不見了"},
        {skinNotice(sandbox, {sandbox + QStringLiteral("/a.png"), sandbox + QStringLiteral("/b.png")})->detail,
         sandbox + QStringLiteral("/a.png"), "及另外 1 个文件", "及另外 1 個檔案"},
        {runtimeProblem, runtime + QStringLiteral("/px740"), "无法成为仅属于此用户的文件夹", "無法成為僅屬於此使用者的資料夾"},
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

// Every sentence that the layers below name for a notice's detail has its
// row in each language: shown under Chinese, nothing of it stays English
// but what fills its places.
TEST_F(StartNoticesTest, EverySentenceOfTheLayersIsTranslated) {
    std::vector<const char*> sentences(std::begin(emulation::reason::kAll), std::end(emulation::reason::kAll));
    sentences.insert(sentences.end(), std::begin(ipc::reason::kAll), std::end(ipc::reason::kAll));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    for (const char* sentence : sentences) {
        SCOPED_TRACE(sentence);
        // Each place filled with a path, as the layers fill them.
        const QString path = QStringLiteral("/home/someone/.cache/px740-runtime");
        QString detail = QString::fromLatin1(sentence);
        for (const char* place : {"%1", "%2"}) detail.replace(QLatin1String(place), path);
        language.SetLang(QStringLiteral("0409"));
        EXPECT_EQ(shownDetail(detail), detail);
        for (const char* id : {"0804", "0404"}) {
            language.SetLang(QString::fromLatin1(id));
            QString shown = shownDetail(detail);
            EXPECT_EQ(shown.count(path), detail.count(path)) << id << ": " << shown.toStdString();
            shown.remove(path);
            EXPECT_FALSE(shown.contains(latin)) << id << ": " << shown.toStdString();
        }
    }
}

// What a file or a folder that cannot be read or written gives (the
// message of the files layer, as a message dialog shows it beneath its
// text): each of its sentences, with each of the system's texts a user
// meets on saving, is wholly in the language chosen but for the path; a
// system text of no row stays as the system gives it. The sentences are
// read from the layer that makes them, so a new one without its row fails.
TEST_F(StartNoticesTest, TheFileFaultsAreTranslatedAndTheirPathsKept) {
    // The first words of each sentence, and whether the system's text follows.
    const std::map<QString, bool> made = {
        {QStringLiteral("Cannot open"), true},
        {QStringLiteral("Cannot create a file in"), true},
        {QStringLiteral("Cannot follow the links of"), true},
        {QStringLiteral("Cannot follow the link"), true},
        {QStringLiteral("Changed while written:"), true},
        {QStringLiteral("Cannot write"), true},
        {QStringLiteral("Cannot set the permissions of"), true},
        {QStringLiteral("Cannot flush"), true},
        {QStringLiteral("Cannot replace"), true},
        {QStringLiteral("Cannot read"), true},
        {QStringLiteral("Cannot create the folder"), true},
        {QStringLiteral("No file name in"), false},
        {QStringLiteral("Not following the link of another user"), false},
        {QStringLiteral("Not a regular file:"), false},
        {QStringLiteral("Write interrupted before replacing"), false},
        {QStringLiteral("File larger than %1 bytes:"), false},
        {QStringLiteral("Not a folder:"), false},
    };
    QFile source(px::testing::sourceDir() + QStringLiteral("/platform/registry/atomic_file.cpp"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString code = QString::fromUtf8(source.readAll());
    QSet<QString> inSource;
    static const QRegularExpression sentence(QStringLiteral("QStringLiteral\\(\"([A-Z][^\"]*)\"\\)"));
    for (auto it = sentence.globalMatch(code); it.hasNext();) inSource.insert(it.next().captured(1));
    QSet<QString> listed;
    for (const auto& [what, withError] : made) listed.insert(what);
    EXPECT_EQ(inSource, listed) << "a sentence of the files layer has no case here";

    const int errors[] = {EACCES, EPERM, ENOSPC, EROFS, EDQUOT, ENOENT, ENOTDIR, EISDIR, EIO, ENAMETOOLONG, ELOOP, EAGAIN};
    const QString path = QStringLiteral("/home/someone/Documents/Gaming Mouse Profiles/Profile1_Macros/");
    QStringList details;
    for (const auto& [what, withError] : made) {
        const QString words = what.contains(QLatin1String("%1")) ? what.arg(4096) : what;
        if (!withError) {
            details << QStringLiteral("%1 \"%2\"").arg(words, path);
            continue;
        }
        for (const int err : errors)
            details << QStringLiteral("%1 \"%2\": %3").arg(words, path, QString::fromLocal8Bit(std::strerror(err)));
    }
    // What the macro folder says of itself, the name in the place of the path.
    details << QStringLiteral("No macro folder is set")
            << QStringLiteral("The macro name \"%1\" cannot name a file in the macro folder").arg(path);

    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    for (const QString& detail : details) {
        SCOPED_TRACE(detail.toStdString());
        language.SetLang(QStringLiteral("0409"));
        EXPECT_EQ(shownDetail(detail), detail);
        for (const char* id : {"0804", "0404"}) {
            language.SetLang(QString::fromLatin1(id));
            QString shown = shownDetail(detail);
            EXPECT_EQ(shown.count(path), detail.count(path)) << id << ": " << shown.toStdString();
            shown.remove(path);
            EXPECT_FALSE(shown.contains(latin)) << id << ": " << shown.toStdString();
        }
    }

    // A system text of no row is kept as it is, after the translated sentence.
    const QString unknown = QString::fromLocal8Bit(std::strerror(ENOEXEC));
    language.SetLang(QStringLiteral("0804"));
    EXPECT_EQ(shownDetail(QStringLiteral("Cannot open \"%1\": %2").arg(path, unknown)),
              QStringLiteral("无法打开“%1”：%2").arg(path, unknown));
    language.SetLang(QStringLiteral("0404"));
    EXPECT_EQ(shownDetail(QStringLiteral("Cannot write \"%1\": %2").arg(path, unknown)),
              QStringLiteral("無法寫入「%1」：%2").arg(path, unknown));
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

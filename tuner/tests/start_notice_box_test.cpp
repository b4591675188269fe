#include "tuner/frame/start_notice_box.h"

#include "core/services/ko_language.h"
#include "testing/program_folder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>

using namespace px;

// The notice of a missing skin comes before the main window, so before Qt's
// own translation: its one button speaks the table's language, as the text
// above it does.
TEST(PlainNotice, ItsButtonSpeaksTheLanguageOfTheTable) {
    struct Case {
        const char* id;
        const char* ok;
    };
    for (const Case c : {Case{"0409", "OK"}, Case{"0804", "确定"}, Case{"0404", "確定"}}) {
        SCOPED_TRACE(c.id);
        TkoLanguage language(nullptr, px::testing::programDir());
        language.SetLang(QString::fromLatin1(c.id));
        const auto box = makePlainNotice(QStringLiteral("Tuner"), QStringLiteral("text"), QStringLiteral("/opt/px740/Images"));
        ASSERT_EQ(box->buttons().size(), 1);
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), QString::fromUtf8(c.ok));
        EXPECT_EQ(box->informativeText(), QStringLiteral("/opt/px740/Images"));
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        TkoLanguage::resetCurrentTable();
    }
}

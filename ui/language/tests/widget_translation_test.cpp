#include "ui/language/widget_translation.h"

#include "core/services/ko_local_format.h"
#include "core/tests/language_files.h"
#include "testing/sandbox.h"
#include "ui/language/self_translating.h"
#include "ui/language/window_language.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

using px::TkoLanguage;
using px::TranslateText;
using px::WindowLanguage;
namespace kolocal = px::kolocal;

namespace {

using px::testing::threeLanguages;

QString writeFolderWith(const kolocal::Contents& contents) {
    return px::testing::languageFolderWith(px::testing::encodedLanguages(contents));
}

class WidgetTranslationTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        TkoLanguage::resetCurrentTable();
        TkoLanguage::setSystemLocaleSource({});
        TkoLanguage::setDefaultProgramFolder(QString());
    }
};

}  // namespace

// --- windows ------------------------------------------------------------------

namespace {

// A window with one of every kind of text the walk handles or must leave alone.
struct SampleWindow {
    QWidget window;
    QLabel* label;
    QPushButton* button;
    QCheckBox* check;
    QGroupBox* group;
    QLineEdit* edit;
    QComboBox* combo;
    QTabWidget* tabs;
    QLabel* pageLabel;
    QMenu* menu;
    QAction* action;
    QLabel* inMenu;

    SampleWindow() {
        window.setWindowTitle(QStringLiteral("Gaming Mouse Driver"));
        window.setToolTip(QStringLiteral("Tip"));
        auto* layout = new QVBoxLayout(&window);
        label = new QLabel(QStringLiteral("Apply"));
        label->setToolTip(QStringLiteral("Cancel"));
        button = new QPushButton(QStringLiteral("Cancel"));
        check = new QCheckBox(QStringLiteral("Tip"));
        group = new QGroupBox(QStringLiteral("Apply"));
        edit = new QLineEdit(QStringLiteral("Apply"));  // what the user typed
        combo = new QComboBox;
        combo->addItem(QStringLiteral("Apply"));
        combo->setToolTip(QStringLiteral("Tip"));
        tabs = new QTabWidget;
        auto* page = new QWidget;
        pageLabel = new QLabel(QStringLiteral("Cancel"), page);
        tabs->addTab(page, QStringLiteral("Apply"));
        menu = new QMenu(QStringLiteral("Apply"), &window);
        action = menu->addAction(QStringLiteral("Cancel"));
        inMenu = new QLabel(QStringLiteral("Apply"), menu);
        for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(button), static_cast<QWidget*>(check),
                           static_cast<QWidget*>(group), static_cast<QWidget*>(edit), static_cast<QWidget*>(combo),
                           static_cast<QWidget*>(tabs)})
            layout->addWidget(w);
    }

    // Captions and hints the walk owns, in a fixed order.
    QStringList walked() const {
        return {window.windowTitle(), window.toolTip(), label->text(), label->toolTip(),
                button->text(),       check->text(),    group->title(), pageLabel->text()};
    }
    // Texts that belong to the user or to the window's own code.
    QStringList leftAlone() const {
        return {edit->text(), combo->itemText(0), combo->toolTip(), tabs->tabText(0),
                menu->title(), action->text(), inMenu->text()};
    }
};

const QStringList kEnglish = {"Gaming Mouse Driver", "Tip", "Apply", "Cancel", "Cancel", "Tip", "Apply", "Cancel"};
const QStringList kSimplified = {"游戏鼠标驱动程序", "提示", "应用", "取消", "取消", "提示", "应用", "取消"};
const QStringList kTraditional = {"遊戲滑鼠驅動程式", "提示", "套用", "取消", "取消", "提示", "套用", "取消"};

}  // namespace

TEST_F(WidgetTranslationTest, SwitchingLanguagesRestoresEveryCaption) {
    SampleWindow sample;
    WindowLanguage language(&sample.window, writeFolderWith(threeLanguages()));
    const QStringList untouched = sample.leftAlone();

    language.SetLang(QStringLiteral("0804"));
    EXPECT_EQ(sample.walked(), kSimplified);
    language.SetLang(QStringLiteral("0404"));
    EXPECT_EQ(sample.walked(), kTraditional);
    language.SetLang(QStringLiteral("0409"));
    EXPECT_EQ(sample.walked(), kEnglish);
    language.SetLang(QStringLiteral("0804"));
    language.SetLang(QStringLiteral("en"));
    EXPECT_EQ(sample.walked(), kEnglish);
    EXPECT_EQ(sample.leftAlone(), untouched);
}

TEST_F(WidgetTranslationTest, ASecondLanguageWithoutTheFirstsTranslationStillStartsFromEnglish) {
    // The "0404" table knows only the English texts, never the "0804" ones, so a
    // caption looked up by what it shows would stay simplified Chinese.
    kolocal::Contents contents = threeLanguages();
    contents.languages[2].tableText = px::testing::languageTableText({"Apply=套用"});
    QWidget window;
    auto* apply = new QLabel(QStringLiteral("Apply"), &window);
    auto* cancel = new QLabel(QStringLiteral("Cancel"), &window);
    WindowLanguage language(&window, writeFolderWith(contents));
    language.SetLang(QStringLiteral("0804"));
    ASSERT_EQ(cancel->text(), QStringLiteral("取消"));
    language.SetLang(QStringLiteral("0404"));
    EXPECT_EQ(apply->text(), QStringLiteral("套用"));
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel")) << "no traditional line: the English source shows";
}

TEST_F(WidgetTranslationTest, TextsSetByCodeBecomeTheNewSource) {
    QWidget window;
    auto* translatedByCode = new QLabel(&window);
    auto* englishByCode = new QLabel(QStringLiteral("Apply"), &window);
    WindowLanguage language(&window, writeFolderWith(threeLanguages()));
    language.SetLang(QStringLiteral("0804"));

    // Code shows texts of its own after the language was chosen.
    translatedByCode->setText(TranslateText(QStringLiteral("Gaming Mouse Driver")));
    englishByCode->setText(QStringLiteral("Tip"));
    language.SetLang(QStringLiteral("0404"));
    EXPECT_EQ(translatedByCode->text(), QStringLiteral("遊戲滑鼠驅動程式"));
    EXPECT_EQ(englishByCode->text(), QStringLiteral("提示"));
    language.SetLang(QStringLiteral("0409"));
    EXPECT_EQ(translatedByCode->text(), QStringLiteral("Gaming Mouse Driver"));
    EXPECT_EQ(englishByCode->text(), QStringLiteral("Tip"));

    // A text that code clears and sets again is not mistaken for the old one.
    englishByCode->clear();
    language.SetLang(QStringLiteral("0804"));
    EXPECT_TRUE(englishByCode->text().isEmpty());
}

TEST_F(WidgetTranslationTest, EveryRegisteredWindowFollowsAndAClosedOneIsForgotten) {
    const QString folder = writeFolderWith(threeLanguages());
    auto first = std::make_unique<QWidget>();
    auto* firstLabel = new QLabel(QStringLiteral("Apply"), first.get());
    QWidget second;
    auto* secondLabel = new QLabel(QStringLiteral("Cancel"), &second);
    new WindowLanguage(first.get(), folder);  // owned by its window
    WindowLanguage secondLanguage(&second, folder);

    secondLanguage.SetLang(QStringLiteral("0804"));
    EXPECT_EQ(firstLabel->text(), QStringLiteral("应用"));
    EXPECT_EQ(secondLabel->text(), QStringLiteral("取消"));

    first.reset();  // its component goes with it
    secondLanguage.SetLang(QStringLiteral("0409"));
    EXPECT_EQ(secondLabel->text(), QStringLiteral("Cancel"));

    // A component whose owner is not a window registers nothing.
    QWidget third;
    auto* child = new QWidget(&third);
    auto* thirdLabel = new QLabel(QStringLiteral("Apply"), &third);
    WindowLanguage childLanguage(child, folder);
    childLanguage.SetLang(QStringLiteral("0804"));
    EXPECT_EQ(thirdLabel->text(), QStringLiteral("Apply"));
    // A dialog made later is translated by its own call.
    px::translateWidgetTree(&third);
    EXPECT_EQ(thirdLabel->text(), QStringLiteral("应用"));
}

namespace {

// A widget that shows texts of its own making, as the popup menu does: its
// label shows TranslateText("Apply") whatever text it was given, and it
// counts the times it was asked to translate itself.
class OwnTexts : public QWidget, public px::SelfTranslating {
public:
    explicit OwnTexts(QWidget* parent) : QWidget(parent), row(new QLabel(QStringLiteral("Cancel"), this)) {
        setToolTip(QStringLiteral("Tip"));
    }
    void retranslate() override {
        ++asked;
        row->setText(TranslateText(QStringLiteral("Apply")));
    }
    QLabel* row;
    int asked = 0;
};

}  // namespace

// The walk asks a widget that translates itself to do so, in place of
// touching it or what it holds, and still translates the plain widgets
// beside it; a window that is itself such a widget is asked too.
TEST_F(WidgetTranslationTest, AWidgetThatTranslatesItselfIsAskedAndLeftAlone) {
    QWidget window;
    auto* own = new OwnTexts(&window);
    auto* plain = new QWidget(&window);
    plain->setToolTip(QStringLiteral("Tip"));
    auto* plainLabel = new QLabel(QStringLiteral("Cancel"), plain);
    WindowLanguage language(&window, writeFolderWith(threeLanguages()));
    EXPECT_EQ(own->asked, 0);

    struct Step {
        const char* lang;
        const char* apply;
        const char* tip;
        const char* cancel;
    };
    int asked = 0;
    for (const Step s : {Step{"0804", "应用", "提示", "取消"}, Step{"0404", "套用", "提示", "取消"}, Step{"0409", "Apply", "Tip", "Cancel"}}) {
        SCOPED_TRACE(s.lang);
        language.SetLang(QString::fromLatin1(s.lang));
        EXPECT_EQ(own->asked, ++asked) << "once per change";
        EXPECT_EQ(own->row->text(), QString::fromUtf8(s.apply)) << "its own text, not the walk's";
        EXPECT_EQ(own->toolTip(), QStringLiteral("Tip")) << "its own hint is left to it";
        EXPECT_EQ(plain->toolTip(), QString::fromUtf8(s.tip));
        EXPECT_EQ(plainLabel->text(), QString::fromUtf8(s.cancel));
    }

    language.SetLang(QStringLiteral("0804"));
    OwnTexts dialog(nullptr);
    px::translateWidgetTree(&dialog);
    EXPECT_EQ(dialog.asked, 1);
    EXPECT_EQ(dialog.row->text(), QStringLiteral("应用"));
    EXPECT_EQ(dialog.toolTip(), QStringLiteral("Tip"));
}

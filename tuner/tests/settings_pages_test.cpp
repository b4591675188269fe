#include "tuner/pages/settings_pages.h"

#include "core/services/ko_command_setting.h"
#include "core/services/ko_language.h"
#include "tuner/widgets/image_button.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/pages/advanced_page.h"
#include "tuner/pages/sensitivity_page.h"
#include "tuner/pages/system_setting_page.h"
#include "tuner/tests/page_rig.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QTabWidget>

using namespace px;
using namespace px::testing;

namespace {

// The pages in a tab control of the main window's size, under the skin's
// style, with the window's six refresh commands.
class SettingsPagesTest : public ::testing::Test {
protected:
    SettingsPagesTest() : tabs(&window), pages(rig.context(), tabs) {
        window.resize(850, 655);
        tabs.setGeometry(438, 70, 388, 514);
        QFile style(skinStyleFile(programDir()));
        if (style.open(QIODevice::ReadOnly)) window.setStyleSheet(QString::fromUtf8(style.readAll()));
        for (const char* name : {"SetButton", "SetCPI", "SetMouseParam", "SetProfileBtn", "SetReport", "SetLED"}) {
            TkoCommand& command = commands.Commands().Add(QString::fromLatin1(name));
            command.OnExecute = [this, name](TkoGetSet, void*, std::uint32_t) { ran.push_back(QString::fromLatin1(name)); };
        }
        pages.registerCommands(commands);
    }
    void TearDown() override { TkoLanguage::resetCurrentTable(); }

    void refresh() { commands.SetData(rig.rig.dm->allProfileSettingInfo().bytes().data(), static_cast<int>(TALLGAMESINFO::kSize)); }

    PageRig rig;
    QWidget window;
    QTabWidget tabs;
    TSettingsPages pages;
    TkoCommandSetting commands;
    std::vector<QString> ran;
};

}  // namespace

TEST_F(SettingsPagesTest, OneSetDataRefreshesEveryPageAndLeavesTheOtherCommands) {
    ASSERT_EQ(tabs.count(), 3);
    EXPECT_EQ(tabs.widget(0), &pages.sensitivity());
    EXPECT_EQ(tabs.widget(1), &pages.advanced());
    EXPECT_EQ(tabs.widget(2), &pages.systemSetting());

    TDM& dm = *rig.rig.dm;
    ASSERT_TRUE(dm.SwitchToProfile(3));
    const auto config = dm.currentProfileInfo().view().configInfo();
    config.cpiState(1).setX(2700);
    config.cpiState(1).setY(2700);
    config.setReportRate(250);
    config.setPointerSpeed(15);
    config.ledConfig().setR(255);
    config.ledConfig().setG(0);
    config.ledConfig().setB(255);
    pages.sensitivity().selectRow(3);

    refresh();

    // The window's own handlers still run, in their order.
    EXPECT_EQ(ran, (std::vector<QString>{QStringLiteral("SetButton"), QStringLiteral("SetProfileBtn"), QStringLiteral("SetLED")}));
    EXPECT_EQ(child<TNumberBox>(pages.sensitivity(), "X2")->value(), 2700);
    EXPECT_EQ(pages.sensitivity().SelectedCpiRow(), 1);
    EXPECT_EQ(pages.sensitivity().highlightedRow(), 1);
    EXPECT_EQ(child<TTrackBar>(pages.sensitivity(), "TrackBarCPIX")->trackValue(), 2700);
    EXPECT_TRUE(child<QRadioButton>(pages.advanced(), "RD250HZ")->isChecked());
    EXPECT_EQ(pages.advanced().shownColorTag(), 4);
    EXPECT_EQ(child<TTrackBar>(pages.systemSetting(), "TrackBarPointerSpeed")->trackValue(), 15);
}

// Every caption fits its control, and every control lies inside its page, in
// each language of ko.local.
TEST_F(SettingsPagesTest, TheTextsFitTheirControlsInEveryLanguage) {
    TImageDataBase cache;
    cache.SetImageBasePath(skinFolder(programDir()) + QLatin1Char('/'));
    pages.LoadSkinImages(cache);
    window.show();
    QCoreApplication::processEvents();
    TkoLanguage language(&window, programDir());
    refresh();
    for (const char* lang : {"0409", "0804", "0404"}) {
        SCOPED_TRACE(lang);
        language.SetLang(QString::fromLatin1(lang));
        for (int t = 0; t < tabs.count(); ++t) {
            tabs.setCurrentIndex(t);
            QWidget* page = tabs.widget(t);
            for (QWidget* w : page->findChildren<QWidget*>()) {
                if (w->isHidden() || w->parentWidget() != page) continue;
                const QString what = w->objectName() + QStringLiteral(" \"") + w->property("text").toString() + QLatin1Char('"');
                SCOPED_TRACE(what.toStdString());
                EXPECT_TRUE(page->rect().contains(w->geometry())) << "outside its page";
                if (qobject_cast<QLabel*>(w) != nullptr || qobject_cast<QCheckBox*>(w) != nullptr ||
                    qobject_cast<QRadioButton*>(w) != nullptr) {
                    EXPECT_LE(w->sizeHint().width(), w->width());
                    EXPECT_LE(w->sizeHint().height(), w->height() + 2);
                } else if (auto* button = qobject_cast<ImageButton*>(w)) {
                    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 12, button->width());
                }
            }
        }
        if (QByteArray(lang) != "0409") {
            EXPECT_NE(child<QLabel>(pages.sensitivity(), "LabelCpiLevel")->text(), QStringLiteral("CPI Level:"));
        }
    }
}

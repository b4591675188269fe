/*
 * Tests for TButtonAssignment. A choice from a box's menu writes a kind, a function id, a function
 * type, an item id and only that item's parameter bytes into the current profile's button record,
 * copies the record back to the stored profile, and recaptions the box. The fixture builds nine
 * bare push buttons tagged as the window tags them, and a data module on an in-memory registry. It
 * swaps the key and fire dialogs for stubs and counts message dialogs as warnings. The window
 * tests build the full main window through TunerRig and reset the shared language table and skin
 * path afterwards.
 */
#include "tuner/buttons/button_assignment.h"

#include "core/records/button_function_table.h"
#include "core/store/data_module.h"
#include "core/device/device_encoders.h"
#include "core/services/key_code.h"
#include "core/services/ko_language.h"
#include "core/services/ko_thread.h"
#include "platform/clock/manual_clock.h"
#include "platform/devnotify/device_notifier.h"
#include "platform/registry/registry.h"
#include "testing/sandbox.h"
#include "tuner/menu/ko_menu_box.h"
#include "tuner/widgets/image_button.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/frame/main_window.h"
#include "tuner/widgets/message_dialog.h"
#include "tuner/tests/tuner_rig.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QWidget>

#include <memory>
#include <optional>

using namespace px;

namespace {

// Filler written over a record's function data before each choice, so that any byte the choice
// leaves alone still reads this value.
constexpr std::uint8_t kPattern = 0x5A;
constexpr int kVkA = 0x41;
constexpr int kVkC = 0x43;
constexpr int kVkF = 0x46;

// The nine boxes of the window, with the Tags the window gives them.
struct Boxes {
    // The buttons are children of this widget, so they are destroyed with it and need no separate
    // ownership.
    std::unique_ptr<QWidget> window{new QWidget};
    TButtonAssignment::ConfigButtonSet buttons{};
    TButtonAssignment::WheelConfigButtonSet wheel{};
    Boxes() {
        window->setGeometry(50, 50, 420, 460);
        for (int n = 0; n < 9; ++n) {
            auto* b = new QPushButton(QStringLiteral("%1.Default").arg(n + 1), window.get());
            // The first seven boxes form a left column 50 pixels apart; boxes 8 and 9 (n = 7, 8)
            // sit in a right column at x 290 and y 10 and 60.
            b->setGeometry(n < 7 ? 10 : 290, 10 + 50 * (n % 7), 112, 30);
            // Tags restart at zero for the wheel: boxes 1 to 7 get 0 to 6, and boxes 8 and 9 get 0
            // and 1.
            b->setProperty("Tag", n < 7 ? n : n - 7);
            if (n < 7)
                buttons[static_cast<std::size_t>(n)] = b;
            else
                wheel[static_cast<std::size_t>(n - 7)] = b;
        }
        window->show();
    }
    // Boxes are 1-based: for example, box 3 is buttons[2] and box 9 is wheel[1].
    QString text(int box) const { return box <= 7 ? buttons[box - 1]->text() : wheel[box - 8]->text(); }
};

// Drives TButtonAssignment without the main window: choices go straight to the menu handlers, and
// the results are read back from the profile records and the box captions.
class ButtonAssignmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The memory backend and temporary documents folder keep each test's profile data apart
        // from every other run.
        dm = std::make_unique<TDM>(TDM::Environment{registry::makeMemoryBackend(), px::testing::makeTempDir(QStringLiteral("docs")),
                                                    px::testing::programDir()});
        // The assignment sets `changed` when a choice counts as an edit; the tests reset and read
        // this flag.
        assignment = std::make_unique<TButtonAssignment>(*dm, changed);
        // Binds the seven button boxes and two wheel boxes whose Tags the click handlers read and
        // whose captions the assignment writes.
        assignment->InitControlTables(boxes.buttons, boxes.wheel);
        auto& d = assignment->dialogs();
        // Each dialog stub counts its call, writes fixed values into the info it is given and
        // returns `answer`: 1 accepts and 2 cancels, as the cancel test shows.
        d.singleKey = [this](TSINGLEKEYINFO& info) {
            ++dialogCalls;
            info.view().setNKeyValue1(kVkA);
            info.view().setNKey1Extended(0);
            return answer;
        };
        d.comboKey = [this](TCOMBOKEYINFO& info) {
            ++dialogCalls;
            info.view().setNKeyValue1(kVkF);
            info.view().setNModifier(2 | 4);
            return answer;
        };
        d.fireKey = [this](TFIREKEYINFO& info) {
            ++dialogCalls;
            // Copied before the stub writes its own values, so fireShown keeps what the dialog was
            // opened with.
            fireShown = info;
            info.view().setNLoopCount(9);
            info.view().setDelyValue(33);
            return answer;
        };
        // Every message dialog counts as one warning and is answered OK; the responder it replaces
        // is kept so TearDown can put it back.
        previousResponder = setMessageDialogResponder([this](TFrmMessageDialog&) {
            ++warnings;
            return TFrmMessageDialog::kResultOK;
        });
    }
    void TearDown() override { setMessageDialogResponder(std::move(previousResponder)); }

    // Views into the in-memory current profile: index i is the record of box i + 1, and writes
    // through the view change the profile directly.
    ButtonFuncInfoView<std::uint8_t> record(int i) { return dm->currentProfileInfo().view().configInfo().buttonFuncInfo(static_cast<std::size_t>(i)); }
    ButtonFuncInfoView<std::uint8_t> wheelRecord(int i) {
        return dm->currentProfileInfo().view().configInfo().vWheelButtonFuncInfo(static_cast<std::size_t>(i));
    }
    // Names the macros m0, m1 and so on, and sets the count; RebuildMacroMenu then makes their
    // menu items, with item 1102 + i for macro i (1103 is m1).
    void addMacros(int count) {
        auto list = dm->currentProfileInfo().view().macroKeyInfoList();
        for (int i = 0; i < count; ++i) list.macroInfos(static_cast<std::size_t>(i)).setSzMacroName(QStringLiteral("m%1").arg(i));
        list.setNMacroInfoCount(static_cast<std::uint16_t>(count));
        assignment->RebuildMacroMenu();
    }
    // The user chooses `item` in the menu of box `box` (1 to 7).
    void choose(int box, quint32 item) {
        // Sets the 0-based tag that a click on the box would set, then delivers the menu choice.
        assignment->FPlaceButtonTag = box - 1;
        assignment->koMenuEx1ItemsClick(item);
    }
    // Reads the stored copy of the profile rather than the in-memory one, to check that a choice
    // was written back.
    TBUTTONFUNCINFO blobRecord(int i) {
        TMOUSEPROFILEINFO stored;
        dm->ReadProfileInfo(stored, dm->profileIndex());
        return TBUTTONFUNCINFO::fromBytes(stored.view().configInfo().buttonFuncInfo(static_cast<std::size_t>(i)).bytes());
    }

    // Declared before dm and assignment, so it is destroyed after them; the assignment, which
    // holds the data module, the flag and the box pointers, goes first.
    Boxes boxes;
    std::unique_ptr<TDM> dm;
    bool changed = false;
    std::unique_ptr<TButtonAssignment> assignment;
    // The value every dialog stub returns; tests set it to 2 to cancel.
    int answer = 1;
    int dialogCalls = 0;
    int warnings = 0;
    TFIREKEYINFO fireShown;
    MessageDialogResponder previousResponder;
};

// A half-open byte range [from, to) within a record's function data.
struct Range {
    std::size_t from, to;
};

}  // namespace

TEST_F(ButtonAssignmentTest, EveryItemRangeWritesItsKindFunctionAndOnlyItsParameters) {
    // Two macros, so item 1103 (m1) exists.
    addMacros(2);
    struct Case {
        quint32 item;
        std::uint8_t kind;
        std::uint16_t functionId;
        std::int32_t functionType;
        std::optional<Range> parameters;  // the bytes the item writes
        const char* caption;
    };
    using V = ButtonFuncInfoView<std::uint8_t>;
    // Each item's parameter block starts at its view offset; the macro block runs up to where the
    // fire-key block begins.
    const Range single{V::kSingleKey, V::kSingleKey + 4}, combo{V::kComboKey, V::kComboKey + 10},
        hid{V::kHidCode, V::kHidCode + 6}, macro{V::kMacro, V::kFireKey}, fire{V::kFireKey, V::kFireKey + 4};
    // Each row gives the menu item, then the kind, function id and function type it must write,
    // then its parameter range and caption; items 6 and 7 have no fixed caption because theirs
    // shows the key the stub chose.
    const Case cases[] = {
        {1, 1, 0, 1, {}, "3.Click"},
        {2, 1, 1, 2, {}, "3.Right Click"},
        {3, 1, 2, 3, {}, "3.Middle Button"},
        {4, 1, 3, 5, {}, "3.Forward"},
        {5, 1, 4, 4, {}, "3.Backward"},
        {6, 8, 5, 16, single, nullptr},
        {7, 3, 6, 15, combo, nullptr},
        {801, 3, 7, 15, combo, "3.Cut"},
        {808, 3, 14, 15, combo, "3.Save"},
        {901, 3, 15, 15, combo, "3.Switch Window"},
        {906, 3, 20, 15, combo, "3.Lock PC"},
        {1001, 10, 21, 14, hid, "3.Play/Pause"},
        {1007, 10, 27, 14, hid, "3.Mute"},
        {12, 0, 29, 8, {}, "3.DPI Switch"},
        {13, 0, 30, 9, {}, "3.DPI +"},
        {14, 0, 31, 10, {}, "3.DPI -"},
        {15, 5, 32, 18, fire, "3.Fire Key..."},
        {16, 10, 33, 14, hid, "3.Disable"},
        {1103, 4, 28, 17, macro, "3.Macro<m1>"},
    };
    for (const Case& c : cases) {
        auto r = record(2);
        // Refilled on each pass, so each case sees the same starting bytes whatever the previous
        // choice wrote.
        for (std::size_t i = 0; i < V::kFunctionDataSize; ++i) r.bytes()[i] = kPattern;
        choose(3, c.item);
        EXPECT_EQ(r.kind(), c.kind) << c.item;
        EXPECT_EQ(r.functionId(), c.functionId) << c.item;
        EXPECT_EQ(r.functionType(), c.functionType) << c.item;
        EXPECT_EQ(r.itemId(), static_cast<std::int32_t>(c.item)) << c.item;
        for (std::size_t i = 0; i < V::kFunctionDataSize; ++i) {
            // Bytes inside the item's own parameter block may change; every other byte must still
            // hold kPattern.
            if (c.parameters && i >= c.parameters->from && i < c.parameters->to) continue;
            ASSERT_EQ(r.bytes()[i], kPattern) << "item " << c.item << " touched byte " << i;
        }
        if (c.caption != nullptr) {
            EXPECT_EQ(boxes.text(3), QString::fromUtf8(c.caption)) << c.item;
        }
        // The stored profile must match the in-memory record after every choice.
        EXPECT_EQ(blobRecord(2), TBUTTONFUNCINFO::fromBytes(r.bytes())) << "not copied back: " << c.item;
    }

    // What the parameter fields hold.
    choose(3, 802);
    // Item 802 takes its combo from the edit hot-key table at index 1, so item 801 goes with index
    // 0.
    TCOMBOKEYINFO copy;
    ASSERT_TRUE(GetEditHotKeyInfo(1, copy));
    EXPECT_EQ(TCOMBOKEYINFO::fromBytes(record(2).comboKey().bytes()), copy);
    // Item 1005 takes media HID code 4, which is the item number minus 1001, and writes no
    // modifier.
    choose(3, 1005);
    THID_CODE_INFO volume;
    ASSERT_TRUE(GetMediaHidCodeInfo(4, volume));
    EXPECT_EQ(record(2).hidCode().nKeyValue1(), volume.view().nKeyValue1());
    EXPECT_EQ(record(2).hidCode().nKeyValue2(), volume.view().nKeyValue2());
    EXPECT_EQ(record(2).hidCode().nModifier(), 0);
    // Item 1103 records both the name and the index of macro m1, and also makes it the current
    // macro.
    choose(3, 1103);
    EXPECT_EQ(record(2).macro().szMacroName(), QStringLiteral("m1"));
    EXPECT_EQ(record(2).macro().nMacroIndex(), 1);
    EXPECT_EQ(assignment->FCurrentMacro, 1);
    // The key and fire parameters come from what the stub dialogs wrote: A for the single key, and
    // 9 loops with a 33 delay for the fire key.
    choose(3, 6);
    EXPECT_EQ(record(2).singleKey().nKeyValue1(), kVkA);
    choose(3, 15);
    EXPECT_EQ(record(2).fireKey().nLoopCount(), 9);
    EXPECT_EQ(record(2).fireKey().delyValue(), 33);
    EXPECT_TRUE(changed);
}

TEST_F(ButtonAssignmentTest, ACancelledDialogChangesNothingButStillCountsAsAnEdit) {
    // Starts from a known Copy record, so any change made by a cancelled dialog would show.
    choose(3, 802);
    const TBUTTONFUNCINFO before = TBUTTONFUNCINFO::fromBytes(record(2).bytes());
    // Every stub now returns 2, which the assignment takes as cancel.
    answer = 2;
    for (quint32 item : {6u, 7u, 15u}) {
        changed = false;
        choose(3, item);
        // The edit flag is set even though neither the record nor the caption changed.
        EXPECT_TRUE(changed) << item;
        EXPECT_EQ(TBUTTONFUNCINFO::fromBytes(record(2).bytes()), before) << item;
        EXPECT_EQ(boxes.text(3), QStringLiteral("3.Copy")) << item;
    }
    // Each of the three items opened its dialog exactly once.
    EXPECT_EQ(dialogCalls, 3);
}

TEST_F(ButtonAssignmentTest, RightClickOnOnePrimaryButtonLeavesClickOnTheOther) {
    for (int box : {1, 2}) {
        const int other = box == 1 ? 2 : 1;
        // A marker kind that lets the test see that resetting the other button keeps its kind.
        record(other - 1).setKind(7);  // kept
        choose(box, 2);
        EXPECT_EQ(record(box - 1).functionId(), 1);
        EXPECT_EQ(record(box - 1).functionType(), 2);
        EXPECT_EQ(record(box - 1).kind(), 1);
        EXPECT_EQ(boxes.text(box), QStringLiteral("%1.Right Click").arg(box));
        EXPECT_EQ(record(other - 1).functionId(), 0);
        EXPECT_EQ(record(other - 1).itemId(), 1);
        EXPECT_EQ(record(other - 1).functionType(), 1);
        EXPECT_EQ(record(other - 1).kind(), 7);
        EXPECT_EQ(boxes.text(other), QStringLiteral("%1.Click").arg(other));
    }
    // Click leaves the other button as it is: both may be Click.
    choose(1, 2);
    // Box 1 is already Right Click from the previous step, and choosing Click on box 2 does not
    // move box 1 back to Click.
    choose(2, 1);
    EXPECT_EQ(record(0).functionId(), 1);
    EXPECT_EQ(record(1).functionId(), 0);
}

TEST_F(ButtonAssignmentTest, AtMostFiveDistinctMacrosAreAssigned) {
    addMacros(6);
    // One macro on five buttons and a second on a sixth: two distinct macros.
    for (int box = 3; box <= 7; ++box) choose(box, 1102);
    // The first argument is a 0-based record index: record 7 has no box, but it still holds m1 and
    // still counts.
    assignment->AssignButtonFunctionFromMenu(7, 1103);
    // m0 on boxes 3 to 7 and m1 on record 7 make two distinct macros; sharing a macro between
    // buttons is never refused.
    EXPECT_EQ(assignment->CountDistinctAssignedMacros(), 2);
    EXPECT_EQ(record(7).functionId(), 28);
    EXPECT_EQ(warnings, 0);

    // Six different macros: the sixth is refused and its box keeps its caption.
    assignment->AssignButtonFunctionFromMenu(8, 1104);
    // Records 8 and 9 take m2 and m3, so there are four distinct macros so far.
    assignment->AssignButtonFunctionFromMenu(9, 1105);
    // Box 3 moves from m0 to m4, but boxes 4 to 7 still hold m0, so the count is m0 to m4, which
    // is five.
    choose(3, 1106);
    EXPECT_EQ(assignment->CountDistinctAssignedMacros(), 5);
    // Box 4 leaves m0, but boxes 5 to 7 keep it, so there are still five distinct macros.
    choose(4, 802);
    const TBUTTONFUNCINFO before = TBUTTONFUNCINFO::fromBytes(record(3).bytes());
    // m5 would make a sixth distinct macro, so the assignment shows one warning and leaves the
    // record, its stored copy and its caption untouched.
    choose(4, 1107);
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(TBUTTONFUNCINFO::fromBytes(record(3).bytes()), before);
    EXPECT_EQ(blobRecord(3), before);
    EXPECT_EQ(boxes.text(4), QStringLiteral("4.Copy"));
    EXPECT_EQ(assignment->CountDistinctAssignedMacros(), 5);
}

TEST_F(ButtonAssignmentTest, TheFireDialogStartsFromTheProfileWhenTheButtonHasNoSetting) {
    auto config = dm->currentProfileInfo().view().configInfo();
    // These are the profile-wide fire settings, used only when the button's own delay and loop
    // count are both zero.
    config.setFireKeySpeed(40);
    config.setFireKeyCount(3);
    record(2).fireKey().setDelyValue(0);
    record(2).fireKey().setNLoopCount(0);
    // The button's own values are zero, so the dialog opens with the profile's 40 and 3.
    choose(3, 15);
    EXPECT_EQ(fireShown.view().delyValue(), 40);
    EXPECT_EQ(fireShown.view().nLoopCount(), 3);
    // Once the button has its own values, the dialog opens with those instead of the profile's.
    record(2).fireKey().setDelyValue(12);
    record(2).fireKey().setNLoopCount(5);
    choose(3, 15);
    EXPECT_EQ(fireShown.view().delyValue(), 12);
    EXPECT_EQ(fireShown.view().nLoopCount(), 5);
}

TEST_F(ButtonAssignmentTest, WheelBoxesTakeTheirItemAndKeepTheirType) {
    // A wheel choice leaves this type alone, so the value set here must survive it.
    wheelRecord(1).setFunctionType(12);
    assignment->FPlaceWheelButtonTag = 1;
    // Item 3 in the wheel menu, for the second wheel box (tag 1, box 9).
    assignment->koMenuEx2ItemsClick(3);
    EXPECT_EQ(wheelRecord(1).kind(), 1);
    EXPECT_EQ(wheelRecord(1).functionId(), 2);
    EXPECT_EQ(wheelRecord(1).itemId(), 3);
    EXPECT_EQ(wheelRecord(1).functionType(), 12);
    EXPECT_EQ(boxes.text(9), QStringLiteral("9.Volume +"));
    // In this fixture a wheel choice does not set the edit flag.
    EXPECT_FALSE(changed);
}

TEST_F(ButtonAssignmentTest, KeyCaptionsAndHints) {
    record(2).setFunctionId(ButtonFunction::kSingleKey);
    record(2).singleKey().setNKeyValue1(kVkA);
    // The arguments are the 0-based record and the item id: record 2 is box 3, and item 6 is the
    // single-key item.
    assignment->SetButtonCaption(2, 6);
    EXPECT_EQ(boxes.text(3), QStringLiteral("3.<") + GetKeyDescription(kVkA, 0) + QLatin1Char('>'));
    // The hint is the function's name followed by the same bracketed key text.
    assignment->SetButtonHint(2);
    EXPECT_EQ(boxes.buttons[2]->toolTip(), QStringLiteral("Single Key: <") + GetKeyDescription(kVkA, 0) + QLatin1Char('>'));

    // A two-key combination is put in angle brackets and cut in the caption.
    auto c = record(3).comboKey();
    record(3).setFunctionId(ButtonFunction::kComboKey);
    c.setNModifier(2 | 4);
    c.setNKeyValue1(kVkC);
    c.setNKeyValue2(kVkF);
    const QString whole = QStringLiteral("<") + ModifierFlagsToText(6) + GetKeyDescription(kVkC, 0) + QLatin1Char('+') +
                          GetKeyDescription(kVkF, 0) + QLatin1Char('>');
    // Needed so the caption is actually cut: nine characters plus "..." make the 12 that fit.
    ASSERT_GT(whole.size(), 12);
    EXPECT_EQ(assignment->ComboKeyText(3), whole);
    assignment->SetButtonCaption(3, 7);
    // For example, whole text of length 20 becomes "4." plus its first nine characters plus "...".
    EXPECT_EQ(boxes.text(4), QStringLiteral("4.") + whole.left(9) + QStringLiteral("..."));
    // The combo hint is set when the pointer enters the box, so an Enter event is sent rather than
    // calling SetButtonHint.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(boxes.buttons[3], &enter);
    EXPECT_EQ(boxes.buttons[3]->toolTip(), QStringLiteral("Combo Key: ") + whole);

    // One key: no brackets; other functions have no key text and no hint.
    c.setNKeyValue2(0);
    // With no second key the text has no brackets and no '+'; it is just the modifiers followed by
    // the first key.
    EXPECT_EQ(assignment->ComboKeyText(3), ModifierFlagsToText(6) + GetKeyDescription(kVkC, 0));
    record(4).setFunctionId(ButtonFunction::kClick);
    // Click has neither single nor combo key text, and SetButtonHint then clears the tooltip.
    EXPECT_TRUE(assignment->SingleKeyText(4).isEmpty());
    EXPECT_TRUE(assignment->ComboKeyText(4).isEmpty());
    assignment->SetButtonHint(4);
    EXPECT_TRUE(boxes.buttons[4]->toolTip().isEmpty());
}

TEST_F(ButtonAssignmentTest, RefreshRecaptionsTheCountedButtonsAndTheWheel) {
    choose(3, 802);
    // Recaptions the counted button records and both wheel boxes from the profile.
    assignment->RefreshButtonLabels();
    EXPECT_EQ(boxes.text(3), QStringLiteral("3.Copy"));
    EXPECT_EQ(boxes.text(8), QStringLiteral("8.Wheel Up"));
    EXPECT_EQ(boxes.text(9), QStringLiteral("9.Wheel Down"));

    // Only the records the profile counts are captioned.
    for (int box = 1; box <= 7; ++box) boxes.buttons[box - 1]->setText(QStringLiteral("x"));
    // With a count of 3, only records 0 to 2 (boxes 1 to 3) are recaptioned, so box 4 keeps "x".
    dm->currentProfileInfo().view().configInfo().setButtonCount(3);
    assignment->RefreshButtonLabels();
    EXPECT_EQ(boxes.text(3), QStringLiteral("3.Copy"));
    EXPECT_EQ(boxes.text(4), QStringLiteral("x"));

    // An item id of 0 shows the function id's entry.
    dm->currentProfileInfo().view().configInfo().setButtonCount(7);
    // An item id of 0 makes the caption come from the function id alone.
    record(4).setItemId(0);
    record(4).setFunctionId(ButtonFunction::kDisable);
    assignment->RefreshButtonLabels();
    EXPECT_EQ(boxes.text(5), QStringLiteral("5.Disable"));
}

TEST_F(ButtonAssignmentTest, IdsOutsideTheTablesGiveSensibleCaptions) {
    addMacros(1);
    auto config = dm->currentProfileInfo().view().configInfo();
    // The refresh must stop at the seventh box even when the profile counts more records.
    config.setButtonCount(15);  // records without a box
    record(2).setItemId(7777);   // no such item: the function's entry
    record(2).setFunctionId(ButtonFunction::kMiddleButton);
    record(3).setItemId(0);      // nothing known at all
    record(3).setFunctionId(200);
    record(3).setKind(99);
    record(4).setItemId(1105);   // a macro the profile no longer has
    record(4).setFunctionId(ButtonFunction::kMacro);
    record(5).setItemId(-4);
    record(5).setFunctionId(65535);
    wheelRecord(0).setItemId(42);
    wheelRecord(0).setFunctionId(1);
    wheelRecord(1).setItemId(0);
    wheelRecord(1).setFunctionId(900);
    assignment->RefreshButtonLabels();
    // Each caption falls back from item, to function, to "Unknown": item 7777 shows its function;
    // a stale macro item shows plain "Macro"; an unknown item and function show "Unknown".
    EXPECT_EQ(boxes.text(3), QStringLiteral("3.Middle Button"));
    EXPECT_EQ(boxes.text(4), QStringLiteral("4.Unknown"));
    EXPECT_EQ(boxes.text(5), QStringLiteral("5.Macro"));
    EXPECT_EQ(boxes.text(6), QStringLiteral("6.Unknown"));
    EXPECT_EQ(boxes.text(8), QStringLiteral("8.Wheel Down"));
    EXPECT_EQ(boxes.text(9), QStringLiteral("9.Unknown"));

    // Their menus open with nothing marked, and a choice repairs the record.
    assignment->BtnSet3Click(boxes.buttons[3]);
    // Box 4's record matches no menu item, so the menu opens with no row selected.
    EXPECT_EQ(assignment->koMenuEx1->Items.box()->ItemIndex(), -1);
    assignment->koMenuEx1->CloseMenu();
    // Choosing a known item overwrites the unknown function and kind.
    choose(4, 16);
    EXPECT_EQ(record(3).functionId(), ButtonFunction::kDisable);
    EXPECT_EQ(boxes.text(4), QStringLiteral("4.Disable"));
}

TEST_F(ButtonAssignmentTest, TheMacroSubMenuListsTheProfilesMacros) {
    // The macro submenu is the eleventh item of the full menu; the reference is kept across each
    // rebuild.
    TkoMenuItemsEx& macros = assignment->koMenuEx1->Items.Items(10)->SubItems();
    assignment->RebuildMacroMenu();
    // With no macros in the profile, only the Macro Manager entry (item 1101) is listed.
    ASSERT_EQ(macros.Count(), 1);
    EXPECT_EQ(macros.Items(0)->Caption, QStringLiteral("Macro Manager"));
    EXPECT_EQ(macros.Items(0)->ItemID(), 1101u);
    addMacros(2);
    assignment->RebuildMacroMenu();
    ASSERT_EQ(macros.Count(), 3);
    EXPECT_EQ(macros.Items(2)->Caption, QStringLiteral("Macro<m1>"));
    EXPECT_EQ(macros.Items(2)->ItemID(), 1103u);
    // Names are matched case by case: "M1" finds nothing and gives -1.
    EXPECT_EQ(assignment->FindProfileMacroIndex(QStringLiteral("m1")), 1);
    EXPECT_EQ(assignment->FindProfileMacroIndex(QStringLiteral("M1")), -1);

    // Item 1101 goes to the macro manager with the box's record.
    int managed = -1;
    // Item 1101 writes no record; it calls ManageMacros with the 0-based tag of the box, so box 5
    // gives 4.
    assignment->ManageMacros = [&](int tag) { managed = tag; };
    choose(5, 1101);
    EXPECT_EQ(managed, 4);
}

TEST_F(ButtonAssignmentTest, ABoxOpensItsMenuWithTheCurrentFunctionMarked) {
    choose(3, 802);
    // The sender's Tag (2) becomes FPlaceButtonTag, and the menu selects the item stored in the
    // record (802).
    assignment->BtnSet3Click(boxes.buttons[2]);
    ASSERT_TRUE(assignment->koMenuEx1->isOpen());
    EXPECT_EQ(TkoMenuEx::selectionId(), 802);
    EXPECT_EQ(assignment->FPlaceButtonTag, 2);
    assignment->koMenuEx1->CloseMenu();

    // Box 2 is a primary button, so it opens the two-item left/right menu instead of the full one.
    assignment->BtnSet1Click(boxes.buttons[1]);
    EXPECT_TRUE(assignment->koMenuExLRBUTTON->isOpen());
    EXPECT_EQ(assignment->koMenuExLRBUTTON->Items.box()->Count(), 2);
    assignment->koMenuExLRBUTTON->CloseMenu();

    // The wheel menu marks the row of this box's current item; box 9 defaults to Wheel Down at row
    // 1.
    assignment->BtnSet8Click(boxes.wheel[1]);
    EXPECT_TRUE(assignment->koMenuEx2->isOpen());
    EXPECT_EQ(assignment->FPlaceWheelButtonTag, 1);
    EXPECT_EQ(assignment->koMenuEx2->Items.box()->ItemIndex(), 1);
    assignment->koMenuEx2->CloseMenu();

    // While a device sequence runs no menu opens.
    assignment->busy = [] { return true; };
    // The busy check comes before the sender's tag is taken: FPlaceButtonTag stays at 1, from the
    // BtnSet1Click call above, and not at 4.
    assignment->BtnSet3Click(boxes.buttons[4]);
    EXPECT_FALSE(assignment->koMenuEx1->isOpen());
    EXPECT_EQ(assignment->FPlaceButtonTag, 1);
}

// The window's boxes: captioned from the profile at start-up and by every
// "SetButton" refresh, and opening their menus.
TEST(ButtonAssignmentInTheWindow, BoxesFollowTheProfileAndOpenTheirMenus) {
    px::testing::TunerRig rig;
    clock::ManualClock manualClock;
    // The manual clock means no real timer moves the window's sequences during the test.
    const TunerEnvironment environment = rig.tunerEnvironment(px::testing::makeProgramFolder(true), manualClock);
    {
        TPX740CfgMain window(*rig.dm, environment);
        // FormCreate loads the profile and captions every box; the tests stop if it fails.
        ASSERT_TRUE(window.FormCreate());
        window.show();
        const auto text = [&](int box) { return box <= 7 ? window.configButtonSet()[box - 1]->text() : window.wheelConfigButtonSet()[box - 8]->text(); };
        EXPECT_EQ(text(1), QStringLiteral("1.Click"));
        EXPECT_EQ(text(3), QStringLiteral("3.Middle Button"));
        EXPECT_EQ(text(7), QStringLiteral("7.DPI -"));
        EXPECT_EQ(text(9), QStringLiteral("9.Wheel Down"));

        // A click on box 3 opens the full menu with its function marked;
        // choosing sets the edit flag.
        window.configButtonSet()[2]->click();
        TButtonAssignment& buttons = window.buttonAssignment();
        ASSERT_TRUE(buttons.koMenuEx1->isOpen());
        // Box 3's default record is the Middle Button item, id 3.
        EXPECT_EQ(TkoMenuEx::selectionId(), 3);
        buttons.koMenuEx1->CloseMenu();
        // Cleared so the check after the choice shows that the choice itself set it.
        window.state().SettingsChanged = false;
        buttons.koMenuEx1ItemsClick(802);
        EXPECT_EQ(text(3), QStringLiteral("3.Copy"));
        EXPECT_TRUE(window.state().SettingsChanged);
        window.wheelConfigButtonSet()[0]->click();
        EXPECT_TRUE(buttons.koMenuEx2->isOpen());
        buttons.koMenuEx2->CloseMenu();

        // A refresh from the profile (as after Reset All) recaptions the boxes.
        rig.dm->RestoreCurrentProfileInfoToDefault();
        // The refresh that SetData triggers recaptions box 3 back to the default Middle Button.
        window.commandSetting().SetData(rig.dm->allProfileSettingInfo().bytes().data(),
                                        static_cast<int>(TALLGAMESINFO::kSize));
        EXPECT_EQ(text(3), QStringLiteral("3.Middle Button"));
    }
    // The window has been destroyed; waiting for idle lets queued thread work finish before the
    // shared language table is reset for the next test.
    TkoThread::WaitForIdle();
    TkoLanguage::resetCurrentTable();
    // The window pointed the shared skin cache at its program folder.
    ImageDataBase().SetImageBasePath(QCoreApplication::applicationDirPath() + QStringLiteral("/Images/0409/"));
}

// Captions wider than their 112-pixel box, in the window's own skin and in
// each language: what a box draws begins with its number and its dot and
// fits the box, and the whole caption is its hint.
TEST(ButtonAssignmentInTheWindow, LongCaptionsKeepTheirNumberAndFitTheirBox) {
    struct Language {
        int position;
        const char* id;
    };
    // Each language is selected by its position in the profile's language setting; the id only
    // names the trace and the skin folder.
    for (const Language language : {Language{0, "0409"}, Language{1, "0804"}, Language{2, "0404"}}) {
        SCOPED_TRACE(language.id);
        px::testing::TunerRig rig;
        rig.dm->allProfileSettingInfo().view().setCurrentLanguage(language.position);
        clock::ManualClock manualClock;
        const TunerEnvironment environment = rig.tunerEnvironment(px::testing::makeProgramFolder(true), manualClock);
        {
            TPX740CfgMain window(*rig.dm, environment);
            ASSERT_TRUE(window.FormCreate());
            TButtonAssignment& buttons = window.buttonAssignment();
            const auto config = rig.dm->currentProfileInfo().view().configInfo();
            // Box 4: the single key RIGHT ARROW.
            config.buttonFuncInfo(3).setFunctionId(ButtonFunction::kSingleKey);
            config.buttonFuncInfo(3).setKind(ButtonKind::kSingleKey);
            config.buttonFuncInfo(3).setItemId(6);
            config.buttonFuncInfo(3).singleKey().setNKeyValue1(0x27);
            config.buttonFuncInfo(3).singleKey().setNKey1Extended(1);
            // Box 5: Ctrl+Shift with PAGE DOWN and F.
            const auto combo = config.buttonFuncInfo(4).comboKey();
            config.buttonFuncInfo(4).setFunctionId(ButtonFunction::kComboKey);
            config.buttonFuncInfo(4).setKind(ButtonKind::kKeyCombination);
            config.buttonFuncInfo(4).setItemId(7);
            combo.setNModifier(2 | 4);
            combo.setNKeyValue1(0x22);
            combo.setNKey1Extended(1);
            combo.setNKeyValue2(kVkF);
            // Boxes 6 and 7: one macro whose name fills all its 50 characters.
            const QString name(50, QLatin1Char('N'));
            auto list = rig.dm->currentProfileInfo().view().macroKeyInfoList();
            // All 50 characters, no terminator: as a file or the manager can hold it.
            const auto raw = list.macroInfos(0).bytes();
            for (int i = 0; i < name.size(); ++i) {
                raw[MacroKeyInfoView<std::uint8_t>::kSzMacroName + 2 * static_cast<std::size_t>(i)] = 'N';
                raw[MacroKeyInfoView<std::uint8_t>::kSzMacroName + 2 * static_cast<std::size_t>(i) + 1] = 0;
            }
            // The name must still be read back as exactly 50 characters when it has no terminator.
            ASSERT_EQ(list.macroInfos(0).szMacroName(), name);
            list.setNMacroInfoCount(1);

            // Records 5 and 6 (boxes 6 and 7) get the same macro, which is index 0.
            for (const int record : {5, 6}) {
                TBUTTONFUNCINFO r = TBUTTONFUNCINFO::fromBytes(config.buttonFuncInfo(static_cast<std::size_t>(record)).bytes());
                // makeMacroAssignment fills a copy of the record, and the copy is then written
                // back over the profile's bytes.
                buttons.makeMacroAssignment(r, 0);
                config.buttonFuncInfo(static_cast<std::size_t>(record)).assign(r.bytes());
            }
            window.show();
            buttons.RefreshButtonLabels();

            std::vector<QString> drawn;
            for (const int n : {4, 5, 6, 7}) {
                SCOPED_TRACE(n);
                ImageButton* box = window.configButtonSet()[static_cast<std::size_t>(n - 1)];
                box->ensurePolished();
                // The skin gives every box a fixed width of 112, which is the width the elision is
                // checked against.
                ASSERT_EQ(box->width(), 112);
                const QString shown = box->shownText();
                const QString prefix = QString::number(n) + QLatin1Char('.');
                EXPECT_TRUE(shown.startsWith(prefix)) << shown.toStdString();
                // At least two characters beyond the number and dot must be drawn: for example
                // "4." plus "<R" or more.
                EXPECT_GT(shown.size(), prefix.size() + 1) << shown.toStdString();
                // The drawn text must fit the text area of the box, which itself fits within the
                // box.
                EXPECT_LE(box->fontMetrics().horizontalAdvance(shown), box->textArea().width()) << shown.toStdString();
                EXPECT_LE(box->textArea().width(), box->width());
                EXPECT_TRUE(box->text().startsWith(prefix));
                drawn.push_back(shown);

                QEvent enter(QEvent::Enter);
                QCoreApplication::sendEvent(box, &enter);
                // Only a cut caption needs a hint with its whole text.
                if (box->isTextElided()) {
                    // A key's hint names its whole key text; any other the whole caption.
                    const QString rest = box->text().mid(prefix.size());
                    if (n == 6 || n == 7) {
                        EXPECT_EQ(box->toolTip(), box->text());
                    } else {
                        // The check drops the caption's last character before searching the
                        // tooltip, so the key's hint only has to include the key text.
                        EXPECT_TRUE(box->toolTip().contains(rest.left(rest.size() - 1))) << box->toolTip().toStdString();
                    }
                }
            }
            EXPECT_TRUE(window.configButtonSet()[5]->isTextElided());
            EXPECT_EQ(window.configButtonSet()[5]->text(), QStringLiteral("6.") + TranslateText(QStringLiteral("Macro")) + QLatin1Char('<') + name + QLatin1Char('>'));
            // The two boxes of the one macro are told apart by their numbers.
            EXPECT_NE(drawn[2], drawn[3]);
            // Both boxes hold the same macro, so their drawn texts differ only in the first two
            // characters, the number and the dot.
            EXPECT_EQ(drawn[2].mid(2), drawn[3].mid(2));
            // The one that fits is drawn whole.
            ImageButton* first = window.configButtonSet()[0];
            // Box 1's caption fits, so it is drawn without cutting.
            EXPECT_EQ(first->shownText(), first->text());
        }
        // Clears the language chosen for this pass before the next language builds its rig.
        TkoThread::WaitForIdle();
        TkoLanguage::resetCurrentTable();
    }
    ImageDataBase().SetImageBasePath(QCoreApplication::applicationDirPath() + QStringLiteral("/Images/0409/"));
}

// A caption that fits its box is drawn whole in every language: "6.Macro<mac1>"
// as "6.宏<mac1>" and "6.巨集<mac1>" are.
TEST(ButtonAssignmentInTheWindow, AShortMacroNameIsShownWholeInEveryLanguage) {
    struct Language {
        int position;
        const char* id;
    };
    for (const Language language : {Language{0, "0409"}, Language{1, "0804"}, Language{2, "0404"}}) {
        SCOPED_TRACE(language.id);
        px::testing::TunerRig rig;
        rig.dm->allProfileSettingInfo().view().setCurrentLanguage(language.position);
        clock::ManualClock manualClock;
        // Here the environment is filled field by field with the same parts the rig supplies;
        // termination is a no-op.
        TunerEnvironment environment;
        environment.programFolder = px::testing::makeProgramFolder(true);
        environment.data = rig.dataEnvironment();
        environment.hidBackend = &rig.backend;
        environment.makeNotifier = [] { return std::make_unique<devnotify::ManualNotifier>(); };
        environment.clock = &manualClock;
        environment.pointerSettings = &rig.pointer;
        environment.sequenceHooks.wait = rig.recordPause();
        environment.terminate = [] {};
        {
            TPX740CfgMain window(*rig.dm, environment);
            ASSERT_TRUE(window.FormCreate());
            TButtonAssignment& buttons = window.buttonAssignment();
            const auto config = rig.dm->currentProfileInfo().view().configInfo();
            auto list = rig.dm->currentProfileInfo().view().macroKeyInfoList();
            const auto raw = list.macroInfos(0).bytes();
            const QString name = QStringLiteral("mac1");
            for (int i = 0; i < name.size(); ++i) {
                // Each ASCII character is stored as its UTF-16 low byte followed by a zero high
                // byte.
                raw[MacroKeyInfoView<std::uint8_t>::kSzMacroName + 2 * static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(name[i].unicode());
                raw[MacroKeyInfoView<std::uint8_t>::kSzMacroName + 2 * static_cast<std::size_t>(i) + 1] = 0;
            }
            ASSERT_EQ(list.macroInfos(0).szMacroName(), name);
            list.setNMacroInfoCount(1);
            TBUTTONFUNCINFO r = TBUTTONFUNCINFO::fromBytes(config.buttonFuncInfo(5).bytes());
            buttons.makeMacroAssignment(r, 0);
            config.buttonFuncInfo(5).assign(r.bytes());
            window.show();
            buttons.RefreshButtonLabels();

            ImageButton* box = window.configButtonSet()[5];
            box->ensurePolished();
            const QString caption = box->text();
            ASSERT_EQ(caption, QStringLiteral("6.") + TranslateText(QStringLiteral("Macro")) + QLatin1Char('<') + name + QLatin1Char('>'));
            // In every language, the four-character name plus the translated "Macro" fits in 112
            // pixels, so nothing is cut.
            EXPECT_FALSE(box->isTextElided()) << box->shownText().toStdString();
            EXPECT_EQ(box->shownText(), caption);
        }
        TkoThread::WaitForIdle();
        TkoLanguage::resetCurrentTable();
    }
    ImageDataBase().SetImageBasePath(QCoreApplication::applicationDirPath() + QStringLiteral("/Images/0409/"));
}

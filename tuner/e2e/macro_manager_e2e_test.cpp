// The macro manager and the new-macro dialog on a real X server: their
// pictures in English and Simplified Chinese, a macro made, recorded and
// stored by a user working with the pointer and the keyboard (XTest), and the
// same from box 5 of the real Tuner against the emulator, through Apply into
// the mouse's memory.
#include "core/store/data_module.h"
#include "core/device/device_encoders.h"
#include "core/device/device_protocol.h"
#include "core/records/macro_records.h"
#include "assets/skin/skin_palette.h"
#include "emulator/process/emulator_process.h"
#include "testing/event_loop.h"
#include "testing/picture_checks.h"
#include "testing/sandbox.h"
#include "testing/x_program.h"
#include "testing/xvfb_display.h"
#include "tuner/e2e/message_dialog_picture.h"
#include "tuner/e2e/small_dialog_picture.h"
#include "tuner/e2e/tuner_process.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QStandardPaths>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

#include <unistd.h>

#include "testing/x_session.h"

namespace {

// A user at the X server: the pointer and the keyboard through XTest, and
// the windows it waits for.
class User : public px::testing::XSession {
public:
    using XSession::XSession;

    // The window of that size, mapped and drawn; where it is.
    std::optional<QPoint> waitForWindow(QSize size, int ms = 20000) {
        const std::optional<QRect> at = waitForTopLevel(size, ms);
        if (!at || !waitForDrawn(*at)) return std::nullopt;
        return at->topLeft();
    }
    std::optional<QRect> waitForWindow(const std::function<bool(const QRect&)>& wanted, int ms = 10000) {
        const std::optional<px::testing::XWindow> at = XSession::waitForWindow(wanted, ms);
        if (!at || !waitForDrawn(at->rect)) return std::nullopt;
        return at->rect;
    }
    bool windowGone(QSize size, int ms = 10000) { return waitForNoTopLevel(size, ms); }
    QImage look(const QRect& area) { return grab(area).value_or(QImage()); }
};

// The manager's list of recorded actions, its record and its stop button,
// in the window.
const QRect kActionList(274, 118, 451, 306);
const QRect kRecordButton(274, 432, 40, 40);
const QRect kStopButton(322, 432, 40, 40);

// A key pressed or released while the manager at `w` records. The recorder
// keeps the time between the keys as delays (of 10 ms at the least): they
// come 50 ms apart at the most, as a quick user's do (that pause is the
// input's own pace, not a wait for the program). The keys reach the
// recorder on a connection of its own, not in line with the clicks on the
// window, so each is waited for until the list shows its row: a click on
// Stop sent before would end the recording without the last key.
QDeadlineTimer& nextKeyDue() {
    static QDeadlineTimer due;  // expired at first
    return due;
}
void recordKey(User& user, QPoint w, KeySym symbol, bool press) {
    px::testing::processEventsUntil([&] { return nextKeyDue().hasExpired(); }, 200);
    const QRect list = kActionList.translated(w);
    const QImage before = user.look(list);
    if (press) user.press(symbol);
    else user.release(symbol);
    nextKeyDue().setRemainingTime(50);
    EXPECT_TRUE(user.waitForChange(list, before).has_value()) << "the recorder does not list key " << symbol;
}
// The recorder holds the keyboard once the stop button lights up: the first
// key comes at once, as a quick user's does.
void startedRecording() { nextKeyDue().setRemainingTime(0); }

// In the manager at `w`: New, the name "Select", delays on, Ctrl+A recorded
// with pauses between the keys.
void recordSelectMacro(User& user, QPoint w, const QString& macros) {
    // New: the dialog asks for the name; Enter writes the macro's file.
    user.click(w + QPoint(28 + 49, 484 + 15));
    const std::optional<QPoint> dialog = user.waitForWindow(QSize(446, 230));
    ASSERT_TRUE(dialog.has_value());
    user.click(*dialog + QPoint(198 + 100, 90 + 15));
    user.type(QStringLiteral("Select"));
    user.key(XK_Return);
    ASSERT_TRUE(user.windowGone(QSize(446, 230)));
    EXPECT_TRUE(px::testing::processEventsUntil([&] { return QFile::exists(macros + QStringLiteral("/Select.macro")); }));

    // Record delays, then Ctrl+A with pauses between the keys. The stop
    // button lights up once the recorder holds the keyboard, before the
    // first key.
    user.click(w + QPoint(100 + 9, 553 + 9));
    const QRect stop = kStopButton.translated(w);
    const QImage unlit = user.look(stop);
    user.click(kRecordButton.translated(w).center());
    ASSERT_TRUE(user.waitForChange(stop, unlit).has_value()) << "recording did not start";
    startedRecording();
    recordKey(user, w, XK_Control_L, true);
    recordKey(user, w, XK_a, true);
    recordKey(user, w, XK_a, false);
    recordKey(user, w, XK_Control_L, false);
    // Stop: the recorder lets the keyboard go, for the next keys (the loop
    // count typed after this; while it still held the keyboard they would be
    // recorded instead), and the list shows what was recorded.
    const QRect list = kActionList.translated(w);
    const QImage empty = user.look(list);
    user.click(stop.center());
    ASSERT_TRUE(user.waitForKeyboardFree()) << "the recorder still holds the keyboard";
    EXPECT_TRUE(user.waitForChange(list, empty).has_value()) << "the recorded actions are not listed";

}

// The same, then three loops, OK.
void makeSelectMacro(User& user, QPoint w, const QString& macros) {
    recordSelectMacro(user, w, macros);
    if (::testing::Test::HasFatalFailure()) return;

    // Three loops: the loop button, then the number typed into its box.
    user.click(w + QPoint(100 + 9, 580 + 9));
    user.click(w + QPoint(124 + 35, 577 + 12));
    user.key(XK_End);
    user.key(XK_BackSpace);
    user.type(QStringLiteral("3"));
    user.click(w + QPoint(545 + 46, 618 + 15));  // OK
}

// The macro made by makeSelectMacro.
void expectSelectMacro(px::MacroKeyInfoView<const std::uint8_t> m) {
    EXPECT_EQ(m.szMacroName(), "Select");
    EXPECT_EQ(m.nLoopCount(), 3);
    EXPECT_EQ(m.nAutoAddDelay(), 1);
    EXPECT_EQ(m.haveErrors(), 0);
    ASSERT_EQ(m.macroListCount(), 7);
    const std::uint16_t keys[][2] = {{0xA2, 1}, {'A', 1}, {'A', 0}, {0xA2, 0}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const auto a = m.macroList(static_cast<std::size_t>(2 * k));
        EXPECT_EQ(a.nKeyType(), px::MacroActionType::kKeyboardKey);
        EXPECT_EQ(a.value1(), keys[k][0]);
        EXPECT_EQ(a.nKeyState(), keys[k][1]);
        if (k < 3) {
            const auto d = m.macroList(static_cast<std::size_t>(2 * k + 1));
            EXPECT_EQ(d.nKeyType(), px::MacroActionType::kDelay);
            EXPECT_GE(d.delay(), 10);
        }
    }
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class MacroDialogsOnAnXServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xvfb_.start()) GTEST_SKIP() << "no X server could be started";
    }
    px::testing::XvfbDisplay xvfb_;
};

}  // namespace

TEST_F(MacroDialogsOnAnXServer, TheirPicturesAreWrittenInEnglishAndSimplifiedChinese) {
    const QString folder = QStringLiteral(PX_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    struct Shot {
        const char* name;
        QSize size;
    };
    const Shot shots[] = {{"macro-manager-empty", {753, 662}},
                          {"macro-manager-recorded", {753, 662}},
                          {"macro-manager-recording", {753, 662}},
                          {"macro-manager-menu", {753, 662}},
                          {"new-macro-dialog", {446, 230}}};
    for (const char* language : {"0409", "0804", "0404"}) {
        SCOPED_TRACE(language);
        for (const Shot& s : shots) QFile::remove(folder + QStringLiteral("/%1-%2.png").arg(s.name, language));
        QProcess shot;
        shot.setProcessEnvironment(px::testing::xProgramEnvironment(xvfb_.display()));
        shot.setProcessChannelMode(QProcess::ForwardedChannels);
        shot.start(QStringLiteral(PX_MACRO_SHOT), {px::testing::programDir(), QLatin1String(language), folder});
        ASSERT_TRUE(shot.waitForFinished(120000));
        EXPECT_EQ(shot.exitCode(), 0);
    }
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name);
        const QImage english(folder + QStringLiteral("/%1-0409.png").arg(s.name));
        const QImage chinese(folder + QStringLiteral("/%1-0804.png").arg(s.name));
        ASSERT_FALSE(english.isNull());
        ASSERT_FALSE(chinese.isNull());
        EXPECT_EQ(english.size(), s.size);
        EXPECT_GT(px::testing::colourCount(english), 20);
        EXPECT_NE(english, chinese);  // the same skin, other texts
        // The manager's title stands above the accent rule, left of its
        // buttons, in each language.
        if (s.size == QSize(753, 662)) {
            const px::skin::Palette& c = px::skin::palette();
            for (const QImage* shot : {&english, &chinese}) {
                const QStringList faults = px::testing::titleFaults(*shot, QRect(10, 4, 600, 40), c.accent, c.text);
                EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
            }
        }
    }
    // The new-macro dialog gives its title and its buttons their room, in
    // each language.
    for (const char* language : {"0409", "0804", "0404"}) {
        SCOPED_TRACE(language);
        const QImage dialog(folder + QStringLiteral("/new-macro-dialog-%1.png").arg(QLatin1String(language)));
        ASSERT_FALSE(dialog.isNull());
        const QStringList faults = px::testing::smallDialogFaults(dialog, {124 + 20, 230 + 20});
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
    }
    // The states differ from each other.
    EXPECT_NE(QImage(folder + "/macro-manager-empty-0409.png"), QImage(folder + "/macro-manager-recorded-0409.png"));
    EXPECT_NE(QImage(folder + "/macro-manager-recorded-0409.png"), QImage(folder + "/macro-manager-recording-0409.png"));
    EXPECT_NE(QImage(folder + "/macro-manager-recorded-0409.png"), QImage(folder + "/macro-manager-menu-0409.png"));
}

TEST_F(MacroDialogsOnAnXServer, AUserMakesRecordsAndStoresAMacro) {
    const QString macros = px::testing::makeTempDir(QStringLiteral("profiles")) + QStringLiteral("/Profile1_Macros");
    const QString result = px::testing::makeTempDir(QStringLiteral("result")) + QStringLiteral("/list");
    QProcess manager;
    manager.setProcessEnvironment(px::testing::xProgramEnvironment(xvfb_.display()));
    manager.setProcessChannelMode(QProcess::ForwardedChannels);
    manager.start(QStringLiteral(PX_MACRO_SHOT), {px::testing::programDir(), QStringLiteral("--run"), macros, result});
    ASSERT_TRUE(manager.waitForStarted(10000));

    User user(xvfb_.display());
    ASSERT_TRUE(user.ok());
    const std::optional<QPoint> window = user.waitForWindow(QSize(753, 662));
    ASSERT_TRUE(window.has_value());
    makeSelectMacro(user, *window, macros);

    ASSERT_TRUE(px::testing::processEventsUntil([&] { return manager.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(manager.exitCode(), 0);
    QFile file(result);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), static_cast<qsizetype>(px::TMACROKEYINFOLIST::kSize));
    px::TMACROKEYINFOLIST list;
    list.overlay(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
    ASSERT_EQ(list.view().nMacroInfoCount(), 1);
    expectSelectMacro(list.view().macroInfos(0));
    // The file holds the macro's 892 bytes as the list does.
    EXPECT_EQ(fileBytes(macros + QStringLiteral("/Select.macro")), bytes.left(892));
}

namespace {

// A folder that nothing can be written into while the object lives: made
// immutable for root (whom permissions do not stop), read-only otherwise.
class LockedFolder {
public:
    explicit LockedFolder(QString folder) : folder_(std::move(folder)) {
        if (::geteuid() == 0) {
            immutable_ = true;
            locked_ = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder_}) == 0;
        } else {
            locked_ = QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        // Only a folder that refuses a new file counts as locked.
        QFile probe(folder_ + QStringLiteral("/probe"));
        if (locked_ && probe.open(QIODevice::WriteOnly)) {
            probe.close();
            probe.remove();
            locked_ = false;
        }
    }
    ~LockedFolder() {
        if (immutable_) QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder_});
        else QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    bool locked() const { return locked_; }

private:
    QString folder_;
    bool immutable_ = false;
    bool locked_ = false;
};

}  // namespace

// A user in the Simplified Chinese manager records a macro, double-clicks
// one of its delays (the editor selects its value in the skin's accent, not
// in Qt's default blue), then presses OK while the macro folder cannot be
// written: the message telling so shows every line of its three-line detail
// whole, above the separator.
TEST_F(MacroDialogsOnAnXServer, TheDelayEditorAndTheMessageOfAFolderThatCannotBeWrittenAreDrawnWhole) {
    const QString macros = px::testing::makeTempDir(QStringLiteral("profiles")) + QStringLiteral("/Gaming Mouse Profiles/Profile1_Macros");
    ASSERT_TRUE(QDir().mkpath(macros));
    const QString result = px::testing::makeTempDir(QStringLiteral("result")) + QStringLiteral("/list");
    QProcess manager;
    manager.setProcessEnvironment(px::testing::xProgramEnvironment(xvfb_.display()));
    manager.setProcessChannelMode(QProcess::ForwardedChannels);
    manager.start(QStringLiteral(PX_MACRO_SHOT), {px::testing::programDir(), QStringLiteral("--run"), macros, result, QStringLiteral("0804")});
    ASSERT_TRUE(manager.waitForStarted(10000));

    User user(xvfb_.display());
    ASSERT_TRUE(user.ok());
    const std::optional<QPoint> w = user.waitForWindow(QSize(753, 662));
    ASSERT_TRUE(w.has_value());
    recordSelectMacro(user, *w, macros);
    ASSERT_FALSE(HasFatalFailure());

    const QString folder = QStringLiteral(PX_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    const px::skin::Palette& c = px::skin::palette();
    // The second row is the delay after Ctrl went down: its value column.
    const QRect list(274, 118, 451, 306);
    const QPoint delayRow = *w + list.topLeft() + QPoint(1 + 150 + 20, 1 + 19 + 9);
    const QRect editor(list.left() + 1 + 150 - 4, list.top() + 1 + 19, 90, 19);
    user.doubleClick(delayRow);
    // The editor is open once its value shows selected.
    QImage editing;
    ASSERT_TRUE(px::testing::processEventsUntil([&] {
        editing = user.look(QRect(*w, QSize(753, 662)));
        return px::testing::countNear(editing, editor, c.accent, 12) > 30;
    })) << "no editor with its value selected";
    // What the user then sees: the window once it holds still (the list's
    // selection and the editor are painted a moment apart; the editor's
    // cursor blinks on).
    const std::optional<QImage> settled = user.waitForDrawn(QRect(*w, QSize(753, 662)), 10000, editor);
    ASSERT_TRUE(settled.has_value()) << "the window with the editor open does not hold still";
    editing = *settled;
    EXPECT_TRUE(editing.save(folder + QStringLiteral("/macro-manager-delay-edit-0804.png"), "PNG"));
    // Qt's own highlight is nowhere; the value in the editor is selected in
    // the accent.
    EXPECT_EQ(px::testing::countNear(editing, list, QColor(0x30, 0x8c, 0xc6), 40), 0);
    EXPECT_GT(px::testing::countNear(editing, editor, c.accent, 12), 30);

    LockedFolder locked(macros);
    if (!locked.locked()) GTEST_SKIP() << "the macro folder could not be locked on this file system";
    user.click(*w + QPoint(545 + 46, 618 + 15));  // OK
    const std::optional<QRect> message =
        user.waitForWindow([](const QRect& r) { return r.width() == 458 && r.height() >= 246; });
    ASSERT_TRUE(message.has_value());
    // Drawn whole: the picture the message's checks take, or at the deadline
    // the last one, which they tell what is wrong with.
    const QImage told =
        user.waitForPicture(*message, [](const QImage& shot) { return px::testing::messageDialogFaults(shot).isEmpty(); }).value_or(QImage());
    ASSERT_FALSE(told.isNull());
    EXPECT_TRUE(told.save(folder + QStringLiteral("/message-folder-not-written-0804.png"), "PNG"));
    const QStringList faults = px::testing::messageDialogFaults(told);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
    // Its OK leaves the manager open with the macro; its close button ends it.
    user.click(message->topLeft() + QPoint(180 + 46, told.height() - 41 + 15));
    ASSERT_TRUE(user.windowGone(message->size()));
    user.click(*w + QPoint(713 + 13, 10 + 13));  // the close button
    ASSERT_TRUE(px::testing::processEventsUntil([&] { return manager.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(manager.exitCode(), 1);
    EXPECT_FALSE(QFile::exists(result));
}

TEST_F(MacroDialogsOnAnXServer, AMacroFromBoxFiveReachesTheMouseOnApply) {
    px::testing::TunerProcess program;  // ends Tuner when the test does
    ASSERT_TRUE(program.start(xvfb_.display()));
    auto& emulator = program.emulator();

    User user(xvfb_.display());
    ASSERT_TRUE(user.ok());
    const std::optional<QRect> window = px::testing::waitForTunerWindow(user, true);
    ASSERT_TRUE(window.has_value());
    const std::optional<QPoint> main = window->topLeft();

    // Box 5, its menu, "Macro" (the eleventh row), then "Macro Manager".
    user.click(*main + QPoint(24 + 56, 296 + 15));
    const std::optional<QRect> menu = user.waitForWindow([](const QRect& r) { return r.height() == 16 * 30 + 8; });
    ASSERT_TRUE(menu.has_value());
    user.moveTo(menu->topLeft() + QPoint(menu->width() / 2, 4 + 10 * 30 + 15));
    const std::optional<QRect> sub = user.waitForWindow([](const QRect& r) { return r.height() == 30 + 8; });
    ASSERT_TRUE(sub.has_value());
    user.moveTo(sub->topLeft() + QPoint(20, 4 + 15));
    user.click(sub->topLeft() + QPoint(sub->width() / 2, 4 + 15));

    const std::optional<QPoint> manager = user.waitForWindow(QSize(753, 662));
    ASSERT_TRUE(manager.has_value());
    const QString macros = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                           QStringLiteral("/Gaming Mouse Profiles/Profile1_Macros");
    makeSelectMacro(user, *manager, macros);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(user.windowGone(QSize(753, 662)));

    // Apply, then wait for the mouse to take it.
    user.click(*main + QPoint(536 + 46, 614 + 15));
    ASSERT_TRUE(px::testing::processEventsUntil(
        [&] { return emulator.control(QStringLiteral("status")).contains(QStringLiteral("session=0 ")) &&
                     !emulator.control(QStringLiteral("status")).contains(QStringLiteral("applies=0 ")); },
        30000));
    // Tuner ends as Sentry ends it, having saved what it applied.
    EXPECT_EQ(program.stop(), 0);

    // The stored profile: box 5 holds the macro.
    px::TDM dm;
    const px::TMOUSEPROFILEINFO& profile = dm.currentProfileInfo();
    const auto list = profile.view().macroKeyInfoList();
    ASSERT_EQ(list.nMacroInfoCount(), 1);
    expectSelectMacro(list.macroInfos(0));
    const auto box5 = profile.view().configInfo().buttonFuncInfo(4);
    EXPECT_EQ(box5.functionType(), px::FunctionType::kMacro);
    EXPECT_EQ(box5.itemId(), 1102);
    EXPECT_EQ(box5.macro().szMacroName(), "Select");
    const QByteArray macroBytes(reinterpret_cast<const char*>(list.macroInfos(0).bytes().data()), 892);
    EXPECT_EQ(fileBytes(macros + QStringLiteral("/Select.macro")), macroBytes);

    // The first mode's images in the mouse are what the encoders make of the
    // mouse's view of it, as Apply writes.
    auto work = std::make_unique<px::TMOUSEPROFILEINFO>(profile);
    px::ToDeviceView(*work);
    px::DeviceButtonMap map{};
    px::EncodeButtonMap(*work, map);
    auto blocks = std::make_unique<px::TDEVICEMACROBLOCKS>();
    px::EncodeMacroBlocks(*work, *blocks);
    auto dump = [&](int address, std::size_t length) {
        const QString answer = emulator.control(QStringLiteral("dump %1 %2").arg(address).arg(length));
        return QByteArray::fromHex(answer.mid(3).toLatin1());
    };
    const QByteArray expectedMap(reinterpret_cast<const char*>(map.data()), static_cast<qsizetype>(map.size()));
    EXPECT_EQ(dump(px::device_map::kButtonMapMode1, map.size()).toHex(), expectedMap.toHex());
    // Eight buttons; box 5's macro (type 17, slot 0, its length) in the
    // mouse's fourth place and box 4 in its fifth; the eighth of type 13.
    const std::uint8_t head[] = {8, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 17, 0, 24, 0, 4, 0, 0, 0,
                                 9, 0, 0, 0, 10, 0, 0, 0, 13, 0, 0, 0};
    QByteArray literalMap(static_cast<qsizetype>(px::kButtonMapSize), '\0');
    std::copy(std::begin(head), std::end(head), literalMap.begin());
    EXPECT_EQ(dump(px::device_map::kButtonMapMode1, px::kButtonMapSize).toHex(), literalMap.toHex());
    EXPECT_EQ(map[1 + 4 * 3], px::FunctionType::kMacro);  // box 5 in the mouse's fourth place
    const std::size_t used = static_cast<std::size_t>(blocks->view().length(0));
    EXPECT_GT(used, 7u * px::kDeviceActionSize);  // seven actions and the loop entry
    const QByteArray expectedBlock(reinterpret_cast<const char*>(blocks->view().block(0).data()), static_cast<qsizetype>(used));
    EXPECT_EQ(dump(px::device_map::kMacroBlocksMode1, used).toHex(), expectedBlock.toHex());
}

/*
 * Tests the keyboard and mouse hook component against a fake build of its native library, which
 * the test reaches through dlopen with RTLD_NOLOAD and dlsym only while a TKeyTrap keeps it
 * loaded. Through those exports the test plays key and mouse events into whatever hook the
 * component installed, sets which modifier keys read as held, and reads back call counters and the
 * context, options and synthetic input the component handed to the library. The fixture points
 * every TKeyTrap at the fake folder and a recording message handler, and TearDown checks the
 * library is unloaded again, so each test must destroy all its TKeyTrap and Fake objects before it
 * returns. Table-driven cases expect a verdict per event: 1 when swallowed, 0 when passed on, and
 * -1 once no hook is installed.
 */
#include "core/services/key_trap.h"

#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <dlfcn.h>

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace px {
namespace {

namespace kt = px::keytrap;

// Two variants are used, "full" and "partial"; a build-time define gives their parent folder,
// otherwise it is taken relative to the test program's own folder.
QString fakeFolder(const char* variant) {
#ifdef PX_KEYTRAP_FAKE_DIR
    return QStringLiteral(PX_KEYTRAP_FAKE_DIR "/") + QLatin1String(variant);
#else
    return testing::programDir() + QStringLiteral("/../keytrap-fakes/") + QLatin1String(variant);
#endif
}

QByteArray fakePath(const char* variant) {
    // QFile::encodeName turns the path into the local 8-bit encoding that dlopen expects.
    return QFile::encodeName(QDir(fakeFolder(variant)).filePath(QString::fromLatin1(kt::kLibraryFileName)));
}

// Whether the process has this stand-in loaded right now.
bool fakeLoaded(const char* variant) {
    // RTLD_NOLOAD never loads anything, it only hands back a handle when the library is already
    // mapped; that handle still counts as a reference, so the dlclose below is needed or the
    // library would stay loaded and TearDown's check would fail.
    void* handle = dlopen(fakePath(variant).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

// recordMessage keeps no state of its own, so messages collect in this global; SetUp clears it so
// each test sees only its own.
std::vector<std::pair<QString, QString>> shownMessages;
void recordMessage(const QString& text, const QString& caption) { shownMessages.emplace_back(text, caption); }

// The test's side of the loaded stand-in: plays events into the installed
// hooks and reads what the component asked of the library.
class Fake {
public:
    // The handle is null unless some TKeyTrap already loaded the library, so a Fake must be built
    // after one; while it lives it holds its own reference, which is why tests scope it before
    // checking that the library is released.
    Fake() : handle_(dlopen(fakePath("full").constData(), RTLD_NOW | RTLD_NOLOAD)) {}
    ~Fake() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    // A copy would dlclose the same handle a second time.
    Fake(const Fake&) = delete;
    Fake& operator=(const Fake&) = delete;

    bool loaded() const { return handle_ != nullptr; }

    // The message is chosen by the up flag, and the scan code is always 0x1E, which the single-key
    // test expects back unchanged in the handler.
    int key(std::uint32_t vk, std::uint32_t flags, std::uint32_t time) {
        const std::uint32_t message = (flags & kt::kKeyFlagUp) ? kt::kWmKeyUp : kt::kWmKeyDown;
        return fn<int (*)(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)>(
            "FakeKeyTrapKey")(message, vk, 0x1E, flags, time);
    }
    // The return value is the hook's verdict, as with key().
    int mouse(std::uint32_t message, std::uint32_t mouseData, std::uint32_t flags = 0) {
        return fn<int (*)(std::uint32_t, std::uint32_t, std::uint32_t)>("FakeKeyTrapMouse")(message, mouseData, flags);
    }
    // Sets what the library reports as held for this code; the combination test rewrites all eight
    // modifiers before each step.
    void setKeyDown(std::uint32_t vk, bool down) { fn<void (*)(std::uint32_t, int)>("FakeKeyTrapSetKeyDown")(vk, down); }
    void setEnableResult(bool ok) { fn<void (*)(int)>("FakeKeyTrapSetEnableResult")(ok ? 1 : 0); }
    // which takes one of the Call values below, or another counter index the library exports.
    int calls(int which) { return fn<int (*)(int)>("FakeKeyTrapCalls")(which); }
    void* keyboardContext() { return fn<void* (*)()>("FakeKeyTrapKeyboardContext")(); }
    std::uint32_t keyboardOptions() { return fn<std::uint32_t (*)()>("FakeKeyTrapKeyboardOptions")(); }
    void* mouseContext() { return fn<void* (*)()>("FakeKeyTrapMouseContext")(); }
    std::int32_t lastWheel() { return fn<std::int32_t (*)()>("FakeKeyTrapLastWheel")(); }
    // Returns the last code sent and writes its extended and up flags through the pointers.
    std::uint32_t lastKey(std::uint32_t* extended, std::uint32_t* up) {
        return fn<std::uint32_t (*)(std::uint32_t*, std::uint32_t*)>("FakeKeyTrapLastKey")(extended, up);
    }

    enum Call { kEnableKeyboard = 0, kDisableKeyboard = 1, kEnableMouse = 2, kDisableMouse = 3 };

private:
    // The symbol is looked up on every call, and a missing handle or export throws, so gtest
    // reports the failing test instead of calling through a null pointer.
    template <class F>
    F fn(const char* name) {
        void* symbol = handle_ != nullptr ? dlsym(handle_, name) : nullptr;
        if (symbol == nullptr) throw std::runtime_error(std::string("stand-in lacks ") + name);
        return reinterpret_cast<F>(symbol);
    }
    void* handle_;
};

constexpr std::uint32_t kExt = kt::kKeyFlagExtended;
constexpr std::uint32_t kUp = kt::kKeyFlagUp;
constexpr std::uint32_t kInjected = kt::kKeyFlagInjected;

class KeyTrapTest : public ::testing::Test {
protected:
    // The handler and folder are static settings shared by all instances and must be set before
    // any TKeyTrap is built, because construction is where a missing library is reported; tests
    // that need another folder override it before their first instance.
    void SetUp() override {
        shownMessages.clear();
        TKeyTrap::setMessageHandler(&recordMessage);
        TKeyTrap::setLibraryFolder(fakeFolder("full"));
    }
    // Resets the shared settings so no handler points into a finished test.
    void TearDown() override {
        TKeyTrap::setMessageHandler(nullptr);
        TKeyTrap::setLibraryFolder(QString());
        // Every test leaves the stand-in unloaded, so the next one starts
        // with a fresh copy.
        EXPECT_FALSE(fakeLoaded("full"));
    }
};

// --- loading ---------------------------------------------------------------

TEST_F(KeyTrapTest, MissingLibraryIsReportedAtEveryCreation) {
    // A fresh empty folder, so the library file is not found; each construction reports once,
    // which gives two messages.
    TKeyTrap::setLibraryFolder(testing::makeTempDir(QStringLiteral("nolib")));
    bool stopped = false;
    {
        TKeyTrap first;
        EXPECT_FALSE(first.DLLLoaded());
        TKeyTrap second;
        EXPECT_FALSE(second.DLLLoaded());

        // Without the library nothing hooks, but stopping a recording still
        // hands over the (empty) list.
        EXPECT_FALSE(first.RecordKeyboardMacroKeyEx());
        EXPECT_FALSE(first.StartHookMouse());
        EXPECT_FALSE(first.SendMouseWheel(120));
        // Set after the failed start: stopping still calls the handler, with an empty list.
        first.OnStopRecordKeyboardMacroKey = [&](const TMacroKeyList& list) {
            stopped = true;
            EXPECT_TRUE(list.empty());
        };
        first.StopRecordKeyboardMacroKeyEx();
    }
    EXPECT_TRUE(stopped);
    const std::pair<QString, QString> message{QStringLiteral("KeyTrap.dll can not be found!"), QStringLiteral("Error")};
    ASSERT_EQ(shownMessages.size(), 2u);
    EXPECT_EQ(shownMessages[0], message);
    EXPECT_EQ(shownMessages[1], message);
}

TEST_F(KeyTrapTest, LibraryWithoutAnExportIsNotUsedAndNotReported) {
    // The partial variant lacks one export; the component must unload it again (fakeLoaded is
    // false) and show no message.
    TKeyTrap::setLibraryFolder(fakeFolder("partial"));
    {
        TKeyTrap trap;
        EXPECT_FALSE(trap.DLLLoaded());
        EXPECT_FALSE(fakeLoaded("partial"));
        EXPECT_FALSE(trap.RecordKeyboardSingleKey());
    }
    EXPECT_TRUE(shownMessages.empty());
}

TEST_F(KeyTrapTest, LastInstanceReleasesTheLibrary) {
    // Both instances share one loaded library; dropping the first must not unload it.
    auto first = std::make_unique<TKeyTrap>();
    auto second = std::make_unique<TKeyTrap>();
    EXPECT_TRUE(first->DLLLoaded());
    EXPECT_TRUE(second->DLLLoaded());
    EXPECT_TRUE(shownMessages.empty());

    first.reset();
    ASSERT_TRUE(fakeLoaded("full"));
    {
        // Scoped so the Fake's own reference is gone before second.reset(), otherwise the library
        // would still read as loaded.
        Fake fake;
        int seen = 0;
        second->OnRecordKeyboardSingleKey = [&](int, std::uint32_t, int, int, const QString&, bool&) { ++seen; };
        EXPECT_TRUE(second->RecordKeyboardSingleKey());
        // The handler leaves blocked untouched, so the key passes with verdict 0.
        EXPECT_EQ(fake.key('A', 0, 5), 0);
        EXPECT_EQ(seen, 1);
    }
    second.reset();
    EXPECT_FALSE(fakeLoaded("full"));
}

TEST_F(KeyTrapTest, DestroyingARecorderRemovesItsHookFirst) {
    TKeyTrap keeper;  // keeps the library loaded so the fake can be asked
    Fake fake;
    auto recorder = std::make_unique<TKeyTrap>();
    recorder->OnRecordKeyboardMacroKeyEx = [](int, int, int, int, double, std::uint32_t, const QString&,
                                              const QString&, const TMacroKeyList&) {};
    ASSERT_TRUE(recorder->RecordKeyboardMacroKeyEx());
    ASSERT_TRUE(recorder->StartHookMouse());
    // The context the library keeps is the owning TKeyTrap, so events are routed back to that
    // object.
    EXPECT_EQ(fake.keyboardContext(), recorder.get());
    recorder.reset();
    // The destructor removed both hooks, and the next key finds no hook and yields -1.
    EXPECT_EQ(fake.keyboardContext(), nullptr);
    EXPECT_EQ(fake.mouseContext(), nullptr);
    EXPECT_EQ(fake.key('A', 0, 1), -1);
}

TEST_F(KeyTrapTest, OnlyTheOwnerRemovesAHook) {
    TKeyTrap a;
    TKeyTrap b;
    Fake fake;
    ASSERT_TRUE(a.RecordKeyboardSingleKey());
    ASSERT_TRUE(b.RecordKeyboardComboKey());  // takes the process's keyboard hook over
    EXPECT_EQ(fake.keyboardContext(), &b);
    // Comparing the disable counter before and after shows a made no disable call once b had taken
    // the hook over.
    const int disables = fake.calls(Fake::kDisableKeyboard);
    a.StopRecordKeyboardSingleKey();
    EXPECT_EQ(fake.calls(Fake::kDisableKeyboard), disables);
    EXPECT_EQ(fake.keyboardContext(), &b);
    b.StopRecordKeyboardComboKey();
    EXPECT_EQ(fake.keyboardContext(), nullptr);

    ASSERT_TRUE(a.StartHookMouse());
    // b never hooked the mouse, so its stop must leave a's hook in place.
    b.StopHookMouse();
    EXPECT_EQ(fake.mouseContext(), &a);
    a.StopHookMouse();
    EXPECT_EQ(fake.mouseContext(), nullptr);
}

TEST_F(KeyTrapTest, RecordersAskForTheGrabOnlyWhenTheySwallow) {
    TKeyTrap trap;
    Fake fake;
    ASSERT_TRUE(trap.RecordKeyboardSingleKey());
    // The single-key recorder enables without the grab option, while the combination and macro
    // recorders, which swallow keys, pass it.
    EXPECT_EQ(fake.keyboardOptions(), 0u);
    ASSERT_TRUE(trap.RecordKeyboardComboKey());
    EXPECT_EQ(fake.keyboardOptions(), kt::kKeyboardOptionGrab);
    ASSERT_TRUE(trap.RecordKeyboardMacroKeyEx());
    EXPECT_EQ(fake.keyboardOptions(), kt::kKeyboardOptionGrab);
    trap.StopRecordKeyboardMacroKeyEx();
}

TEST_F(KeyTrapTest, FailedHookLeavesNothingToRemove) {
    TKeyTrap trap;
    Fake fake;
    // With enabling failing, the component must not believe it owns a hook, so the stops below
    // make no disable call.
    fake.setEnableResult(false);
    EXPECT_FALSE(trap.RecordKeyboardComboKey());
    EXPECT_FALSE(trap.StartHookMouse());
    const int keyboardDisables = fake.calls(Fake::kDisableKeyboard);
    const int mouseDisables = fake.calls(Fake::kDisableMouse);
    trap.StopRecordKeyboardComboKey();
    trap.StopHookMouse();
    EXPECT_EQ(fake.calls(Fake::kDisableKeyboard), keyboardDisables);
    EXPECT_EQ(fake.calls(Fake::kDisableMouse), mouseDisables);
}

// --- single key ------------------------------------------------------------

TEST_F(KeyTrapTest, SingleKeyReportsEveryKeyAndLeavesTheVerdictToTheHandler) {
    TKeyTrap trap;
    Fake fake;
    struct Seen {
        int key, state, extended;
        std::uint32_t scan;
        QString name;
    };
    std::vector<Seen> seen;
    bool block = false;
    trap.OnRecordKeyboardSingleKey = [&](int key, std::uint32_t scan, int state, int extended, const QString& name,
                                         bool& blocked) {
        seen.push_back({key, state, extended, scan, name});
        if (block) blocked = true;
    };
    ASSERT_TRUE(trap.RecordKeyboardSingleKey());
    // With the extended flag, code 0x0D is keypad Enter; the handler sees extended 1, state 1 for
    // a press and the name "ENTER".
    EXPECT_EQ(fake.key(0x0D, kExt, 1), 0);        // keypad Enter
    EXPECT_EQ(fake.key(0x0D, kExt | kUp, 2), 0);
    // Without the extended flag, 0x25 is the keypad arrow, reported with extended 0.
    EXPECT_EQ(fake.key(0x25, 0, 3), 0);           // keypad arrow
    block = true;
    // Injected keys are still reported, and setting blocked turns the verdict into 1.
    EXPECT_EQ(fake.key('A', kInjected, 4), 1);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].key, 0x0D);
    EXPECT_EQ(seen[0].state, 1);
    EXPECT_EQ(seen[0].extended, 1);
    EXPECT_EQ(seen[0].scan, 0x1Eu);
    EXPECT_EQ(seen[0].name, QStringLiteral("ENTER"));
    EXPECT_EQ(seen[1].state, 0);
    EXPECT_EQ(seen[2].extended, 0);
    EXPECT_EQ(seen[2].name, QStringLiteral("LEFT ARROW"));
    EXPECT_EQ(seen[3].name, QStringLiteral("A"));

    trap.StopRecordKeyboardSingleKey();
    // After the stop no hook is installed, so the fake returns -1.
    EXPECT_EQ(fake.key('A', 0, 5), -1);
}

// --- combinations ------------------------------------------------------------

struct KeyStep {
    std::uint32_t vk;
    std::uint32_t flags;
    std::uint32_t time;
    std::set<std::uint32_t> held;  // keys the library reports held at this event
    int blocked;                   // expected verdict
};

struct ComboEvent {
    int key1, key1Extended, key2, key2Extended, modifier;
    QString text;
    // The defaulted comparison lets EXPECT_EQ compare whole event vectors, and PrintTo makes gtest
    // print a mismatch field by field.
    friend bool operator==(const ComboEvent&, const ComboEvent&) = default;
};

void PrintTo(const ComboEvent& e, std::ostream* os) {
    *os << "{" << e.key1 << "," << e.key1Extended << "," << e.key2 << "," << e.key2Extended << "," << e.modifier
        << ",\"" << e.text.toStdString() << "\"}";
}

struct ComboCase {
    const char* name;
    std::vector<KeyStep> steps;
    std::vector<ComboEvent> events;
};

// Pairing works on the time between presses: 1100 - 1000 = 100 ms still forms A+B, 101 ms starts a
// new single key, and the window runs from the latest press, so a repeat of A at 1530 lets B at
// 1600 pair with it. Stamps are unsigned, so 0xFFFFFFF0 to 0x20 is 48 ms and still pairs. Releases
// and modifier presses pass with 0, the held modifiers give the mask (Ctrl alone 2, all four 15)
// and the text lists them as Ctrl, Alt, Win, Shift.
TEST_F(KeyTrapTest, CombinationRecorder) {
    const std::uint32_t kCtrl = 0xA2, kRCtrl = 0xA3, kLAlt = 0xA4, kLWin = 0x5B, kRShift = 0xA1;
    const std::vector<ComboCase> cases = {
        {"Ctrl held, A pressed",
         {{kCtrl, 0, 1000, {}, 0}, {'A', 0, 1200, {kCtrl}, 1}, {'A', kUp, 1300, {kCtrl}, 0}, {kCtrl, kUp, 1400, {}, 0}},
         {{'A', 0, 0, 0, 2, QStringLiteral("Ctrl+A")}}},
        {"A repeats, B within 100 ms of a repeat",
         {{'A', 0, 1000, {}, 1}, {'A', 0, 1500, {}, 1}, {'A', 0, 1530, {}, 1}, {'B', 0, 1600, {}, 1}},
         {{'A', 0, 0, 0, 0, QStringLiteral("A")},
          {'A', 0, 0, 0, 0, QStringLiteral("A")},
          {'A', 0, 0, 0, 0, QStringLiteral("A")},
          {'A', 0, 'B', 0, 0, QStringLiteral("A+B")}}},
        {"100 ms still pairs",
         {{'A', 0, 1000, {}, 1}, {'B', 0, 1100, {}, 1}},
         {{'A', 0, 0, 0, 0, QStringLiteral("A")}, {'A', 0, 'B', 0, 0, QStringLiteral("A+B")}}},
        {"101 ms starts anew",
         {{'A', 0, 1000, {}, 1}, {'B', 0, 1101, {}, 1}},
         {{'A', 0, 0, 0, 0, QStringLiteral("A")}, {'B', 0, 0, 0, 0, QStringLiteral("B")}}},
        {"a third key after a pair starts anew",
         {{'A', 0, 1000, {}, 1}, {'B', 0, 1050, {}, 1}, {'C', 0, 1080, {}, 1}},
         {{'A', 0, 0, 0, 0, QStringLiteral("A")},
          {'A', 0, 'B', 0, 0, QStringLiteral("A+B")},
          {'C', 0, 0, 0, 0, QStringLiteral("C")}}},
        {"modifier presses and releases pass",
         {{kCtrl, 0, 1000, {}, 0}, {kRCtrl, 0, 1010, {}, 0}, {kLAlt, 0, 1020, {}, 0}, {0xA5, 0, 1030, {}, 0},
          {0xA0, 0, 1040, {}, 0}, {kRShift, 0, 1050, {}, 0}, {kLWin, 0, 1060, {}, 0}, {0x5C, 0, 1070, {}, 0},
          {kCtrl, kUp, 1080, {}, 0}},
         {}},
        {"all four modifiers in their order",
         {{'A', 0, 1000, {kRCtrl, kLAlt, kLWin, kRShift}, 1}},
         {{'A', 0, 0, 0, 15, QStringLiteral("Ctrl+Alt+Win+Shift+A")}}},
        {"extended keys keep their flag",
         {{0x27, kExt, 1000, {}, 1}, {0x0D, kExt, 1020, {}, 1}},
         {{0x27, 1, 0, 0, 0, QStringLiteral("RIGHT ARROW")}, {0x27, 1, 0x0D, 1, 0, QStringLiteral("RIGHT ARROW+ENTER")}}},
        {"time stamps that wrap around",
         {{'A', 0, 0xFFFFFFF0u, {}, 1}, {'B', 0, 0x20, {}, 1}},
         {{'A', 0, 0, 0, 0, QStringLiteral("A")}, {'A', 0, 'B', 0, 0, QStringLiteral("A+B")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TKeyTrap trap;
        Fake fake;
        std::vector<ComboEvent> events;
        trap.OnRecordKeyboardComboKey = [&](int k1, int k1e, int k2, int k2e, int mod, const QString& text) {
            events.push_back({k1, k1e, k2, k2e, mod, text});
        };
        ASSERT_TRUE(trap.RecordKeyboardComboKey());
        for (const auto& step : c.steps) {
            // All eight modifiers are rewritten each step so a key held in one step does not leak
            // into the next.
            for (std::uint32_t vk : {0xA0u, 0xA1u, 0xA2u, 0xA3u, 0xA4u, 0xA5u, 0x5Bu, 0x5Cu})
                fake.setKeyDown(vk, step.held.count(vk) != 0);
            EXPECT_EQ(fake.key(step.vk, step.flags, step.time), step.blocked) << "at time " << step.time;
        }
        EXPECT_EQ(events, c.events);
        trap.StopRecordKeyboardComboKey();
    }
}

TEST_F(KeyTrapTest, FirstPressAfterARestartBeginsANewCombination) {
    TKeyTrap trap;
    Fake fake;
    std::vector<ComboEvent> events;
    trap.OnRecordKeyboardComboKey = [&](int k1, int k1e, int k2, int k2e, int mod, const QString& text) {
        events.push_back({k1, k1e, k2, k2e, mod, text});
    };
    ASSERT_TRUE(trap.RecordKeyboardComboKey());
    fake.key('A', 0, 1000);
    trap.StopRecordKeyboardComboKey();
    // The display clock may be close to zero: 60 ms after the reset time
    // stamp must not pair B with the A of the last recording.
    ASSERT_TRUE(trap.RecordKeyboardComboKey());
    EXPECT_EQ(fake.key('B', 0, 60), 1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], (ComboEvent{'B', 0, 0, 0, 0, QStringLiteral("B")}));
    trap.StopRecordKeyboardComboKey();
}

// With no handler attached the recorder lets each key through with verdict 0.
TEST_F(KeyTrapTest, CombinationRecorderWithoutHandlerSwallowsNothing) {
    TKeyTrap trap;
    Fake fake;
    ASSERT_TRUE(trap.RecordKeyboardComboKey());
    EXPECT_EQ(fake.key('A', 0, 1000), 0);
    trap.StopRecordKeyboardComboKey();
}

// --- macros ----------------------------------------------------------------------

struct MacroEvent {
    int key, state, extended;
    std::uint32_t totalTime;
    QString name, stateText;
    std::size_t listSize;
    friend bool operator==(const MacroEvent&, const MacroEvent&) = default;
};

void PrintTo(const MacroEvent& e, std::ostream* os) {
    *os << "{" << e.key << "," << e.state << "," << e.extended << "," << e.totalTime << ",\"" << e.name.toStdString()
        << "\",\"" << e.stateText.toStdString() << "\"," << e.listSize << "}";
}

// An entry as {type, state, value, extended}.
using Entry = std::array<int, 4>;

// Flattens the list so it can be compared with the expected arrays; type 1 is a key entry with
// state 1 for down and 0 for up, type 0 a delay whose value is in milliseconds.
std::vector<Entry> entries(const TMacroKeyList& list) {
    std::vector<Entry> out;
    for (const auto& e : list) out.push_back({e.nKeyType, e.nKeyState, e.nKeyValue, e.nKeyValueExtended});
    return out;
}

struct MacroCase {
    const char* name;
    std::vector<KeyStep> steps;
    std::vector<Entry> list;
    std::vector<MacroEvent> events;
};

// Each handler call carries the list size after its entries were added: A down at 1000 gives one
// entry, A up at 1250 adds a 250 ms delay and the key entry, so 3. Repeats add nothing and the
// delay counts from the first press (1300 - 1000 = 300), 71000 - 1000 = 70000 ms is cut to 65535,
// equal stamps add no delay entry, and code 300, outside the tables, passes with 0 and adds
// nothing.
TEST_F(KeyTrapTest, MacroRecorder) {
    const QString down = QStringLiteral("Down"), up = QStringLiteral("Up");
    const std::vector<MacroCase> cases = {
        {"A down, 250 ms, A up",
         {{'A', 0, 1000, {}, 1}, {'A', kUp, 1250, {}, 1}},
         {{1, 1, 'A', 0}, {0, 0, 250, 0}, {1, 0, 'A', 0}},
         {{'A', 1, 0, 0, QStringLiteral("A"), down, 1}, {'A', 0, 0, 250, QStringLiteral("A"), up, 3}}},
        {"repeats add nothing and the delay counts from the press",
         {{'A', 0, 1000, {}, 1}, {'A', 0, 1030, {}, 1}, {'A', 0, 1060, {}, 1}, {'A', kUp, 1300, {}, 1}},
         {{1, 1, 'A', 0}, {0, 0, 300, 0}, {1, 0, 'A', 0}},
         {{'A', 1, 0, 0, QStringLiteral("A"), down, 1}, {'A', 0, 0, 300, QStringLiteral("A"), up, 3}}},
        {"a delay above 65535 ms is cut to 65535",
         {{'A', 0, 1000, {}, 1}, {'A', kUp, 71000, {}, 1}},
         {{1, 1, 'A', 0}, {0, 0, 65535, 0}, {1, 0, 'A', 0}},
         {{'A', 1, 0, 0, QStringLiteral("A"), down, 1}, {'A', 0, 0, 65535, QStringLiteral("A"), up, 3}}},
        {"release of a key pressed before the start",
         {{'A', kUp, 1000, {}, 1}},
         {{1, 0, 'A', 0}},
         {{'A', 0, 0, 0, QStringLiteral("A"), up, 1}}},
        {"two keys at the same time stamp get no delay between them",
         {{'A', 0, 1000, {}, 1}, {'B', 0, 1000, {}, 1}},
         {{1, 1, 'A', 0}, {1, 1, 'B', 0}},
         {{'A', 1, 0, 0, QStringLiteral("A"), down, 1}, {'B', 1, 0, 0, QStringLiteral("B"), down, 2}}},
        {"Enter and keypad Enter are different keys",
         {{0x0D, 0, 1000, {}, 1}, {0x0D, kExt, 1010, {}, 1}, {0x0D, kExt | kUp, 1020, {}, 1}},
         {{1, 1, 0x0D, 0}, {0, 0, 10, 0}, {1, 1, 0x0D, 1}, {0, 0, 10, 0}, {1, 0, 0x0D, 1}},
         {{0x0D, 1, 0, 0, QStringLiteral("ENTER"), down, 1},
          {0x0D, 1, 1, 10, QStringLiteral("ENTER"), down, 3},
          {0x0D, 0, 1, 10, QStringLiteral("ENTER"), up, 5}}},
        {"modifiers and injected keys are recorded like any key",
         {{0xA1, 0, 1000, {}, 1}, {'A', kInjected, 1100, {}, 1}},
         {{1, 1, 0xA1, 0}, {0, 0, 100, 0}, {1, 1, 'A', 0}},
         {{0xA1, 1, 0, 0, QStringLiteral("R SHIFT"), down, 1}, {'A', 1, 0, 100, QStringLiteral("A"), down, 3}}},
        {"a code no key has is ignored",
         {{300, 0, 1000, {}, 0}, {'A', 0, 1010, {}, 1}},
         {{1, 1, 'A', 0}},
         {{'A', 1, 0, 0, QStringLiteral("A"), down, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TKeyTrap trap;
        Fake fake;
        std::vector<MacroEvent> events;
        trap.OnRecordKeyboardMacroKeyEx = [&](int type, int key, int state, int extended, double, std::uint32_t total,
                                              const QString& name, const QString& stateText, const TMacroKeyList& list) {
            EXPECT_EQ(type, 1);
            events.push_back({key, state, extended, total, name, stateText, list.size()});
        };
        std::vector<Entry> stopped;
        trap.OnStopRecordKeyboardMacroKey = [&](const TMacroKeyList& list) { stopped = entries(list); };
        ASSERT_TRUE(trap.RecordKeyboardMacroKeyEx());
        for (const auto& step : c.steps)
            EXPECT_EQ(fake.key(step.vk, step.flags, step.time), step.blocked) << "at time " << step.time;
        EXPECT_EQ(entries(trap.macroKeyList()), c.list);
        EXPECT_EQ(events, c.events);
        trap.StopRecordKeyboardMacroKeyEx();
        EXPECT_EQ(stopped, c.list);
        EXPECT_TRUE(trap.macroKeyList().empty());
        // Stopping removed the hook, so the fake returns -1.
        EXPECT_EQ(fake.key('A', 0, 99999), -1);
    }
}

TEST_F(KeyTrapTest, MacroRecorderStopsAtItsLimitAndGivesTheKeyboardBack) {
    TKeyTrap trap;
    Fake fake;
    int events = 0;
    trap.OnRecordKeyboardMacroKeyEx = [&](int, int, int, int, double, std::uint32_t, const QString&, const QString&,
                                          const TMacroKeyList&) { ++events; };
    ASSERT_TRUE(trap.RecordKeyboardMacroKeyEx());
    ASSERT_EQ(fake.keyboardOptions(), kt::kKeyboardOptionGrab);
    std::uint32_t time = 1000;
    bool press = true;
    // Alternating press and release until the list passes the limit; one event can add a delay and
    // a key entry together, so the full size may exceed the limit by up to two.
    while (trap.macroKeyList().size() <= TKeyTrap::kMacroListLimit) {
        ASSERT_EQ(fake.key('A', press ? 0 : kUp, time += 10), 1);
        press = !press;
    }
    const std::size_t full = trap.macroKeyList().size();
    EXPECT_LE(full, TKeyTrap::kMacroListLimit + 2);
    const int eventsAtLimit = events;

    // Neither recorded nor swallowed, and the keyboard is no longer grabbed.
    EXPECT_EQ(fake.key('B', 0, time += 10), 0);
    EXPECT_EQ(fake.key('B', kUp, time += 10), 0);
    EXPECT_EQ(trap.macroKeyList().size(), full);
    EXPECT_EQ(events, eventsAtLimit);
    EXPECT_EQ(fake.keyboardContext(), &trap);
    EXPECT_EQ(fake.keyboardOptions(), 0u);

    // A new recording starts empty and grabs again.
    ASSERT_TRUE(trap.RecordKeyboardMacroKeyEx());
    EXPECT_TRUE(trap.macroKeyList().empty());
    EXPECT_EQ(fake.keyboardOptions(), kt::kKeyboardOptionGrab);
    EXPECT_EQ(fake.key('C', 0, time += 10), 1);
    trap.StopRecordKeyboardMacroKeyEx();
}

// --- mouse ---------------------------------------------------------------------------

std::uint32_t wheel(int delta) { return static_cast<std::uint32_t>(static_cast<std::uint16_t>(delta)) << 16; }

// An empty event means the handler must not be called and the verdict is 0.
struct MouseStep {
    std::uint32_t message;
    std::uint32_t mouseData;
    std::uint32_t flags;
    std::optional<std::pair<TMouseButtons, int>> event;  // expected OnHookMouseButton
};

struct MouseCase {
    const char* name;
    std::vector<TMouseHookDetail> objects;
    std::vector<MouseStep> steps;
};

TEST_F(KeyTrapTest, MouseHook) {
    using B = TMouseButtons;
    using S = TMouseButtonStates;
    // The third field of the objects below decides what happens on a match: when it equals the
    // object's own button, as in wheelUpKeeps, the event is neither reported nor swallowed and
    // later objects are not tried.
    const TMouseHookDetail wheelDown{B::WHEELDOWN, mouseStateBit(S::MOUSEWHEEL), B::BUTTON_NONE,
                                     TMouseStatesToHook::HOOK_DOWN};
    const TMouseHookDetail wheelUpKeeps{B::WHEELUP, mouseStateBit(S::MOUSEWHEEL), B::WHEELUP,
                                        TMouseStatesToHook::HOOK_DOWN};
    const TMouseHookDetail wheelUp{B::WHEELUP, mouseStateBit(S::MOUSEWHEEL), B::BUTTON_NONE,
                                   TMouseStatesToHook::HOOK_DOWN};
    const TMouseHookDetail x4Down{B::XCLICK4, mouseStateBit(S::XBUTTONDOWN), B::LCLICK, TMouseStatesToHook::HOOK_DOWN};
    const TMouseHookDetail x5Up{B::XCLICK5, mouseStateBit(S::XBUTTONUP), B::LCLICK, TMouseStatesToHook::HOOK_UP};
    // 0xFFFF sets every state bit, so BUTTON_NONE matches any message inside the state set,
    // reported with state 1.
    const TMouseHookDetail anyNone{B::BUTTON_NONE, 0xFFFF, B::LCLICK, TMouseStatesToHook::HOOK_DOWN};
    const TMouseHookDetail left{B::LCLICK, static_cast<TMouseButtonStateSet>(mouseStateBit(S::LBUTTONDOWN) |
                                                                             mouseStateBit(S::LBUTTONUP)),
                                B::RCLICK, TMouseStatesToHook::HOOK_DOWN};

    // Only a negative wheel delta counts as WHEELDOWN; zero, positive and injected wheel events,
    // mouse moves and the horizontal wheel are passed on. For X buttons the button number sits in
    // the high word, which is why wheel() builds that data too, and 3 matches neither button.
    const std::vector<MouseCase> cases = {
        {"only the wheel-down object",
         {wheelDown},
         {{kt::kWmMouseWheel, wheel(-240), 0, {{B::WHEELDOWN, 1}}},
          {kt::kWmMouseWheel, wheel(-120), 0, {{B::WHEELDOWN, 1}}},
          {kt::kWmMouseWheel, wheel(240), 0, std::nullopt},
          {kt::kWmMouseWheel, wheel(0), 0, std::nullopt},
          {kt::kWmMouseWheel, wheel(-120), kt::kMouseFlagInjected, std::nullopt},
          {kt::kWmMouseMove, 0, 0, std::nullopt},
          {kt::kWmMouseHWheel, wheel(-120), 0, std::nullopt}}},
        {"an object keeping its own function hides the ones after it",
         {wheelUpKeeps, wheelUp},
         {{kt::kWmMouseWheel, wheel(120), 0, std::nullopt}}},
        {"X buttons by the high word",
         {x4Down, x5Up},
         {{kt::kWmXButtonDown, wheel(kt::kXButton1), 0, {{B::XCLICK4, 1}}},
          {kt::kWmXButtonUp, wheel(kt::kXButton1), 0, std::nullopt},
          {kt::kWmXButtonUp, wheel(kt::kXButton2), 0, {{B::XCLICK5, 0}}},
          {kt::kWmXButtonDown, wheel(3), 0, std::nullopt}}},
        {"button states",
         {left},
         {{kt::kWmLButtonDown, 0, 0, {{B::LCLICK, 1}}},
          {kt::kWmLButtonUp, 0, 0, {{B::LCLICK, 0}}},
          {kt::kWmLButtonDblClk, 0, 0, std::nullopt},
          {kt::kWmRButtonDown, 0, 0, std::nullopt}}},
        {"messages outside the state set match nothing",
         {anyNone},
         {{kt::kWmMouseHWheel, wheel(120), 0, {{B::BUTTON_NONE, 1}}},
          {0x01FF, 0, 0, std::nullopt},
          {0x0210, 0, 0, std::nullopt},
          {0xFFFFFFFFu, 0, 0, std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TKeyTrap trap;
        Fake fake;
        std::vector<std::pair<TMouseButtons, int>> seen;
        trap.OnHookMouseButton = [&](TMouseButtons button, int state, bool& blocked) {
            seen.emplace_back(button, state);
            blocked = true;
        };
        for (const auto& object : c.objects) trap.AddMouseHookObject(object);
        ASSERT_TRUE(trap.StartHookMouse());
        for (const auto& step : c.steps) {
            SCOPED_TRACE(::testing::Message() << "message 0x" << std::hex << step.message);
            seen.clear();
            EXPECT_EQ(fake.mouse(step.message, step.mouseData, step.flags), step.event ? 1 : 0);
            if (step.event) {
                ASSERT_EQ(seen.size(), 1u);
                EXPECT_EQ(seen[0], *step.event);
            } else {
                EXPECT_TRUE(seen.empty());
            }
        }
        // With no objects left the hook is still installed and passes events with 0; only
        // StopHookMouse brings -1.
        trap.RemoveAllMouseHookObject();
        EXPECT_EQ(fake.mouse(kt::kWmMouseWheel, wheel(-120)), 0);
        trap.StopHookMouse();
        EXPECT_EQ(fake.mouse(kt::kWmMouseWheel, wheel(-120)), -1);
    }
}

// --- synthetic input ---------------------------------------------------------------------

TEST_F(KeyTrapTest, SyntheticInputGoesThroughTheLibrary) {
    TKeyTrap trap;
    Fake fake;
    // The delta reaches the library unchanged, sign included.
    EXPECT_TRUE(trap.SendMouseWheel(-120));
    EXPECT_EQ(fake.lastWheel(), -120);
    // The second argument sets the extended flag and the third the up flag, as lastKey reads them
    // back.
    EXPECT_TRUE(trap.SendKey(0xAF, true, false));
    std::uint32_t extended = 0, up = 0;
    EXPECT_EQ(fake.lastKey(&extended, &up), 0xAFu);
    EXPECT_EQ(extended, 1u);
    EXPECT_EQ(up, 0u);
    EXPECT_TRUE(trap.SendKey(0xAF, true, true));
    EXPECT_EQ(fake.lastKey(&extended, &up), 0xAFu);
    EXPECT_EQ(up, 1u);
    // No key has a code outside 1..255.
    EXPECT_FALSE(trap.SendKey(0, false, false));
    EXPECT_FALSE(trap.SendKey(0x1FF, false, false));
    EXPECT_EQ(fake.calls(5), 2);
}

}  // namespace
}  // namespace px

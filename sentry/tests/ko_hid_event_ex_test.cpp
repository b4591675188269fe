// The device-list notifier: the present ids it keeps and the differences it
// reports, on a notifier driven by hand and a listing the test sets.
#include "sentry/mouse/ko_hid_event_ex.h"

#include "platform/clock/manual_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace px;
using namespace std::chrono_literals;

namespace {

// A mouse with three ids, of which only the first two may be kept, and a keyboard with exactly
// two.
const QStringList kMouse = {"HID\\VID_1209&PID_0001&MI_00", "HID\\VID_1209&PID_0001", "HID_DEVICE_SYSTEM_MOUSE"};
const QStringList kKeyboard = {"HID\\VID_046D&PID_C31C&MI_00", "HID\\VID_046D&PID_C31C"};

// Builds a TkoHIDEventEx on a hand-driven notifier, a listing the test edits and a manual clock,
// and records the payload of each event.
struct Rig {
    // Moves only when a test advances it: no start arrival unless asked for.
    clock::ManualClock clock;
    std::vector<QStringList> listing;
    // When set, the enumerator returns nullopt, as a backend that cannot list its interfaces
    // would.
    bool listingFails = false;
    // Owned by events; the raw pointer stays valid for as long as the rig lives.
    devnotify::ManualNotifier* notifier = nullptr;
    std::unique_ptr<TkoHIDEventEx> events;
    std::vector<QStringList> arrivals, removals;
    QStringList plain;

    // The listing is set before the component is built, because the constructor's snapshot reads
    // it.
    explicit Rig(std::vector<QStringList> initial) : listing(std::move(initial)) {
        auto n = std::make_unique<devnotify::ManualNotifier>();
        notifier = n.get();
        events = std::make_unique<TkoHIDEventEx>(
            std::move(n),
            [this]() -> std::optional<std::vector<QStringList>> {
                if (listingFails) return std::nullopt;
                return listing;
            },
            nullptr, clock);
        // The handlers are attached after construction; the queued change still reaches them,
        // because it runs only when events are processed.
        events->OnNewDeviceArrival = [this](const QStringList& ids) { arrivals.push_back(ids); };
        events->OnPresentDeviceRemoval = [this](const QStringList& ids) { removals.push_back(ids); };
        events->OnDeviceArrival = [this](QObject*) { plain << "arrival"; };
        events->OnDeviceRemove = [this](QObject*) { plain << "remove"; };
        events->OnDeviceChange = [this](QObject*) { plain << "change"; };
    }
    // The listing is changed before the announcement, because the component lists the interfaces
    // again inside the notification.
    void arrive(std::vector<QStringList> now) {
        listing = std::move(now);
        notifier->announceArrival({}, "x");
    }
    void remove(std::vector<QStringList> now) {
        listing = std::move(now);
        notifier->announceRemoval({}, "x");
    }
};

}  // namespace

TEST(PresentDeviceList, TheFirstTwoIdsOfEachDeviceOnce) {
    struct Case {
        const char* what;
        std::vector<QStringList> interfaces;
        QStringList ids;
    } cases[] = {
        {"first two ids only", {kMouse}, {kMouse[0], kMouse[1]}},
        {"a device with one id", {{"HID\\ONLY"}}, {"HID\\ONLY"}},
        {"a device without ids contributes nothing", {{}, kKeyboard}, kKeyboard},
        {"two collections of one device once", {kMouse, kMouse, kKeyboard}, {kMouse[0], kMouse[1], kKeyboard[0], kKeyboard[1]}},
        {"the first id compares without case", {kMouse, {kMouse[0].toLower(), "OTHER"}}, {kMouse[0], kMouse[1]}},
    };
    for (const auto& c : cases) EXPECT_EQ(PresentDeviceList::idsOf(c.interfaces), c.ids) << c.what;
}

TEST(TkoHIDEventEx, ADeviceComingAndGoingReportsBothIdsTogether) {
    Rig rig({kKeyboard});
    EXPECT_EQ(rig.events->presentDevices(), kKeyboard);  // the snapshot raises nothing
    rig.arrive({kKeyboard, kMouse});
    ASSERT_EQ(rig.arrivals.size(), 1u);
    // Only the mouse's two ids are reported, since the keyboard was already in the snapshot.
    EXPECT_EQ(rig.arrivals[0], (QStringList{kMouse[0], kMouse[1]}));

    rig.remove({kKeyboard});
    ASSERT_EQ(rig.removals.size(), 1u);
    EXPECT_EQ(rig.removals[0], (QStringList{kMouse[0], kMouse[1]}));
    EXPECT_EQ(rig.events->presentDevices(), kKeyboard);

    // After its removal the mouse counts as new again, so the same two ids are reported a second
    // time.
    rig.arrive({kMouse, kKeyboard});
    ASSERT_EQ(rig.arrivals.size(), 2u);
    EXPECT_EQ(rig.arrivals[1], (QStringList{kMouse[0], kMouse[1]}));
    EXPECT_EQ(rig.plain, (QStringList{"arrival", "remove", "arrival"}));
}

TEST(TkoHIDEventEx, KnownIdsRaiseOnlyThePlainEvents) {
    Rig rig({kMouse});
    // A second collection of the same interface appearing later.
    rig.arrive({kMouse, kMouse});
    // A removal while every kept id is still there.
    rig.remove({kMouse});
    // Arrivals never drop ids, removals never add any.
    rig.arrive({});
    // The keyboard appears only in a removal's listing, so it is never kept.
    rig.remove({kMouse, kKeyboard});
    EXPECT_TRUE(rig.arrivals.empty());
    ASSERT_EQ(rig.removals.size(), 0u);
    EXPECT_EQ(rig.plain, (QStringList{"arrival", "remove", "arrival", "remove"}));
    // The kept ids are still the mouse's two, because the empty arrival dropped nothing.
    EXPECT_EQ(rig.events->presentDevices(), (QStringList{kMouse[0], kMouse[1]}));
}

TEST(TkoHIDEventEx, AListingThatFailsChangesNothing) {
    Rig rig({kMouse});
    rig.listingFails = true;
    // While the listing fails, the plain events still fire, but the kept ids and the difference
    // handlers stay untouched.
    rig.remove({});
    rig.arrive({kKeyboard});
    EXPECT_TRUE(rig.arrivals.empty());
    EXPECT_TRUE(rig.removals.empty());
    EXPECT_EQ(rig.plain, (QStringList{"remove", "arrival"}));
    EXPECT_EQ(rig.events->presentDevices(), (QStringList{kMouse[0], kMouse[1]}));
}

TEST(TkoHIDEventEx, TheStartRaisesOneChangeThenOneArrivalAndAThrowingHandlerIsSurvived) {
    Rig rig({kMouse});
    rig.events->OnNewDeviceArrival = [](const QStringList&) { throw std::runtime_error("handler failed"); };
    // Processing events delivers the queued change from creation; the start arrival waits for the
    // manual clock.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.plain, (QStringList{"change"}));
    EXPECT_EQ(TkoHIDEventEx::kStartDelay, 1500ms);
    rig.clock.advance(1499ms);
    EXPECT_EQ(rig.plain, (QStringList{"change"}));  // 1.5 s have not passed
    rig.clock.advance(1ms);
    // At exactly 1500 ms the single-shot timer raises the plain arrival.
    EXPECT_EQ(rig.plain, (QStringList{"change", "arrival"}));
    rig.clock.advance(1h);  // once only
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.plain, (QStringList{"change", "arrival"}));
    // The throwing handler runs on this arrival and raise catches its exception, so the removal
    // that follows is still reported.
    rig.arrive({kMouse, kKeyboard});
    rig.remove({kMouse});
    ASSERT_EQ(rig.removals.size(), 1u);
    // Only the keyboard's ids are reported, because the mouse is still listed.
    EXPECT_EQ(rig.removals[0], kKeyboard);
}

#include "core/device/ko_hid_event.h"

#include "platform/clock/manual_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>

using px::TkoHIDEvent;
using px::clock::ManualClock;
using px::devnotify::ManualNotifier;
using namespace std::chrono_literals;

namespace {

void drainEvents() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

struct Counts {
    int arrival = 0, removal = 0, change = 0;
};

// A component over a notifier driven by hand, on a clock that only moves
// when the test advances it; `notifier` stays usable.
std::unique_ptr<TkoHIDEvent> makeEvent(ManualNotifier*& notifier, Counts& counts, ManualClock& clock) {
    auto n = std::make_unique<ManualNotifier>();
    notifier = n.get();
    auto e = std::make_unique<TkoHIDEvent>(std::move(n), nullptr, clock);
    e->OnDeviceArrival = [&counts, raw = e.get()](QObject* sender) {
        EXPECT_EQ(sender, raw);
        ++counts.arrival;
    };
    e->OnDeviceRemove = [&counts](QObject*) { ++counts.removal; };
    e->OnDeviceChange = [&counts](QObject*) { ++counts.change; };
    return e;
}

}  // namespace

TEST(TkoHIDEvent, StartRaisesOneChangeAtOnceAndOneArrivalAfterTheDelay) {
    ManualClock clock;
    ManualNotifier* notifier = nullptr;
    Counts counts;
    auto event = makeEvent(notifier, counts, clock);
    EXPECT_EQ(counts.change, 0);  // from the event loop, not from the constructor
    drainEvents();
    EXPECT_EQ(counts.change, 1);
    EXPECT_EQ(TkoHIDEvent::kStartDelay, 1500ms);
    clock.advance(1499ms);
    EXPECT_EQ(counts.arrival, 0);  // 1.5 s have not passed
    clock.advance(1ms);
    EXPECT_EQ(counts.arrival, 1);
}

TEST(TkoHIDEvent, StartArrivalComesExactlyOnce) {
    ManualClock clock;
    ManualNotifier* notifier = nullptr;
    Counts counts;
    auto event = makeEvent(notifier, counts, clock);
    drainEvents();
    clock.advance(TkoHIDEvent::kStartDelay);
    ASSERT_EQ(counts.arrival, 1);
    // Long enough for a repeating timer to fire many times.
    clock.advance(1h);
    drainEvents();
    EXPECT_EQ(counts.arrival, 1);
    EXPECT_EQ(counts.change, 1);
    EXPECT_EQ(counts.removal, 0);
}

TEST(TkoHIDEvent, EveryHidInterfaceThatComesOrGoesIsTold) {
    ManualNotifier* notifier = nullptr;
    Counts counts;
    ManualClock clock;  // never advanced: no start arrival among the counts
    auto event = makeEvent(notifier, counts, clock);
    drainEvents();
    notifier->announceArrival({"HID\\VID_04D9&PID_1702&MI_00"}, "/dev/hidraw4");  // a keyboard counts too
    notifier->announceArrival({"HID\\VID_1209&PID_0001"}, "/dev/hidraw5");
    notifier->announceRemoval({"HID\\VID_04D9&PID_1702&MI_00"}, "/dev/hidraw4");
    EXPECT_EQ(counts.arrival, 2);
    EXPECT_EQ(counts.removal, 1);
    EXPECT_EQ(counts.change, 1 + 3);
}

TEST(TkoHIDEvent, AFailingHandlerIsReportedAndNotificationsGoOn) {
    QStringList reported;
    TkoHIDEvent::setExceptionReporter([&](const QString& what) { reported << what; });
    ManualNotifier* notifier = nullptr;
    Counts counts;
    ManualClock clock;  // never advanced: no start arrival among the counts
    auto event = makeEvent(notifier, counts, clock);
    event->OnDeviceArrival = [&](QObject*) {
        ++counts.arrival;
        throw std::runtime_error("handler broke");
    };
    notifier->announceArrival({"HID\\VID_1209&PID_0001"}, "a");
    notifier->announceArrival({"HID\\VID_1209&PID_0001"}, "b");
    notifier->announceRemoval({"HID\\VID_1209&PID_0001"}, "b");
    EXPECT_EQ(counts.arrival, 2);
    EXPECT_EQ(counts.removal, 1);
    EXPECT_EQ(reported, (QStringList{"handler broke", "handler broke"}));
    TkoHIDEvent::setExceptionReporter(nullptr);
}

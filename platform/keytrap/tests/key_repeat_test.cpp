#include "platform/keytrap/key_repeat.h"

#include <gtest/gtest.h>

namespace px::keytrap {
namespace {

using namespace std::chrono_literals;
using Clock = KeyRepeater::Clock;

class KeyRepeatTest : public ::testing::Test {
protected:
    void SetUp() override { repeater.setSettings({true, 500ms, 30ms}); }
    KeyRepeater repeater;
    const Clock::time_point t0 = Clock::time_point{} + 1h;
};

TEST_F(KeyRepeatTest, HeldKeyRepeatsAfterTheDelayAtTheInterval) {
    repeater.keyDown(38, 10000, t0, true);
    ASSERT_EQ(repeater.nextDue(), t0 + 500ms);
    EXPECT_FALSE(repeater.takeDue(t0 + 499ms));

    auto first = repeater.takeDue(t0 + 500ms);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->keycode, 38u);
    EXPECT_EQ(first->serverTime, 10500u);  // the display clock moved on with ours
    EXPECT_EQ(repeater.nextDue(), t0 + 530ms);

    auto second = repeater.takeDue(t0 + 530ms);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->serverTime, 10530u);

    // A late look gives one repeat, not the ones missed, and the next
    // follows an interval later.
    auto late = repeater.takeDue(t0 + 900ms);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->serverTime, 10900u);
    EXPECT_FALSE(repeater.takeDue(t0 + 901ms));
    EXPECT_EQ(repeater.nextDue(), t0 + 930ms);
}

TEST_F(KeyRepeatTest, OnlyTheLastPhysicalKeyRepeats) {
    repeater.keyDown(38, 0, t0, true);
    repeater.keyDown(56, 100, t0 + 100ms, true);  // a second key takes over
    ASSERT_EQ(repeater.nextDue(), t0 + 600ms);
    EXPECT_EQ(repeater.takeDue(t0 + 600ms)->keycode, 56u);

    repeater.keyUp(38);  // releasing the other key changes nothing
    EXPECT_TRUE(repeater.nextDue());
    repeater.keyUp(56);
    EXPECT_FALSE(repeater.nextDue());

    // A key that must not repeat (a synthetic one) ends the repeat of the
    // held key, as any new press does.
    repeater.keyDown(38, 0, t0, true);
    repeater.keyDown(40, 10, t0 + 10ms, false);
    EXPECT_FALSE(repeater.nextDue());
    EXPECT_FALSE(repeater.takeDue(t0 + 10s));
}

TEST_F(KeyRepeatTest, SettingsSwitchRepeatOffAndGuardTheInterval) {
    repeater.keyDown(38, 0, t0, true);
    repeater.setSettings({false, 500ms, 30ms});
    EXPECT_FALSE(repeater.nextDue());
    repeater.keyDown(38, 0, t0, true);
    EXPECT_FALSE(repeater.nextDue());

    repeater.setSettings({true, 0ms, 0ms});
    EXPECT_EQ(repeater.settings().interval, 1ms);
    repeater.keyDown(38, 0, t0, true);
    ASSERT_TRUE(repeater.takeDue(t0));
    EXPECT_EQ(repeater.nextDue(), t0 + 1ms);
}

}  // namespace
}  // namespace px::keytrap

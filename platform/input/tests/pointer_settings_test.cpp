/*
 * Tests PointerSettings against a state file in a temporary folder, with a RecordingServer
 * standing in for the display server. corePointerControlFor and createSessionPointerServer are
 * also tested on their own. The fixture's settings_ shares calls_ with its server, so each test
 * can see what the server was told. The checks cover calls from a worker thread, range refusals,
 * the double-click rules, broken files and unwritable paths.
 */
#include "platform/input/pointer_settings.h"

#include "platform/input/pointer_server.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QStyleHints>

#include <thread>
#include <vector>

using namespace px::input;

namespace {

struct ServerCall {
    int speed;
    MouseAcceleration acceleration;
};

// Appends every apply call to a vector the fixture owns and always reports success.
class RecordingServer : public PointerServer {
public:
    explicit RecordingServer(std::vector<ServerCall>* calls) : calls_(calls) {}
    bool apply(int speed, const MouseAcceleration& acceleration) override {
        calls_->push_back({speed, acceleration});
        return true;
    }

private:
    std::vector<ServerCall>* calls_;
};

class PointerSettingsTest : public ::testing::Test {
protected:
    QString stateFile_ = px::testing::makeTempDir(QStringLiteral("input")) + QStringLiteral("/px740/pointer-settings");
    std::vector<ServerCall> calls_;
    // Declared after calls_, so the vector already exists when the server gets its address and is
    // destroyed only after settings_.
    PointerSettings settings_{stateFile_, std::make_unique<RecordingServer>(&calls_)};
};

// Writes through QFile, not atomically, so a test can place any bytes in the file.
void writeText(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

}  // namespace

TEST_F(PointerSettingsTest, ValuesSetFromAWorkerThreadReadBackAndReachServerAndApplication) {
    std::thread worker([&] {
        EXPECT_TRUE(settings_.setAcceleration(MouseAcceleration{4, 6, 2}));
        EXPECT_TRUE(settings_.setPointerSpeed(15));
        EXPECT_TRUE(settings_.setWheelScrollLines(20));
        EXPECT_TRUE(settings_.setDoubleClickTime(700));
    });
    worker.join();

    const PointerState expected{15, MouseAcceleration{4, 6, 2}, 20, 700};
    EXPECT_EQ(settings_.current(), expected);
    // Kept for the user: a fresh reader (another program) sees the same.
    EXPECT_EQ(PointerSettings(stateFile_, nullptr).current(), expected);

    // The server hears the speed and acceleration, each time with both.
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[1].speed, 15);
    EXPECT_EQ(calls_[1].acceleration, (MouseAcceleration{4, 6, 2}));

    // Qt's values change on the main thread, once it runs its queue.
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::styleHints()->mouseDoubleClickInterval(), 700);
    EXPECT_EQ(QGuiApplication::styleHints()->wheelScrollLines(), 20);
}

TEST_F(PointerSettingsTest, ValuesOutOfRangeAreRefusedAndChangeNothing) {
    ASSERT_TRUE(settings_.setPointerSpeed(12));
    // Cleared so that any call made by the refused setters below would show.
    calls_.clear();
    const PointerState before = settings_.current();

    EXPECT_FALSE(settings_.setPointerSpeed(0));
    EXPECT_FALSE(settings_.setPointerSpeed(21));
    // Levels 3 and -1 and the negative thresholds are each refused by setAcceleration's own
    // checks, before update runs.
    for (const MouseAcceleration& a : {MouseAcceleration{6, 10, 3}, MouseAcceleration{6, 10, -1},
                                       MouseAcceleration{-1, 10, 1}, MouseAcceleration{6, -1, 1}})
        EXPECT_FALSE(settings_.setAcceleration(a)) << a.threshold1 << ' ' << a.threshold2 << ' ' << a.level;
    EXPECT_FALSE(settings_.setWheelScrollLines(-1));
    EXPECT_FALSE(settings_.setDoubleClickTime(-5));

    EXPECT_EQ(settings_.current(), before);
    EXPECT_TRUE(calls_.empty());
}

TEST_F(PointerSettingsTest, DoubleClickTimeFollowsTheDesktopRules) {
    struct Case {
        int given;
        int stored;
    };
    // 0 selects the default and 9000 is cut to the maximum, while 5000 itself is kept.
    for (const Case c : {Case{0, 500}, Case{200, 200}, Case{5000, 5000}, Case{9000, 5000}}) {
        ASSERT_TRUE(settings_.setDoubleClickTime(c.given));
        EXPECT_EQ(settings_.current().doubleClickTime, c.stored) << c.given;
    }
}

TEST_F(PointerSettingsTest, AMissingOrBrokenStateFileGivesDefaultsAndIsRewrittenWhole) {
    EXPECT_EQ(settings_.current(), PointerState{});

    ASSERT_TRUE(settings_.setPointerSpeed(3));  // creates the folder and the file
    // Traced through readPointerState: speed=14 is kept and "oops" fails toInt. acceleration=9
    // exceeds the maximum of 2. The bare "wheellines" and the garbage line have no '='.
    // doubleclick=800 is read even without a final newline.
    writeText(stateFile_, "speed=14\nthreshold1=oops\nacceleration=9\nwheellines\n\x01\x02garbage\ndoubleclick=800");
    PointerState expected;
    expected.speed = 14;
    expected.doubleClickTime = 800;
    EXPECT_EQ(settings_.current(), expected);

    // Writes the whole file in table order, with defaults for the entries that were skipped.
    ASSERT_TRUE(settings_.setWheelScrollLines(5));
    QFile f(stateFile_);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(),
              QByteArray("speed=14\nthreshold1=6\nthreshold2=10\nacceleration=1\nwheellines=5\ndoubleclick=800\n"));
}

TEST_F(PointerSettingsTest, AnUnwritableStateFileFailsTheSetter) {
    // blocked is a plain file, so no folder can be made below it and writeState fails before
    // anything is stored.
    const QString blocked = px::testing::makeTempDir(QStringLiteral("blocked")) + QStringLiteral("/file");
    writeText(blocked, "not a folder");
    PointerSettings settings(blocked + QStringLiteral("/pointer-settings"), nullptr);
    EXPECT_FALSE(settings.setPointerSpeed(5));
    EXPECT_EQ(settings.current(), PointerState{});
}

TEST(CorePointerControl, SpeedScalesAllMotionAndAccelerationDoublesItBeyondTheThreshold) {
    struct Case {
        int speed;
        MouseAcceleration acceleration;
        CorePointerControl expected;
    };
    // For example, speed 5 gives 12/32; acceleration doubles it to 24/32, which gcd 8 reduces to
    // 3/4, with threshold 4.
    const Case cases[] = {
        {10, {0, 0, 0}, {1, 1, 0}},    // unscaled, acceleration off
        {1, {0, 0, 0}, {1, 32, 0}},    // slowest step
        {20, {0, 0, 0}, {7, 2, 0}},    // fastest step, 3.5 times
        {6, {0, 0, 0}, {1, 2, 0}},     // 16/32
        {10, {7, 0, 1}, {2, 1, 7}},    // acceleration level 1
        {5, {4, 6, 2}, {3, 4, 4}},     // 12/32 doubled
        {10, {0, 0, 1}, {2, 1, 1}},    // a zero threshold still starts after one pixel
        // The X server takes the threshold in 16 signed bits; a larger one
        // would arrive negative and be refused with an error.
        {10, {32767, 0, 1}, {2, 1, 32767}},
        {10, {40000, 0, 1}, {2, 1, 32767}},
        {10, {1 << 20, 0, 1}, {2, 1, 32767}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(corePointerControlFor(c.speed, c.acceleration), c.expected)
            << c.speed << ' ' << c.acceleration.threshold1 << ' ' << c.acceleration.level;
    }
}

TEST(SessionPointerServer, ThereIsNoneWithoutADisplay) {
    const QByteArray saved = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    EXPECT_EQ(createSessionPointerServer(), nullptr);
    // DISPLAY is put back only when it held a value; an empty one stays unset.
    if (!saved.isEmpty()) qputenv("DISPLAY", saved);
}

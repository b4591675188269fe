// A pointer-settings state file as another program, a crash or the user may
// have left it: whatever its bytes, reading it gives values in their ranges,
// and a setter changes its own value and keeps the others as read.
#include "platform/input/pointer_server.h"
#include "platform/input/pointer_settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

bool inRange(const px::input::PointerState& s) {
    using namespace px::input;
    return s.speed >= kMinPointerSpeed && s.speed <= kMaxPointerSpeed && s.acceleration.threshold1 >= 0 &&
           s.acceleration.threshold2 >= 0 && s.acceleration.level >= 0 && s.acceleration.level <= kMaxAccelerationLevel &&
           s.wheelScrollLines >= 0 && s.doubleClickTime >= 0 && s.doubleClickTime <= kMaxDoubleClickTime;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    static const QString file = dir.path() + QStringLiteral("/pointer-settings");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    f.close();

    const px::input::PointerState before = px::input::readPointerState(file);
    if (!inRange(before)) std::abort();
    px::input::PointerSettings settings(file, nullptr);
    if (!(settings.current() == before)) std::abort();
    const int speed = before.speed == 7 ? 8 : 7;
    if (!settings.setPointerSpeed(speed)) std::abort();
    px::input::PointerState expected = before;
    expected.speed = speed;
    if (!(px::input::readPointerState(file) == expected)) std::abort();
    return 0;
}

/*
 * Stores the pointer settings as "key=value" lines in a state file and applies them.
 * readPointerState starts from the PointerState defaults and overwrites each entry whose key is
 * known and whose value lies within its Entry range. writeState rewrites every entry in kEntries
 * order. Each setter checks its argument and then calls update, which holds the mutex while it
 * reads the file, changes one field, checks every range and writes the file. Only after that does
 * update tell the server (for speed and acceleration only) and the Qt application.
 */
#include "platform/input/pointer_settings.h"

#include "platform/input/application_follower.h"
#include "platform/input/pointer_server.h"
#include "platform/registry/atomic_file.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <vector>

namespace px::input {

namespace {

// A state file is a handful of short lines; anything bigger is not ours.
constexpr std::size_t kMaxStateFileSize = 4096;

// Ties a file key to one field. In every row exactly one of plain and accel is set, naming a
// member of PointerState or of its acceleration, and min and max bound the values accepted.
struct Entry {
    const char* key;
    int PointerState::*plain = nullptr;
    int MouseAcceleration::*accel = nullptr;
    int min;
    int max;
};

// The lines of the state file, "key=value", in the order they are written.
const Entry kEntries[] = {
    {"speed", &PointerState::speed, nullptr, kMinPointerSpeed, kMaxPointerSpeed},
    {"threshold1", nullptr, &MouseAcceleration::threshold1, 0, 1 << 20},
    {"threshold2", nullptr, &MouseAcceleration::threshold2, 0, 1 << 20},
    {"acceleration", nullptr, &MouseAcceleration::level, 0, kMaxAccelerationLevel},
    {"wheellines", &PointerState::wheelScrollLines, nullptr, 0, 1 << 20},
    {"doubleclick", &PointerState::doubleClickTime, nullptr, 1, kMaxDoubleClickTime},
};

// Returns a reference, so the same table serves reading, writing and checking.
int& field(PointerState& s, const Entry& e) { return e.plain ? s.*(e.plain) : s.acceleration.*(e.accel); }

bool inRange(const PointerState& s) {
    // field takes a mutable state, so the check works on a copy.
    PointerState copy = s;
    for (const Entry& e : kEntries) {
        const int v = field(copy, e);
        if (v < e.min || v > e.max) return false;
    }
    return true;
}

// The state is taken by value for the same reason: field needs a mutable state.
QByteArray serialise(PointerState s) {
    QByteArray text;
    for (const Entry& e : kEntries) text += QByteArray(e.key) + '=' + QByteArray::number(field(s, e)) + '\n';
    return text;
}

bool writeState(const QString& path, const PointerState& s) {
    if (!files::makeDirectories(QFileInfo(path).absolutePath(), 0700).ok()) return false;
    const QByteArray text = serialise(s);
    return files::writeFileAtomically(path, std::span<const std::uint8_t>(
                                                reinterpret_cast<const std::uint8_t*>(text.constData()),
                                                static_cast<std::size_t>(text.size())))
        .ok();
}

}  // namespace

PointerState readPointerState(const QString& stateFile) {
    PointerState s;
    std::vector<std::uint8_t> raw;
    // When the read reports failure, every field keeps its default.
    if (!files::readWholeFile(stateFile, raw, kMaxStateFileSize).ok()) return s;
    const QByteArray text(reinterpret_cast<const char*>(raw.data()), static_cast<qsizetype>(raw.size()));
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        // indexOf gives -1 when there is no '=' and 0 when the line starts with it (an empty key);
        // both lines are skipped.
        if (eq <= 0) continue;
        const QByteArray key = line.left(eq).trimmed();
        bool ok = false;
        // A value that is not a whole int, such as "oops" or an empty one, fails toInt and the
        // line is skipped.
        const int value = line.mid(eq + 1).trimmed().toInt(&ok);
        if (!ok) continue;
        // An out-of-range value leaves the default in place, and a key given twice keeps its last
        // in-range value.
        for (const Entry& e : kEntries)
            if (key == e.key && value >= e.min && value <= e.max) field(s, e) = value;
    }
    return s;
}

PointerSettings::PointerSettings(const QString& stateFile, std::unique_ptr<PointerServer> server)
    : stateFile_(stateFile), server_(std::move(server)) {}

PointerSettings::~PointerSettings() = default;

QString PointerSettings::defaultStateFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/px740/pointer-settings");
}

template <class Change>
bool PointerSettings::update(Change change, bool tellServer) {
    // The lock spans the read, the change and the write, so two setters in this process cannot
    // lose each other's change. It does not hold off other processes.
    std::lock_guard lock(mutex_);
    PointerState s = readPointerState(stateFile_);
    change(s);
    // Catches what the setters' own checks let through. For example, setWheelScrollLines(2000000)
    // passes lines >= 0 but exceeds 1 << 20, so it returns false and nothing is written.
    if (!inRange(s) || !writeState(stateFile_, s)) return false;
    if (tellServer && server_) server_->apply(s.speed, s.acceleration);  // an absent server only loses the effect
    // The whole state is passed, so Qt's values are set again even when only the speed changed.
    applyToApplication(s);
    return true;
}

bool PointerSettings::setPointerSpeed(int speed) {
    // Refused before update, so nothing is read or written.
    if (speed < kMinPointerSpeed || speed > kMaxPointerSpeed) return false;
    return update([speed](PointerState& s) { s.speed = speed; }, true);
}

bool PointerSettings::setAcceleration(const MouseAcceleration& acceleration) {
    // No upper bound on the thresholds here; update's inRange refuses any above 1 << 20.
    if (acceleration.threshold1 < 0 || acceleration.threshold2 < 0 || acceleration.level < 0 ||
        acceleration.level > kMaxAccelerationLevel)
        return false;
    return update([acceleration](PointerState& s) { s.acceleration = acceleration; }, true);
}

bool PointerSettings::setWheelScrollLines(int lines) {
    if (lines < 0) return false;
    return update([lines](PointerState& s) { s.wheelScrollLines = lines; }, false);
}

bool PointerSettings::setDoubleClickTime(int milliseconds) {
    if (milliseconds < 0) return false;
    // Clamped here so that inRange, whose doubleclick range is 1 to 5000, accepts the value: 0
    // becomes 500 and 9000 becomes 5000.
    if (milliseconds == 0) milliseconds = kDefaultDoubleClickTime;
    if (milliseconds > kMaxDoubleClickTime) milliseconds = kMaxDoubleClickTime;
    return update([milliseconds](PointerState& s) { s.doubleClickTime = milliseconds; }, false);
}

PointerState PointerSettings::current() const {
    std::lock_guard lock(mutex_);
    return readPointerState(stateFile_);
}

PointerSettings& pointerSettings() {
    // A function-local static, so it is built once on first use, even when calls come from several
    // threads. Its server is null when there is no display.
    static PointerSettings settings(PointerSettings::defaultStateFile(), createSessionPointerServer());
    return settings;
}

}  // namespace px::input

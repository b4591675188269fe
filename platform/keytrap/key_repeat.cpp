#include "platform/keytrap/key_repeat.h"

namespace px::keytrap {

void KeyRepeater::setSettings(const Settings& settings) {
    settings_ = settings;
    // A zero interval would repeat in a busy loop.
    if (settings_.interval < std::chrono::milliseconds(1)) settings_.interval = std::chrono::milliseconds(1);
    if (settings_.delay < std::chrono::milliseconds(0)) settings_.delay = std::chrono::milliseconds(0);
    if (!settings_.enabled) clear();
}

void KeyRepeater::keyDown(unsigned keycode, std::uint32_t serverTime, Clock::time_point now, bool repeats) {
    if (!settings_.enabled || !repeats) {
        // Any new press ends the repeat of the previous key.
        clear();
        return;
    }
    active_ = true;
    keycode_ = keycode;
    pressServerTime_ = serverTime;
    pressedAt_ = now;
    due_ = now + settings_.delay;
}

void KeyRepeater::keyUp(unsigned keycode) {
    if (active_ && keycode == keycode_) clear();
}

void KeyRepeater::clear() { active_ = false; }

std::optional<KeyRepeater::Clock::time_point> KeyRepeater::nextDue() const {
    if (!active_) return std::nullopt;
    return due_;
}

std::optional<KeyRepeater::Repeat> KeyRepeater::takeDue(Clock::time_point now) {
    if (!active_ || now < due_) return std::nullopt;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - pressedAt_).count();
    Repeat r{keycode_, pressServerTime_ + static_cast<std::uint32_t>(elapsed)};
    due_ = now + settings_.interval;
    return r;
}

}  // namespace px::keytrap

#pragma once
// Auto-repeat of held keys for the keyboard hook. The display server's raw
// key events carry no repeats, but the recorders expect the stream a PC
// keyboard gives: a held key repeats its key-down, so "hold A, press B"
// reaches the combination recorder as A followed closely by B. Only the key
// pressed last repeats, as on a PC keyboard, and only physical keys do:
// synthetic presses never repeat.

#include <chrono>
#include <cstdint>
#include <optional>

namespace px::keytrap {

class KeyRepeater {
public:
    using Clock = std::chrono::steady_clock;

    struct Settings {
        bool enabled = true;
        std::chrono::milliseconds delay{500};
        std::chrono::milliseconds interval{33};
    };

    struct Repeat {
        unsigned keycode = 0;
        std::uint32_t serverTime = 0;  // the press's server time plus the time since
    };

    void setSettings(const Settings& settings);
    const Settings& settings() const { return settings_; }

    // A key went down at `serverTime` (display clock) seen at `now`.
    // `repeats` is false for keys that must not repeat.
    void keyDown(unsigned keycode, std::uint32_t serverTime, Clock::time_point now, bool repeats);
    // A key went up; it stops repeating when it is the repeating key.
    void keyUp(unsigned keycode);
    void clear();

    // When the next repeat is due, if any key repeats.
    std::optional<Clock::time_point> nextDue() const;
    // The repeat due at `now`, if any. A late call yields one repeat, not a
    // burst, and the next one follows an interval after `now`.
    std::optional<Repeat> takeDue(Clock::time_point now);

private:
    Settings settings_;
    bool active_ = false;
    unsigned keycode_ = 0;
    std::uint32_t pressServerTime_ = 0;
    Clock::time_point pressedAt_{};
    Clock::time_point due_{};
};

}  // namespace px::keytrap

#pragma once
// The input Sentry puts in place of an intercepted wheel notch: a wheel turn
// at the pointer, or a press and release of a virtual key. The program sends
// it through the hook library (flagged injected, so the hooks let it pass);
// tests record it.

#include <QPoint>

#include <cstdint>

namespace px {

class TKeyTrap;

class SyntheticInput {
public:
    virtual ~SyntheticInput() = default;
    // One wheel event: +120 one notch up, -120 one notch down. `at` is the
    // pointer's position, whatever its sign.
    virtual void wheel(int delta, QPoint at) = 0;
    // A press or release of `virtualKey` as an extended key.
    virtual void key(std::uint16_t virtualKey, bool up) = 0;
};

// Through the hook component's library (XTest). Failures are ignored.
class KeyTrapInput : public SyntheticInput {
public:
    explicit KeyTrapInput(TKeyTrap& trap) : trap_(trap) {}
    void wheel(int delta, QPoint at) override;
    void key(std::uint16_t virtualKey, bool up) override;

private:
    TKeyTrap& trap_;
};

}  // namespace px

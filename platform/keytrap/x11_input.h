#pragma once
// Synthetic input through the XTest extension. It enters through the test
// devices of the core pointer and keyboard, which the hooks flag injected,
// so a remapped wheel notch or key never comes back to the hook that sent it.

#include <cstdint>

namespace px::keytrap {

class X11Input {
public:
    static X11Input& instance();

    // +120 per notch up, -120 per notch down; a part of a notch counts as one.
    bool sendWheel(std::int32_t delta);
    // A press or release of the key with this virtual-key code.
    bool sendKey(std::uint32_t vkCode, bool extended, bool keyUp);

    ~X11Input();

private:
    X11Input() = default;
    bool connect();
};

}  // namespace px::keytrap

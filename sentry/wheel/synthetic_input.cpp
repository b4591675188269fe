#include "sentry/wheel/synthetic_input.h"

#include "core/services/key_trap.h"

namespace px {

// The display server places a wheel event at the pointer itself; the
// position is part of the request only.
void KeyTrapInput::wheel(int delta, QPoint) { trap_.SendMouseWheel(delta); }

void KeyTrapInput::key(std::uint16_t virtualKey, bool up) { trap_.SendKey(virtualKey, true, up); }

}  // namespace px

#pragma once
// The test seam of a modal window: while a responder is set, the window is
// built as for the user and handed to the responder instead of being shown,
// and what the responder returns stands for the user's answer. One slot per
// kind of window (its responder's signature), for the whole process; main
// thread only.

#include <functional>
#include <utility>

namespace px {

template <class Signature>
class ResponderSlot {
public:
    using Function = std::function<Signature>;

    // The responder set; empty: the window is shown to the user.
    static const Function& current() { return slot(); }
    // Sets `responder` and returns the previous one; an empty one restores
    // the real window.
    static Function replace(Function responder) { return std::exchange(slot(), std::move(responder)); }

private:
    static Function& slot() {
        static Function responder;
        return responder;
    }
};

}  // namespace px

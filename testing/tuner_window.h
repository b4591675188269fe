#pragma once
// Tuner's main window as the tests that drive it (Tuner's own, and Sentry's,
// whose tray starts Tuner) know it from the outside.
#include "testing/event_loop.h"
#include "testing/picture_checks.h"

#include <QImage>
#include <QRect>

#include <optional>

#include "testing/x_session.h"

namespace px::testing {

// Tuner's main window once it is drawn; with `applyEnabled`, once its Apply
// button is enabled too (the mouse has been announced): Apply is then drawn
// as OK beside it, at full strength, where a disabled one is faded.
inline std::optional<QRect> waitForTunerWindow(XSession& x, bool applyEnabled = false, int deadlineMs = 30000) {
    const std::optional<QRect> window = x.waitForTopLevel(QSize(850, 655), deadlineMs);
    if (!window) return window;
    const QRect ok(436 + 2, 614 + 2, 8, 26);
    const QRect apply = ok.translated(100, 0);
    bool ready = false;
    processEventsUntil(
        [&] {
            const std::optional<QImage> shot = x.waitForDrawn(*window, deadlineMs);
            if (!shot) return false;
            if (!applyEnabled) return ready = true;
            for (int y = 0; y < ok.height(); ++y)
                for (int col = 0; col < ok.width(); ++col)
                    if (colourDistance(shot->pixel(ok.x() + col, ok.y() + y), shot->pixel(apply.x() + col, apply.y() + y)) > 8) return false;
            return ready = true;
        },
        deadlineMs);
    return ready ? window : std::nullopt;
}

}  // namespace px::testing

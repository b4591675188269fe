#pragma once
// What the tests of the settings pages share: a data module on a memory
// registry (the mouse is not needed), the window's settings state, and the
// page context with the start-up flag, the deferred keywords and the light
// previews recorded.

#include "core/store/data_module.h"
#include "tuner/pages/page_context.h"
#include "tuner/pages/page_controls.h"
#include "tuner/tests/tuner_rig.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QWidget>

#include <vector>

namespace px::testing {

class PageRig {
public:
    PageRig() : rig(emulator::Memory{}, false) {}

    TPageContext context() {
        return TPageContext{*rig.dm, state, [this] { return initializing; },
                            [this](const QString& keyword) { scheduled.push_back(keyword); }, [this] { ++previews; }};
    }

    // The current profile's settings, as the pages edit them.
    MouseConfigInfoView<std::uint8_t> config() { return rig.dm->currentProfileInfo().view().configInfo(); }
    // The settings as the current profile's blob holds them (what a switch
    // or a save would find).
    TMOUSEPROFILEINFO stored() const {
        TMOUSEPROFILEINFO p;
        rig.dm->ReadProfileInfo(p, rig.dm->profileIndex());
        return p;
    }

    TunerRig rig;
    TunerSettingsState state;
    bool initializing = false;
    std::vector<QString> scheduled;
    int previews = 0;
};

template <class T>
T* child(QWidget& page, const char* name) {
    T* found = page.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// A left-button press and release, or a double-click, at the middle of a
// widget, delivered as the window system would.
inline void clickOn(QWidget* w, bool twice = false) {
    const QPointF at = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(at);
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    if (!twice) return;
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

}  // namespace px::testing

#pragma once
// A notice at Tuner's start in the desktop's own message box, for when the
// skin that Tuner's message dialog is drawn from is missing: that dialog
// would then show no buttons to close it.

#include "ui/frameless/responder_slot.h"

#include <QString>

#include <memory>
#include <utility>

class QMessageBox;

namespace px {

void ShowPlainNotice(const QString& title, const QString& text, const QString& detail);

// The box ShowPlainNotice shows: a warning with its one button, OK, in the
// language of the program's table (Qt's own translation is not installed
// before the main window).
std::unique_ptr<QMessageBox> makePlainNotice(const QString& title, const QString& text, const QString& detail);

// Test seam: when set, the notice is handed to it instead of being shown.
// Returns the previous one; an empty one restores the message box.
using PlainNoticeResponders = ResponderSlot<void(const QString& title, const QString& text, const QString& detail)>;
using PlainNoticeResponder = PlainNoticeResponders::Function;
inline PlainNoticeResponder setPlainNoticeResponder(PlainNoticeResponder responder) {
    return PlainNoticeResponders::replace(std::move(responder));
}

}  // namespace px

/*
 * Builds a window's language component, handing TkoLanguage a callback that re-translates the
 * owner's widget tree, but only when the owner is a window.
 */
#include "ui/language/window_language.h"

#include "ui/language/widget_translation.h"

#include <QWidget>

namespace px {

namespace {

WindowRetranslation retranslationOf(const QWidget* owner) {
    // A null or non-window owner gets an empty callback.
    if (owner == nullptr || !owner->isWindow()) return {};
    return &retranslateWidgetTree;
}

}  // namespace

WindowLanguage::WindowLanguage(QWidget* window, const QString& programFolder)
    : TkoLanguage(window, programFolder, retranslationOf(window)) {}

}  // namespace px

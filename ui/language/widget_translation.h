#pragma once
// The walk that re-translates a window's widgets with the current language
// table of the core (core/services/ko_language.h): a depth-first walk over
// the objects a window owns, each visited once, translating each one's
// caption and hint as TkoLanguage's opening comment describes them.
//
// It leaves alone, with everything they hold:
// - what belongs to the window's own code: menus, menu bars and actions, tab
//   bars and tab containers (whose pages are still walked), list, table and
//   tree views, status bars and combo boxes (TkoLanguage::SpecialClassName);
// - what translates itself (SelfTranslating): it is asked to, in the walk's
//   order.
// Main thread only.

#include "core/services/ko_language.h"

class QObject;

namespace px {

// Translates one window (or any object tree) with the current table, e.g. a
// dialog or a page when it is created; its texts keep their sources for
// later switches.
void translateWidgetTree(QObject* root);

// Re-translates a registered window after a language change; `before` is
// the table current before it (see WindowRetranslation).
void retranslateWidgetTree(QObject* root, const LanguageTable* before);

// Whether the walk leaves this object's texts, and those of what it holds,
// to the window's own code.
bool isSpecialObject(const QObject* object);

}  // namespace px

#pragma once
// WindowLanguage: the language component a window owns (koLanguage1 of the
// three main windows). It is a TkoLanguage that registers its window, so
// that every language change, through any component of the process,
// re-translates that window's widgets (widget_translation.h) until the
// component goes with its window. Owned by a widget that is not a window, it
// registers nothing and is a plain TkoLanguage.

#include "core/services/ko_language.h"

#include <QString>

class QWidget;

namespace px {

class WindowLanguage : public TkoLanguage {
    Q_OBJECT

public:
    // ko.local is looked for as TkoLanguage's constructor says.
    explicit WindowLanguage(QWidget* window, const QString& programFolder = QString());
};

}  // namespace px

#pragma once
// A widget or component that shows texts of its own making, which the walk
// of the registered windows (widget_translation.h) must not touch: it
// translates them itself, e.g. each time it shows them. The walk leaves such
// an object and everything it holds alone, and calls retranslate() on it
// instead, after the language has changed. An object says so by deriving
// from this interface beside its Qt class:
//     class TkoMenuEx : public QObject, public SelfTranslating { ... };
// Main thread only.

namespace px {

class SelfTranslating {
public:
    virtual ~SelfTranslating() = default;

    // Shows the object's texts in the current language (TranslateText).
    virtual void retranslate() = 0;

protected:
    SelfTranslating() = default;
    SelfTranslating(const SelfTranslating&) = default;
    SelfTranslating& operator=(const SelfTranslating&) = default;
};

}  // namespace px

#include "refit/main_window/refit_main_block.h"

#include "refit/main_window/refit_main.h"
#include "ui/language/application_title.h"

#include <QApplication>

namespace px {

namespace {
std::function<void(TRefitMain&)>& shownObserver() {
    static std::function<void(TRefitMain&)> observer;
    return observer;
}
}  // namespace

void setRefitShownObserver(std::function<void(TRefitMain&)> observer) { shownObserver() = std::move(observer); }

int RefitMainBlock(const RefitEnvironment& environment) {
    QApplication::setApplicationName(QStringLiteral("Refit"));
    TRefitMain window(environment);
    // The translated title, once the window's start-up chose the language:
    // the title of every window of Refit without one of its own.
    setApplicationTitle(window.windowTitle());
    window.show();
    if (shownObserver()) shownObserver()(window);
    // Closing the window ends the program; closing it before the loop runs
    // ends it at once.
    if (!window.closing()) QApplication::exec();
    return 0;
}

}  // namespace px

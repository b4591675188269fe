#include "refit/main_window/refit_main_block.h"

#include "refit/main_window/refit_main.h"
#include "ui/language/application_title.h"

#include <QApplication>

namespace px {

int RefitMainBlock(const RefitEnvironment& environment) {
    QApplication::setApplicationName(QStringLiteral("Refit"));
    TRefitMain window(environment);
    // The translated title, once the window's start-up chose the language:
    // the title of every window of Refit without one of its own.
    setApplicationTitle(window.windowTitle());
    window.show();
    // Closing the window ends the program; closing it before the loop runs
    // ends it at once.
    if (!window.closing()) QApplication::exec();
    return 0;
}

}  // namespace px

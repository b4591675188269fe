#include "ui/language/application_title.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QWindow>
#include <QWidget>

using namespace px;

// Every window of ours that is shown without a title of its own carries the
// application title, and each new title (a language switch) replaces the old
// one at once on every such window, open ones included; a window with a
// title of its own keeps it, and Qt appends nothing to any title.
TEST(ApplicationTitle, UntitledWindowsCarryItAndFollowEveryChange) {
    setApplicationTitle(QStringLiteral("Gaming Mouse Driver"));
    QWidget main;
    main.show();
    QDialog dialog(&main);
    dialog.show();
    QDialog own(&main);
    own.setWindowTitle(QStringLiteral("Save As"));
    own.show();
    QDialog later(&main);

    struct Step {
        const char* title;
    };
    for (const Step s : {Step{"游戏鼠标驱动程序"}, Step{"遊戲滑鼠驅動程式"}, Step{"Gaming Mouse Driver"}}) {
        const QString title = QString::fromUtf8(s.title);
        SCOPED_TRACE(s.title);
        setApplicationTitle(title);
        EXPECT_EQ(applicationTitle(), title);
        for (QWidget* w : {static_cast<QWidget*>(&main), static_cast<QWidget*>(&dialog)}) {
            EXPECT_EQ(w->windowTitle(), title);
            EXPECT_TRUE(carriesApplicationTitle(*w));
            ASSERT_NE(w->windowHandle(), nullptr);
            EXPECT_EQ(w->windowHandle()->title(), title);
        }
        EXPECT_EQ(own.windowTitle(), QStringLiteral("Save As"));
        EXPECT_FALSE(carriesApplicationTitle(own));
    }
    // Shown after the last change: it comes up with the title in force.
    setApplicationTitle(QStringLiteral("Gaming Mouse Driver 2"));
    later.show();
    EXPECT_EQ(later.windowTitle(), QStringLiteral("Gaming Mouse Driver 2"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

// Refit's windows as the window manager and the task bar name them: the
// main window carries exactly the translated title, in the system's
// language, and its question its own title; nothing is appended to either.
#include "emulator/process/emulator_process.h"
#include "refit/main_window/refit_main.h"
#include "testing/sandbox.h"
#include "testing/x_program.h"
#include "testing/xvfb_display.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <clocale>
#include <locale.h>

// Last: the X11 headers define names that Qt's headers use.
#include "testing/x_session.h"

namespace px {
namespace {

using px::testing::processEventsUntil;

TEST(RefitTitlesOnAnXServer, EveryWindowCarriesExactlyTheTranslatedTitle) {
    struct Case {
        const char* locale;
        const char* title;
        const char* question;
    };
    for (const Case c : {Case{"en_US.UTF-8", "Refit - Windows driver update", "Warning"},
                         Case{"zh_CN.UTF-8", "Refit - Windows 驱动程序更新", "警告"},
                         Case{"zh_TW.UTF-8", "Refit - Windows 驅動程式更新", "警告"}}) {
        SCOPED_TRACE(c.locale);
        const QString title = QString::fromUtf8(c.title);
        px::testing::XvfbDisplay xvfb;
        if (!xvfb.start()) GTEST_SKIP() << "no X server could be started";
        testing::XSession x(xvfb.display());
        ASSERT_TRUE(x.ok());
        px::testing::EmulatorProcess emulator;
        ASSERT_TRUE(emulator.start());
        QProcessEnvironment env = testing::xProgramEnvironment(xvfb.display(), emulator.folder());
        // The language from LANG; the characters in UTF-8 where the machine
        // has no locale of that language installed.
        env.remove(QStringLiteral("LC_ALL"));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.locale));
        env.insert(QStringLiteral("LC_CTYPE"), QStringLiteral("C.UTF-8"));
        QProcess refit;
        refit.setProcessEnvironment(env);
        refit.setProcessChannelMode(QProcess::ForwardedChannels);
        refit.start(px::testing::programDir() + QStringLiteral("/Refit"), QStringList());
        ASSERT_TRUE(refit.waitForStarted(10000));

        const std::optional<testing::XWindow> window =
            x.waitForWindow([](const QRect& r) { return r.size() == QSize(TRefitMain::kWidth, TRefitMain::kHeight); }, 30000);
        ASSERT_TRUE(window.has_value());
        // WM_NAME is written in the encoding of the program's locale: where
        // the machine lacks that locale it cannot carry these characters,
        // and only its English part and its end (nothing appended) count.
        const locale_t probe = newlocale(LC_ALL_MASK, c.locale, static_cast<locale_t>(0));
        const bool localeInstalled = probe != static_cast<locale_t>(0);
        if (localeInstalled) freelocale(probe);
        const auto sameWmName = [&](const QString& seen, const QString& expected) {
            if (localeInstalled || expected.toLatin1() == expected.toUtf8()) return seen == expected;
            return seen.toLatin1() == expected.toUtf8();
        };
        const auto exactly = [&](Window id) {
            px::testing::XWindowTitles seen;
            processEventsUntil(
                [&] { return (seen = x.titles(id)).netWmName == title && sameWmName(seen.wmName, title); }, 5000);
            EXPECT_EQ(seen.netWmName, title);
            EXPECT_TRUE(sameWmName(seen.wmName, title)) << seen.wmName.toStdString();
        };
        exactly(window->id);

        // DISCARD's question is a window of Refit's too.
        x.click(window->rect.topLeft() + QPoint(532 + 52, TRefitMain::kBottomTop + 31));
        const auto isQuestion = [&](const QRect& r) { return r.width() >= 50 && r != window->rect; };
        const std::optional<testing::XWindow> question = x.waitForWindow(isQuestion);
        ASSERT_TRUE(question.has_value());
        // ... with its own title, and nothing appended to it.
        px::testing::XWindowTitles asked;
        processEventsUntil([&] { return !(asked = x.titles(question->id)).netWmName.isEmpty(); }, 5000);
        EXPECT_EQ(asked.netWmName, QString::fromUtf8(c.question));
        EXPECT_TRUE(sameWmName(asked.wmName, QString::fromUtf8(c.question))) << asked.wmName.toStdString();
        // Escape goes to the question once it is drawn.
        ASSERT_TRUE(x.waitForDrawn(question->rect).has_value());
        x.key(XK_Escape);
        ASSERT_TRUE(x.waitForNoWindow(isQuestion));

        refit.kill();
        refit.waitForFinished(10000);
    }
}

}  // namespace
}  // namespace px

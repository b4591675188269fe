// Refit's windows as the window manager and the task bar name them: the
// main window carries exactly the translated title, in the system's
// language, and its question its own title; nothing is appended to either.
#include "emulator/tests/emulator_process.h"
#include "refit/main_window/refit_main.h"
#include "testing/sandbox.h"
#include "tuner/e2e/xvfb_display.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <clocale>
#include <locale.h>

// Last: the X11 headers define names that Qt's headers use.
#include "testing/x_display.h"
#include "testing/x_window_title.h"
#include "refit/e2e/x11_window.h"

namespace px {
namespace {

using emulator::testing::processEventsUntil;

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
        Display* x = px::testing::openTestDisplay(xvfb.display());
        ASSERT_NE(x, nullptr);
        emulator::testing::EmulatorProcess emulator;
        ASSERT_TRUE(emulator.start());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), xvfb.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("PX740_EMULATION"), emulator.folder());
        // The language from LANG; the characters in UTF-8 where the machine
        // has no locale of that language installed.
        env.remove(QStringLiteral("LC_ALL"));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.locale));
        env.insert(QStringLiteral("LC_CTYPE"), QStringLiteral("C.UTF-8"));
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
        QProcess refit;
        refit.setProcessEnvironment(env);
        refit.setProcessChannelMode(QProcess::ForwardedChannels);
        refit.start(px::testing::programDir() + QStringLiteral("/Refit"), QStringList());
        ASSERT_TRUE(refit.waitForStarted(10000));

        std::optional<refit_e2e::FoundWindow> window;
        ASSERT_TRUE(processEventsUntil(
            [&] { return (window = refit_e2e::findTopLevel(x, QSize(TRefitMain::kWidth, TRefitMain::kHeight))).has_value(); }, 30000));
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
                [&] { return (seen = px::testing::readWindowTitles(x, id)).netWmName == title && sameWmName(seen.wmName, title); }, 5000);
            EXPECT_EQ(seen.netWmName, title);
            EXPECT_TRUE(sameWmName(seen.wmName, title)) << seen.wmName.toStdString();
        };
        exactly(window->id);

        // DISCARD's question is a window of Refit's too.
        refit_e2e::click(x, window->origin + QPoint(532 + 52, TRefitMain::kBottomTop + 31));
        std::optional<refit_e2e::FoundWindow> question;
        ASSERT_TRUE(processEventsUntil([&] { return (question = refit_e2e::findTopLevel(x, QSize(), window->id)).has_value(); }, 10000));
        // ... with its own title, and nothing appended to it.
        px::testing::XWindowTitles asked;
        processEventsUntil([&] { return !(asked = px::testing::readWindowTitles(x, question->id)).netWmName.isEmpty(); }, 5000);
        EXPECT_EQ(asked.netWmName, QString::fromUtf8(c.question));
        EXPECT_TRUE(sameWmName(asked.wmName, QString::fromUtf8(c.question))) << asked.wmName.toStdString();
        processEventsUntil([] { return false; }, 400);
        refit_e2e::pressKey(x, XK_Escape);
        ASSERT_TRUE(processEventsUntil([&] { return !refit_e2e::findTopLevel(x, QSize(), window->id).has_value(); }, 10000));

        refit.kill();
        refit.waitForFinished(10000);
        XCloseDisplay(x);
    }
}

}  // namespace
}  // namespace px

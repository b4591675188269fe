// Tuner's and Refit's main windows dragged by their title bands with the X
// server's own pointer (XTest), as a user drags them: on a bare X server the
// window follows the pointer itself, for the left button on the band only,
// and stops with the button; under a window manager (openbox, where it is
// installed) the left button on the band asks the window manager to move it
// (_NET_WM_MOVERESIZE, which the test sees on the root window) and the window
// follows the pointer.
#include "emulator/process/emulator_process.h"
#include "testing/event_loop.h"
#include "testing/sandbox.h"
#include "testing/xvfb_display.h"
#include "tuner/e2e/tuner_process.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

// Xlib after Qt: its macros would otherwise clash with Qt's names.
#include "testing/x_session.h"

#include <functional>
#include <memory>

namespace px {
namespace {

using px::testing::processEventsUntil;

// The test's own hands on the pointer, and its eyes on the messages that
// clients send to the window manager through the root window.
class Pointer {
public:
    explicit Pointer(const QString& display) : session_(display), x_(session_.display()) {
        if (x_ == nullptr) return;
        moveResize_ = XInternAtom(x_, "_NET_WM_MOVERESIZE", 0);
        XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
        XFlush(x_);
    }
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;
    bool ok() const { return x_ != nullptr; }

    void moveTo(QPoint at) { session_.moveTo(at); }
    void button(unsigned int which, bool down) {
        if (down) session_.pressButton(which);
        else session_.releaseButton(which);
    }
    // The requests to the window manager to move a window by the pointer
    // seen so far (not those that resize or cancel).
    int moveRequests() {
        constexpr long kMoveByPointer = 8;  // _NET_WM_MOVERESIZE_MOVE
        while (XPending(x_) > 0) {
            XEvent event;
            XNextEvent(x_, &event);
            if (event.type == ClientMessage && event.xclient.message_type == moveResize_) {
                if (event.xclient.data.l[2] == kMoveByPointer) ++moveRequests_;
                else std::printf("_NET_WM_MOVERESIZE action %ld\n", event.xclient.data.l[2]);
            }
        }
        return moveRequests_;
    }
    // Whether a window manager has announced itself on the root window.
    bool windowManagerUp() {
        const Atom check = XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", 0);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(x_, DefaultRootWindow(x_), check, 0, 1, 0, AnyPropertyType, &type, &format, &count, &after,
                                              &data) == 0 &&
                           count == 1;
        if (data != nullptr) XFree(data);
        return found;
    }

private:
    testing::XSession session_;
    Display* x_;
    Atom moveResize_ = 0;
    int moveRequests_ = 0;
};

// A window manager on the test's X server, ended with the test.
class WindowManager {
public:
    ~WindowManager() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("openbox")); }
    bool start(const QString& display, Pointer& pointer) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        process_.setProcessEnvironment(env);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(program(), QStringList());
        return process_.waitForStarted(10000) && processEventsUntil([&] { return pointer.windowManagerUp(); }, 15000);
    }

private:
    QProcess process_;
};

// Refit on the test's X server, against its own emulator process.
class RefitProcess {
public:
    ~RefitProcess() {
        if (refit_.state() == QProcess::NotRunning) return;
        refit_.kill();
        refit_.waitForFinished(10000);
    }
    bool start(const QString& display) {
        if (!emulator_.start()) return false;
        refit_.setProcessEnvironment(testing::xProgramEnvironment(display, emulator_.folder()));
        refit_.setProcessChannelMode(QProcess::ForwardedChannels);
        refit_.start(testing::programDir() + QStringLiteral("/Refit"), QStringList());
        return refit_.waitForStarted(10000);
    }

private:
    px::testing::EmulatorProcess emulator_;
    QProcess refit_;
};

struct Program {
    const char* name;
    QSize size;
    QPoint onBand;     // a point of the title band, from the window's corner
    QPoint belowBand;  // a point just below it
    // Starts the program on the display; the object keeps it running.
    std::function<std::shared_ptr<void>(const QString& display)> start;
};

TEST(TitleDragOnAnXServer, TheLeftButtonOnTheTitleBandMovesEachMainWindowTheOtherButtonsDoNot) {
    const std::vector<Program> programs = {
        {"Tuner", QSize(850, 655), QPoint(300, 20), QPoint(300, 46),
         [](const QString& display) -> std::shared_ptr<void> {
             auto tuner = std::make_shared<testing::TunerProcess>();
             return tuner->start(display) ? tuner : nullptr;
         }},
        {"Refit", QSize(657, 350), QPoint(100, 30), QPoint(100, 64),
         [](const QString& display) -> std::shared_ptr<void> {
             auto refit = std::make_shared<RefitProcess>();
             return refit->start(display) ? refit : nullptr;
         }},
    };
    const bool haveWindowManager = !WindowManager::program().isEmpty();
    if (!haveWindowManager) std::printf("openbox is not installed: the drag is tried on a bare X server only\n");
    for (const bool managed : {false, true}) {
        if (managed && !haveWindowManager) continue;
        for (const Program& p : programs) {
            SCOPED_TRACE(::testing::Message() << p.name << (managed ? " under a window manager" : " on a bare X server"));
            testing::XvfbDisplay xvfb;
            if (!xvfb.start()) GTEST_SKIP() << "no X server could be started";
            Pointer pointer(xvfb.display());
            ASSERT_TRUE(pointer.ok());
            WindowManager wm;
            if (managed) {
                ASSERT_TRUE(wm.start(xvfb.display(), pointer));
            }
            const std::shared_ptr<void> running = p.start(xvfb.display());
            ASSERT_NE(running, nullptr);

            testing::XSession x(xvfb.display());
            ASSERT_TRUE(x.ok());
            std::optional<QRect> window;
            ASSERT_TRUE(processEventsUntil([&] { return (window = x.findTopLevel(p.size)).has_value(); }, 30000));
            const QPoint origin = window->topLeft();
            const auto where = [&] {
                const std::optional<QRect> now = x.findTopLevel(p.size);
                return now ? now->topLeft() : QPoint(-1, -1);
            };

            if (managed) {
                // The left button on the band asks the window manager to move
                // the window, and the window then follows the pointer. The
                // window manager takes the move over a moment after the
                // press, so the pointer steps on until the window follows,
                // and is let go only then (a release before would leave the
                // window manager waiting for one). It may still be placing the
                // window when the test first finds it: a press that missed the
                // band is tried again where the window is then. (Further
                // drags right after this one are left out: an XTest pointer,
                // faster than any hand, now and then loses a press to the
                // window manager's own move.)
                {
                    for (int attempt = 1; attempt <= 3; ++attempt) {
                        pointer.moveTo(where() + p.onBand);
                        pointer.button(1, true);
                        if (processEventsUntil([&] { return pointer.moveRequests() >= 1; }, 3000)) break;
                        pointer.button(1, false);
                    }
                    ASSERT_EQ(pointer.moveRequests(), 1);
                    const QPoint before = where();
                    QPoint at = before + p.onBand;
                    bool followed = false;
                    for (int i = 1; i <= 10 && !followed; ++i) {
                        at += QPoint(3, 2);
                        pointer.moveTo(at);
                        followed = processEventsUntil([&] { return where() != before; }, 1000);
                    }
                    EXPECT_TRUE(followed);
                    pointer.button(1, false);
                }
                continue;
            }

            // Drags that must not move it: the right and the middle button on
            // the band, the left button below it.
            struct Miss {
                unsigned int button;
                QPoint from;
            };
            for (const Miss m : {Miss{3, p.onBand}, Miss{2, p.onBand}, Miss{1, p.belowBand}}) {
                pointer.moveTo(origin + m.from);
                pointer.button(m.button, true);
                for (int i = 1; i <= 4; ++i) pointer.moveTo(origin + m.from + QPoint(25, 20) * i);
                pointer.button(m.button, false);
            }

            // On the bare server the window follows the pointer itself, from
            // the first movement with the left button held on the band.
            const QPoint by(60, 45);
            const auto dragBy = [&](QPoint from, QPoint offset) {
                const QPoint before = where();
                pointer.moveTo(from);
                pointer.button(1, true);
                for (int i = 1; i <= 3; ++i) {
                    pointer.moveTo(from + offset * i / 3);
                    processEventsUntil([&] { return where() == before + offset * i / 3; }, 5000);
                    EXPECT_EQ(where(), before + offset * i / 3) << "step " << i;
                }
                pointer.button(1, false);
            };
            // None of the drags before had moved it.
            dragBy(origin + p.onBand, by);
            EXPECT_EQ(where(), origin + by);

            // With the button up the pointer no longer takes it along: moved
            // away and back, the next drag begins from where the last ended.
            pointer.moveTo(origin + by + p.onBand + QPoint(70, 80));
            dragBy(origin + by + p.onBand, -by);
            EXPECT_EQ(where(), origin);
            // The program moved it itself: nothing was asked of a window
            // manager that is not there.
            EXPECT_EQ(pointer.moveRequests(), 0);
        }
    }
}

}  // namespace
}  // namespace px

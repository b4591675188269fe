#include "platform/signals/termination_signals.h"

#include "testing/event_loop.h"

#include <gtest/gtest.h>

#include <signal.h>

using namespace px;

TEST(TerminationSignals, EachSignalReachesTheEventLoop) {
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        int seen = 0;
        {
            TerminationSignals watch([&] { ++seen; });
            ASSERT_TRUE(watch.isWatching());
            ASSERT_EQ(::raise(s), 0);
            // The handler itself runs nothing: the event loop does. A
            // start-up between two loops knows of it already.
            EXPECT_EQ(seen, 0);
            EXPECT_TRUE(TerminationSignals::received());
            EXPECT_TRUE(px::testing::processEventsUntil([&] { return seen > 0; }));
            EXPECT_EQ(seen, 1) << s;
        }
        struct sigaction current {};
        ::sigaction(s, nullptr, &current);
        EXPECT_EQ(current.sa_handler, SIG_DFL) << s;
    }
}

// Work run apart in a child process: how it ended and the notes it left, whatever it did.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <csignal>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "platform/apart.h"

namespace {

TEST(RunApart, SaysHowTheWorkEndedAndKeepsItsNotes) {
    struct row {
        const char* what;
        std::function<void(platform::apart_notes)> work;
        bool finished;
        int signal, status;
        bool timed_out;
    } rows[] = {
        {"returns", [](platform::apart_notes n) { n[0] = 7; }, true, 0, 0, false},
        {"a memory fault",
         [](platform::apart_notes n) {
             n[0] = 7;
             std::raise(SIGSEGV);   // (a null store would be caught by the sanitizers first)
         },
         false, SIGSEGV, 0, false},
        {"an abort",
         [](platform::apart_notes n) {
             n[0] = 7;
             std::abort();
         },
         false, SIGABRT, 0, false},
        {"exits with a status (as a sanitizer does after its report)",
         [](platform::apart_notes n) {
             n[0] = 7;
             _exit(3);
         },
         false, 0, 3, false},
        {"never ends",
         [](platform::apart_notes n) {
             n[0] = 7;
             for (;;) pause();
         },
         false, 0, 0, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const platform::apart_result got = platform::finish_apart(platform::start_apart(r.work), 1);
        ASSERT_TRUE(got.ran);
        EXPECT_EQ(got.finished, r.finished);
        EXPECT_EQ(got.signal, r.signal);
        EXPECT_EQ(got.status, r.status);
        EXPECT_EQ(got.timed_out, r.timed_out);
        EXPECT_EQ(got.notes[0], 7);
    }
}

// Started and finished in two steps: the caller's watch sees the notes move while the work
// runs and can end it; a child dropped unfinished is ended and reaped, not left behind.
TEST(RunApart, TheCallerCanWatchTheWorkAndEndIt) {
    const auto counting = [](platform::apart_notes n) {
        for (;;) {
            n[0] = n[0] + 1;
            usleep(500);
        }
    };
    platform::apart_child_ptr child = platform::start_apart(counting);
    ASSERT_NE(child, nullptr);
    int64_t seen = 0;
    int looks = 0;
    const platform::apart_result got = platform::finish_apart(std::move(child), 10, [&](const int64_t* notes) {
        EXPECT_GE(notes[0], seen);
        seen = notes[0];
        ++looks;
        return seen < 5;
    });
    EXPECT_TRUE(got.ran);
    EXPECT_TRUE(got.stopped);
    EXPECT_FALSE(got.finished);
    EXPECT_FALSE(got.timed_out);
    EXPECT_EQ(got.signal, 0);
    EXPECT_GE(got.notes[0], 5);
    EXPECT_GT(looks, 1);

    platform::apart_child_ptr dropped = platform::start_apart(counting);
    ASSERT_NE(dropped, nullptr);
    dropped.reset();
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace

// Each case runs in a forked child: the flag and the limits it changes are process-wide and would
// otherwise stay with every test that runs after it.

#include "platform/process_hardening.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>

namespace zelvio {
namespace {

static_assert(noexcept(disableCoreDumps()), "start-up code calls it before anything can catch");

struct ProcessState {
    int dumpable = -1;
    rlimit core{RLIM_INFINITY, RLIM_INFINITY};
};

struct ChildReport {
    ProcessState before;
    ProcessState after;
};

ProcessState currentState() {
    ProcessState state;
    state.dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    ::getrlimit(RLIMIT_CORE, &state.core);
    return state;
}

struct Case {
    std::string name;
    bool softLimitOn;  // the soft core limit starts at the hard limit, else at zero
    int calls;
};

// Sets up the starting state in a child, calls disableCoreDumps() there and reports both states.
void runInChild(const Case& c, ChildReport& report) {
    std::array<int, 2> pipeEnds{};
    ASSERT_EQ(::pipe(pipeEnds.data()), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        // Unlimited when allowed (root), else as high as the hard limit lets it go.
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        rlimit start{};
        if (::setrlimit(RLIMIT_CORE, &unlimited) != 0) {
            ::getrlimit(RLIMIT_CORE, &start);
            start.rlim_cur = start.rlim_max;
            ::setrlimit(RLIMIT_CORE, &start);
        }
        ::getrlimit(RLIMIT_CORE, &start);
        if (!c.softLimitOn) start.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &start);
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);

        ChildReport childReport;
        childReport.before = currentState();
        for (int i = 0; i < c.calls; ++i) disableCoreDumps();
        childReport.after = currentState();
        const bool written = ::write(pipeEnds[1], &childReport, sizeof childReport) == sizeof childReport;
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    const bool complete = ::read(pipeEnds[0], &report, sizeof report) == sizeof report;
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child died or could not report";
    ASSERT_TRUE(complete);
}

TEST(DisableCoreDumpsTest, LeavesTheProcessUndumpableWithNoCoreLimit) {
    const Case cases[] = {
        {"core files allowed up to the hard limit", true, 1},
        {"soft limit zero, hard limit open (a login shell's default)", false, 1},
        // The second call finds everything closed already and must neither fail nor reopen.
        {"called twice", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildReport report;
        runInChild(c, report);
        if (HasFatalFailure()) return;
        // The starting state must really be open, or the case proves nothing.
        ASSERT_EQ(report.before.dumpable, 1);
        ASSERT_NE(report.before.core.rlim_max, 0u) << "the hard core limit is already 0 here";
        if (c.softLimitOn) {
            ASSERT_NE(report.before.core.rlim_cur, 0u);
        }

        EXPECT_EQ(report.after.dumpable, 0);
        EXPECT_EQ(report.after.core.rlim_cur, 0u);
        // The hard limit too, so that a program the app starts cannot raise its own limit again.
        EXPECT_EQ(report.after.core.rlim_max, 0u);
    }
}

}  // namespace
}  // namespace zelvio

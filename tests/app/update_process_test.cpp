// The real program at start-up, when the daily check is due: it records the time, starts its
// hidden "--auto-update" copy detached in a session of its own, and that copy, not installed
// through an installer, ends by itself at once.

#include "../support/process.h"
#include "../support/test_env.h"
#include "../support/wait.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace parlowen {
namespace {

using namespace std::chrono_literals;

// The name and session of process `pid` from its status line, also once it has ended.
struct ProcessStat {
    std::string name;
    long session = -1;
};
ProcessStat stat_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    ProcessStat stat;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return stat;
    stat.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    long parent = 0, group = 0;
    rest >> state >> parent >> group >> stat.session;
    return stat;
}

TEST(UpdateProcess, TheDueCheckStartsAHiddenCopyThatEndsByItself) {
    // Orphans of the program come to this test, so that it sees the hidden copy end.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ScopedDataFolder data;
    const auto before = static_cast<std::uint64_t>(std::time(nullptr));
    {
        // No display: the window cannot open, so the program ends right after the start-up steps.
        test::ChildProcess app({PARLOWEN_BINARY_DIR "/parlowen"},
                               data.environment({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}));
        ASSERT_EQ(app.wait_exit(30s), 0) << app.stderr_text();
    }
    const std::string settings = read_file(data.root() / "Parlowen" / "settings.json");
    const auto pos = settings.find("\"last_update_check\": ");
    ASSERT_NE(pos, std::string::npos) << settings;
    EXPECT_GE(std::stoull(settings.substr(pos + 21)), before);

    // The hidden copy: a process of the program in a session of its own, ending with status 0.
    // (A failed look means no child is left to wait for: the wait ends, with no pid.)
    siginfo_t info{};
    test::wait_until(
        [&] { return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0; }, 30s,
        20ms);
    ASSERT_NE(info.si_pid, 0) << "no hidden copy came to an end";
    const ProcessStat copy = stat_of(info.si_pid);
    EXPECT_EQ(copy.name, "parlowen");
    EXPECT_NE(copy.session, static_cast<long>(getsid(0)));
    int status = -1;
    ASSERT_EQ(waitpid(info.si_pid, &status, 0), info.si_pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

} // namespace
} // namespace parlowen

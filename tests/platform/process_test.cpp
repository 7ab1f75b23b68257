// Starting a program detached: its arguments as given, a session of its own, standard streams on
// /dev/null, none of our descriptors, and nothing left for the caller to reap.

#include "../support/test_env.h"
#include "../support/wait.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

namespace parlowen {
namespace {

using namespace std::chrono_literals;

// Writes, one per line: its pid, its session, where descriptors 0 to 2 lead, whether descriptor
// argv[2] is open, then each argument after it. Written aside and renamed, so that the file is
// whole once it exists.
constexpr const char *kRecorder = R"(
import os, sys
out, fd = sys.argv[1], int(sys.argv[2])
lines = [str(os.getpid()), str(os.getsid(0))]
lines += [os.readlink('/proc/self/fd/%d' % i) for i in range(3)]
lines.append(str(os.path.exists('/proc/self/fd/%d' % fd)))
lines += sys.argv[3:]
with open(out + '.part', 'w') as f:
    f.write('\n'.join(lines) + '\n')
os.rename(out + '.part', out)
)";

std::vector<std::string> lines_of(const std::filesystem::path &file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Ended: gone, or a zombie waiting for whoever adopted it.
bool process_ended(const std::string &pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return true;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() &&
           (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

TEST(SpawnDetached, StartsTheProgramAsGivenInItsOwnSessionAndLeavesNothingToReap) {
    const auto folder = make_temp_folder("parlowen-spawn-");
    const auto record = folder / "record";
    const int inherited = open("/dev/null", O_RDONLY); // not close-on-exec
    ASSERT_GE(inherited, 3);
    ASSERT_TRUE(spawn_detached("python3", {"-c", kRecorder, record.string(), std::to_string(inherited),
                                           "--auto-update", "two words; $(echo x) *"}));
    // The intermediate process has been reaped and the program is not a child of ours.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    close(inherited);

    ASSERT_TRUE(test::wait_until([&] { return std::filesystem::exists(record); }, 20s, 20ms));
    const auto lines = lines_of(record);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_NE(lines[1], std::to_string(getsid(0)));
    EXPECT_EQ(lines[2], "/dev/null");
    EXPECT_EQ(lines[3], "/dev/null");
    EXPECT_EQ(lines[4], "/dev/null");
    EXPECT_EQ(lines[5], "False");
    EXPECT_EQ(lines[6], "--auto-update");
    EXPECT_EQ(lines[7], "two words; $(echo x) *"); // no shell in between
    EXPECT_TRUE(test::wait_until([&] { return process_ended(lines[0]); }, 20s, 20ms));

    EXPECT_FALSE(spawn_detached("parlowen-no-such-program", {}));
    EXPECT_FALSE(spawn_detached(folder / "missing", {}));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace parlowen

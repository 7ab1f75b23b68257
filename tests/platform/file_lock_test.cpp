// The claim on a download's partial file: one holder at a time, whether the other one is another
// open in this process or another process, and a lock that follows the file, not its name. Runs on
// Linux and under Wine.

#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
extern char **environ;
#endif

namespace parlowen {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// Whether another process could take the lock of `file` at once: the system's flock tool, as a
// second window would.
bool another_process_may_lock(const fs::path &file) {
    const std::string path = file.string();
    char *argv[] = {const_cast<char *>("flock"), const_cast<char *>("-n"), const_cast<char *>(path.c_str()),
                    const_cast<char *>("true"), nullptr};
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "flock", nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid)
        ADD_FAILURE() << "flock could not be run";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

TEST(FileLock, OneHolderAtATimeAndTheLockFollowsTheFile) {
    const fs::path dir =
        fs::temp_directory_path() / ("parlowen-lock-" + std::to_string(std::random_device{}()));
    ASSERT_TRUE(fs::create_directory(dir));
    const fs::path part = dir / "model.bin.part";
    const fs::path model = dir / "model.bin";
    {
        auto taken = lock_file(part);
        ASSERT_TRUE(std::holds_alternative<FileLock>(taken));
        const FileLock lock = std::move(std::get<FileLock>(taken));
        EXPECT_EQ(fs::file_size(part), 0u); // made when missing

        EXPECT_TRUE(std::holds_alternative<LockHeld>(lock_file(part)));
#ifndef _WIN32
        EXPECT_FALSE(another_process_may_lock(part));
#endif
        // The lock keeps out other lockers only: the file is written and read as usual.
        std::ofstream(part, std::ios::binary) << "lmgg";
        std::ifstream in(part, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "lmgg");
        in.close();

        EXPECT_TRUE(lock_covers(lock, part));
        fs::rename(part, model);
        EXPECT_FALSE(lock_covers(lock, part));
#ifndef _WIN32
        // Wine reports another file number for the renamed file than for the handle opened before.
        EXPECT_TRUE(lock_covers(lock, model));
#endif
        EXPECT_TRUE(std::holds_alternative<LockHeld>(lock_file(model)));
    }
    // Released with its owner.
    EXPECT_TRUE(std::holds_alternative<FileLock>(lock_file(model)));
#ifndef _WIN32
    EXPECT_TRUE(another_process_may_lock(model));
#endif
    EXPECT_TRUE(std::holds_alternative<std::string>(lock_file(dir / "missing" / "model.bin.part")));
    fs::remove_all(dir);
}

} // namespace
} // namespace parlowen

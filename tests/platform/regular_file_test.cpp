// Files that must be regular files: every other kind under the name counts as missing, at once.

#include "platform/regular_file.h"

#include "../support/test_env.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <iterator>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace parlowen {
namespace {

namespace fs = std::filesystem;

// A folder holding one of each kind of thing a file name can lead to.
class RegularFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(dir_ / "regular", "abc");
        write_file(dir_ / "empty", "");
        fs::create_directory(dir_ / "folder");
        ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
        fs::create_symlink(dir_ / "regular", dir_ / "link-to-regular");
        fs::create_symlink(dir_ / "folder", dir_ / "link-to-folder");
        fs::create_symlink(dir_ / "fifo", dir_ / "link-to-fifo");
        fs::create_symlink("/dev/zero", dir_ / "link-to-zero");
        fs::create_symlink(dir_ / "nothing", dir_ / "dangling-link");
    }
    void TearDown() override { fs::remove_all(dir_); }

    const fs::path dir_ = make_temp_folder("parlowen-regular-");
};

TEST_F(RegularFileTest, OnlyRegularFilesAndLinksToThemAreRead) {
    const struct {
        const char *name;
        std::optional<std::string> content;
    } cases[] = {
        {"regular", "abc"},
        {"empty", ""},
        {"link-to-regular", "abc"},
        {"folder", std::nullopt},
        {"fifo", std::nullopt},
        {"link-to-folder", std::nullopt},
        {"link-to-fifo", std::nullopt},
        {"link-to-zero", std::nullopt},
        {"dangling-link", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A FIFO would block an ordinary open until a writer comes, and /dev/zero never ends.
        EXPECT_EQ(read_regular_file(dir_ / c.name, 1024), c.content);
        EXPECT_EQ(open_regular_file(dir_ / c.name).has_value(), c.content.has_value());
    }
}

TEST_F(RegularFileTest, ReadsStopAtTheSizeLimitAndAtTheEnd) {
    EXPECT_EQ(read_regular_file(dir_ / "regular", 3), "abc");
    EXPECT_EQ(read_regular_file(dir_ / "regular", 2), std::nullopt) << "longer than allowed";

    const auto file = open_regular_file(dir_ / "regular");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->length, 3u);
    char bytes[8] = {};
    EXPECT_EQ(read_at(*file, 1, bytes, sizeof bytes), 2u);
    EXPECT_EQ(std::string(bytes, 2), "bc");
    EXPECT_EQ(read_at(*file, 10, bytes, sizeof bytes), 0u);
}

TEST_F(RegularFileTest, WritesReplaceRegularFilesAndLeaveEverythingElseAlone) {
    EXPECT_TRUE(write_regular_file(dir_ / "regular", "new"));
    EXPECT_EQ(read_file(dir_ / "regular"), "new");
    EXPECT_TRUE(write_regular_file(dir_ / "created", "made"));
    EXPECT_EQ(read_file(dir_ / "created"), "made");

    for (const char *name : {"folder", "fifo", "link-to-folder", "link-to-fifo", "link-to-zero"}) {
        EXPECT_FALSE(write_regular_file(dir_ / name, "x")) << name; // and no wait for a FIFO reader
        EXPECT_FALSE(fs::is_regular_file(dir_ / name)) << name;
    }
    // Links are not written through: the file one names stays as it was, and a dangling one
    // does not create the file it names.
    EXPECT_FALSE(write_regular_file(dir_ / "link-to-regular", "xy"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link-to-regular"));
    EXPECT_EQ(read_file(dir_ / "regular"), "new");
    EXPECT_FALSE(write_regular_file(dir_ / "dangling-link", "xy"));
    EXPECT_FALSE(fs::exists(dir_ / "nothing"));
}

TEST_F(RegularFileTest, AWriterKilledAtAnyMomentLeavesTheOldContentOrTheNew) {
    // Two contents of several pages each, so that a plain overwrite would be seen half done.
    const std::string first(200'000, 'a'), second(300'000, 'b');
    const fs::path file = dir_ / "settings.json";
    ASSERT_TRUE(write_regular_file(file, first));
    for (int round = 0; round < 5; ++round) {
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0)
            for (int i = 0;; ++i)
                (void)write_regular_file(file, i % 2 == 0 ? second : first);
        // Readers meanwhile, then the kill at some moment of a write.
        for (int read = 0; read < 50; ++read) {
            const std::string seen = read_file(file);
            ASSERT_TRUE(seen == first || seen == second) << "a read found " << seen.size() << " bytes";
        }
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        const std::string left = read_file(file);
        ASSERT_TRUE(left == first || left == second) << "the kill left " << left.size() << " bytes";
    }
    // The failed write of a full disk keeps the old content too, and leaves nothing beside it.
    const std::string before = read_file(file);
    const auto entries = [this] {
        return std::distance(fs::directory_iterator(dir_), fs::directory_iterator());
    };
    const auto entries_before = entries();
    const auto write_on_full_disk = [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::_Exit(write_regular_file(file, second) ? 1 : 0);
    };
    EXPECT_EXIT(write_on_full_disk(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(entries(), entries_before);
}

TEST_F(RegularFileTest, ATemporaryNameThatIsTakenIsLeftAloneAndAnotherUsed) {
    // A process forked from this one draws the same temporary names, as two writers may by chance:
    // the second finds the first one's name taken, by what a killed writer left there.
    const fs::path file = dir_ / "settings.json";
    ASSERT_TRUE(write_regular_file(file, "old"));
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir_.c_str(), IN_CREATE), 0);
    const auto write_in_child = [&](const char *text) {
        const pid_t writer = fork();
        if (writer == 0)
            std::_Exit(write_regular_file(file, text) ? 0 : 1);
        int status = -1;
        ::waitpid(writer, &status, 0);
        return status;
    };
    ASSERT_EQ(write_in_child("first"), 0);
    alignas(inotify_event) char events[4096];
    const ssize_t got = ::read(watch, events, sizeof events);
    ::close(watch);
    ASSERT_GT(got, 0);
    const std::string temporary = reinterpret_cast<const inotify_event *>(events)->name;
    ASSERT_TRUE(temporary.starts_with(".settings.json.")) << temporary;

    write_file(dir_ / temporary, "another writer's");
    EXPECT_EQ(write_in_child("second"), 0);
    EXPECT_EQ(read_file(file), "second");
    EXPECT_EQ(read_file(dir_ / temporary), "another writer's");
}

} // namespace
} // namespace parlowen

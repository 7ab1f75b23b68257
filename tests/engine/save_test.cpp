/*
 * These tests pin down where a transcript lands when it is saved beside its recording, and what
 * the caller is told when it can't be. Each test builds folders below a fresh temporary root,
 * passes a media path and a Documents folder to save_beside_media, and checks the returned variant
 * as well as what is on disk. The media folder is tried first, Documents second, and an error is
 * returned if both fail. Tests that rely on permission bits first drop the capability by which
 * root ignores them, then probe with a file of their own and skip if the probe succeeds.
 */
#include "engine/save.h"

#include "../support/test_env.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>

using namespace parlowen;
namespace fs = std::filesystem;

namespace {

// Gives each test its own root folder. Tests may leave folders read-only or fail halfway, because
// the clean-up restores the permissions itself.
class SaveBesideMedia : public ::testing::Test {
  protected:
    void TearDown() override {
        // Every call here takes an error code, so a clean-up that fails neither throws nor hides
        // the result of the test.
        std::error_code ec;
        // The owner's rights come back before the walk and the removal: a folder without write
        // permission doesn't let its entries be deleted. The root goes first, since the walk has
        // to read it.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (const auto &entry : fs::recursive_directory_iterator(root_, ec))
            if (entry.is_directory(ec))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }
    fs::path folder(const char *name) {
        // An existing folder is no error here, so a test may ask for the same name twice.
        fs::create_directories(root_ / name);
        return root_ / name;
    }
    const fs::path root_ = make_temp_folder("parlowen-save-");
};

// Unwraps a save that should have succeeded without remarks. An error or a note is recorded as a
// failure but doesn't end the test, so the checks that follow still run.
fs::path saved_path(const std::variant<SavedFile, SaveError> &result) {
    if (auto *error = std::get_if<SaveError>(&result))
        ADD_FAILURE() << error->message;
    if (auto *saved = std::get_if<SavedFile>(&result)) {
        EXPECT_EQ(saved->note, "");
        return saved->path;
    }
    // After an error the empty path comes back, which equals none of the expected paths.
    return {};
}

// Takes away this thread's power to write where the permission bits forbid it, which root has
// (CAP_DAC_OVERRIDE): tests run as root in CI, and root writes into a read-only folder anyway.
// The capability stays permitted and is raised again on destruction.
class WithoutOverride {
  public:
    WithoutOverride() {
        // Version 3 of the capability interface passes 64 capability bits as two 32-bit structs,
        // which is why saved_ and lowered are arrays of two.
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        // If the capabilities can't be read, ok_ stays false and nothing is changed or put back.
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        // Only the effective bit is cleared. The permitted set is passed back as it was read, and
        // that is what allows the destructor to raise the bit again.
        lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        ok_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutOverride() {
        // Restores only after a successful lowering; otherwise saved_ may never have been filled
        // in.
        if (ok_)
            syscall(SYS_capset, &header_, saved_);
    }
    bool ok() const { return ok_; }

  private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool ok_ = false;
};

TEST_F(SaveBesideMedia, TakesAFreeNameAndNeverReplacesAFile) {
    const fs::path talks = folder("Talks");
    const fs::path media = talks / "Interview.m4a";
    const fs::path documents = folder("Documents");
    // The same call is made twice with different text, so the second must move on to "(2)" and
    // leave the first file's content alone. The count belongs to the full name: the .srt below
    // still gets the plain one.
    EXPECT_EQ(saved_path(save_beside_media(media, "txt", "first\n", documents)), talks / "Interview.txt");
    EXPECT_EQ(saved_path(save_beside_media(media, "txt", "second\n", documents)),
              talks / "Interview (2).txt");
    EXPECT_EQ(saved_path(save_beside_media(media, "srt", "subtitles", documents)), talks / "Interview.srt");
    EXPECT_EQ(read_file(talks / "Interview.txt"), "first\n");
    EXPECT_EQ(read_file(talks / "Interview (2).txt"), "second\n");
    // A dangling link is a taken name too: nothing is written through it.
    fs::create_symlink(root_ / "elsewhere.txt", talks / "Interview (3).txt");
    // "Interview.txt" and "(2)" are files and "(3)" is the link, so "(4)" is the first free name.
    EXPECT_EQ(saved_path(save_beside_media(media, "txt", "fourth", documents)), talks / "Interview (4).txt");
    EXPECT_FALSE(fs::exists(root_ / "elsewhere.txt"));
    EXPECT_TRUE(fs::is_empty(documents));

    const struct {
        const char *media;
        const char *stem;
    } stems[] = {
        {"notes.final.mp3", "notes.final"}, {".hidden", ".hidden"},    {"plain", "plain"},
        {"bad\xFF.mp3", "Transcript"},      {"folder/", "Transcript"},
    };
    // Only the last extension is dropped, and a leading dot doesn't start one. A name that isn't
    // valid UTF-8, or a path that ends in a slash and so has no file name, becomes "Transcript".
    for (const auto &s : stems)
        EXPECT_EQ(saved_file_stem(s.media), s.stem) << s.media;
    EXPECT_EQ(saved_path(save_beside_media(talks / "notes.final.mp3", "txt", "x", documents)),
              talks / "notes.final.txt");
}

TEST_F(SaveBesideMedia, FallsBackWhenTheMediaFolderIsMissing) {
    const fs::path documents = folder("Documents");
    EXPECT_EQ(saved_path(save_beside_media(root_ / "gone" / "Interview.m4a", "vtt", "WEBVTT\n\n", documents)),
              documents / "Interview.vtt");
    EXPECT_EQ(read_file(documents / "Interview.vtt"), "WEBVTT\n\n");
}

TEST_F(SaveBesideMedia, FallsBackWhenTheMediaFolderIsReadOnly) {
    const fs::path talks = folder("Talks");
    const fs::path documents = folder("Documents");
    // Read and execute without write: the folder can be listed and entered, but no file can be
    // created in it.
    fs::permissions(talks, fs::perms::owner_read | fs::perms::owner_exec);
    // Lives until the end of the test body, so the capability is back before TearDown runs.
    WithoutOverride without_override;
    // Mode "x" creates the file or fails, so a successful open proves that the folder takes new
    // files and the test would show nothing.
    if (FILE *probe = std::fopen((talks / "probe").c_str(), "wx")) {
        std::fclose(probe);
        fs::remove(talks / "probe");
        GTEST_SKIP() << "this process writes into a read-only folder anyway: root whose "
                        "CAP_DAC_OVERRIDE could not be lowered, or a file system that ignores the bits";
    }
    EXPECT_EQ(saved_path(save_beside_media(talks / "Interview.m4a", "txt", "text\n", documents)),
              documents / "Interview.txt");
    EXPECT_TRUE(fs::is_empty(talks));
}

TEST_F(SaveBesideMedia, ReportsTheMediaFoldersErrorWhenBothFoldersFail) {
    // Neither folder exists, so both attempts fail for the same reason. The second half of this
    // test tells the two errors apart: permission denied beside the media, no such folder for
    // Documents.
    const auto result =
        save_beside_media(root_ / "gone" / "Interview.m4a", "txt", "text", root_ / "no documents");
    EXPECT_EQ(result, (std::variant<SavedFile, SaveError>(
                          SaveError{"Couldn't save the file: No such file or directory."})));

    // A read-only media folder and no Documents folder: the read-only folder is why.
    const fs::path talks = folder("Talks");
    fs::permissions(talks, fs::perms::owner_read | fs::perms::owner_exec);
    WithoutOverride without_override;
    if (FILE *probe = std::fopen((talks / "probe").c_str(), "wx")) {
        std::fclose(probe);
        GTEST_SKIP() << "this process writes into a read-only folder anyway";
    }
    EXPECT_EQ(save_beside_media(talks / "Interview.m4a", "txt", "text", root_ / "no documents"),
              (std::variant<SavedFile, SaveError>(SaveError{"Couldn't save the file: Permission denied."})));
}

TEST_F(SaveBesideMedia, APathTooLongBesideTheMediaGoesToDocumentsAndSaysWhy) {
    // A media path as long as the system allows: "x.txt" still fits beside it, "x (2).txt" not.
    fs::path talks = root_;
    // Adds 255-byte names, the usual limit for one name, while a further separator and a full name
    // still leave room for "/x.m4a" (1 + 5 bytes). PATH_MAX counts the closing null, so the
    // longest usable path has PATH_MAX - 1 bytes.
    while (talks.string().size() + 1 + 255 + 1 + 5 < PATH_MAX - 1)
        talks /= std::string(255, 'd');
    // The last folder name fills what is left. With a PATH_MAX of 4096 the folder path comes to
    // 4089 bytes and the media path to 4095. "x.txt" is as long as "x.m4a" and fits; "x (2).txt"
    // is four bytes longer and would need 4099.
    talks /= std::string(PATH_MAX - 1 - talks.string().size() - 1 - 1 - 5, 'e');
    fs::create_directories(talks);
    const fs::path media = talks / "x.m4a";
    ASSERT_EQ(media.string().size(), PATH_MAX - 1u);
    const fs::path documents = folder("Documents");
    EXPECT_EQ(saved_path(save_beside_media(media, "txt", "first", documents)), talks / "x.txt");
    const auto second = save_beside_media(media, "txt", "second", documents);
    ASSERT_TRUE(std::holds_alternative<SavedFile>(second));
    // Documents has its own free names, so the file is plain "x.txt" there, not "x (2).txt".
    EXPECT_EQ(std::get<SavedFile>(second).path, documents / "x.txt");
    EXPECT_EQ(std::get<SavedFile>(second).note, "The path beside the recording is longer than this system "
                                                "allows, so the file went to the Documents folder.");
}

TEST_F(SaveBesideMedia, ASaveThatFailsOnAFullDiskLeavesNoFile) {
    const fs::path talks = folder("Talks");
    const fs::path documents = folder("Documents");
    // In a process of its own, with files limited to 100 bytes: each write past that fails, as it
    // does on a full disk.
    const auto save_on_full_disk = [&] {
        // By default this signal ends a process that writes past its file size limit. Ignored, it
        // lets the write fail with EFBIG, the error the expected message names.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        const auto result =
            save_beside_media(talks / "Interview.m4a", "srt", std::string(5000, 'x'), documents);
        const auto *error = std::get_if<SaveError>(&result);
        // The parent matches this text, so a save that wrongly succeeded prints "saved" and fails
        // the test although the exit code is 0 either way.
        std::fprintf(stderr, "%s\n", error ? error->message.c_str() : "saved");
        std::_Exit(0);
    };
    EXPECT_EXIT(save_on_full_disk(), testing::ExitedWithCode(0), "Couldn't save the file: File too large.");
    // The child wrote to the same disk, so a partial file it left behind would show up here.
    EXPECT_TRUE(fs::is_empty(talks));
    EXPECT_TRUE(fs::is_empty(documents));
}

TEST_F(SaveBesideMedia, ReportsWhyWhenNeitherFolderTakesTheFile) {
    // Folders below a regular file, which stop root as well as anyone.
    const fs::path blocker = root_ / "a file";
    write_file(blocker, "not a folder");
    EXPECT_EQ(save_beside_media(blocker / "Talks" / "Interview.m4a", "txt", "text", blocker / "Documents"),
              (std::variant<SavedFile, SaveError>(SaveError{"Couldn't save the file: Not a directory."})));

    // Both folders read-only.
    const fs::path talks = folder("Talks");
    const fs::path documents = folder("Documents");
    for (const fs::path &f : {talks, documents})
        fs::permissions(f, fs::perms::owner_read | fs::perms::owner_exec);
    WithoutOverride without_override;
    // Both folders have the same bits, so one probe speaks for both.
    if (FILE *probe = std::fopen((documents / "probe").c_str(), "wx")) {
        std::fclose(probe);
        fs::remove(documents / "probe");
        GTEST_SKIP() << "this process writes into a read-only folder anyway: root whose "
                        "CAP_DAC_OVERRIDE could not be lowered, or a file system that ignores the bits";
    }
    EXPECT_EQ(save_beside_media(talks / "Interview.m4a", "txt", "text\n", documents),
              (std::variant<SavedFile, SaveError>(SaveError{"Couldn't save the file: Permission denied."})));
    EXPECT_TRUE(fs::is_empty(talks));
    EXPECT_TRUE(fs::is_empty(documents));
}

} // namespace

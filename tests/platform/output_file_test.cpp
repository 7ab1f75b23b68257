// Files written from start to end: replaced or continued, and the system's words when they cannot be.
// Runs on Linux and under Wine.

#include "../support/unicode_names.h"
#include "platform/output_file.h"
#include "util/path_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

namespace parlowen {
namespace {

namespace fs = std::filesystem;

// Each test works in a folder of its own, made before it and removed with its content after it.
// Files are written through the code under test but read back with a plain std::ifstream, so a
// fault in writing cannot be hidden by a matching one in reading. put takes a file through open,
// write and close, expecting success at each step. Tests that expect a refusal call the open
// functions themselves and look at which alternative the returned variant holds.
class OutputFileTest : public ::testing::Test {
  protected:
    // create_directory gives false for a folder that already exists, so a number drawn twice stops
    // the test instead of mixing its files with others.
    void SetUp() override { ASSERT_TRUE(fs::create_directory(dir_)); }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string read(const fs::path &p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Opens, writes and closes, expecting no failure on the way.
    static void put(const fs::path &p, OutputMode mode, std::string_view text) {
        auto opened = open_output_file(p, mode);
        // The message is evaluated only on failure; on success std::get<std::string> would throw.
        // A failed ASSERT returns from put alone, and the calling test goes on.
        ASSERT_TRUE(std::holds_alternative<OutputFile>(opened)) << std::get<std::string>(opened);
        OutputFile file = std::move(std::get<OutputFile>(opened));
        EXPECT_EQ(write_output(file, text.data(), text.size()), std::nullopt);
        EXPECT_EQ(close_output(file), std::nullopt);
        // Without the reset to kNone, the second close could reach a descriptor that has since
        // been given to another file.
        EXPECT_EQ(file.get(), OutputFile::kNone);
        EXPECT_EQ(close_output(file), std::nullopt); // a closed file closes again as nothing
    }

    const fs::path dir_ =
        fs::temp_directory_path() / ("parlowen-output-" + std::to_string(std::random_device{}()));
};

TEST_F(OutputFileTest, ReplaceEmptiesAndAppendContinues) {
    // The longer file shows that Replace truncates: merely written over, "a longer content" would
    // become "ablonger content".
    const struct {
        const char *name;
        std::optional<std::string> before; // the file's content before, or no file
        OutputMode mode;
        const char *written;
        const char *after;
    } cases[] = {
        {"replace a missing file", std::nullopt, OutputMode::Replace, "abc", "abc"},
        {"replace a longer file", "a longer content", OutputMode::Replace, "ab", "ab"},
        {"append to a missing file", std::nullopt, OutputMode::Append, "abc", "abc"},
        {"append to a file", "abc", OutputMode::Append, "de", "abcde"},
        {"append nothing", "abc", OutputMode::Append, "", "abc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir_ / "file.part";
        fs::remove(file);
        // The temporary stream is flushed and closed at the end of its statement, before put opens
        // the file.
        if (c.before)
            std::ofstream(file, std::ios::binary) << *c.before;
        put(file, c.mode, c.written);
        EXPECT_EQ(read(file), c.after);
    }
}

TEST_F(OutputFileTest, WhatCannotBeOpenedGivesTheSystemsText) {
    fs::create_directory(dir_ / "folder");
    for (const fs::path &p : {dir_ / "missing" / "file", dir_ / "folder"}) {
        for (OutputMode mode : {OutputMode::Replace, OutputMode::Append}) {
            SCOPED_TRACE(p.string());
            auto opened = open_output_file(p, mode);
            ASSERT_TRUE(std::holds_alternative<std::string>(opened));
            const std::string &text = std::get<std::string>(opened);
            EXPECT_FALSE(text.empty());
            EXPECT_NE(text.back(), '\n'); // a sentence to put inside another, not a line
        }
    }
    // Replace must not clear a folder away to make room for the file.
    EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
}

TEST_F(OutputFileTest, NamesOutsideTheLocalCodePageWork) {
    const fs::path file = dir_ / fs::path(u8"mod\u00e8le-\u6a21\u578b.bin");
    put(file, OutputMode::Replace, "x");
    put(file, OutputMode::Append, "y");
    EXPECT_EQ(read(file), "xy");
}

TEST_F(OutputFileTest, ANewFileIsCreatedOnceUnderEveryNameAndNeverReplaces) {
    // Earlier files stay in the folder, so two names that ended up as one file would make the
    // later name's first open fail.
    for (const std::string &name : test::kUnicodeNames) {
        const fs::path path = dir_ / path_from_utf8(name);
        auto opened = open_new_file(path);
        ASSERT_TRUE(std::holds_alternative<OutputFile>(opened)) << name;
        OutputFile &file = std::get<OutputFile>(opened);
        EXPECT_EQ(write_output(file, "first", 5), std::nullopt) << name;
        // Closed first, so that the next open is refused for the existing name and not for a file
        // still in use.
        EXPECT_EQ(close_output(file), std::nullopt) << name;
        auto again = open_new_file(path);
        ASSERT_TRUE(std::holds_alternative<NewFileError>(again)) << name;
        EXPECT_EQ(std::get<NewFileError>(again).reason, NewFileError::Reason::NameTaken) << name;
        EXPECT_EQ(fs::file_size(path), 5u) << name;
        // The name on disk is the one asked for, as the folder lists it.
        bool listed = false;
        for (const auto &entry : fs::directory_iterator(dir_))
            listed = listed || path_to_utf8(entry.path().filename()) == name;
        EXPECT_TRUE(listed) << name;
    }
}

} // namespace
} // namespace parlowen

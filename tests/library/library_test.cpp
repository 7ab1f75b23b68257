// The library on a real SQLite file: what is written comes back after closing, removed text leaves
// the file, a damaged file is moved aside, and a library that cannot be used says why.

#include "../support/test_env.h"
#include "../support/wait.h"
#include "library/library.h"
#include "library/writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace parlowen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Everything here derives from the two arguments. With id 3 and "alpha", the size is 1003, the
// modified time 1700000003, and the word stands in the path, both segments and the save path. A
// test that searches the raw database bytes for the word therefore finds a leftover of any of
// them.
KeptFile sample_file(std::uint64_t id, const std::string &word) {
    KeptFile f;
    f.id = id;
    // The word is copied to UTF-8 byte by byte; the accented letter in the fixed part makes each
    // round trip cover a path outside ASCII.
    f.path = fs::path(u8"/recordings/caf\u00e9 " + std::u8string(word.begin(), word.end()) + u8".mp3");
    f.size = 1000 + id;
    f.modified = 1700000000 + static_cast<std::int64_t>(id);
    f.duration = 61.5;
    f.status = KeptStatus::Done;
    f.language = "auto";
    f.model = "small";
    f.detected = "de";
    f.segments = {{" " + word + " one.", 0, 1500}, {" " + word + " two.", 1500, 3200}};
    f.saves = {{fs::path("/recordings/" + word + ".srt"), "srt", 1700000100}};
    return f;
}

// Each test gets its own temporary folder. `file` is built from `folder`, so `folder` must stay
// declared first. The "data" folder between them is deliberately not made here: opening the
// library has to create it, or say why it can't.
class LibraryTest : public ::testing::Test {
  protected:
    const fs::path folder = make_temp_folder("parlowen-library-");
    const fs::path file = folder / "data" / kLibraryFileName;

    // Only the list leaves this method. The library handle dies with `opened` on return, so the
    // database is closed again and a test may then read its raw bytes. Call it only when no other
    // handle is open, because a second open is refused.
    KeptList reopen() {
        LibraryOpened opened = open_library(file);
        EXPECT_TRUE(opened.library) << opened.problem;
        return std::move(opened.list);
    }
};

TEST_F(LibraryTest, WhatIsWrittenComesBackInOrderAfterClosing) {
    // The second file starts with no text and no saves, so whatever comes back for it later can
    // only stem from the writes of its run.
    KeptFile first = sample_file(3, "alpha"), second = sample_file(7, "beta");
    second.status = KeptStatus::Transcribing;
    second.segments.clear();
    second.saves.clear();
    {
        LibraryOpened opened = open_library(file); // its folder does not exist yet
        ASSERT_TRUE(opened.library) << opened.problem;
        EXPECT_TRUE(opened.list.files.empty());
        EXPECT_FALSE(
            apply_writes(*opened.library, {{LibraryWrite::Add{second}}, {LibraryWrite::Add{first}}}));
        // A run of the second file: its language, what it heard and how it ended.
        EXPECT_FALSE(
            apply_writes(*opened.library, {{LibraryWrite::Restart{7, "fr", "large"}},
                                           {LibraryWrite::Detected{7, "fr"}},
                                           {LibraryWrite::Heard{7, {" Un.", 0, 900}}},
                                           {LibraryWrite::Heard{7, {" Deux.", 900, 2000}}},
                                           {LibraryWrite::Duration{7, 2.5}},
                                           {LibraryWrite::Status{7, KeptStatus::Failed, "No sound."}},
                                           {LibraryWrite::Saved{7, {"/out/b.txt", "txt", 5}}},
                                           {LibraryWrite::Corrected{7, {{0, 1, "Eins."}}}},
                                           // The latest of a file's corrections hold.
                                           {LibraryWrite::Corrected{7, {{0, 1, "One."}, {1, 2, ""}}}},
                                           {LibraryWrite::Show{7}}}));
    }
    // The block above has closed the first handle by now; with it still open, this open would be
    // refused as a second user.
    LibraryOpened opened = open_library(file);
    ASSERT_TRUE(opened.library) << opened.problem;
    const KeptList &list = opened.list;
    second.language = "fr";
    second.model = "large";
    second.detected = "fr";
    second.duration = 2.5;
    second.status = KeptStatus::Failed;
    second.failure = "No sound.";
    second.saves = {{"/out/b.txt", "txt", 5}};
    // The end of the last segment heard, " Deux.", which runs from 900 to 2000.
    second.heard_until_ms = 2000;
    // The list comes without the segments, which are read for one file when it is wanted.
    const std::vector<Segment> first_text = std::exchange(first.segments, {});
    // The end of the sample's second segment. The segments themselves were just moved out of
    // `first`, so that the whole record can be compared with the list's entry.
    first.heard_until_ms = 3200;
    ASSERT_EQ(list.files.size(), 2u);
    EXPECT_EQ(list.files[0], first) << "in the order of ids, whatever the order added";
    EXPECT_EQ(list.files[1], second);
    EXPECT_EQ(list.shown, 7u);
    using Text = std::variant<KeptText, std::string>;
    // Comparing with the variant also checks which alternative is held: a string result fails the
    // comparison and shows up in the output.
    EXPECT_EQ(read_text(*opened.library, 3), Text(KeptText{first_text, {}}));
    EXPECT_EQ(read_text(*opened.library, 7),
              Text(KeptText{{{" Un.", 0, 900}, {" Deux.", 900, 2000}}, {{0, 1, "One."}, {1, 2, ""}}}));
    // An id that the library doesn't hold gives an empty text, not the string alternative.
    EXPECT_EQ(read_text(*opened.library, 99), Text(KeptText{}));
}

TEST_F(LibraryTest, ARunStartedAgainDropsItsTextAndRemovedTextLeavesTheFile) {
    {
        LibraryOpened opened = open_library(file);
        ASSERT_TRUE(opened.library);
        // The correction's word occurs nowhere else, so finding it later would mean that the
        // correction itself survived. File 2 is the shown one, so that removing it must also clear
        // what is shown.
        EXPECT_FALSE(apply_writes(*opened.library, {{LibraryWrite::Add{sample_file(1, "keepsake")}},
                                                    {LibraryWrite::Add{sample_file(2, "zanzibarish")}},
                                                    {LibraryWrite::Add{sample_file(3, "quixotically")}},
                                                    {LibraryWrite::Corrected{1, {{0, 2, "xylophonic"}}}},
                                                    {LibraryWrite::Show{2}}}));
        EXPECT_FALSE(apply_writes(*opened.library, {{LibraryWrite::Restart{1, "auto", "small"}},
                                                    {LibraryWrite::Remove{2}},
                                                    {LibraryWrite::Heard{2, {" late", 0, 1}}}}))
            << "a segment for a removed file is dropped";
        const auto list = read_list(*opened.library);
        ASSERT_TRUE(std::holds_alternative<KeptList>(list));
        const auto &files = std::get<KeptList>(list).files;
        ASSERT_EQ(files.size(), 2u);
        // Files come in id order, so with 2 removed, index 0 is the restarted file 1 and index 1
        // is file 3.
        EXPECT_FALSE(files[0].heard_until_ms) << "no text left";
        EXPECT_EQ(std::get<KeptText>(read_text(*opened.library, 1)), KeptText{});
        EXPECT_FALSE(files[0].detected);
        EXPECT_EQ(files[0].saves.size(), 1u) << "saves stay with the file";
        EXPECT_FALSE(std::get<KeptList>(list).shown) << "the shown file went";
    }
    // Closed: every page is back in the database file, and the removed words are in none of it.
    const std::string bytes = read_file(file);
    EXPECT_EQ(bytes.find("zanzibarish"), std::string::npos);
    EXPECT_EQ(bytes.find("xylophonic"), std::string::npos) << "a correction goes with the text it corrected";
    // The counter-check: text that was kept can be found as plain bytes. Without it, the two
    // searches above could succeed merely because text is stored in another form.
    EXPECT_NE(bytes.find("quixotically"), std::string::npos);

    {
        LibraryOpened opened = open_library(file);
        ASSERT_TRUE(opened.library);
        EXPECT_FALSE(apply_writes(*opened.library, {{LibraryWrite::RemoveAll{}}}));
    }
    // This closes the library again before the next line reads the file's bytes.
    EXPECT_TRUE(reopen().files.empty());
    EXPECT_EQ(read_file(file).find("quixotically"), std::string::npos);
}

TEST_F(LibraryTest, ADamagedFileIsMovedAsideAndANewOneStarted) {
    fs::create_directories(file.parent_path());
    const std::string garbage(8192, 'x');
    // The stream is a temporary that closes at the end of this statement, so all the bytes are on
    // disk before the library is opened. They lack the header that every SQLite database starts
    // with.
    std::ofstream(file, std::ios::binary) << garbage;

    LibraryOpened opened = open_library(file);
    ASSERT_TRUE(opened.library) << opened.problem;
    EXPECT_TRUE(opened.list.files.empty());
    ASSERT_TRUE(opened.moved_aside);
    EXPECT_EQ(*opened.moved_aside, fs::path(file.string() + ".damaged"));
    EXPECT_EQ(read_file(*opened.moved_aside), garbage) << "kept as it was";
    EXPECT_FALSE(apply_writes(*opened.library, {{LibraryWrite::Add{sample_file(1, "new")}}}));
}

TEST_F(LibraryTest, ALibraryThatCannotBeUsedSaysWhy) {
    // Its folder is a file.
    fs::create_directories(folder);
    std::ofstream(folder / "data") << "not a folder";
    {
        const LibraryOpened opened = open_library(file);
        EXPECT_FALSE(opened.library);
        EXPECT_EQ(opened.problem, "the data folder can't be written");
    }
    // The blocking file has to go, or the open below would fail for the first reason again.
    fs::remove(folder / "data");
    // Another copy of the program holds it.
    LibraryOpened first = open_library(file);
    // `first` has to live to the end of the test, since its open handle is what makes the second
    // open fail.
    ASSERT_TRUE(first.library);
    const LibraryOpened second = open_library(file);
    EXPECT_FALSE(second.library);
    EXPECT_EQ(second.problem, "another copy of the program is using them");
    EXPECT_FALSE(second.moved_aside) << "a file in use is not damaged";
}

TEST_F(LibraryTest, TheWriterCommitsInBatchesAndEverythingSentBeforeItFinishes) {
    LibraryOpened opened = open_library(file);
    ASSERT_TRUE(opened.library);
    auto [problem_tx, problem_rx] = make_channel<LibraryProblem>();
    auto [text_tx, text_rx] = make_channel<LibraryText>();
    // The writer's callback refers to this counter, so it is declared before the writer and
    // outlives it.
    std::atomic<int> repaints = 0;
    auto writer = LibraryWriter::start(std::move(opened.library), problem_tx, text_tx, [&] { ++repaints; });
    ASSERT_TRUE(writer);
    writer->writes().send({LibraryWrite::Add{sample_file(1, "a")}});
    for (int i = 0; i < 1000; ++i) {
        writer->writes().send({LibraryWrite::Heard{1, {" word", i, i + 1}}});
        // A read in the middle of a batch sees every write sent before it, and none after.
        if (i == 499)
            writer->writes().send({LibraryWrite::Read{1}});
    }
    std::optional<LibraryText> text;
    ASSERT_TRUE(test::wait_until([&] { return (text = text_rx.try_receive()).has_value(); }, 10s));
    EXPECT_EQ(text->id, 1u);
    ASSERT_TRUE(std::holds_alternative<KeptText>(text->text));
    const auto &segments = std::get<KeptText>(text->text).segments;
    EXPECT_EQ(segments.size(), 502u);
    // The read was sent right after segment 499: the sample's 2 segments plus 500 heard make 502,
    // and the last runs from 499 to 500.
    EXPECT_EQ(segments.back(), (Segment{" word", 499, 500}));
    // Finishing has to come before the checks below: the writes still queued must be committed and
    // the library released before it can be reopened.
    writer->finish();
    EXPECT_FALSE(problem_rx.try_receive()) << "nothing failed";
    EXPECT_EQ(repaints, 1) << "only for the text that came";
    const KeptList list = reopen();
    ASSERT_EQ(list.files.size(), 1u);
    // The last segment sent ends at 1000. The sample's own second segment ends later, at 3200, so
    // the value follows the segment added last, not the largest end.
    EXPECT_EQ(list.files[0].heard_until_ms, 1000);
}

} // namespace
} // namespace parlowen

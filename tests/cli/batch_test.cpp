// parlowen-cli's batch work: shares of a list, the list's entries and the outputs' names.

#include "cli/batch.h"

#include "../support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace parlowen {
namespace {

namespace fs = std::filesystem;

// Calls the batch functions in-process, with literal or seeded inputs, and compares their results
// with expected values. Lists become entries, sizes become share numbers and input paths become
// output stems, each stage tested apart from the others. Functions that can refuse an input return
// a variant, so std::get on the wrong alternative throws and fails the test. Only the test with
// missing and empty files writes to disk, in a temporary folder it removes at its end.
TEST(BatchTest, ShardsAreCountedFromZeroAndCheckedWhole) {
    const std::vector<std::pair<std::string, std::optional<Shard>>> cases{
        {"0/1", Shard{0, 1}},   {"3/4", Shard{3, 4}},    {"0/1000", Shard{0, 1000}},
        {"1/1", std::nullopt},  {"4/4", std::nullopt},   {"-1/4", std::nullopt},
        {"1/0", std::nullopt},  {"1", std::nullopt},     {"1/", std::nullopt},
        {"/2", std::nullopt},   {"1/2/3", std::nullopt}, {" 1/2", std::nullopt},
        {"1/2 ", std::nullopt}, {"a/2", std::nullopt},   {"99999999999/2", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        const auto parsed = parse_shard(text);
        if (expected)
            EXPECT_EQ(std::get<Shard>(parsed), *expected) << text;
        else
            EXPECT_NE(std::get<std::string>(parsed).find("0 <= K < N"), std::string::npos) << text;
    }
}

TEST(BatchTest, ListEntriesEndWithLineBreaksOrNulBytes) {
    // A carriage return before the line break goes and empty lines drop out, but spaces stay
    // because they can belong to a name. The last entry needs no line break.
    EXPECT_EQ(split_file_list("a.mp3\r\n\n b c.mp3 \nlast.wav", false),
              (std::vector<std::string>{"a.mp3", " b c.mp3 ", "last.wav"}));
    // The length is given because a string built from the bare literal would stop at its first
    // NUL: 14 + 2 + 9 + 1 = 26 bytes. In this mode line breaks and carriage returns are part of
    // the name.
    EXPECT_EQ(split_file_list(std::string("line\nbreak.mp3\0\0tail\r.mp3\0", 26), true),
              (std::vector<std::string>{"line\nbreak.mp3", "tail\r.mp3"}));
    EXPECT_TRUE(split_file_list("\n\r\n", false).empty());
}

// The cost of each share under `assign_shares`.
std::vector<std::uint64_t> share_costs(const std::vector<SizedFile> &files, const std::vector<int> &shares,
                                       int count) {
    // `at` throws for a share number outside 0 to count - 1, negative ones included, so a bad
    // assignment can't go unnoticed.
    std::vector<std::uint64_t> costs(count, 0);
    for (std::size_t i = 0; i < files.size(); ++i)
        costs.at(shares[i]) += files[i].size + kFileCost;
    return costs;
}

TEST(BatchTest, SharesBalanceTheSizesWhateverTheOrderOfTheList) {
    // The fixed seed gives the same sizes on each run. Files of equal size matter below: a tie
    // settled by list position would change with the order.
    std::mt19937 random(7);
    std::vector<SizedFile> files;
    for (int i = 0; i < 200; ++i) // a few long recordings among many short ones, and some of one size
        files.push_back({"/archive/f" + std::to_string(i) + ".mp3", i % 25 == 0  ? 500'000'000u
                                                                    : i % 7 == 0 ? 1'000'000u
                                                                                 : random() % 20'000'000u});
    for (int count : {1, 2, 3, 7, 16}) {
        SCOPED_TRACE(count);
        const auto shares = assign_shares(files, count);
        const auto costs = share_costs(files, shares, count);
        const auto [least, most] = std::minmax_element(costs.begin(), costs.end());
        // Putting a file on the lightest share can't open a gap wider than that file's cost, or
        // than the gap already there, hence this bound.
        EXPECT_LE(*most - *least, 500'000'000u + kFileCost) << "no share more than the largest file ahead";

        // Another task reads the list in another order: every file lands in the same share.
        auto shuffled = files;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        const auto again = assign_shares(shuffled, count);
        // Positions no longer match after the shuffle, so the shares are compared by path, which
        // is unique here.
        std::map<fs::path, int> share_of;
        for (std::size_t i = 0; i < files.size(); ++i)
            share_of[files[i].path] = shares[i];
        for (std::size_t i = 0; i < shuffled.size(); ++i)
            EXPECT_EQ(again[i], share_of.at(shuffled[i].path)) << shuffled[i].path;
    }

    // By size, not by count: one long file weighs as much as many short ones.
    std::vector<SizedFile> uneven{{"/a/long.mp3", 100'000'000}};
    for (int i = 0; i < 10; ++i)
        uneven.push_back({"/a/short" + std::to_string(i) + ".mp3", 10'000'000});
    // Both sides hold 100,000,000 bytes. If each file goes to the lightest share, the tenth short
    // one still joins share 1 while kFileCost is below 1,250,000: 90,000,000 plus nine costs
    // against 100,000,000 plus one.
    EXPECT_EQ(assign_shares(uneven, 2), (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
}

TEST(BatchTest, EveryFileIsInExactlyOneShareEvenWhenMissingOrEmpty) {
    const auto folder = make_temp_folder("parlowen-shares-");
    std::vector<fs::path> files;
    for (int i = 0; i < 9; ++i) {
        files.push_back(folder / (std::string("f") + std::to_string(i) + ".mp3"));
        write_file(files.back(), std::string(static_cast<std::size_t>(i % 3) * 400'000, 'x'));
    }
    for (int i = 0; i < 5; ++i)
        files.push_back(folder / (std::string("missing") + std::to_string(i) + ".mp3")); // no size to read
    files.push_back(folder); // a folder, not a file
    // Twenty shares for fifteen entries leaves some shares empty, which must be no error.
    for (int count : {1, 2, 3, 4, 20}) {
        std::vector<int> seen(files.size(), 0);
        for (int k = 0; k < count; ++k)
            for (std::size_t i : files_of_shard(files, Shard{k, count}))
                ++seen.at(i);
        EXPECT_EQ(seen, std::vector<int>(files.size(), 1)) << count << " shares";
    }
    // Missing files spread over the shares rather than all going to the lightest.
    const auto first = files_of_shard(files, Shard{0, 2});
    // Indices from 9 up are the five missing files and the folder, six in all: share 0 must get
    // some of them but not all.
    EXPECT_GT(std::count_if(first.begin(), first.end(), [](std::size_t i) { return i >= 9; }), 0);
    EXPECT_LT(std::count_if(first.begin(), first.end(), [](std::size_t i) { return i >= 9; }), 6);
    fs::remove_all(folder);
}

TEST(BatchTest, OutputsMirrorTheBaseFolderAndNeverShareAName) {
    const fs::path base = "/archive/";
    // "a.mp3" and "a.wav" keep their whole names, and "a.mp3" then meets the stem of "a.mp3.wav".
    const std::vector<fs::path> files{
        "/archive/2020/Talk.mp3",   "/archive/2020/talk.wav", "/archive/2021/Talk.mp3",
        "/archive/notes.final.m4a", "/elsewhere/x.mp3",       "/archive/a.mp3",
        "/archive/a.mp3.wav",       "/archive/a.wav",         "/archive/2021/.hidden"};
    const auto stems = output_stems(files, fs::path("/out"), base);
    // Talk.mp3 and talk.wav in 2020 differ only in case before the extension, and that already
    // counts as a clash. Alone in its folder, Talk.mp3 of 2021 loses its extension, and
    // notes.final.m4a loses only the last one. The empty string marks the file that must give an
    // error instead of a stem.
    const std::vector<std::string> expected{
        "/out/2020/Talk.mp3", "/out/2020/talk.wav", "/out/2021/Talk", "/out/notes.final", "",
        "/out/a.mp3",         "/out/a.mp3.wav",     "/out/a.wav",     "/out/2021/.hidden"};
    ASSERT_EQ(stems.size(), expected.size());
    for (std::size_t i = 0; i < stems.size(); ++i) {
        if (expected[i].empty())
            EXPECT_NE(std::get<std::string>(stems[i]).find("not inside the base folder /archive"),
                      std::string::npos);
        else
            EXPECT_EQ(std::get<fs::path>(stems[i]), fs::path(expected[i])) << files[i];
    }
    EXPECT_EQ(output_path("/out/2021/Talk", ExportFormat::Srt), fs::path("/out/2021/Talk.srt"));

    // Without an output folder, beside each file.
    const auto beside =
        output_stems({"/elsewhere/x.mp3", "/archive/2020/Talk.mp3"}, std::nullopt, std::nullopt);
    EXPECT_EQ(std::get<fs::path>(beside[0]), fs::path("/elsewhere/x"));
    EXPECT_EQ(std::get<fs::path>(beside[1]), fs::path("/archive/2020/Talk"));
}

} // namespace
} // namespace parlowen

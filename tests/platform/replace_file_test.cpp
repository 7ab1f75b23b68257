// Files that appear whole or not at all: written beside their name and renamed over it. Runs on
// Linux and under Wine.

#include "platform/output_file.h"
#include "platform/replace_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

namespace parlowen {
namespace {

namespace fs = std::filesystem;

class ReplaceFileTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(fs::create_directory(dir_)); }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string read(const fs::path &p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The names in the folder.
    std::vector<fs::path> names() const {
        std::vector<fs::path> found;
        for (const auto &entry : fs::directory_iterator(dir_))
            found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    }

    const fs::path dir_ =
        fs::temp_directory_path() / ("parlowen-replace-" + std::to_string(std::random_device{}()));
};

TEST_F(ReplaceFileTest, ReplacesWholeAndLeavesNothingBeside) {
    const fs::path file = dir_ / fs::path(u8"Vortrag \u00fcber \u6a21\u578b.srt");
    EXPECT_EQ(replace_file(file, "first, and longer"), std::nullopt);
    EXPECT_EQ(replace_file(file, "second"), std::nullopt);
    EXPECT_EQ(read(file), "second");
    EXPECT_EQ(replace_file(dir_ / "empty.vtt", ""), std::nullopt);
    EXPECT_EQ(names(), (std::vector<fs::path>{file.filename(), "empty.vtt"})) << "no temporary file is left";
}

TEST_F(ReplaceFileTest, AFailureLeavesTheFolderAsItWas) {
    // A folder under the final name: the rename fails after the write.
    fs::create_directory(dir_ / "taken.srt");
    std::ofstream(dir_ / "taken.srt" / "inside") << "kept";
    const auto into_folder = replace_file(dir_ / "taken.srt", "text");
    ASSERT_TRUE(into_folder);
    EXPECT_FALSE(into_folder->empty());
    EXPECT_EQ(read(dir_ / "taken.srt" / "inside"), "kept");
    EXPECT_TRUE(replace_file(dir_ / "missing" / "file.srt", "text")) << "a missing folder";
    EXPECT_EQ(names(), (std::vector<fs::path>{"taken.srt"}));

    // Creating a new file never takes over an existing one.
    std::ofstream(dir_ / "there") << "before";
    auto opened = open_new_file(dir_ / "there");
    ASSERT_TRUE(std::holds_alternative<NewFileError>(opened));
    EXPECT_EQ(std::get<NewFileError>(opened).reason, NewFileError::Reason::NameTaken);
    EXPECT_EQ(read(dir_ / "there"), "before");
}

} // namespace
} // namespace parlowen

// The screenshot mode in the real program under an X server of the test's own: four scenes into a
// folder that does not exist yet, eight files, no settings written, a clean exit.

#include "../support/process.h"
#include "../support/test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace parlowen {
namespace {

const std::string kProgram = PARLOWEN_BINARY_DIR "/parlowen";

TEST(ShotsWindow, WritesFourScenesIntoANewFolderAndCloses) {
    test::Xvfb x;
    ScopedDataFolder data;
    const auto out = data.root() / "not" / "yet" / "there";
    test::ChildProcess app({kProgram, "--shots", out.string(), "--theme", "dark"}, data.environment());
    EXPECT_EQ(app.wait_exit(std::chrono::seconds(50)), 0) << app.stderr_text();

    // 980 x 680 x 4 bytes raw; the PNG adds its signature, three chunks, the zlib header and
    // checksum, 41 block headers and a filter byte per row.
    constexpr std::uintmax_t kRaw = 2'665'600, kPng = 8 + 25 + 12 + (2 + 2'666'280 + 41 * 5 + 4) + 12;
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(out))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"1_980x680.rgba", "2_980x680.rgba", "3_980x680.rgba",
                                            "4_980x680.rgba", "1.png", "2.png", "3.png", "4.png"}));
    std::set<std::string> images;
    for (int n = 1; n <= 4; ++n) {
        const auto raw = out / (std::to_string(n) + "_980x680.rgba");
        EXPECT_EQ(std::filesystem::file_size(raw), kRaw) << n;
        EXPECT_EQ(std::filesystem::file_size(out / (std::to_string(n) + ".png")), kPng) << n;
        const std::string pixels = read_file(raw);
        images.insert(pixels);
        // Drawn opaque in the dark theme: the window's corner is its dark background.
        ASSERT_GE(pixels.size(), 4u);
        EXPECT_LT(static_cast<unsigned char>(pixels[0]), 64) << n;
        EXPECT_EQ(static_cast<unsigned char>(pixels[3]), 255) << n;
    }
    EXPECT_EQ(images.size(), 4u) << "each scene looks different";
    EXPECT_FALSE(std::filesystem::exists(data.root() / "Parlowen" / "settings.json"));
}

} // namespace
} // namespace parlowen

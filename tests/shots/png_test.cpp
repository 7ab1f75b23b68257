// The screenshot mode's files: a standard reader (python3's zlib) decodes each PNG to the same
// pixels as the raw image written beside it.

#include "shots/shots.h"

#include "../support/process.h"
#include "../support/test_env.h"

#include <gtest/gtest.h>

namespace parlowen {
namespace {

// python3's zlib reads the files back: chunk CRCs, the stream and its Adler-32, the pixels.
TEST(Png, AStandardReaderDecodesTheFilesToTheRawPixels) {
    const auto folder = make_temp_folder("parlowen-png-");
    struct Case {
        std::uint64_t n;
        std::uint32_t width, height;
        std::string raw_name;
        std::size_t raw_size;
    } cases[] = {{1, 980, 680, "1_980x680.rgba", 2'665'600}, {2, 3, 2, "2_3x2.rgba", 24}};
    for (const auto &c : cases) {
        WindowImage image{c.width, c.height, std::vector<std::uint8_t>(std::size_t{c.width} * c.height * 4)};
        for (std::size_t i = 0; i < image.rgba.size(); ++i)
            image.rgba[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
        write_scene_files(folder / "a" / "b", c.n, image);
        const auto raw = folder / "a" / "b" / c.raw_name;
        const auto png = folder / "a" / "b" / (std::to_string(c.n) + ".png");
        ASSERT_EQ(std::filesystem::file_size(raw), c.raw_size) << c.raw_name;
        test::ChildProcess reader(
            {"python3", PARLOWEN_SOURCE_DIR "/tests/shots/read_png.py", png.string(), raw.string()}, {},
            test::Streams{true, true});
        EXPECT_EQ(reader.read_all(), "same\n") << c.raw_name << ": " << reader.stderr_text();
        EXPECT_EQ(reader.wait_exit(std::chrono::seconds(60)), 0) << c.raw_name;
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace parlowen

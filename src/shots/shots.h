#pragma once
// The screenshot mode: the real window, drawn by the normal frame loop with built-in sample data
// in four scenes, each written as a raw RGBA file and a PNG, after which the window closes. The
// window shell calls these on the GUI thread; the App gains no knowledge of them.

#include "app/app.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace parlowen {

// An image of the window as it was drawn: rows from the top, 4 bytes R, G, B, A per pixel.
struct WindowImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// What the screenshot mode and the window shell exchange each frame.
struct ShotsWindow {
    std::optional<WindowImage> screenshot; // in: the image asked for in an earlier frame
    bool request_screenshot = false;       // out: read the pixels of this frame once drawn
    bool close = false;                    // out: close the window as the user would
};

inline constexpr std::uint64_t kSceneCount = 4;
inline constexpr std::uint32_t kSettleFrames = 5;

// Readies the App for the mode: the default settings, in memory only, and a fixed version, so
// every run draws the same footer. Gives the zoom the shell applies so that one point is drawn as
// one physical pixel, given the display's native pixels per point (0 when it reports none).
float prepare_shots_window(App &app, float native_pixels_per_point);

// The mode's step, run first in every frame while app.shots is present: takes a delivered image,
// sets up the next scene, lets it settle, asks for its image, and at the end asks to close.
void run_shots_frame(App &app, ShotsWindow &window);

// Replaces the App's list and what goes with it by scene `scene` (0 to 3).
void set_up_scene(App &app, std::uint64_t scene);

// The files of scene number n (1 to 4): "n_WxH.rgba" and "n.png".
std::filesystem::path raw_file_name(std::uint64_t n, std::uint32_t width, std::uint32_t height);
std::filesystem::path png_file_name(std::uint64_t n);

// Writes both files of one image into `folder`, creating it with its parents. Errors are ignored:
// a missing file is the only sign.
void write_scene_files(const std::filesystem::path &folder, std::uint64_t n, const WindowImage &image);

// One entry of a sample transcript: a start in whole seconds and the words; a leading "|" marks
// the start of a new paragraph.
struct SampleLine {
    int start_s;
    std::string_view text;
};

// The segments of a sample transcript, timed as the recogniser would deliver them.
std::vector<Segment> sample_segments(const std::vector<SampleLine> &lines);

// The four sample transcripts.
const std::vector<SampleLine> &sample_meeting();
const std::vector<SampleLine> &sample_lecture();
const std::vector<SampleLine> &sample_interview();
const std::vector<SampleLine> &sample_podcast();

} // namespace parlowen

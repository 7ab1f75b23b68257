#pragma once
// The screenshot mode: the real window, drawn by the normal frame loop with built-in sample data
// in four scenes, each written as a raw RGBA file and a PNG, after which the window closes. The
// window shell calls these on the GUI thread; the App knows nothing of them: it is given an
// Outside whose steps touch nothing (shots_outside).

#include "app/app.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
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

// What the command line asks of the mode: `asked` when any argument equals "--shots"; the folder
// when the first "--shots" is followed by a non-empty argument. Only with a folder does the mode
// run; "--shots" alone still draws one point as one pixel and skips the update check.
struct ShotsArgs {
    bool asked = false;
    std::optional<std::filesystem::path> folder;
};
ShotsArgs parse_shots_args(const std::vector<std::string> &args);

// The arguments the App is made with in the mode: "--theme" and its value, no files.
std::vector<std::string> app_args_for_shots(const std::vector<std::string> &args);

// Where the mode stands: the scene on screen, the frames it has been drawn, and whether its image
// was asked for.
struct ShotsState {
    std::filesystem::path folder;
    std::uint64_t scene = 0;
    std::uint32_t frames = 0;
    bool pending = false;
};

// The App's way outside in the mode: settings stay in memory, the model flags are the scenes',
// no dialog, file manager or network is reached, and a sent note is thanked for at once.
std::unique_ptr<Outside> shots_outside();

inline constexpr std::uint64_t kSceneCount = 4;
inline constexpr std::uint32_t kSettleFrames = 5;

// Readies the App for the mode: the default settings, in memory only, and a fixed version, so
// every run draws the same footer. Gives the zoom the shell applies so that one point is drawn as
// one physical pixel, given the display's native pixels per point (0 when it reports none).
float prepare_shots_window(App &app, float native_pixels_per_point);

// The mode's step, run first in every frame: takes a delivered image, sets up the next scene, lets
// it settle, asks for its image, and at the end asks to close.
void run_shots_frame(App &app, ShotsState &shots, ShotsWindow &window);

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

// Call to first sound: from Player::play(file, t) to the first sample that is not silence written
// by SDL's disk audio driver (which takes a buffer from the queue every buffer's length, as a
// device does), at a time near the start and near the end of a three-hour MP3. With a new player
// each run (the first play: the audio system starts and the device opens) and with one player
// whose device is open and paused between runs. Prints the median and the worst of each against
// the goal of 150 ms. Usage: bench_playback [runs]   (default 7)

#include "engine/player.h"
#include "fixtures.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace std::chrono;
namespace fs = std::filesystem;
namespace fx = parlowen::fixtures;

namespace {

constexpr double kGoalMs = 150;

// Three hours of a tone in noise, 44.1 kHz stereo at 128 kbit/s: ten minutes encoded once, then
// repeated into one file (the packets copied, so that it takes seconds, not minutes).
fs::path three_hours() {
    const fs::path ten_minutes = fx::made_by_ffmpeg(
        "bench-10min.mp3", {"-filter_complex",
                            "sine=frequency=440:sample_rate=44100:duration=600,volume=0.3[a];"
                            "anoisesrc=color=pink:amplitude=0.05:sample_rate=44100:duration=600[b];"
                            "[a][b]amix=inputs=2,aformat=channel_layouts=stereo[out]",
                            "-map", "[out]", "-c:a", "libmp3lame", "-b:a", "128k", "-f", "mp3"});
    return fx::made_by_ffmpeg("bench-3h.mp3",
                              {"-stream_loop", "17", "-i", ten_minutes.string(), "-c", "copy", "-f", "mp3"});
}

// Follows the file SDL's disk driver writes, from wherever it has got to.
class Written {
  public:
    explicit Written(const fs::path &path) : path_(path) {}
    ~Written() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Skips what has been written so far.
    void skip() {
        open_file();
        if (fd_ >= 0)
            ::lseek(fd_, 0, SEEK_END);
    }
    // True once a sample louder than silence has been written since the last skip.
    bool sound() {
        open_file();
        if (fd_ < 0)
            return false;
        float samples[4096];
        for (;;) {
            const ssize_t got = ::read(fd_, samples, sizeof samples);
            if (got <= 0)
                return false;
            for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof(float)); ++i)
                if (std::abs(samples[i]) > 1e-3f)
                    return true;
        }
    }

  private:
    void open_file() {
        if (fd_ < 0)
            fd_ = ::open(path_.c_str(), O_RDONLY);
    }
    fs::path path_;
    int fd_ = -1;
};

// Milliseconds from the call until the first sound, or a negative number after 5 s without.
double time_to_sound(parlowen::Player &player, Written &written, const fs::path &file, std::int64_t at_ms) {
    written.skip();
    const auto start = steady_clock::now();
    player.play(file, at_ms);
    while (steady_clock::now() - start < seconds(5)) {
        if (written.sound())
            return duration<double, std::milli>(steady_clock::now() - start).count();
        std::this_thread::sleep_for(microseconds(200));
    }
    return -1;
}

// Pauses and waits until the device writes silence again.
void pause_until_silent(parlowen::Player &player, Written &written) {
    player.pause();
    for (int quiet = 0; quiet < 20;) {
        std::this_thread::sleep_for(milliseconds(5));
        quiet = written.sound() ? 0 : quiet + 1;
    }
}

void print(const char *what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    if (times.empty() || times.front() < 0) {
        std::printf("%-52s no sound within 5 s\n", what);
        return;
    }
    const double median = times[times.size() / 2], worst = times.back();
    std::printf("%-52s median %6.1f ms, worst %6.1f ms (goal %.0f ms: %s)\n", what, median, worst, kGoalMs,
                worst <= kGoalMs ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const fs::path file = three_hours();
    const fs::path output = fx::fixtures_folder() / "bench-playback.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    const std::int64_t near_start = 60'000, near_end = (3 * 3600 - 5 * 60) * 1000LL;
    std::printf("%s, %d runs each; the disk driver takes a buffer of 1024 frames (21 ms) at a time\n",
                file.filename().c_str(), runs);

    for (const auto &[name, at] :
         {std::pair{"near the start", near_start}, std::pair{"near the end", near_end}}) {
        std::vector<double> first_play;
        for (int run = 0; run < runs; ++run) {
            // The driver makes its file afresh when the device opens: it is followed from its start.
            fs::remove(output);
            auto player = parlowen::Player::start({});
            Written written(output);
            first_play.push_back(time_to_sound(*player, written, file, at));
        }
        print((std::string("first play (device opened), ") + name + ":").c_str(), first_play);
    }

    fs::remove(output);
    auto player = parlowen::Player::start({});
    Written written(output);
    time_to_sound(*player, written, file, 0); // opens the device and the file
    for (const auto &[name, at] :
         {std::pair{"near the start", near_start}, std::pair{"near the end", near_end}}) {
        std::vector<double> again;
        for (int run = 0; run < runs; ++run) {
            pause_until_silent(*player, written);
            again.push_back(time_to_sound(*player, written, file, at + run * 7'000));
        }
        print((std::string("paused, then a paragraph ") + name + ":").c_str(), again);
    }
    player.reset();
    fs::remove(output);
    return 0;
}

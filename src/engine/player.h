#pragma once
// The player of one file at a time. Created and driven by the GUI thread only; decoding, stretching
// and feeding the device happen on the player's own thread, which every call merely messages, so
// that no call waits for a file or a device.
//
// The sound device is opened on the first play, not before, and kept open until the player goes
// (or the device fails). The player has its own reader of the file, so a file that is being
// transcribed plays as well.

#include "util/channel.h"
#include "util/repaint.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace parlowen {

struct PlayerProblem {
    enum class Kind {
        NoDevice,    // no sound driver works, or the device cannot be opened
        DeviceLost,  // the device failed or went away while playing; playback stopped
        Undecodable, // the file's sound cannot be decoded for playback
    };
    Kind kind = Kind::Undecodable;
    std::string detail; // the system's own words, for the one-line notice
    bool operator==(const PlayerProblem &) const = default;
};

// A cheap snapshot, read every frame.
struct PlayerView {
    std::optional<std::filesystem::path> file; // what is loaded
    bool playing = false;                      // sound is going out (false when paused, ended or failed)
    std::int64_t position_ms = 0;              // the time in the file of what the listener hears now
    std::optional<std::int64_t> duration_ms;
    float speed = 1.0f;
};

// The speeds offered; set_speed takes the nearest of them.
inline constexpr float kPlaybackSpeeds[] = {1.0f, 1.25f, 1.5f, 2.0f};

namespace detail {
struct PlayerCommand;
struct PlayerShared;
} // namespace detail

class Player {
  public:
    // GUI thread: starts the player's thread (no device is opened yet). Null if no thread can start.
    static std::unique_ptr<Player> start(RepaintHandle repaint);

    // The calls below: GUI thread only. Each takes effect in the view at once as far as it can be
    // known there (the position a seek names, say); the player's thread follows up within a few
    // milliseconds and asks for a repaint when the sound starts, when the end is reached and when a
    // problem comes up.

    // Loads `file` (if another is loaded) and plays it from `from_ms`.
    void play(const std::filesystem::path &file, std::int64_t from_ms);
    void pause();
    // Goes on from the position; at the end: from the start. Nothing without a file.
    void resume();
    // Keeps playing or paused; clamped to [0, duration].
    void seek(std::int64_t ms);
    // A seek relative to the position now.
    void skip(std::int64_t delta_ms);
    // 1, 1.25, 1.5 or 2 (the nearest of kPlaybackSpeeds); the pitch stays.
    void set_speed(float speed);
    // Stops and drops the file.
    void close();

    // What is loaded and heard now. position_ms accounts for the sound queued at the device and
    // the speed, and never runs backwards while playing.
    PlayerView view() const;
    // Each problem once, oldest first.
    std::optional<PlayerProblem> take_problem();

    // Stops the thread and closes the device.
    ~Player();
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

  private:
    Player() = default;
    void send(detail::PlayerCommand command);

    std::shared_ptr<detail::PlayerShared> shared_;
    Sender<detail::PlayerCommand> commands_;
    Receiver<PlayerProblem> problems_;
    std::thread thread_;
};

} // namespace parlowen

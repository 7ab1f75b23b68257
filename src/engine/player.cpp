// The player's thread: it opens the device and the file, decodes, stretches and queues about a
// quarter of a second of sound ahead of the device, and works out what the listener hears from
// what the device has taken. Sections: messages, the player's thread, the GUI thread's side.

#include "engine/player.h"

#include "platform/audio_output.h"
#include "platform/media.h"
#include "platform/playback.h"
#include "platform/playback_stretch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <system_error>
#include <variant>
#include <vector>

namespace parlowen {

// --- messages -------------------------------------------------------------------------------

namespace detail {

struct PlayerCommand {
    struct Play {
        std::filesystem::path file;
        std::int64_t from_ms = 0;
    };
    struct Pause {};
    struct Resume {};
    struct Seek {
        std::int64_t ms = 0;
    };
    struct Speed {
        float speed = 1.0f;
    };
    struct Close {};
    std::variant<Play, Pause, Resume, Seek, Speed, Close> what;
    std::uint64_t number = 0; // counted by the GUI thread
};

// The view the GUI thread reads, and the number of the last command it sent. The player's thread
// writes the view only once it has handled that command: until then the GUI thread's own guess
// (the position a seek names) stands, rather than a position from before the seek.
struct PlayerShared {
    mutable std::mutex mutex;
    PlayerView view;
    std::uint64_t last_sent = 0;
};

} // namespace detail

using detail::PlayerCommand;
using detail::PlayerShared;

namespace {

float nearest_speed(float speed) {
    float best = kPlaybackSpeeds[0];
    for (float offered : kPlaybackSpeeds)
        if (std::abs(offered - speed) < std::abs(best - speed))
            best = offered;
    return best;
}

std::int64_t clamp_to(std::int64_t ms, const std::optional<std::int64_t> &duration) {
    ms = std::max<std::int64_t>(ms, 0);
    return duration ? std::min(ms, *duration) : ms;
}

// --- the player's thread --------------------------------------------------------------------

// How much sound is queued ahead of the device, and how often the thread looks at it while playing.
constexpr std::chrono::milliseconds kQueueAhead{250};
constexpr std::chrono::milliseconds kLookEvery{10};

std::string undecodable_text(const MediaError &error) {
    if (!error.detail.empty())
        return error.detail;
    switch (error.kind) {
    case MediaError::Kind::NoSound: return "The file has no sound.";
    case MediaError::Kind::Unreadable: return "The sound in this file can't be decoded.";
    case MediaError::Kind::Other: break;
    }
    return "The sound in this file can't be played.";
}

struct PlayerThread {
    PlayerThread(PlayerShared &shared_view, Sender<PlayerProblem> problem_sender,
                 RepaintHandle repaint_handle)
        : shared(shared_view), problems(std::move(problem_sender)), repaint(std::move(repaint_handle)),
          services_failed(start_media_services()) {}

    PlayerShared &shared;
    Sender<PlayerProblem> problems;
    RepaintHandle repaint;
    std::optional<MediaError> services_failed;

    // Declared in this order so that the device closes before the audio system stops.
    AudioSystemPtr audio;
    AudioOutputPtr output;
    PlaybackReaderPtr reader;
    std::filesystem::path file;
    std::optional<std::int64_t> duration_ms;
    float speed = 1.0f;
    StretcherPtr stretcher; // for every speed but 1

    enum class Mode { Idle, Paused, Playing, Ended };
    Mode mode = Mode::Idle;
    std::uint64_t handled = 0; // the number of the last command handled

    // The sound queued since the last seek: it begins at `segment_ms` in the file, and
    // `queued_total` frames of it have been queued, each `speed` frames of the file's.
    std::int64_t segment_ms = 0;
    std::int64_t queued_total = 0;
    bool read_ended = false;
    // What the device had taken the last time the thread looked, and when that changed; the
    // frames heard, which only grow until the next seek.
    std::int64_t taken = 0;
    std::chrono::steady_clock::time_point taken_at;
    std::int64_t heard = 0;

    std::vector<float> decoded, stretched;
};

void report(PlayerThread &t, PlayerProblem::Kind kind, std::string detail) {
    t.problems.send(PlayerProblem{kind, std::move(detail)});
    request_repaint(t.repaint);
}

// The frames heard: those the device has taken, less the buffer it is playing, of which the part
// since it was taken counts as heard.
std::int64_t frames_heard(PlayerThread &t) {
    if (!t.output)
        return t.heard;
    const auto now = std::chrono::steady_clock::now();
    const std::int64_t taken = t.queued_total - static_cast<std::int64_t>(queued_frames(*t.output));
    if (taken != t.taken) {
        t.taken = taken;
        t.taken_at = now;
    }
    const std::int64_t buffer = output_buffer_frames(*t.output);
    std::int64_t since = 0;
    if (t.mode == PlayerThread::Mode::Playing)
        since = std::chrono::duration_cast<std::chrono::microseconds>(now - t.taken_at).count() *
                output_rate(*t.output) / 1'000'000;
    const std::int64_t heard = t.taken - buffer + std::min(since, buffer);
    t.heard = std::clamp(heard, t.heard, t.queued_total);
    return t.heard;
}

std::int64_t position_ms(PlayerThread &t) {
    if (!t.output)
        return clamp_to(t.segment_ms, t.duration_ms);
    const double frames = static_cast<double>(frames_heard(t)) * t.speed;
    return clamp_to(t.segment_ms + std::llround(frames * 1000.0 / output_rate(*t.output)), t.duration_ms);
}

// Writes the view, unless the GUI thread has sent a command not handled yet.
void publish(PlayerThread &t) {
    PlayerView view;
    if (t.reader)
        view.file = t.file;
    view.playing = t.mode == PlayerThread::Mode::Playing;
    view.position_ms = t.reader ? position_ms(t) : 0;
    view.duration_ms = t.duration_ms;
    view.speed = t.speed;
    const std::lock_guard lock(t.shared.mutex);
    if (t.shared.last_sent == t.handled)
        t.shared.view = std::move(view);
}

// Stops the sound where it is; the file stays loaded and the position where it was heard.
void halt(PlayerThread &t) {
    if (t.reader)
        t.segment_ms = position_ms(t);
    if (t.output) {
        pause_output(*t.output, true);
        clear_queue(*t.output);
    }
    t.queued_total = t.taken = t.heard = 0;
    t.mode = t.reader ? PlayerThread::Mode::Paused : PlayerThread::Mode::Idle;
}

void lose_device(PlayerThread &t) {
    halt(t);
    t.output.reset();
    report(t, PlayerProblem::Kind::DeviceLost, "The sound device stopped working.");
}

void drop_file(PlayerThread &t) {
    t.reader.reset();
    halt(t);
    t.file.clear();
    t.duration_ms.reset();
    t.segment_ms = 0;
}

// Queues sound until kQueueAhead of it waits at the device or the file has ended. False when a
// problem stopped the sound (and has been reported).
bool feed(PlayerThread &t) {
    const auto channels = static_cast<std::size_t>(output_channels(*t.output));
    const auto ahead = static_cast<std::size_t>(output_rate(*t.output) * kQueueAhead.count() / 1000);
    const auto queue = [&](const std::vector<float> &frames) {
        const std::size_t count = frames.size() / channels;
        if (count == 0)
            return true;
        if (std::holds_alternative<std::string>(queue_frames(*t.output, frames.data(), count))) {
            lose_device(t);
            return false;
        }
        t.queued_total += static_cast<std::int64_t>(count);
        return true;
    };
    while (!t.read_ended && queued_frames(*t.output) < ahead) {
        t.decoded.clear();
        auto status = read_playback(*t.reader, t.decoded);
        if (auto *failure = std::get_if<MediaError>(&status)) {
            const std::string text = undecodable_text(*failure);
            halt(t);
            report(t, PlayerProblem::Kind::Undecodable, text);
            return false;
        }
        t.read_ended = std::get<ReadStatus>(status) != ReadStatus::More;
        if (!t.stretcher) {
            if (!queue(t.decoded))
                return false;
            continue;
        }
        t.stretched.clear();
        if (t.read_ended)
            finish_stretch(*t.stretcher);
        else
            stretch_frames(*t.stretcher, t.decoded.data(), t.decoded.size() / channels);
        take_stretched(*t.stretcher, t.stretched);
        if (!queue(t.stretched))
            return false;
    }
    return true;
}

// Lets the queued sound go out.
void go_on(PlayerThread &t) {
    t.taken_at = std::chrono::steady_clock::now();
    pause_output(*t.output, false);
    t.mode = PlayerThread::Mode::Playing;
}

// Starts the sound at `ms` (clamped to the file), playing or paused.
void start_at(PlayerThread &t, std::int64_t ms, bool play) {
    ms = clamp_to(ms, t.duration_ms);
    pause_output(*t.output, true);
    clear_queue(*t.output);
    t.segment_ms = ms;
    t.queued_total = t.taken = t.heard = 0;
    t.read_ended = false;
    if (auto failure = seek_playback(*t.reader, ms)) {
        const std::string text = undecodable_text(*failure);
        t.mode = PlayerThread::Mode::Paused;
        report(t, PlayerProblem::Kind::Undecodable, text);
        return;
    }
    // At the normal speed the frames go to the device as decoded, with no stretcher's delay.
    const PlaybackFormat format = playback_format(*t.reader);
    t.stretcher.reset();
    if (t.speed != 1.0f)
        t.stretcher = make_stretcher(format.channels, format.sample_rate, t.speed);
    t.mode = PlayerThread::Mode::Paused;
    if (play && feed(t))
        go_on(t);
}

// The device, opened for frames of `channels` channels at the rate the reader gives (an open
// device's own rate, which the reader was opened at). A file with another channel count opens the
// device afresh.
bool open_device(PlayerThread &t, int channels, int rate) {
    if (t.output && output_channels(*t.output) != channels)
        t.output.reset();
    if (t.output)
        return true;
    auto opened = open_audio_output(*t.audio, channels, rate);
    if (auto *failure = std::get_if<std::string>(&opened)) {
        report(t, PlayerProblem::Kind::NoDevice, *failure);
        return false;
    }
    t.output = std::move(std::get<AudioOutputPtr>(opened));
    return true;
}

void play(PlayerThread &t, const std::filesystem::path &file, std::int64_t from_ms) {
    if (!t.audio) {
        auto started = start_audio_system();
        if (auto *failure = std::get_if<std::string>(&started)) {
            halt(t);
            report(t, PlayerProblem::Kind::NoDevice, *failure);
            return;
        }
        t.audio = std::move(std::get<AudioSystemPtr>(started));
    }
    if (t.services_failed) {
        report(t, PlayerProblem::Kind::Undecodable, undecodable_text(*t.services_failed));
        return;
    }
    const int rate = t.output ? output_rate(*t.output) : preferred_output_rate(*t.audio);
    if (!t.reader || t.file != file || playback_format(*t.reader).sample_rate != rate) {
        drop_file(t);
        auto opened = open_playback(file, rate);
        if (auto *failure = std::get_if<MediaError>(&opened)) {
            report(t, PlayerProblem::Kind::Undecodable, undecodable_text(*failure));
            return;
        }
        t.reader = std::move(std::get<PlaybackReaderPtr>(opened));
        t.file = file;
        t.duration_ms = playback_duration_ms(*t.reader);
    }
    if (!open_device(t, playback_format(*t.reader).channels, rate)) {
        halt(t);
        t.segment_ms = clamp_to(from_ms, t.duration_ms);
        return;
    }
    start_at(t, from_ms, true);
}

void resume(PlayerThread &t) {
    switch (t.mode) {
    case PlayerThread::Mode::Idle:
    case PlayerThread::Mode::Playing: return;
    case PlayerThread::Mode::Ended: play(t, t.file, 0); return;
    case PlayerThread::Mode::Paused: break;
    }
    if (!t.output || t.queued_total == 0) { // a lost device, or nothing queued since a seek
        play(t, t.file, t.segment_ms);
        return;
    }
    if (feed(t))
        go_on(t);
}

void seek(PlayerThread &t, std::int64_t ms) {
    if (t.mode == PlayerThread::Mode::Idle)
        return;
    if (!t.output) { // after a lost device: the next play or resume opens one
        t.segment_ms = clamp_to(ms, t.duration_ms);
        return;
    }
    start_at(t, ms, t.mode == PlayerThread::Mode::Playing);
}

void set_speed(PlayerThread &t, float speed) {
    speed = nearest_speed(speed);
    if (speed == t.speed)
        return;
    // What is queued was stretched for the old speed: the sound starts again where it is heard.
    const bool playing = t.mode == PlayerThread::Mode::Playing;
    const std::int64_t at = t.reader ? position_ms(t) : 0;
    t.speed = speed;
    if (t.mode == PlayerThread::Mode::Playing || t.mode == PlayerThread::Mode::Paused) {
        if (t.output)
            start_at(t, at, playing);
        else
            t.segment_ms = at;
    }
}

void handle(PlayerThread &t, PlayerCommand &command) {
    std::visit(
        [&](auto &what) {
            using What = std::decay_t<decltype(what)>;
            if constexpr (std::is_same_v<What, PlayerCommand::Play>) {
                play(t, what.file, what.from_ms);
            } else if constexpr (std::is_same_v<What, PlayerCommand::Pause>) {
                if (t.mode == PlayerThread::Mode::Playing) {
                    (void)frames_heard(t); // up to this moment; it stands while paused
                    pause_output(*t.output, true);
                    t.mode = PlayerThread::Mode::Paused;
                }
            } else if constexpr (std::is_same_v<What, PlayerCommand::Resume>) {
                resume(t);
            } else if constexpr (std::is_same_v<What, PlayerCommand::Seek>) {
                seek(t, what.ms);
            } else if constexpr (std::is_same_v<What, PlayerCommand::Speed>) {
                set_speed(t, what.speed);
            } else {
                drop_file(t);
            }
        },
        command.what);
}

// While playing: notices a lost device, keeps the queue full and notices the end.
void look(PlayerThread &t) {
    if (t.mode != PlayerThread::Mode::Playing)
        return;
    if (output_lost(*t.output)) {
        lose_device(t);
        return;
    }
    if (!feed(t) || !t.read_ended)
        return;
    if (frames_heard(t) >= t.queued_total) {
        pause_output(*t.output, true);
        t.mode = PlayerThread::Mode::Ended;
        request_repaint(t.repaint);
    }
}

void run_player(PlayerShared &shared, Receiver<PlayerCommand> commands, Sender<PlayerProblem> problems,
                RepaintHandle repaint) {
    // Nothing may escape this thread: a failure stops the sound and is reported, never the program.
    try {
        PlayerThread t(shared, std::move(problems), std::move(repaint));
        for (;;) {
            std::optional<PlayerCommand> command =
                t.mode == PlayerThread::Mode::Playing ? commands.receive_for(kLookEvery) : commands.receive();
            if (!command && commands.disconnected())
                break;
            try {
                if (command) {
                    t.handled = command->number;
                    handle(t, *command);
                    request_repaint(t.repaint);
                }
                look(t);
            } catch (const std::exception &e) {
                drop_file(t);
                report(t, PlayerProblem::Kind::Undecodable, e.what());
            }
            publish(t);
        }
    } catch (...) {
        // Only a failure of the channel itself, or of memory at the start, gets here: the player
        // has nothing left to serve, and the window goes on without sound.
    }
}

} // namespace

// --- the GUI thread's side ------------------------------------------------------------------

std::unique_ptr<Player> Player::start(RepaintHandle repaint) {
    auto [sender, receiver] = make_channel<PlayerCommand>();
    auto [problem_sender, problem_receiver] = make_channel<PlayerProblem>();
    std::unique_ptr<Player> player(new Player);
    player->shared_ = std::make_shared<PlayerShared>();
    try {
        player->thread_ = std::thread(run_player, std::ref(*player->shared_), std::move(receiver),
                                      std::move(problem_sender), std::move(repaint));
    } catch (const std::system_error &) {
        return nullptr;
    }
    player->commands_ = std::move(sender);
    player->problems_ = std::move(problem_receiver);
    return player;
}

Player::~Player() {
    commands_ = Sender<PlayerCommand>();
    if (thread_.joinable())
        thread_.join();
}

void Player::send(PlayerCommand command) {
    {
        const std::lock_guard lock(shared_->mutex);
        command.number = ++shared_->last_sent;
        PlayerView &view = shared_->view;
        std::visit(
            [&](const auto &what) {
                using What = std::decay_t<decltype(what)>;
                if constexpr (std::is_same_v<What, PlayerCommand::Play>) {
                    if (view.file != what.file)
                        view.duration_ms.reset();
                    view.file = what.file;
                    view.position_ms = clamp_to(what.from_ms, view.duration_ms);
                } else if constexpr (std::is_same_v<What, PlayerCommand::Pause>) {
                    view.playing = false;
                } else if constexpr (std::is_same_v<What, PlayerCommand::Seek>) {
                    if (view.file)
                        view.position_ms = clamp_to(what.ms, view.duration_ms);
                } else if constexpr (std::is_same_v<What, PlayerCommand::Speed>) {
                    view.speed = nearest_speed(what.speed);
                } else if constexpr (std::is_same_v<What, PlayerCommand::Close>) {
                    view = PlayerView{{}, false, 0, {}, view.speed};
                }
            },
            command.what);
    }
    commands_.send(std::move(command));
}

void Player::play(const std::filesystem::path &file, std::int64_t from_ms) {
    send({PlayerCommand::Play{file, from_ms}});
}

void Player::pause() {
    send({PlayerCommand::Pause{}});
}

void Player::resume() {
    send({PlayerCommand::Resume{}});
}

void Player::seek(std::int64_t ms) {
    send({PlayerCommand::Seek{ms}});
}

void Player::skip(std::int64_t delta_ms) {
    seek(view().position_ms + delta_ms);
}

void Player::set_speed(float speed) {
    send({PlayerCommand::Speed{speed}});
}

void Player::close() {
    send({PlayerCommand::Close{}});
}

PlayerView Player::view() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->view;
}

std::optional<PlayerProblem> Player::take_problem() {
    return problems_.try_receive();
}

} // namespace parlowen

/*
 * Carries the user's playback requests to the one player in `app.playback`, and the player's state
 * back to what the window draws. Starting a file records its path in `asked` before the player is
 * called; poll_playback later drains the player's problems and uses that path to mark the file
 * that could not be decoded. For drawing, playback_of takes a snapshot of one job's sound, and
 * heard_paragraph turns that snapshot into a paragraph index.
 */
#include "app/playback.h"

#include "theme/frames.h"

#include <algorithm>
#include <cmath>

namespace parlowen {

namespace {

// Frames while sound goes out: the position and the mark of the heard paragraph move.
constexpr std::chrono::milliseconds kPlayingFrame{50};

// The player holds the shown file.
bool holds_shown(const App &app) {
    const Job *job = app.files.shown();
    return job && app.playback.player && app.playback.player->view().file == job->path;
}

// "Sound can't be played: <why>." for the notice line.
std::string playback_problem_text(const PlayerProblem &problem) {
    std::string why = problem.detail.empty() ? "the sound device failed" : problem.detail;
    if (problem.kind == PlayerProblem::Kind::NoDevice && problem.detail.empty())
        why = "no sound device was found";
    // The sentence adds its own full stop, so a detail such as "device busy. " is first cut to
    // "device busy".
    while (!why.empty() && (why.back() == '.' || why.back() == ' '))
        why.pop_back();
    return "Sound can't be played: " + why + ".";
}

// The player, started with the first use; null when it cannot be.
Player *player_of(App &app) {
    // A failed start leaves the pointer null, so the next call that needs a player tries again.
    if (!app.playback.player)
        app.playback.player = app.outside->start_player(app.repaint);
    return app.playback.player.get();
}

} // namespace

void play_shown_file(App &app, std::int64_t ms) {
    const Job *job = app.files.shown();
    if (!job || job->missing)
        return;
    if (!player_of(app)) {
        app.files.intake_notice = playback_problem_text({PlayerProblem::Kind::NoDevice, {}});
        return;
    }
    // A new attempt clears the earlier mark, whichever file it was for; poll_playback sets it
    // again if decoding fails.
    app.playback.unplayable.reset();
    app.playback.asked = job->path;
    app.playback.player->play(job->path, std::max<std::int64_t>(ms, 0));
}

void toggle_playback(App &app) {
    const Job *job = app.files.shown();
    if (!job)
        return;
    if (holds_shown(app)) {
        Player &player = *app.playback.player;
        if (player.view().playing)
            player.pause();
        else
            player.resume();
        return;
    }
    std::int64_t from = 0;
    // If the current paragraph is not found in this job, `from` stays 0.
    if (const auto &current = app.transcript_view.current_paragraph)
        if (const auto index = find_paragraph(job->paragraphs, *current))
            from = job->paragraphs[*index].start_ms;
    play_shown_file(app, from);
}

void skip_playback(App &app, std::int64_t delta_ms) {
    if (holds_shown(app))
        app.playback.player->skip(delta_ms);
}

// Unlike a skip, which needs a position to move from, this starts the shown file at `ms` when the
// player does not hold it.
void seek_playback(App &app, std::int64_t ms) {
    if (holds_shown(app))
        app.playback.player->seek(ms);
    else
        play_shown_file(app, ms);
}

void next_playback_speed(App &app) {
    Player *player = player_of(app);
    if (!player)
        return;
    const float speed = player->view().speed;
    // The search needs the speeds in ascending order. The 0.01 margin keeps a speed that differs
    // slightly from its table entry from selecting that entry again: at 1.0 it takes the first one
    // above 1.01.
    const float *next =
        std::upper_bound(std::begin(kPlaybackSpeeds), std::end(kPlaybackSpeeds), speed + 0.01f);
    player->set_speed(next == std::end(kPlaybackSpeeds) ? kPlaybackSpeeds[0] : *next);
}

void poll_playback(App &app) {
    Player *player = app.playback.player.get();
    if (!player)
        return;
    // All waiting problems are taken in one frame; of several notices, the last stays.
    while (const auto problem = player->take_problem()) {
        if (problem->kind == PlayerProblem::Kind::Undecodable)
            app.playback.unplayable = app.playback.asked;
        else
            app.files.intake_notice = playback_problem_text(*problem);
    }
    const PlayerView view = player->view();
    // The sound belongs to the file it came from: showing another one stops it.
    const Job *job = app.files.shown();
    if (view.file && (!job || job->path != *view.file))
        player->close();
    else if (view.playing)
        request_frame_within(kPlayingFrame);
}

PlaybackShown playback_of(const App &app, const Job &job) {
    PlaybackShown out;
    if (job.duration)
        out.duration_ms = static_cast<std::int64_t>(std::llround(*job.duration * 1000.0));
    out.unplayable = app.playback.unplayable == job.path;
    if (const Player *player = app.playback.player.get()) {
        const PlayerView view = player->view();
        // The speed is the player's own, so it is shown even when another file is loaded.
        out.speed = view.speed;
        if (view.file == job.path) {
            out.loaded = true;
            out.playing = view.playing;
            out.position_ms = view.position_ms;
            // The player's duration, once known, replaces the job's rounded one.
            if (view.duration_ms)
                out.duration_ms = view.duration_ms;
        }
    }
    return out;
}

std::optional<std::size_t> heard_paragraph(const PlaybackShown &sound, const Job &job) {
    // Without this check the default position 0 would mark a paragraph that starts at 0.
    if (!sound.loaded || job.paragraphs.empty())
        return std::nullopt;
    // The last paragraph that starts at or before the position; before the first, none.
    const auto after = std::upper_bound(job.paragraphs.begin(), job.paragraphs.end(), sound.position_ms,
                                        [](std::int64_t ms, const Paragraph &p) { return ms < p.start_ms; });
    if (after == job.paragraphs.begin())
        return std::nullopt;
    // With starts 0, 4000 and 9000 and position 4000, `after` is at index 2, so the result is 1.
    // The paragraphs must be ordered by start.
    return static_cast<std::size_t>(after - job.paragraphs.begin()) - 1;
}

} // namespace parlowen

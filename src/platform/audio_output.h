#pragma once
// The sound device that playback goes out through, over SDL's audio: a queue of float frames that
// SDL's own thread takes from at the device's pace, and silence whenever the queue is empty or
// the device is paused.
//
// Every function runs on the thread that started the audio system (the player's); nothing here is
// touched at program start, so that the window's first frame never waits for a device.

#include <cstddef>
#include <memory>
#include <string>
#include <variant>

namespace parlowen {

// The rate asked for when the system does not say what its default device runs at.
inline constexpr int kPreferredOutputRate = 48000;

// SDL's audio subsystem, started; stopped again when the last owner lets it go.
struct AudioSystem;
struct AudioSystemDeleter {
    void operator()(AudioSystem *system) const;
};
using AudioSystemPtr = std::unique_ptr<AudioSystem, AudioSystemDeleter>;

// An open device.
struct AudioOutput;
struct AudioOutputDeleter {
    void operator()(AudioOutput *output) const;
};
using AudioOutputPtr = std::unique_ptr<AudioOutput, AudioOutputDeleter>;

// Starts SDL's audio with the driver it picks (SDL_AUDIODRIVER names one). Fails, in SDL's words,
// when no driver works.
std::variant<AudioSystemPtr, std::string> start_audio_system();

// The rate the default device runs at, when the system says; else kPreferredOutputRate.
int preferred_output_rate(const AudioSystem &system);

// Opens the default device for float frames of `channels` channels at `rate` (SDL converts them
// when the device runs otherwise), paused and with nothing queued. Fails in SDL's words. The
// device must be closed before its system.
std::variant<AudioOutputPtr, std::string> open_audio_output(AudioSystem &system, int channels, int rate);

int output_channels(const AudioOutput &output);
int output_rate(const AudioOutput &output);
// The frames the device takes from the queue at a time: about how far behind the queue the
// listener is.
int output_buffer_frames(const AudioOutput &output);

// Adds frames at the end of the queue. Fails in SDL's words.
std::variant<std::monostate, std::string> queue_frames(AudioOutput &output, const float *frames,
                                                       std::size_t count);
// The frames queued that the device has not taken yet.
std::size_t queued_frames(const AudioOutput &output);
// Empties the queue.
void clear_queue(AudioOutput &output);

// A paused device takes nothing from the queue and plays silence.
void pause_output(AudioOutput &output, bool paused);

// True once the device has failed or gone away (unplugged, its server ended); it plays nothing
// more and only closing it is left.
bool output_lost(const AudioOutput &output);

} // namespace parlowen

// The sound device over SDL's audio, the same on every system.

#include "platform/audio_output.h"

#include <SDL.h>

#include <algorithm>

namespace parlowen {

struct AudioSystem {
    int preferred_rate = kPreferredOutputRate;
};

void AudioSystemDeleter::operator()(AudioSystem *system) const {
    delete system;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

struct AudioOutput {
    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec format{};
};

void AudioOutputDeleter::operator()(AudioOutput *output) const {
    if (output->device != 0)
        SDL_CloseAudioDevice(output->device);
    delete output;
}

namespace {

std::string sdl_error(const char *fallback) {
    const char *text = SDL_GetError();
    return text && *text ? std::string(text) : std::string(fallback);
}

// About 20 ms at 48 kHz: short enough that a pause or a seek is heard at once, long enough that
// a busy machine does not starve the device.
constexpr Uint16 kBufferFrames = 1024;

} // namespace

std::variant<AudioSystemPtr, std::string> start_audio_system() {
    SDL_ClearError();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return sdl_error("No sound driver could be started.");
    AudioSystemPtr system(new AudioSystem);
    // SDL knows the default device's own format only for some drivers; the rest take the usual one.
    SDL_AudioSpec format{};
    char *name = nullptr;
    if (SDL_GetDefaultAudioInfo(&name, &format, 0) == 0 && format.freq > 0)
        system->preferred_rate = format.freq;
    SDL_free(name);
    return system;
}

int preferred_output_rate(const AudioSystem &system) {
    return system.preferred_rate;
}

std::variant<AudioOutputPtr, std::string> open_audio_output(AudioSystem &, int channels, int rate) {
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(std::clamp(channels, 1, 8));
    want.samples = kBufferFrames;
    want.callback = nullptr; // frames are queued
    AudioOutputPtr output(new AudioOutput);
    SDL_ClearError();
    // No changes allowed: SDL converts to what the device runs at, so the frames keep this format.
    output->device = SDL_OpenAudioDevice(nullptr, 0, &want, &output->format, 0);
    if (output->device == 0)
        return sdl_error("The sound device could not be opened.");
    return output;
}

int output_channels(const AudioOutput &output) {
    return output.format.channels;
}

int output_rate(const AudioOutput &output) {
    return output.format.freq;
}

int output_buffer_frames(const AudioOutput &output) {
    return output.format.samples;
}

std::variant<std::monostate, std::string> queue_frames(AudioOutput &output, const float *frames,
                                                       std::size_t count) {
    const std::size_t bytes = count * output.format.channels * sizeof(float);
    if (SDL_QueueAudio(output.device, frames, static_cast<Uint32>(bytes)) != 0)
        return sdl_error("The sound could not be queued.");
    return std::monostate{};
}

std::size_t queued_frames(const AudioOutput &output) {
    return SDL_GetQueuedAudioSize(output.device) / (output.format.channels * sizeof(float));
}

void clear_queue(AudioOutput &output) {
    SDL_ClearQueuedAudio(output.device);
}

void pause_output(AudioOutput &output, bool paused) {
    SDL_PauseAudioDevice(output.device, paused ? 1 : 0);
}

bool output_lost(const AudioOutput &output) {
    return SDL_GetAudioDeviceStatus(output.device) == SDL_AUDIO_STOPPED;
}

} // namespace parlowen

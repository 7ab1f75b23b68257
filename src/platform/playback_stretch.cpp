// The time stretch over SoundTouch, the same on every system (Debian's library on Linux, the
// static one compiled from Debian's source on Windows; both with float samples).

#include "platform/playback_stretch.h"

#include <SoundTouch.h>

#include <algorithm>

namespace parlowen {

// Frames enter through stretch_frames, wait inside SoundTouch and leave through take_stretched;
// after finish_stretch, one more take is needed to collect the tail.
static_assert(sizeof(soundtouch::SAMPLETYPE) == sizeof(float), "SoundTouch must be built with float samples");

struct Stretcher {
    soundtouch::SoundTouch touch;
    // SoundTouch counts frames, so take_stretched needs this to size its buffer in floats.
    int channels = 1;
};

// Defined here, where Stretcher is complete; the header only declares it.
void StretcherDeleter::operator()(Stretcher *stretcher) const {
    delete stretcher;
}

StretcherPtr make_stretcher(int channels, int rate, double speed) {
    StretcherPtr stretcher(new Stretcher);
    // The clamped count is stored and also given to SoundTouch, so buffer sizes match what it
    // writes.
    stretcher->channels = std::clamp(channels, 1, 16);
    stretcher->touch.setChannels(static_cast<unsigned>(stretcher->channels));
    stretcher->touch.setSampleRate(static_cast<unsigned>(std::max(rate, 1)));
    stretcher->touch.setTempo(std::clamp(speed, 0.5, 4.0));
    return stretcher;
}

void stretch_frames(Stretcher &stretcher, const float *frames, std::size_t count) {
    stretcher.touch.putSamples(frames, static_cast<unsigned>(count));
}

void finish_stretch(Stretcher &stretcher) {
    stretcher.touch.flush();
}

void take_stretched(Stretcher &stretcher, std::vector<float> &out) {
    const std::size_t ready = stretcher.touch.numSamples();
    if (ready == 0)
        return;
    const std::size_t old_size = out.size();
    // With 2 channels and 100 frames ready, this adds room for 200 floats after the existing ones.
    out.resize(old_size + ready * static_cast<std::size_t>(stretcher.channels));
    const std::size_t got =
        stretcher.touch.receiveSamples(out.data() + old_size, static_cast<unsigned>(ready));
    // Drops the zeros left by the first resize if fewer frames arrived.
    out.resize(old_size + got * static_cast<std::size_t>(stretcher.channels));
}

} // namespace parlowen

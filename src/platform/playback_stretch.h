#pragma once
// Playing sound faster with its pitch kept: SoundTouch's time stretch, on interleaved float frames.
// One thread at a time uses a stretcher.

#include <cstddef>
#include <memory>
#include <vector>

namespace parlowen {

struct Stretcher;
struct StretcherDeleter {
    void operator()(Stretcher *stretcher) const;
};
using StretcherPtr = std::unique_ptr<Stretcher, StretcherDeleter>;

// A stretcher for frames of `channels` channels (1 to 16) at `rate` that plays them `speed` times
// as fast (0.5 to 4): about count / speed frames come out for count put in, beginning with the
// first frame put in, at the same pitch.
StretcherPtr make_stretcher(int channels, int rate, double speed);

// Puts `count` frames in.
void stretch_frames(Stretcher &stretcher, const float *frames, std::size_t count);

// Ends the input: the frames still held come out, followed by a little silence.
void finish_stretch(Stretcher &stretcher);

// Appends every frame ready to `out`.
void take_stretched(Stretcher &stretcher, std::vector<float> &out);

} // namespace parlowen

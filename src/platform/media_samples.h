#pragma once
// The sample buffer's growth, the same on every system. Internal to the two media files.

#include <cstddef>
#include <vector>

namespace parlowen {

// Adds `count` samples at the end of `buffer` for a read to fill (their values unspecified) and
// gives where they start. The buffer grows only when its spare room is too small for them, and
// then to at least twice its room, so that a buffer given too little room once does not move
// again with every read.
float *append_samples(std::vector<float> &buffer, std::size_t count);

} // namespace parlowen

#pragma once
// Test helpers for played sound, on interleaved float frames: where a short piece of it lies in a
// reference decoding (by normalised cross-correlation of one channel), the pitch of a tone (by its
// rising zero crossings), and raw float files such as SDL's disk audio driver writes.

#include "test_env.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace parlowen::test {

struct Frames {
    std::vector<float> samples;
    int channels = 2;
    std::size_t count() const { return samples.size() / static_cast<std::size_t>(channels); }
    float at(std::size_t frame, int channel) const {
        return samples[frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
    }
};

// Whole frames of 32-bit floats in `bytes` of `channels` channels.
inline std::size_t whole_frames(std::uintmax_t bytes, int channels) {
    return static_cast<std::size_t>(bytes) / (sizeof(float) * static_cast<std::size_t>(channels));
}

// A raw file of 32-bit floats in this machine's order, as far as it has been written.
inline Frames read_float_file(const std::filesystem::path &path, int channels) {
    const std::string bytes = read_file(path);
    Frames frames{
        std::vector<float>(whole_frames(bytes.size(), channels) * static_cast<std::size_t>(channels)),
        channels};
    std::memcpy(frames.samples.data(), bytes.data(), frames.samples.size() * sizeof(float));
    return frames;
}

inline std::size_t float_file_frames(const std::filesystem::path &path, int channels) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    return error ? 0 : whole_frames(bytes, channels);
}

// The first frame at or after `from` with a sample louder than silence; none when there is none.
inline std::optional<std::size_t> first_sound(const Frames &frames, std::size_t from = 0) {
    for (std::size_t i = from * static_cast<std::size_t>(frames.channels); i < frames.samples.size(); ++i)
        if (std::abs(frames.samples[i]) > 1e-3f)
            return i / static_cast<std::size_t>(frames.channels);
    return std::nullopt;
}

// The loudest sample of frames [from, to).
inline float peak(const Frames &frames, std::size_t from, std::size_t to) {
    float loudest = 0;
    to = std::min(to, frames.count());
    for (std::size_t i = from * frames.channels; i < to * frames.channels; ++i)
        loudest = std::max(loudest, std::abs(frames.samples[i]));
    return loudest;
}

struct Match {
    std::size_t frame = 0;  // where in the reference the piece starts
    double correlation = 0; // 1 for the very same sound
};

// Where `length` frames of `piece` from `piece_from` on lie in `reference`, looked for among the
// starts [from, to), on channel `channel`.
inline Match find_piece(const Frames &piece, std::size_t piece_from, std::size_t length,
                        const Frames &reference, std::size_t from, std::size_t to, int channel = 0) {
    Match best;
    double piece_energy = 0;
    for (std::size_t i = 0; i < length; ++i)
        piece_energy += double(piece.at(piece_from + i, channel)) * piece.at(piece_from + i, channel);
    to = std::min(to, reference.count() - std::min(reference.count(), length));
    for (std::size_t start = from; start < to; ++start) {
        double product = 0, energy = 0;
        for (std::size_t i = 0; i < length; ++i) {
            const double r = reference.at(start + i, channel);
            product += r * piece.at(piece_from + i, channel);
            energy += r * r;
        }
        const double correlation = product / std::sqrt(std::max(piece_energy * energy, 1e-20));
        if (correlation > best.correlation)
            best = {start, correlation};
    }
    return best;
}

// The frequency of a tone on `channel` over frames [from, from + length), from the time between its
// first and last rising zero crossings (placed between samples).
inline double tone_hz(const Frames &frames, std::size_t from, std::size_t length, int rate, int channel) {
    std::optional<double> first, last;
    int crossings = 0;
    for (std::size_t i = from + 1; i < from + length && i < frames.count(); ++i) {
        const float a = frames.at(i - 1, channel), b = frames.at(i, channel);
        if (a < 0 && b >= 0) {
            const double at = static_cast<double>(i - 1) + a / (a - b);
            if (!first)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return (crossings - 1) * rate / (*last - *first);
}

} // namespace parlowen::test

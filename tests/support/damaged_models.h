#pragma once
// Damaged copies of the scripted tiny model (tests/fixtures/make_model.py), for the tests of the
// model file inspection and of loading: each copy must be refused before whisper.cpp's loader
// could crash on it, allocate gigabytes for it, or take it for a model with weights missing.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace parlowen::test {

// One way of damaging the model; `apply` changes a copy of its bytes.
struct ModelDamage {
    std::string name;
    std::function<void(std::string &)> apply;

    std::string applied_to(std::string model) const {
        apply(model);
        return model;
    }
};

namespace damage_detail {

inline void put_i32(std::string &bytes, std::size_t offset, std::int32_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value); // the file and this machine: little-endian
}

// Offsets in the tiny model (state 64, 80 mel bands), as make_model.py writes it.
constexpr std::size_t kVocabSize = 4, kAudioCtx = 8, kAudioState = 12, kAudioHeads = 16, kAudioLayers = 20,
                      kTextCtx = 24, kTextState = 28, kTextHeads = 32, kMels = 40, kFtype = 44,
                      kFilterMels = 48, kFilters = 56, kWordCount = kFilters + 80 * 201 * 4,
                      kFirstWord = kWordCount + 4;

// The start of the record of the tensor named `name` with `dims` dimensions.
inline std::size_t record_of(const std::string &model, const std::string &name, std::size_t dims) {
    return model.find(name) - 12 - 4 * dims;
}

} // namespace damage_detail

// `model` is the tiny model's bytes.
inline std::vector<ModelDamage> model_damages(const std::string &model) {
    using namespace damage_detail;
    using Bytes = std::string;
    const std::size_t first = record_of(model, "encoder.positional_embedding", 2);
    const std::size_t last = record_of(model, "decoder.blocks.0.cross_attn.out.bias", 1);
    const auto cut_at = [](std::size_t length) { return [length](Bytes &b) { b.resize(length); }; };
    const auto set = [](std::size_t offset, std::int32_t value) {
        return [offset, value](Bytes &b) { put_i32(b, offset, value); };
    };
    return {
        {"the magic only, then garbage", [](Bytes &b) { std::fill(b.begin() + 4, b.end(), '\x5a'); }},
        {"an unknown weight type", set(kFtype, 5)},
        {"the weight type ggml aborts on", set(kFtype, 4)},
        {"a negative weight type", set(kFtype, -1)},
        {"zero audio heads", set(kAudioHeads, 0)},
        {"zero text heads", set(kTextHeads, 0)},
        {"heads that do not divide the state", set(kAudioHeads, 3)},
        {"zero layers", set(kAudioLayers, 0)},
        {"a thousand layers", set(kAudioLayers, 1000)},
        {"a huge vocabulary", set(kVocabSize, 1 << 30)},
        {"a vocabulary of two billion words", set(kWordCount, 0x7fffffff)},
        {"a word longer than the file", set(kFirstWord, 0x7ffffff0)},
        {"a huge audio context", set(kAudioCtx, 1 << 24)},
        {"a huge text context", set(kTextCtx, 1 << 24)},
        {"text and audio states that differ", set(kTextState, 128)},
        {"a huge state", set(kAudioState, 1 << 28)},
        {"mel filters of another size", set(kFilterMels, 81)},
        {"mel bands without filters", set(kMels, 128)},
        {"cut inside the magic", cut_at(2)},
        {"cut inside the header", cut_at(30)},
        {"cut to 2 KB", cut_at(2048)},
        {"cut inside the vocabulary", cut_at(kFirstWord + 1000)},
        {"cut at the first tensor", cut_at(first)},
        {"cut inside the first tensor record", cut_at(first + 6)},
        {"cut at a quarter", cut_at(model.size() / 4)},
        {"cut in the middle", cut_at(model.size() / 2)},
        {"the last tensor past the end", cut_at(model.size() - 1)},
        {"the last tensor missing", cut_at(last)},
        {"a tensor with seven dimensions", set(first, 7)},
        {"a tensor name longer than the file", set(first + 4, 0x7fffffff)},
        {"an empty tensor name", set(first + 4, 0)},
        {"a tensor of an unknown type", set(first + 8, 99)},
        {"a tensor of a removed type", set(first + 8, 4)},
        {"a tensor of another size per element", set(first + 8, 1)},
        {"a tensor of the wrong shape", set(first + 12, 65)},
        {"an unknown tensor", [first](Bytes &b) { b[first + 20] = 'X'; }},
        {"a tensor twice", [last](Bytes &b) { b += b.substr(last); }},
        {"garbage after the last tensor", [](Bytes &b) { b += Bytes(64, '\x7f'); }},
    };
}

} // namespace parlowen::test

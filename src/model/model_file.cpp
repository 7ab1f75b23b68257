// Sections: ggml's types, reading, the expected tensors, the inspection.

#include "model/model_file.h"

#include "platform/regular_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <vector>

namespace parlowen {

// --- ggml's types ---------------------------------------------------------------------------

namespace {

constexpr std::int32_t kF32 = 0;
constexpr std::int32_t kF16 = 1;

// Indexed by ggml's type number; {0, 0} marks a number that is unused or whose support ggml has
// removed. The model tests compare this table with the library's own.
constexpr std::array<WeightLayout, 42> kLayouts{{
    {1, 4},    {1, 2},    {32, 18},   {32, 20},   {0, 0},     {0, 0},     {32, 22},   {32, 24},  {32, 34},
    {32, 36},  {256, 84}, {256, 110}, {256, 144}, {256, 176}, {256, 210}, {256, 292}, {256, 66}, {256, 74},
    {256, 98}, {256, 50}, {32, 18},   {256, 110}, {256, 82},  {256, 136}, {1, 1},     {1, 2},    {1, 4},
    {1, 8},    {1, 8},    {256, 56},  {1, 2},     {0, 0},     {0, 0},     {0, 0},     {256, 54}, {256, 66},
    {0, 0},    {0, 0},    {0, 0},     {32, 17},   {64, 36},   {128, 18},
}};

// The model's weight type for its `ftype` field, as whisper.cpp maps it (ggml aborts the process
// for any other value). The thousands count the quantisation version and do not matter here.
std::optional<std::int32_t> weight_type_of(std::int32_t ftype) {
    if (ftype < 0)
        return std::nullopt;
    switch (ftype % 1000) {
    case 0: return 0;   // F32
    case 1: return 1;   // F16
    case 2: return 2;   // Q4_0
    case 3: return 3;   // Q4_1
    case 7: return 8;   // Q8_0
    case 8: return 6;   // Q5_0
    case 9: return 7;   // Q5_1
    case 10: return 10; // Q2_K
    case 11: return 11; // Q3_K
    case 12: return 12; // Q4_K
    case 13: return 13; // Q5_K
    case 14: return 14; // Q6_K
    case 15: return 16; // IQ2_XXS
    case 16: return 17; // IQ2_XS
    case 17: return 18; // IQ3_XXS
    case 18: return 19; // IQ1_S
    case 19: return 20; // IQ4_NL
    case 20: return 21; // IQ3_S
    case 21: return 22; // IQ2_S
    case 22: return 23; // IQ4_XS
    case 23: return 29; // IQ1_M
    case 24: return 30; // BF16
    case 25: return 39; // MXFP4
    case 26: return 40; // NVFP4
    case 27: return 41; // Q1_0
    default: return std::nullopt;
    }
}

} // namespace

std::optional<WeightLayout> weight_layout(std::int32_t type) {
    if (type < 0 || static_cast<std::size_t>(type) >= kLayouts.size() || kLayouts[type].bytes == 0)
        return std::nullopt;
    return kLayouts[type];
}

// --- reading --------------------------------------------------------------------------------

void ModelStructure::record(std::uint64_t offset, const unsigned char *data, std::size_t size) {
    if (size == 0)
        return;
    // Reads follow one another in the file: one that starts where the last ended extends it.
    if (!pieces_.empty() && pieces_.back().offset + pieces_.back().size == offset)
        pieces_.back().size += size;
    else
        pieces_.push_back({offset, bytes_.size(), size});
    bytes_.insert(bytes_.end(), data, data + size);
}

bool ModelStructure::restore(std::uint64_t offset, unsigned char *data, std::size_t size) const {
    const std::uint64_t end = offset + size;
    // The first piece that ends after `offset`.
    auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                                  [](std::uint64_t at, const Piece &p) { return at < p.offset + p.size; });
    bool same = true;
    for (; piece != pieces_.end() && piece->offset < end; ++piece) {
        const std::uint64_t from = std::max(offset, piece->offset);
        const std::uint64_t to = std::min(end, piece->offset + piece->size);
        const unsigned char *want = bytes_.data() + piece->start + (from - piece->offset);
        unsigned char *have = data + (from - offset);
        const auto count = static_cast<std::size_t>(to - from);
        if (std::memcmp(have, want, count) != 0) {
            same = false;
            std::memcpy(have, want, count);
        }
    }
    return same;
}

namespace {

// Reads exactly `count` bytes at `offset` of the source, or fails.
using ReadExactly = std::function<bool(std::uint64_t offset, unsigned char *into, std::size_t count)>;

// A forward reader over a source of known length, through a small window so that the many short
// records of a vocabulary cost few reads. Every read and skip is checked against the length first.
class Cursor {
  public:
    Cursor(std::uint64_t length, ReadExactly read, ModelStructure *structure = nullptr)
        : length_(length), read_(std::move(read)), structure_(structure) {}

    std::uint64_t remaining() const { return length_ - position_; }

    bool skip(std::uint64_t count) {
        if (count > remaining())
            return false;
        position_ += count;
        return true;
    }

    bool read(void *into, std::size_t count) {
        if (count > remaining())
            return false;
        auto *out = static_cast<unsigned char *>(into);
        unsigned char *const first = out;
        const std::uint64_t at = position_;
        const std::size_t asked = count;
        while (count > 0) {
            if (position_ < window_start_ || position_ >= window_start_ + window_.size()) {
                const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, remaining()));
                window_.resize(size);
                if (!read_(position_, window_.data(), size))
                    return false;
                window_start_ = position_;
            }
            const auto offset = static_cast<std::size_t>(position_ - window_start_);
            const std::size_t part = std::min(count, window_.size() - offset);
            std::memcpy(out, window_.data() + offset, part);
            out += part;
            count -= part;
            position_ += part;
        }
        if (structure_)
            structure_->record(at, first, asked);
        return true;
    }

    // A little-endian 32-bit field, as the file stores every number.
    bool read_u32(std::uint32_t &value) {
        unsigned char bytes[4];
        if (!read(bytes, sizeof bytes))
            return false;
        value = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
        return true;
    }
    bool read_i32(std::int32_t &value) {
        std::uint32_t bits = 0;
        if (!read_u32(bits))
            return false;
        value = static_cast<std::int32_t>(bits);
        return true;
    }

  private:
    static constexpr std::size_t kWindow = 64 * 1024;
    std::uint64_t length_;
    ReadExactly read_;
    ModelStructure *structure_;
    std::uint64_t position_ = 0;
    std::uint64_t window_start_ = 0;
    std::vector<unsigned char> window_;
};

// --- the expected tensors -------------------------------------------------------------------

struct Hparams {
    std::int32_t n_vocab, n_audio_ctx, n_audio_state, n_audio_head, n_audio_layer, n_text_ctx, n_text_state,
        n_text_head, n_text_layer, n_mels, ftype;
};

struct ExpectedTensor {
    std::int32_t type = kF32;
    std::array<std::int64_t, 3> ne{1, 1, 1};
    bool seen = false;

    std::int64_t elements() const { return ne[0] * ne[1] * ne[2]; }
    // ggml_nbytes of such a tensor: whole blocks along the first dimension.
    std::uint64_t bytes() const {
        const WeightLayout layout = *weight_layout(type);
        return static_cast<std::uint64_t>(ne[0] / layout.block) * layout.bytes * ne[1] * ne[2];
    }
};

// The tensors whisper.cpp creates for these numbers, by name, with the types and shapes its loader
// will read into.
std::map<std::string, ExpectedTensor> expected_tensors(const Hparams &h, std::int32_t wtype) {
    const std::int32_t vtype = wtype == kF32 ? kF32 : kF16; // the convolutions' type
    const std::int64_t as = h.n_audio_state, ts = h.n_text_state;
    std::map<std::string, ExpectedTensor> t;
    t["encoder.positional_embedding"] = {kF32, {as, h.n_audio_ctx, 1}};
    t["encoder.conv1.weight"] = {vtype, {3, h.n_mels, as}};
    t["encoder.conv1.bias"] = {kF32, {1, as, 1}};
    t["encoder.conv2.weight"] = {vtype, {3, as, as}};
    t["encoder.conv2.bias"] = {kF32, {1, as, 1}};
    t["encoder.ln_post.weight"] = {kF32, {as, 1, 1}};
    t["encoder.ln_post.bias"] = {kF32, {as, 1, 1}};
    t["decoder.positional_embedding"] = {kF32, {ts, h.n_text_ctx, 1}};
    t["decoder.token_embedding.weight"] = {wtype, {ts, h.n_vocab, 1}};
    t["decoder.ln.weight"] = {kF32, {ts, 1, 1}};
    t["decoder.ln.bias"] = {kF32, {ts, 1, 1}};

    // One attention or MLP block's tensors under `prefix`, in a state of `s` values.
    auto block = [&t, wtype](const std::string &prefix, std::int64_t s, bool cross) {
        t[prefix + "mlp_ln.weight"] = {kF32, {s, 1, 1}};
        t[prefix + "mlp_ln.bias"] = {kF32, {s, 1, 1}};
        t[prefix + "mlp.0.weight"] = {wtype, {s, 4 * s, 1}};
        t[prefix + "mlp.0.bias"] = {kF32, {4 * s, 1, 1}};
        t[prefix + "mlp.2.weight"] = {wtype, {4 * s, s, 1}};
        t[prefix + "mlp.2.bias"] = {kF32, {s, 1, 1}};
        for (const char *attn : {"attn", "cross_attn"}) {
            if (!cross && std::strcmp(attn, "cross_attn") == 0)
                continue;
            const std::string a = prefix + attn;
            t[a + "_ln.weight"] = {kF32, {s, 1, 1}};
            t[a + "_ln.bias"] = {kF32, {s, 1, 1}};
            for (const char *projection : {".query", ".key", ".value", ".out"}) {
                t[a + projection + ".weight"] = {wtype, {s, s, 1}};
                if (std::strcmp(projection, ".key") != 0) // the key projection has no bias
                    t[a + projection + ".bias"] = {kF32, {s, 1, 1}};
            }
        }
    };
    for (int i = 0; i < h.n_audio_layer; ++i)
        block("encoder.blocks." + std::to_string(i) + ".", as, false);
    for (int i = 0; i < h.n_text_layer; ++i)
        block("decoder.blocks." + std::to_string(i) + ".", ts, true);
    return t;
}

// --- the inspection -------------------------------------------------------------------------

constexpr std::uint32_t kGgmlMagic = 0x67676d6c;

// The ranges the recogniser works with. The vocabulary sizes are the three whisper.cpp knows
// (English only, multilingual, and with Cantonese); other sizes would make it look up languages and
// timestamps that do not exist. Audio positions beyond 1500 and text positions beyond 448 exist in
// no model and would only cost memory; fewer than 8 text positions leave no room for the prompt.
// State, heads and layers are bounded well above the largest model so that no product overflows,
// and heads also because each costs memory in proportion to the audio context squared.
constexpr std::int32_t kVocabSizes[] = {51864, 51865, 51866};
constexpr std::int32_t kMaxAudioCtx = 1500;
constexpr std::int32_t kMinTextCtx = 8, kMaxTextCtx = 448;
constexpr std::int32_t kMaxState = 8192, kMaxHeads = 32, kMaxLayers = 64, kMaxMels = 512;
constexpr std::int32_t kFftBins = 201; // the spectrogram's bins: 1 + 400 / 2
// Longer than any tensor name: such a record cannot name a tensor of the model.
constexpr std::int32_t kMaxNameLength = 256;
// Each tensor record holds at least its three fields, one dimension and a one-byte name.
constexpr std::uint64_t kSmallestRecord = 4 * 4 + 1;

std::optional<ModelFault> fault(std::string reason) {
    return ModelFault{std::move(reason)};
}

bool within(std::int32_t value, std::int32_t low, std::int32_t high) {
    return value >= low && value <= high;
}

std::optional<ModelFault> check_hparams(const Hparams &h) {
    if (std::find(std::begin(kVocabSizes), std::end(kVocabSizes), h.n_vocab) == std::end(kVocabSizes))
        return fault("unknown vocabulary size " + std::to_string(h.n_vocab));
    if (!within(h.n_audio_ctx, 1, kMaxAudioCtx) || !within(h.n_text_ctx, kMinTextCtx, kMaxTextCtx))
        return fault("context length out of range");
    if (!within(h.n_audio_state, 1, kMaxState) || h.n_text_state != h.n_audio_state)
        return fault("state size out of range");
    if (!within(h.n_audio_head, 1, kMaxHeads) || !within(h.n_text_head, 1, kMaxHeads) ||
        h.n_audio_state % h.n_audio_head != 0 || h.n_text_state % h.n_text_head != 0)
        return fault("head count out of range");
    if (!within(h.n_audio_layer, 1, kMaxLayers) || !within(h.n_text_layer, 1, kMaxLayers))
        return fault("layer count out of range");
    if (!within(h.n_mels, 1, kMaxMels))
        return fault("mel band count out of range");
    const auto wtype = weight_type_of(h.ftype);
    if (!wtype)
        return fault("unknown weight type " + std::to_string(h.ftype));
    // Rows of weights are stored in whole blocks.
    if (h.n_audio_state % static_cast<std::int32_t>(weight_layout(*wtype)->block) != 0)
        return fault("state size does not fit the weight type");
    return std::nullopt;
}

std::optional<ModelFault> check_tensor_record(Cursor &in, std::map<std::string, ExpectedTensor> &expected) {
    std::int32_t n_dims = 0, name_length = 0, ttype = 0;
    if (!in.read_i32(n_dims) || !in.read_i32(name_length) || !in.read_i32(ttype))
        return fault("the file ends inside a tensor record");
    if (!within(n_dims, 1, 4))
        return fault("a tensor has " + std::to_string(n_dims) + " dimensions");
    std::array<std::int64_t, 4> ne{1, 1, 1, 1};
    std::int64_t elements = 1;
    for (int i = 0; i < n_dims; ++i) {
        std::int32_t n = 0;
        if (!in.read_i32(n))
            return fault("the file ends inside a tensor record");
        if (n < 1)
            return fault("a tensor has an empty dimension");
        ne[i] = n;
        elements *= n; // both factors are below 2^31, so the product cannot overflow
        if (elements > std::numeric_limits<std::int32_t>::max())
            return fault("a tensor is too large");
    }
    if (!within(name_length, 1, kMaxNameLength))
        return fault("a tensor name of length " + std::to_string(name_length));
    std::string name(static_cast<std::size_t>(name_length), '\0');
    if (!in.read(name.data(), name.size()))
        return fault("the file ends inside a tensor record");
    const auto it = expected.find(name);
    if (it == expected.end())
        return fault("unknown tensor in the file");
    ExpectedTensor &want = it->second;
    if (want.seen)
        return fault("tensor '" + name + "' appears twice");
    want.seen = true;
    if (ne[0] != want.ne[0] || ne[1] != want.ne[1] || ne[2] != want.ne[2] || elements != want.elements())
        return fault("tensor '" + name + "' has the wrong shape");
    // The loader accepts a stored type whose bytes per element match the tensor's own type.
    const auto stored = weight_layout(ttype);
    const std::uint64_t bytes = want.bytes();
    if (!stored ||
        static_cast<std::uint64_t>(elements) * stored->bytes / weight_layout(want.type)->block != bytes)
        return fault("tensor '" + name + "' has the wrong type");
    if (!in.skip(bytes))
        return fault("the file ends inside tensor '" + name + "'");
    return std::nullopt;
}

std::optional<ModelFault> inspect(Cursor &in) {
    std::uint32_t magic = 0;
    if (!in.read_u32(magic) || magic != kGgmlMagic)
        return fault("not a ggml model file");
    Hparams h{};
    for (std::int32_t *field :
         {&h.n_vocab, &h.n_audio_ctx, &h.n_audio_state, &h.n_audio_head, &h.n_audio_layer, &h.n_text_ctx,
          &h.n_text_state, &h.n_text_head, &h.n_text_layer, &h.n_mels, &h.ftype})
        if (!in.read_i32(*field))
            return fault("the file ends inside its header");
    if (auto failed = check_hparams(h))
        return failed;

    std::int32_t filter_mels = 0, filter_bins = 0;
    if (!in.read_i32(filter_mels) || !in.read_i32(filter_bins))
        return fault("the file ends inside its header");
    if (filter_mels != h.n_mels || filter_bins != kFftBins)
        return fault("mel filters of the wrong size");
    if (!in.skip(static_cast<std::uint64_t>(filter_mels) * filter_bins * sizeof(float)))
        return fault("the file ends inside the mel filters");

    std::int32_t words = 0;
    if (!in.read_i32(words))
        return fault("the file ends before the vocabulary");
    if (!within(words, 0, h.n_vocab))
        return fault("a vocabulary of " + std::to_string(words) + " words");
    for (std::int32_t i = 0; i < words; ++i) {
        std::uint32_t length = 0;
        if (!in.read_u32(length) || !in.skip(length))
            return fault("the file ends inside the vocabulary");
    }

    auto expected = expected_tensors(h, *weight_type_of(h.ftype));
    // A header that asks for more tensors than the rest of the file could hold fails here, before
    // any record is read.
    if (expected.size() * kSmallestRecord > in.remaining())
        return fault("the file ends before its tensors");
    // The loader reads records while a whole record header remains; fewer bytes end the file.
    while (in.remaining() >= 12)
        if (auto failed = check_tensor_record(in, expected))
            return failed;
    for (const auto &[name, tensor] : expected)
        if (!tensor.seen)
            return fault("tensor '" + name + "' is missing");
    return std::nullopt;
}

} // namespace

std::variant<ModelStructure, ModelFault> inspect_open_model_file(const RegularFile &file) noexcept {
    try {
        ModelStructure structure;
        Cursor in(
            file.length,
            [&file](std::uint64_t offset, unsigned char *into, std::size_t count) {
                return read_at(file, offset, into, count) == count;
            },
            &structure);
        if (auto failed = inspect(in))
            return *failed;
        return structure;
    } catch (...) {
        return *fault("not enough memory to inspect the file");
    }
}

std::optional<ModelFault> inspect_model_file(const std::filesystem::path &file) noexcept {
    const auto opened = open_regular_file(file);
    if (!opened)
        return fault("not a readable file");
    auto inspected = inspect_open_model_file(*opened);
    if (auto *failed = std::get_if<ModelFault>(&inspected))
        return std::move(*failed);
    return std::nullopt;
}

std::optional<ModelFault> inspect_model_bytes(std::span<const unsigned char> bytes) noexcept {
    try {
        Cursor in(bytes.size(), [bytes](std::uint64_t offset, unsigned char *into, std::size_t count) {
            std::memcpy(into, bytes.data() + offset, count);
            return true;
        });
        return inspect(in);
    } catch (...) {
        return fault("not enough memory to inspect the file");
    }
}

} // namespace parlowen

#pragma once
// Whether a file holds a speech model that the recogniser can be handed safely.
//
// whisper.cpp's loader believes every number in a model file: a head count of zero divides by
// zero, an unknown weight type aborts the process, a vocabulary or tensor record that claims
// gigabytes is allocated before it is read, and a file that ends early "loads" with weights left
// unset. So a file is inspected before the loader sees it: the header's numbers must lie in the
// ranges the recogniser works with, and the mel filters, every vocabulary record and every tensor
// record must lie within the file, with exactly the tensors these numbers imply, each of the shape
// and size the loader will read. A file that passes is still the loader's to accept or refuse.
//
// The inspection reads the header, the vocabulary's length fields and each tensor's record and
// skips all data: some milliseconds and some kilobytes of memory, whatever the file holds.
// The functions may be called from any thread, on any bytes, and never throw.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace parlowen {

struct RegularFile;

// Why a file cannot be given to the recogniser, as a short lower-case phrase such as "the file
// ends inside tensor 'decoder.ln.weight'".
struct ModelFault {
    std::string reason;
    bool operator==(const ModelFault &) const = default;
};

// The fault that keeps `file` from being loaded, or nothing when it may be loaded. A missing or
// unreadable file and anything but a regular file (judged without blocking) are faults too.
[[nodiscard]] std::optional<ModelFault> inspect_model_file(const std::filesystem::path &file) noexcept;

// What an inspection read of a file's structure: every number and name the loader acts on (the
// header, the mel filters' and the vocabulary's lengths, each tensor's record), by offset. The rest
// (the filters' values, the words' letters, the weights) is data that cannot mislead the loader.
// A load that reads the file again lays these bytes over what it reads, so that the loader sees
// exactly the structure that passed, even when the file changed since; and it learns whether the
// file still held them.
class ModelStructure {
  public:
    // Lays the structure's bytes within [offset, offset + size) over `data`; gives false when any
    // of them differed from what `data` held.
    bool restore(std::uint64_t offset, unsigned char *data, std::size_t size) const;

    // For the inspection: `size` bytes at `offset` were read as structure, in file order.
    void record(std::uint64_t offset, const unsigned char *data, std::size_t size);

  private:
    struct Piece {
        std::uint64_t offset = 0; // in the file
        std::size_t start = 0;    // in bytes_
        std::size_t size = 0;
    };
    std::vector<Piece> pieces_; // in file order, not touching one another
    std::vector<unsigned char> bytes_;
};

// Inspects a file already open for reading, through that descriptor only, with its length when it
// was opened; gives the structure read, for loading from the same file, or the fault.
[[nodiscard]] std::variant<ModelStructure, ModelFault>
inspect_open_model_file(const RegularFile &file) noexcept;

// The same for a model file's bytes held in memory.
[[nodiscard]] std::optional<ModelFault> inspect_model_bytes(std::span<const unsigned char> bytes) noexcept;

// How ggml stores the values of one of its type numbers: elements per block and bytes per block.
// Nothing for a number it does not know or no longer supports.
struct WeightLayout {
    std::uint32_t block = 1;
    std::uint32_t bytes = 0;
    bool operator==(const WeightLayout &) const = default;
};
std::optional<WeightLayout> weight_layout(std::int32_t type);

} // namespace parlowen

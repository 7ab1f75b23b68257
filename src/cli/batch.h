#pragma once
// parlowen-cli's batch work: a list of files read from a file, the share of it that one of several
// tasks takes, where each file's outputs go and whether they are already there. Tasks of a cluster
// job each run the program over the same list with their own share; what every task computes from
// the list (the shares, the output names) depends on the list alone, never on which task asks or
// on what is done already.
//
// Sections: options, the list, shares, outputs.

#include "transcript/export.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace parlowen {

// --- options --------------------------------------------------------------------------------

// Share `index` of `count`, counted from 0: a job array's task numbers 0 to count - 1.
struct Shard {
    int index = 0;
    int count = 1;
    bool operator==(const Shard &) const = default;
};

struct BatchOptions {
    std::optional<std::filesystem::path> files_from; // --files-from; "-" is the standard input
    bool null_separated = false;                     // --null
    std::optional<Shard> shard;                      // --shard K/N
    std::optional<std::filesystem::path> output_dir; // --output-dir
    std::optional<std::filesystem::path> base;       // --base; the working directory when absent
    bool skip_done = false;                          // --skip-done
    int threads = 0;                                 // --threads; 0: what the process may use

    // A batch run names its outputs after their media files alone, replaces them, writes them
    // for a file without speech too (so that the file counts as done) and ends with a summary.
    bool is_batch() const { return files_from || shard || output_dir || base || skip_done || null_separated; }
};

// The options' help lines, for the program's --help.
extern const char *const kBatchHelp;

// Takes the batch option at args[i] with its value, moving `i` past the value. Gives false when
// args[i] is not a batch option, and an error text for a usage error.
std::variant<bool, std::string> take_batch_option(const std::vector<std::string> &args, std::size_t &i,
                                                  BatchOptions &options);

// A usage error in how the options go together, once all are read; `saving` is whether any
// --save was given.
std::optional<std::string> check_batch_options(const BatchOptions &options, bool saving);

// "K/N" with 0 <= K < N, both decimal; an error text otherwise.
std::variant<Shard, std::string> parse_shard(std::string_view text);

// --- the list -------------------------------------------------------------------------------

// The entries of a list: one per line (a line break, optionally after a carriage return, ends
// each) or, `null_separated`, ended by NUL bytes. Empty entries are left out; nothing else is
// changed, so names with spaces at either end stay as they are.
std::vector<std::string> split_file_list(std::string_view text, bool null_separated);

// Reads the list at `path` ("-": the standard input) and gives its entries as paths (UTF-8 text on
// every system), or the reason it cannot be read.
std::variant<std::vector<std::filesystem::path>, std::string>
read_file_list(const std::filesystem::path &path, bool null_separated);

// The files absolute against the working directory and without "." and ".." steps, each once
// (the first time it is named), in the order given.
std::vector<std::filesystem::path> distinct_files(const std::vector<std::filesystem::path> &files);

// --- shares ---------------------------------------------------------------------------------

struct SizedFile {
    std::filesystem::path path;
    std::uint64_t size = 0; // 0 for a file that is missing or cannot be read
};

// Each file counts as its size plus this much, so that empty and missing files spread over the
// shares instead of all landing in the lightest one.
inline constexpr std::uint64_t kFileCost = 256 * 1024;

// The share of each file (0 to count - 1), balancing the shares' total cost: the files in
// descending order of cost (ties by their paths' text), each to the share with the least cost so
// far (ties to the lower number). The result depends on the set of files alone, not on their order.
std::vector<int> assign_shares(const std::vector<SizedFile> &files, int count);

// The positions in `files` of the files of `shard`, in the order given; each file's size is looked
// up on the disk.
std::vector<std::size_t> files_of_shard(const std::vector<std::filesystem::path> &files, Shard shard);

// --- outputs --------------------------------------------------------------------------------

// Where a file's outputs go, without their extension ("/out/2024/Talk" for "Talk.srt" and
// "Talk.vtt"), or why they cannot go anywhere.
using OutputStem = std::variant<std::filesystem::path, std::string>;

// The output stems of `files` (absolute), in their order: beside each file, or with `output_dir`
// under it at the file's folder relative to `base` (the working directory when absent). A stem is
// the file's name without its extension; where two files of the list would share a stem (case
// not counted, for the systems that ignore it), each of them keeps its whole name instead
// ("Talk.mp3.srt", "Talk.wav.srt"). A file outside `base` gets an error text.
std::vector<OutputStem> output_stems(const std::vector<std::filesystem::path> &files,
                                     const std::optional<std::filesystem::path> &output_dir,
                                     const std::optional<std::filesystem::path> &base);

// The output in `format` of the file whose outputs have `stem`.
std::filesystem::path output_path(const std::filesystem::path &stem, ExportFormat format);

// True when each output asked for is a regular file under its final name: a file is written under
// a temporary name and renamed only once whole, so a final name never holds part of one.
bool outputs_complete(const std::filesystem::path &stem, const std::vector<ExportFormat> &formats);

} // namespace parlowen

/*
 * Turns command-line options and a list of names into the files one batch task works on and the
 * places their outputs go. Options are gathered one argument at a time and then tested together,
 * since some make sense only beside others. Names from a list are split, then made absolute and
 * distinct; this comes before the output folders are worked out, because those compare paths as
 * text. Tasks share out the files without talking to each other: a task computes the whole
 * division and keeps its own part. Problems with options, lists or folders come back as text for
 * the caller to show.
 */
#include "cli/batch.h"

#include "util/path_text.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <numeric>
#include <queue>
#include <set>
#include <sstream>
#include <system_error>

namespace parlowen {

namespace fs = std::filesystem;

// --- options --------------------------------------------------------------------------------

const char *const kBatchHelp =
    "\n"
    "Batches, for archives and cluster jobs:\n"
    "  --files-from LIST    also transcribe the files named in LIST, one per line (- reads the\n"
    "                       standard input); relative names are taken from the working directory\n"
    "  --null               the names in LIST end with a NUL byte instead of a line break\n"
    "  --shard K/N          only the K-th of N shares of the files, K counted from 0 (0 <= K < N);\n"
    "                       every task that reads the same list gets its own share, the shares\n"
    "                       balanced by file size\n"
    "  --output-dir DIR     save under DIR, in the file's folder relative to --base\n"
    "  --base FOLDER        the folder whose layout DIR repeats (default: the working directory)\n"
    "  --skip-done          pass over files whose saved files are all there already\n"
    "  --threads N          the recogniser's threads (default: the processors this process may use)\n"
    "In a batch each saved file is named after its media file (Talk.srt), replaces an earlier one of\n"
    "that name and appears whole or not at all; a file without speech saves empty files, so that it\n"
    "counts as done. The run ends with a summary line; a file that fails does not stop the others.\n";

namespace {

// The value after args[i], moving `i` onto it; nothing when there is none.
std::optional<std::string> take_value(const std::vector<std::string> &args, std::size_t &i) {
    // An empty argument counts as a missing value, and `i` stays where it was in both cases.
    if (i + 1 == args.size() || args[i + 1].empty())
        return std::nullopt;
    return args[++i];
}

// The whole text must be a number: "3x" stops before the end, and blanks, a leading plus or a
// value too large for int are refused too. A minus sign is accepted, so callers test the range
// themselves.
std::optional<int> parse_count(std::string_view text) {
    int value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace

// Gives true when the argument was a batch option, false when it is none of these and the caller
// should try it elsewhere, and a text when its value is missing or wrong. After an option with a
// value, `i` stands on that value, so the caller's own step forward reaches the next argument.
std::variant<bool, std::string> take_batch_option(const std::vector<std::string> &args, std::size_t &i,
                                                  BatchOptions &options) {
    const std::string &arg = args[i];
    if (arg == "--null") {
        options.null_separated = true;
        return true;
    }
    if (arg == "--skip-done") {
        options.skip_done = true;
        return true;
    }
    // Foreign arguments are turned away before take_value, which would otherwise move `i` past the
    // argument after them. This test also lets the last branch below take "--threads" for granted,
    // so a new option with a value must be added in both places.
    if (arg != "--files-from" && arg != "--shard" && arg != "--output-dir" && arg != "--base" &&
        arg != "--threads")
        return false;
    const auto value = take_value(args, i);
    if (!value)
        return arg + " needs a value";
    if (arg == "--files-from") {
        options.files_from = path_from_utf8(*value);
    } else if (arg == "--shard") {
        auto shard = parse_shard(*value);
        if (auto *error = std::get_if<std::string>(&shard))
            return *error;
        options.shard = std::get<Shard>(shard);
    } else if (arg == "--output-dir") {
        options.output_dir = path_from_utf8(*value);
    } else if (arg == "--base") {
        options.base = path_from_utf8(*value);
    } else {
        const auto threads = parse_count(*value);
        if (!threads || *threads < 1 || *threads > 1024)
            return "--threads takes a number from 1 to 1024, not " + *value;
        options.threads = *threads;
    }
    return true;
}

// Run this once all arguments are read, because the options may come in any order. The first
// broken rule is the one told; nothing is returned when the options fit together.
std::optional<std::string> check_batch_options(const BatchOptions &options, bool saving) {
    if (options.skip_done && !saving)
        return "--skip-done needs --save: the saved files show which files are done";
    if (options.output_dir && !saving)
        return "--output-dir needs --save";
    if (options.base && !options.output_dir)
        return "--base needs --output-dir";
    if (options.null_separated && !options.files_from)
        return "--null needs --files-from";
    return std::nullopt;
}

// "2/8" gives index 2 of 8. "8/8" is refused because the index counts from 0, and "1/2/3" because
// the part after the first slash, "2/3", is no number. A Shard from here has a count of at least
// 1, which assign_shares relies on.
std::variant<Shard, std::string> parse_shard(std::string_view text) {
    const auto slash = text.find('/');
    const auto index = slash == std::string_view::npos ? std::nullopt : parse_count(text.substr(0, slash));
    const auto count = slash == std::string_view::npos ? std::nullopt : parse_count(text.substr(slash + 1));
    if (!index || !count || *count < 1 || *index < 0 || *index >= *count)
        return std::string(
                   "--shard takes K/N with 0 <= K < N (K counted from 0, as a job array's task numbers), "
                   "not ")
            .append(text);
    return Shard{*index, *count};
}

// --- the list -------------------------------------------------------------------------------

std::vector<std::string> split_file_list(std::string_view text, bool null_separated) {
    // With line breaks, "a\r\n\nb" gives "a" and "b": the blank line is dropped, and the last name
    // needs no line break after it.
    const char end = null_separated ? '\0' : '\n';
    std::vector<std::string> entries;
    while (!text.empty()) {
        const auto stop = text.find(end);
        std::string_view entry = text.substr(0, stop);
        text.remove_prefix(stop == std::string_view::npos ? text.size() : stop + 1);
        // In a NUL-separated list a carriage return belongs to the name and stays.
        if (!null_separated && !entry.empty() && entry.back() == '\r')
            entry.remove_suffix(1); // a list written on Windows
        if (!entry.empty())
            entries.emplace_back(entry);
    }
    return entries;
}

std::variant<std::vector<fs::path>, std::string> read_file_list(const fs::path &path, bool null_separated) {
    std::string text;
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        if (std::cin.bad())
            return std::string("the file list on the standard input couldn't be read");
    } else {
        std::error_code ec;
        // Asked first because on some systems a folder can be opened as a stream and fails only on
        // reading; this way the message names the real cause.
        if (fs::is_directory(path, ec))
            return std::string("the file list ").append(path_to_utf8(path)).append(" is a folder");
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        if (!in || !(content << in.rdbuf()) || in.bad())
            return std::string("the file list ").append(path_to_utf8(path)).append(" couldn't be read");
        text = std::move(content).str();
    }
    std::vector<fs::path> files;
    for (const auto &entry : split_file_list(text, null_separated))
        files.push_back(path_from_utf8(entry));
    return files;
}

// Keeps the first of equal paths, in the list's order. Paths are compared as text after "." and
// ".." are resolved, so "a/../b.mp3" and "b.mp3" are one file, while two links to the same file
// stay two.
std::vector<fs::path> distinct_files(const std::vector<fs::path> &files) {
    std::vector<fs::path> distinct;
    std::set<fs::path> seen;
    for (const auto &file : files) {
        std::error_code ec;
        fs::path absolute = fs::absolute(file, ec);
        // A path that can't be made absolute is kept as it was given, so the file isn't lost from
        // the batch.
        absolute = (ec ? file : absolute).lexically_normal();
        if (seen.insert(absolute).second)
            distinct.push_back(std::move(absolute));
    }
    return distinct;
}

// --- shares ---------------------------------------------------------------------------------

std::vector<int> assign_shares(const std::vector<SizedFile> &files, int count) {
    // Sorts indices instead of the files, so the result can be given in the order of `files`. The
    // largest file goes first, each to the share with the least load so far: sizes 50, 30 and 20
    // over two shares give 0, 1 and 1.
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The paths' text decides between files of one size, so that every task sorts alike.
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const auto &file : files)
        names.push_back(path_to_utf8(file.path));
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (files[a].size != files[b].size)
            return files[a].size > files[b].size;
        return names[a] < names[b];
    });
    using Load = std::pair<std::uint64_t, int>; // cost so far, share: the least of both comes first
    std::priority_queue<Load, std::vector<Load>, std::greater<>> shares;
    for (int share = 0; share < count; ++share)
        shares.push({0, share});
    std::vector<int> assigned(files.size(), 0);
    for (std::size_t i : order) {
        // The queue must not be empty here, so `count` has to be at least 1 when there are files.
        auto [load, share] = shares.top();
        shares.pop();
        assigned[i] = share;
        // The fixed cost per file makes the number of files count as well as their size. By size
        // alone, files of size 0 would all fall to the same share.
        shares.push({load + files[i].size + kFileCost, share});
    }
    return assigned;
}

// Gives positions in `files`, in rising order. The shares of different tasks fit together without
// gaps or overlaps only when the tasks see the same list, the same sizes and the same count.
std::vector<std::size_t> files_of_shard(const std::vector<fs::path> &files, Shard shard) {
    std::vector<SizedFile> sized;
    sized.reserve(files.size());
    for (const auto &file : files) {
        std::error_code ec;
        const std::uint64_t size = fs::is_regular_file(file, ec) ? fs::file_size(file, ec) : 0;
        // A file that is missing or can't be measured counts as size 0 but still belongs to a
        // share. The error is tested because file_size gives the largest possible number when it
        // fails.
        sized.push_back({file, ec ? 0 : size});
    }
    const auto shares = assign_shares(sized, shard.count);
    std::vector<std::size_t> mine;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (shares[i] == shard.index)
            mine.push_back(i);
    return mine;
}

// --- outputs --------------------------------------------------------------------------------

namespace {

// The stems' text with ASCII letters in lower case: two stems that differ only in case name one
// file where the file system ignores case.
std::string stem_key(const fs::path &stem) {
    std::string key = path_to_utf8(stem);
    for (char &c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// The folder a file's outputs go to, or why there is none.
std::variant<fs::path, std::string>
output_folder(const fs::path &file, const std::optional<fs::path> &output_dir, const fs::path &base) {
    if (!output_dir)
        return file.parent_path();
    // Works on the text of the paths alone, so both must be absolute and normalised. With the base
    // "/archive", the file "/archive/a/Talk.mp3" gives "a", and a file directly in the base gives
    // ".", which the normalising below removes.
    const fs::path relative = file.parent_path().lexically_relative(base);
    const auto first = relative.begin();
    // An empty result means there is no relative path, as between two drives. The first element is
    // compared whole, so a folder whose name merely begins with two dots is still inside.
    if (relative.empty() || (first != relative.end() && *first == ".."))
        return std::string("the file is not inside the base folder ")
            .append(path_to_utf8(base))
            .append(" (--base)");
    return (*output_dir / relative).lexically_normal();
}

} // namespace

// Gives one entry per file in the same order, either the output path without its extension or the
// reason there is none. "Talk.mp3" and "Talk.wav" in one folder would both be "Talk", so they
// become "Talk.mp3" and "Talk.wav".
std::vector<OutputStem> output_stems(const std::vector<fs::path> &files,
                                     const std::optional<fs::path> &output_dir,
                                     const std::optional<fs::path> &base) {
    std::error_code ec;
    fs::path base_folder = fs::absolute(base.value_or(fs::current_path(ec)), ec).lexically_normal();
    // The second test leaves a bare root such as "/" alone.
    if (!base_folder.has_filename() && base_folder.has_relative_path())
        base_folder = base_folder.parent_path(); // "/archive/" is "/archive"
    std::optional<fs::path> out_folder;
    if (output_dir)
        out_folder = fs::absolute(*output_dir, ec).lexically_normal();

    std::vector<OutputStem> stems;
    std::vector<bool> whole_name(files.size(), false);
    for (const auto &file : files) {
        auto folder = output_folder(file, out_folder, base_folder);
        if (auto *error = std::get_if<std::string>(&folder))
            stems.emplace_back(std::move(*error));
        else
            stems.emplace_back(std::get<fs::path>(folder) / file.stem());
    }
    // Files that would share a stem keep their whole names; a whole name may in turn meet another
    // file's stem ("a.mp3" and "a.mp3.wav"), so this repeats until no stem is shared.
    for (bool changed = true; changed;) {
        // Take "a.mp3", "a.wav" and "a.mp3.wav", with the stems "a", "a" and "a.mp3". The first
        // pass turns the two "a" into "a.mp3" and "a.wav"; the second finds "a.mp3" twice and
        // gives the third file its whole name; the third changes nothing. A file is renamed at
        // most once, so the loop ends.
        changed = false;
        std::map<std::string, std::vector<std::size_t>> by_key;
        // Files with an error in place of a stem take no part.
        for (std::size_t i = 0; i < files.size(); ++i)
            if (auto *stem = std::get_if<fs::path>(&stems[i]))
                by_key[stem_key(*stem)].push_back(i);
        for (const auto &[key, sharing] : by_key) {
            if (sharing.size() < 2)
                continue;
            for (std::size_t i : sharing) {
                if (whole_name[i])
                    continue;
                auto &stem = std::get<fs::path>(stems[i]);
                stem.replace_filename(files[i].filename());
                whole_name[i] = true;
                changed = true;
            }
        }
    }
    return stems;
}

// The extension is appended, not put in place of one: the stem "Talk.mp3" must give
// "Talk.mp3.srt", or files kept apart by their whole names would meet again.
fs::path output_path(const fs::path &stem, ExportFormat format) {
    fs::path path = stem;
    path += path_from_utf8(std::string(".").append(export_extension(format)));
    return path;
}

// Looks only at whether the files exist, not at their content or age, so an empty file counts as
// done. A file that can't be examined counts as missing, and an empty `formats` gives true.
bool outputs_complete(const fs::path &stem, const std::vector<ExportFormat> &formats) {
    return std::all_of(formats.begin(), formats.end(), [&](ExportFormat format) {
        std::error_code ec;
        return fs::is_regular_file(output_path(stem, format), ec);
    });
}

} // namespace parlowen

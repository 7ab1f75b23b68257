// Linux: the program's segments from the dynamic linker's list, each page's state from
// /proc/self/pagemap, and the unmapping by madvise(MADV_DONTNEED), which for an unchanged private
// file page drops only this process's mapping of it.

#include "platform/code_pages.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace parlowen {

namespace {

struct Range {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

std::uintptr_t page_size() {
    static const auto size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// The program's read-only loadable segments, shrunk to whole pages and kept clear of every page
// that also holds writable or relocated data.
std::vector<Range> read_only_ranges() {
    struct Found {
        std::vector<Range> read_only;
        std::vector<Range> writable;
    } found;
    dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *data) -> int {
            auto &segments = *static_cast<Found *>(data);
            const std::uintptr_t page = page_size();
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr) &header = info->dlpi_phdr[i];
                const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
                const std::uintptr_t end = begin + header.p_memsz;
                if (header.p_type == PT_GNU_RELRO || (header.p_type == PT_LOAD && (header.p_flags & PF_W)))
                    segments.writable.push_back({begin / page * page, (end + page - 1) / page * page});
                else if (header.p_type == PT_LOAD)
                    segments.read_only.push_back({(begin + page - 1) / page * page, end / page * page});
            }
            return 1; // the first entry is the program itself
        },
        &found);
    for (Range &range : found.read_only)
        for (const Range &writable : found.writable)
            if (writable.begin < range.end && writable.end > range.begin) {
                if (writable.begin <= range.begin)
                    range.begin = writable.end;
                else
                    range.end = writable.begin;
            }
    std::erase_if(found.read_only, [](const Range &range) { return range.begin >= range.end; });
    return found.read_only;
}

// The program's segments stay where they were loaded for the life of the process.
const std::vector<Range> &program_ranges() {
    static const std::vector<Range> ranges = read_only_ranges();
    return ranges;
}

constexpr std::uint64_t kPresent = std::uint64_t{1} << 63;
constexpr std::uint64_t kFileOrShared = std::uint64_t{1} << 61;

// Calls `page(address, entry)` for each page of the ranges with its pagemap entry; false when
// the map cannot be read.
template <typename PageFunction> bool for_each_page(const std::vector<Range> &ranges, PageFunction page) {
    const int map = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (map < 0)
        return false;
    const std::uintptr_t size = page_size();
    bool complete = true;
    std::vector<std::uint64_t> entries;
    for (const Range &range : ranges) {
        entries.resize((range.end - range.begin) / size);
        const auto bytes = static_cast<ssize_t>(entries.size() * sizeof(std::uint64_t));
        if (pread(map, entries.data(), static_cast<std::size_t>(bytes),
                  static_cast<off_t>(range.begin / size * sizeof(std::uint64_t))) != bytes) {
            complete = false;
            break;
        }
        for (std::size_t i = 0; i < entries.size(); ++i)
            page(range.begin + i * size, entries[i]);
    }
    close(map);
    return complete;
}

} // namespace

void release_program_code_pages() {
    const std::uintptr_t size = page_size();
    // Runs of pages that are mapped and still the file's own; a page written to (a breakpoint,
    // say) has become private memory and must keep its contents.
    std::vector<Range> unchanged;
    const bool read = for_each_page(program_ranges(), [&](std::uintptr_t address, std::uint64_t entry) {
        if ((entry & kPresent) == 0 || (entry & kFileOrShared) == 0)
            return;
        if (!unchanged.empty() && unchanged.back().end == address)
            unchanged.back().end += size;
        else
            unchanged.push_back({address, address + size});
    });
    if (!read)
        return;
    for (const Range &range : unchanged)
        madvise(reinterpret_cast<void *>(range.begin), range.end - range.begin, MADV_DONTNEED);
}

long mapped_program_code_pages() {
    long mapped = 0;
    const bool read = for_each_page(program_ranges(), [&](std::uintptr_t, std::uint64_t entry) {
        if (entry & kPresent)
            ++mapped;
    });
    return read ? mapped : -1;
}

} // namespace parlowen

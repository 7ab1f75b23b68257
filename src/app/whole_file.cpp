/*
 * Passes whole contents, as text, bytes or a freshly encoded image, to the one replacement
 * function.
 */
#include "app/whole_file.h"

#include "platform/replace_file.h"

namespace parlowen {

std::optional<std::string> write_whole_file(const std::filesystem::path &path, std::string_view bytes) {
    return replace_file(path, bytes);
}

std::optional<std::string> write_whole_file(const std::filesystem::path &path,
                                            std::span<const std::uint8_t> bytes) {
    // Only the pointer type changes; the bytes are not copied, and the length is passed along, so
    // zero bytes inside are kept.
    return replace_file(path, std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

std::optional<std::string> write_png_file(const std::filesystem::path &path, std::uint32_t width,
                                          std::uint32_t height, std::span<const std::uint8_t> rgba,
                                          PngCompression compression) {
    const std::vector<std::uint8_t> png = encode_png(width, height, rgba, compression);
    // An empty result means the encoding failed; returning here leaves a file already at `path`
    // untouched.
    if (png.empty())
        return std::string("the image could not be encoded");
    return write_whole_file(path, png);
}

} // namespace parlowen

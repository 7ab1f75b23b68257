/*
 * Extends the sample vector so that decoded audio can be written straight into its end.
 */
#include "platform/media_samples.h"

#include <algorithm>

namespace parlowen {

float *append_samples(std::vector<float> &buffer, std::size_t count) {
    const std::size_t old_size = buffer.size();
    // Capacity is never below size, so this subtraction cannot wrap.
    if (buffer.capacity() - old_size < count)
        buffer.reserve(std::max(buffer.capacity() * 2, old_size + count));
    buffer.resize(old_size + count);
    return buffer.data() + old_size;
}

} // namespace parlowen

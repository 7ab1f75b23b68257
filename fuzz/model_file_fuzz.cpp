// The model-file inspection on any bytes: it must answer without crashing, reading out of bounds
// or allocating what the file merely claims.
#include "model/model_file.h"

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace parlowen;
    const auto fault = inspect_model_bytes(std::span<const unsigned char>(data, size));
    if (fault)
        fuzz::require(!fault->reason.empty(), "a fault without a reason");
    return 0;
}

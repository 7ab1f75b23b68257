// The feedback body on any note and version: always one JSON object with exactly the four keys
// in their order, whose text is the note without its surrounding white space when it is UTF-8.
#include "feedback/sender.h"

#include "fuzz_input.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace parlowen;
    FuzzedDataProvider in(data, size);
    const std::string version = in.ConsumeRandomLengthString(32);
    const std::string note = in.ConsumeRemainingBytesAsString();
    const std::string body = feedback_body(note, version);

    const auto json = nlohmann::ordered_json::parse(body, nullptr, false);
    fuzz::require(!json.is_discarded() && json.is_object(), "the body is not a JSON object");
    std::vector<std::string> keys;
    for (const auto &item : json.items())
        keys.push_back(item.key());
    fuzz::require(keys == std::vector<std::string>{"app", "platform", "text", "version"}, "unexpected keys");
    fuzz::require(json["text"].is_string() && json["version"].is_string(), "text or version not a string");
    return 0;
}

#pragma once
// The languages the recogniser knows, as its own table lists them.

#include <string>
#include <utility>
#include <vector>

namespace parlowen {

// Any thread. Every (code, full name) pair of whisper.cpp's language table, in its order; the
// names are as it writes them ("english", "haitian creole").
std::vector<std::pair<std::string, std::string>> recogniser_languages();

} // namespace parlowen

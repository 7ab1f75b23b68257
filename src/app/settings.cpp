#include "app/settings.h"

#include "platform/paths.h"
#include "platform/regular_file.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <system_error>

namespace parlowen {

namespace fs = std::filesystem;

fs::path settings_file() {
    return data_folder() / "settings.json";
}

namespace {

// A SAX reader that accepts exactly one object whose known keys have the right types, each at
// most once; other keys may hold any valid JSON and may repeat.
class SettingsReader : public nlohmann::json_sax<nlohmann::json> {
  public:
    Settings result;

    bool null() override { return scalar(); }
    bool boolean(bool v) override {
        if (depth_ == 1 && (key_ == Key::AutoUpdate || key_ == Key::SkipSilence)) {
            (key_ == Key::AutoUpdate ? result.auto_update : result.skip_silence) = v;
            return true;
        }
        return scalar();
    }
    bool number_integer(number_integer_t v) override {
        // Only values written with a minus sign arrive here; "-0" is still zero.
        if (depth_ == 1 && key_ == Key::LastCheck && v == 0) {
            result.last_update_check = 0;
            return true;
        }
        return scalar();
    }
    bool number_unsigned(number_unsigned_t v) override {
        if (depth_ == 1 && key_ == Key::LastCheck) {
            result.last_update_check = v;
            return true;
        }
        return scalar();
    }
    bool number_float(number_float_t, const string_t &) override { return scalar(); }
    bool string(string_t &v) override {
        if (depth_ == 1 && (key_ == Key::Language || key_ == Key::Model)) {
            (key_ == Key::Language ? result.language : result.model) = v;
            return true;
        }
        return scalar();
    }
    bool binary(binary_t &) override { return false; }
    bool start_object(std::size_t) override { return open(); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        if (depth_ == 0)
            return false;
        return open();
    }
    bool end_array() override { return close(); }
    bool key(string_t &k) override {
        if (depth_ != 1)
            return true;
        key_ = k == "auto_update"         ? Key::AutoUpdate
               : k == "last_update_check" ? Key::LastCheck
               : k == "language"          ? Key::Language
               : k == "model"             ? Key::Model
               : k == "skip_silence"      ? Key::SkipSilence
                                          : Key::Other;
        if (key_ != Key::Other) {
            auto bit = 1u << static_cast<unsigned>(key_);
            if (seen_ & bit)
                return false; // a known key twice
            seen_ |= bit;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override {
        return false;
    }

  private:
    enum class Key : unsigned { AutoUpdate, LastCheck, Language, Model, SkipSilence, Other };

    // A value that is not what a known key needs is an error; under another key anything goes.
    bool scalar() const {
        if (depth_ == 0)
            return false; // the document must be an object
        return depth_ > 1 || key_ == Key::Other;
    }
    bool open() {
        if (depth_ == 1 && key_ != Key::Other)
            return false; // a known key holding an object or array
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    int depth_ = 0;
    Key key_ = Key::Other;
    unsigned seen_ = 0;
};

void append_json_string(std::string &out, const std::string &s) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

} // namespace

Settings parse_settings(std::string_view text) {
    // The reader below accepts JSON white space around the object; a byte-order mark is not white
    // space, and nlohmann would otherwise skip one silently.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        return {};
    SettingsReader reader;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true);
    } catch (...) {
        ok = false;
    }
    return ok ? reader.result : Settings{};
}

std::string format_settings(const Settings &s) {
    std::string out = "{\n  \"auto_update\": ";
    out += s.auto_update ? "true" : "false";
    out += ",\n  \"last_update_check\": ";
    out += std::to_string(s.last_update_check);
    out += ",\n  \"language\": ";
    append_json_string(out, s.language);
    out += ",\n  \"model\": ";
    append_json_string(out, s.model);
    out += ",\n  \"skip_silence\": ";
    out += s.skip_silence ? "true" : "false";
    out += "\n}";
    return out;
}

Settings load_settings() {
    // The file this program writes is a few hundred bytes; anything near this size was not made
    // by it, and reading it whole would only cost memory.
    constexpr std::size_t kLargestSettingsFile = 1 << 20;
    try {
        const auto text = read_regular_file(settings_file(), kLargestSettingsFile);
        return text ? parse_settings(*text) : Settings{};
    } catch (...) {
        return {}; // only an allocation can fail here; the defaults are the answer to any failure
    }
}

void save_settings(const Settings &s) {
    try {
        std::error_code ec;
        fs::create_directories(data_folder(), ec);
        (void)write_regular_file(settings_file(), format_settings(s));
    } catch (...) {
        // A failure to save is silent: the change holds for this run only.
    }
}

} // namespace parlowen

/*
 * Checks how settings are read from JSON text, written back, and kept in a file in the data
 * folder. The first two tests work on strings alone, through parse_settings and format_settings.
 * The others go through load_settings and save_settings, each in a data folder of its own, and put
 * awkward things where the file or its folder should be. Throughout, input that can't be used
 * gives the complete defaults, and saving fails silently.
 */
#include "../support/test_env.h"
#include "app/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>

namespace parlowen {
namespace {

const Settings kDefaults{};

struct ParseCase {
    const char *name;
    std::string text;
    Settings expected;
};

// Fills the fields by position and leaves skip_silence at its default, true; `off` turns it off. A
// field inserted before the model would shift these values.
Settings with(bool au, std::uint64_t last, std::string lang, std::string model) {
    return Settings{au, last, std::move(lang), std::move(model)};
}

Settings off(Settings s) {
    s.skip_silence = false;
    return s;
}

// One bad value rejects the whole text. Many rows therefore carry a valid "language":"de" beside
// the fault: a parser that kept the good part would return "de" and fail. Unknown keys are
// skipped, but what they hold must still be valid JSON. The count may reach 18446744073709551615,
// the largest 64-bit value; one more gives the defaults.
TEST(Settings, ParsesStrictlyAndFallsBackToAllDefaults) {
    const ParseCase cases[] = {
        {"empty", "", kDefaults},
        {"number only", "42", kDefaults},
        {"string only", "\"x\"", kDefaults},
        {"array", "[]", kDefaults},
        {"text after the object", "{\"language\":\"de\"} x", kDefaults},
        {"two objects", "{}{}", kDefaults},
        {"byte-order mark", "\xEF\xBB\xBF{\"language\":\"de\"}", kDefaults},
        {"fraction", "{\"language\":\"de\",\"last_update_check\":1.5}", kDefaults},
        {"negative", "{\"language\":\"de\",\"last_update_check\":-1}", kDefaults},
        {"quoted number", "{\"language\":\"de\",\"last_update_check\":\"5\"}", kDefaults},
        {"exponent", "{\"language\":\"de\",\"last_update_check\":1e3}", kDefaults},
        {"too large", "{\"language\":\"de\",\"last_update_check\":18446744073709551616}", kDefaults},
        {"null language", "{\"language\":null}", kDefaults},
        {"quoted bool", "{\"auto_update\":\"true\",\"language\":\"de\"}", kDefaults},
        {"known key twice", "{\"language\":\"de\",\"language\":\"fr\"}", kDefaults},
        {"known key holding an object", "{\"model\":{},\"language\":\"de\"}", kDefaults},
        {"wrong key case", "{\"Language\":\"de\"}", kDefaults},
        {"invalid json under another key", "{\"x\":[1,}", kDefaults},
        {"comment", "{/* c */\"language\":\"de\"}", kDefaults},
        {"largest count", "{\"last_update_check\":18446744073709551615}",
         with(true, 18446744073709551615ull, "auto", "small")},
        {"model missing", "{\"auto_update\":false,\"last_update_check\":7,\"language\":\"de\"}",
         with(false, 7, "de", "small")},
        {"other keys skipped, also repeated and nested",
         " \n{\"x\":1,\"x\":{\"language\":[true,null]},\"model\":\"large\",\"y\":-2.5e9}\t\r\n",
         with(true, 0, "auto", "large")},
        {"values taken as they are", "{\"language\":\"\",\"model\":\"LARGE\"}", with(true, 0, "", "LARGE")},
        {"skipping silence turned off", "{\"skip_silence\":false}", off(with(true, 0, "auto", "small"))},
        {"skip_silence not a boolean", "{\"skip_silence\":0,\"language\":\"de\"}", kDefaults},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse_settings(c.text), c.expected) << c.name;
}

TEST(Settings, WritesTheExactLayoutAndReadsItBack) {
    // The layout is compared byte for byte, including the order of the keys and the absence of a
    // final newline.
    EXPECT_EQ(format_settings(kDefaults), "{\n"
                                          "  \"auto_update\": true,\n"
                                          "  \"last_update_check\": 0,\n"
                                          "  \"language\": \"auto\",\n"
                                          "  \"model\": \"small\",\n"
                                          "  \"skip_silence\": true\n"
                                          "}");
    const Settings odd = off(with(false, 1797151213, "a\"b\\c\td\x01\x1f\b\f\n\r日本\x7f", "large"));
    const std::string text = format_settings(odd);
    EXPECT_NE(text.find(R"("language": "a\"b\\c\td\u0001\u001f\b\f\n\r日本)"), std::string::npos) << text;
    EXPECT_NE(text.find("\"last_update_check\": 1797151213,"), std::string::npos);
    EXPECT_EQ(parse_settings(text), odd);
}

TEST(Settings, LoadAndSaveUseTheDataFolder) {
    ScopedDataFolder data;
    EXPECT_EQ(load_settings(), kDefaults);                           // no file
    EXPECT_FALSE(std::filesystem::exists(data.root() / "Parlowen")); // loading creates nothing

    const Settings chosen = with(true, 5, "de", "large");
    save_settings(chosen); // creates the missing folders
    EXPECT_EQ(read_file(data.root() / "Parlowen" / "settings.json"), format_settings(chosen));
    EXPECT_EQ(load_settings(), chosen);

    // A key added by hand still loads, and the next save drops it.
    write_file(settings_file(), "{\"extra\": [1], \"language\": \"fr\"}");
    // The old text has no other known key, so the remaining fields come from the defaults.
    EXPECT_EQ(load_settings().language, "fr");
    save_settings(load_settings());
    EXPECT_EQ(read_file(settings_file()).find("extra"), std::string::npos);
}

// Each row puts something at the settings path, loads, saves, then looks at what is there. Opening
// a FIFO to read can wait forever for a writer, and /dev/zero never ends, so a load that skipped
// the check on the file's kind could hang here.
TEST(Settings, AnythingButARegularFileReadsAsNoFileAndIsNotWritten) {
    ScopedDataFolder data;
    const auto folder = data.root() / "Parlowen";
    std::filesystem::create_directories(folder);
    write_file(folder / "real.json", format_settings(with(false, 9, "de", "large")));
    // ASSERT_EQ returns from the function it stands in, which must return void, as this lambda
    // does.
    const auto make_fifo = [](const std::filesystem::path &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); };
    // The oversized row is valid JSON padded with 2 << 20 spaces, 2 MiB, so its size alone is what
    // leads to the defaults. It is still a regular file, and a save may replace it.
    const struct {
        const char *name;
        std::function<void(const std::filesystem::path &)> make;
        Settings loaded;
        bool regular; // and so written by a save
    } cases[] = {
        {"a folder", [](const auto &p) { std::filesystem::create_directory(p); }, kDefaults, false},
        {"a FIFO", make_fifo, kDefaults, false},
        {"a link to /dev/zero", [](const auto &p) { std::filesystem::create_symlink("/dev/zero", p); },
         kDefaults, false},
        {"larger than any settings file",
         [](const auto &p) { write_file(p, "{\"language\":\"de\"" + std::string(2 << 20, ' ') + "}"); },
         kDefaults, true},
        {"a link to a regular file",
         [&](const auto &p) { std::filesystem::create_symlink(folder / "real.json", p); },
         with(false, 9, "de", "large"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the row before left, folder or not. A link is removed itself and not
        // followed, so real.json survives for the check after the loop.
        std::filesystem::remove_all(settings_file());
        c.make(settings_file());
        EXPECT_EQ(load_settings(), c.loaded); // neither blocks nor throws
        save_settings(with(true, 1, "fr", "small"));
        // symlink_status looks at the link itself; status would follow it to real.json and report
        // a regular file.
        EXPECT_EQ(std::filesystem::is_regular_file(std::filesystem::symlink_status(settings_file())),
                  c.regular);
    }
    // The link was read, but not written through: the file it names is unchanged.
    EXPECT_EQ(parse_settings(read_file(folder / "real.json")), with(false, 9, "de", "large"));
}

TEST(Settings, UnwritableFolderIsIgnored) {
    ScopedDataFolder data;
    // With a file in the folder's place, neither the folder nor a settings file below it can
    // exist, so the save has nowhere to write and the load finds nothing.
    write_file(data.root() / "Parlowen", "a file where the folder should be");
    save_settings(with(false, 1, "de", "small")); // must neither throw nor crash
    EXPECT_EQ(load_settings(), kDefaults);
}

} // namespace
} // namespace parlowen

/*
 * Checks how model files on disk are named, judged present, measured and deleted, using real files
 * in a temporary data folder. The fixture redirects the data folder, and its helpers write a model
 * or a small text file at the paths the catalogue itself reports. Presence is then asked for one
 * model with check_model_file, or for both through flags that refresh_model_presence fills from
 * the disk. Those flags are a snapshot: after a deletion they stay as they were until refreshed. A
 * last test, without the fixture, covers option texts and the parsing of the setting.
 */
#include "model/catalogue.h"

#include "../support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace parlowen;
namespace fs = std::filesystem;

namespace {

// Each test gets its own LOCALAPPDATA, so the models folder is LOCALAPPDATA/Parlowen/models in a
// fresh temporary folder.
class Catalogue : public ::testing::Test {
  protected:
    // Declared before `root_`, which is a reference obtained from this object.
    ScopedDataFolder data_;

    // A model file of `length` bytes (sparse, so large ones cost nothing) starting with `head`.
    static void write_model(ModelKind kind, std::uint64_t length, std::string head = "lmgg") {
        // Creates the folder on demand, so a test that writes nothing starts without one.
        fs::create_directories(models_folder());
        {
            // The block closes the stream before the resize; otherwise a late flush of `head`
            // could follow it. Growing the file fills the rest with zero bytes.
            std::ofstream out(model_file(kind), std::ios::binary | std::ios::trunc);
            out << head;
        }
        fs::resize_file(model_file(kind), length);
    }
    static void write_text(const fs::path &file, const std::string &text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }

    const fs::path &root_ = data_.root();
};

// The suffixes are appended to the whole file name, so ".bin" stays in front of ".part" and
// ".size".
TEST_F(Catalogue, FilesLiveInTheModelsFolderOfTheDataFolder) {
    const fs::path folder = root_ / "Parlowen" / "models";
    EXPECT_EQ(models_folder(), folder);
    EXPECT_EQ(model_file(ModelKind::Small), folder / "ggml-small-q5_1.bin");
    EXPECT_EQ(part_file(ModelKind::Large), folder / "ggml-large-v3-turbo-q5_0.bin.part");
    EXPECT_EQ(size_file(ModelKind::Large), folder / "ggml-large-v3-turbo-q5_0.bin.size");
}

TEST_F(Catalogue, LengthWithinToleranceIsPresentOneByteFurtherIsNot) {
    for (ModelKind kind : kModelKinds) {
        const ModelInfo &info = model_info(kind);
        // The tolerance is inclusive on both sides: a length exactly `tolerance` away still
        // counts, and one byte more does not.
        const struct {
            std::uint64_t length;
            bool present;
        } cases[] = {
            {info.expected_length, true},
            {info.expected_length - info.tolerance, true},
            {info.expected_length + info.tolerance, true},
            {info.expected_length - info.tolerance - 1, false},
            {info.expected_length + info.tolerance + 1, false},
        };
        for (const auto &c : cases) {
            // Each case truncates and rewrites the same file, so no cleanup is needed between
            // them.
            write_model(kind, c.length);
            EXPECT_EQ(check_model_file(kind), c.present) << info.label << " " << c.length;
        }
    }
}

TEST_F(Catalogue, SizeRecordOnlyCountsWhenItHoldsAnotherNumber) {
    const std::uint64_t length = model_info(ModelKind::Small).expected_length;
    write_model(ModelKind::Small, length);
    EXPECT_TRUE(check_model_file(ModelKind::Small)) << "no size record";
    // The model is 189792256 bytes long. Only a record that parses to a different number rejects
    // it: "189792255" does, and so does "+0", since zero is a number like another. Text that
    // yields no number, such as "abc", an empty record or a value too large for 64 bits, leaves
    // the model present.
    const struct {
        const char *record;
        bool present;
    } cases[] = {
        {"189792256", true},
        {" 189792256\n", true},
        {"+189792256", true},
        {"189792255", false},
        {"+0", false},
        {"-189792255", true}, // a sign other than "+" is no number
        {"++189792255", true},
        {"1897 92255", true},
        {"abc", true},
        {"", true},
        {"99999999999999999999999", true}, // overflow
    };
    for (const auto &c : cases) {
        write_text(size_file(ModelKind::Small), c.record);
        EXPECT_EQ(check_model_file(ModelKind::Small), c.present) << '"' << c.record << '"';
    }
}

TEST_F(Catalogue, WrongMagicOrNoFileIsNotPresent) {
    const std::uint64_t length = model_info(ModelKind::Small).expected_length;
    // Nothing has been written yet, so even the models folder is missing; that must give false,
    // not an exception.
    EXPECT_FALSE(check_model_file(ModelKind::Small));
    // The length is exactly right, so only the first four bytes can cause the refusal.
    write_model(ModelKind::Small, length, "ggml"); // the magic's bytes in the wrong order
    EXPECT_FALSE(check_model_file(ModelKind::Small));
    fs::remove(model_file(ModelKind::Small));
    // A folder with the model's name exists as a path but must not pass for a file.
    fs::create_directories(model_file(ModelKind::Small));
    EXPECT_FALSE(check_model_file(ModelKind::Small));
}

// FIFOs, devices and symbolic links made without privileges are Linux's.
#ifndef _WIN32
TEST_F(Catalogue, OnlyRegularFilesCountAndNothingElseBlocksOrThrows) {
    const std::uint64_t length = model_info(ModelKind::Small).expected_length;
    // The valid model is parked under another name, so that links can point at it while the
    // model's own path is replaced for each case.
    const fs::path sound = models_folder() / "sound.bin";
    write_model(ModelKind::Small, length);
    fs::rename(model_file(ModelKind::Small), sound);
    const fs::path fifo = root_ / "fifo";
    // Opening a FIFO for reading blocks until a writer appears, and none does here, so a check
    // that opened it plainly would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = root_ / "folder";
    fs::create_directory(folder);

    // What stands in the model file's place, and whether the model is then present.
    const struct {
        const char *name;
        std::optional<fs::path> link_to; // none: a folder of the model file's name
        bool present;
    } models[] = {
        {"a link to a sound model", sound, true}, {"a link to a folder", folder, false},
        {"a link to a FIFO", fifo, false},        {"a link to /dev/zero", fs::path("/dev/zero"), false},
        {"a folder", std::nullopt, false},
    };
    for (const auto &c : models) {
        SCOPED_TRACE(c.name);
        // Removes a link itself and not its target, so the parked model and the FIFO survive for
        // the later cases.
        fs::remove_all(model_file(ModelKind::Small));
        if (c.link_to)
            fs::create_symlink(*c.link_to, model_file(ModelKind::Small));
        else
            fs::create_directory(model_file(ModelKind::Small));
        EXPECT_EQ(check_model_file(ModelKind::Small), c.present);
    }

    // A size record that cannot be read as a file agrees, whatever stands in its place.
    fs::remove_all(model_file(ModelKind::Small));
    // The valid model returns as a real file, leaving the size record as the only thing that
    // varies below.
    fs::rename(sound, model_file(ModelKind::Small));
    for (const fs::path &target : {folder, fifo, fs::path("/dev/zero")}) {
        SCOPED_TRACE(target.string());
        fs::remove_all(size_file(ModelKind::Small));
        fs::create_symlink(target, size_file(ModelKind::Small));
        EXPECT_TRUE(check_model_file(ModelKind::Small));
    }
    // The last link must go before a folder can be made under the same name.
    fs::remove(size_file(ModelKind::Small));
    fs::create_directory(size_file(ModelKind::Small));
    EXPECT_TRUE(check_model_file(ModelKind::Small));
}
#endif

TEST_F(Catalogue, DeleteKeepsThePartialDownloadAndPresenceFollowsTheDisk) {
    write_model(ModelKind::Small, model_info(ModelKind::Small).expected_length);
    // One byte over the expected 573571072: still within the tolerance, and it shows that the
    // total below comes from the file's real length, not from the catalogue's figure.
    write_model(ModelKind::Large, model_info(ModelKind::Large).expected_length + 1);
    write_text(size_file(ModelKind::Small), "189792256");
    write_text(part_file(ModelKind::Small), "lmgg partial");

    ModelFlags present{};
    // The flags start out false, so both have to be set from what is on disk. Their order is
    // small, then large.
    refresh_model_presence(present);
    EXPECT_EQ(present, (ModelFlags{true, true}));
    EXPECT_EQ(installed_models_bytes(present), 189'792'256u + 573'571'073u);
    EXPECT_EQ(installed_models_bytes({false, true}), 573'571'073u);

    delete_model(ModelKind::Small);
    EXPECT_FALSE(fs::exists(model_file(ModelKind::Small)));
    EXPECT_FALSE(fs::exists(size_file(ModelKind::Small)));
    EXPECT_TRUE(fs::exists(part_file(ModelKind::Small)));
    // Deleting one model leaves the other alone.
    EXPECT_TRUE(fs::exists(model_file(ModelKind::Large)));
    // A flag that is stale adds nothing for the missing file.
    EXPECT_EQ(installed_models_bytes(present), 573'571'073u);
    refresh_model_presence(present);
    EXPECT_EQ(present, (ModelFlags{false, true}));

    delete_model(ModelKind::Small); // nothing left to remove: no error
    delete_model(ModelKind::Large);
    refresh_model_presence(present);
    EXPECT_EQ(present, (ModelFlags{false, false}));
    EXPECT_EQ(installed_models_bytes(present), 0u);
    // The partial download outlasts both deletions, so a later download can still resume from it.
    EXPECT_TRUE(fs::exists(part_file(ModelKind::Small)));
}

#ifndef _WIN32 // under Wine the folder would open in a window
TEST_F(Catalogue, OpenModelsFolderCreatesItEvenWithoutAFileManager) {
    {
        // PATH is narrowed to a folder without programs, so a lookup by name finds nothing to
        // launch; the folder must be created all the same.
        const ScopedEnvironment path("PATH", root_); // no xdg-open to start
        open_models_folder();
    }
    EXPECT_TRUE(fs::is_directory(models_folder()));
}
#endif

TEST(CatalogueTexts, OptionLinesAndSettingsValues) {
    // Sizes are counted in units of 1048576 bytes: 189792256 / 1048576 is exactly 181, and
    // 573571072 gives 547.
    EXPECT_EQ(model_option_text(ModelKind::Small, false), "Faster  \u00B7  Downloads once, 181 MB");
    EXPECT_EQ(model_option_text(ModelKind::Large, true), "Slower, more accurate  \u00B7  547 MB, downloaded");
    EXPECT_EQ(model_kind_from_setting("large"), ModelKind::Large);
    // Setting values are case-sensitive, and one that is not recognised falls back to the small
    // model.
    EXPECT_EQ(model_kind_from_setting("Large"), ModelKind::Small);
    EXPECT_EQ(model_kind_from_setting(""), ModelKind::Small);
}

} // namespace

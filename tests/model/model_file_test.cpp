// The model file inspection on the scripted tiny model and on damaged copies of it.

#include "model/model_file.h"

#include "../support/damaged_models.h"
#include "../support/test_env.h"
#include "fixtures.h"

#include <ggml.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace parlowen {
namespace {

namespace fs = std::filesystem;

// Runs the model inspection on the scripted tiny model, on altered copies of its bytes and on
// paths of several kinds, and expects a fault unless the input is sound. The model is read from
// disk once, on first use, and shared as a constant string, so altered copies are separate
// strings. The last test holds the weight layout lookup to ggml's own figures.
const std::string &tiny_model_bytes() {
    static const std::string bytes = read_file(fixtures::tiny_model());
    return bytes;
}

std::optional<ModelFault> inspect(const std::string &bytes) {
    return inspect_model_bytes(
        std::span(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()));
}

TEST(ModelFileTest, SoundModelsPassAndEveryDamagedCopyIsRefused) {
    const std::string &model = tiny_model_bytes();
    ASSERT_GT(model.size(), 1'000'000u);
    EXPECT_EQ(inspect(model), std::nullopt);
    // Fewer than twelve trailing bytes are not a record; the loader ignores them too.
    EXPECT_EQ(inspect(model + std::string(11, '\0')), std::nullopt);

    for (const auto &damage : test::model_damages(model)) {
        SCOPED_TRACE(damage.name);
        const auto fault = inspect(damage.applied_to(model));
        ASSERT_TRUE(fault.has_value());
        EXPECT_FALSE(fault->reason.empty());
    }
}

TEST(ModelFileTest, FilesAreReadOnlyWhenRegular) {
    const fs::path dir = make_temp_folder("parlowen-model-file-");
    EXPECT_EQ(inspect_model_file(fixtures::tiny_model()), std::nullopt);
    fs::create_symlink(fixtures::tiny_model(), dir / "link");
    EXPECT_EQ(inspect_model_file(dir / "link"), std::nullopt);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero");
    // Opening a FIFO without a writer can block and /dev/zero has no end, so reading before
    // checking the file's kind could hang here.
    for (const char *name : {"fifo", "zero", "missing", "."})
        EXPECT_EQ(inspect_model_file(dir / name), ModelFault{"not a readable file"}) << name;
    // A regular file, so this one gets past the check of its kind and has to fail on its contents.
    write_file(dir / "cut", tiny_model_bytes().substr(0, 2048));
    EXPECT_TRUE(inspect_model_file(dir / "cut").has_value());
    fs::remove_all(dir);
}

TEST(ModelFileTest, WeightLayoutsAreGgmlsOwn) {
    for (int type = -2; type < GGML_TYPE_COUNT + 3; ++type) {
        SCOPED_TRACE(type);
        const auto layout = weight_layout(type);
        // The range is tested before ggml is asked about the number. A type ggml has dropped keeps
        // its number but has size 0, and must have no layout either.
        const bool ggml_knows = type >= 0 && type < GGML_TYPE_COUNT && ggml_type_size(ggml_type(type)) > 0;
        ASSERT_EQ(layout.has_value(), ggml_knows);
        if (layout) {
            EXPECT_EQ(layout->bytes, ggml_type_size(ggml_type(type)));
            EXPECT_EQ(layout->block, ggml_blck_size(ggml_type(type)));
        }
    }
}

} // namespace
} // namespace parlowen

#include "model/catalogue.h"

#include "platform/paths.h"

namespace parlowen {

std::filesystem::path models_folder() { return data_folder() / "models"; }

std::filesystem::path model_file(ModelKind kind) {
    return models_folder() / (kind == ModelKind::Large ? "ggml-large-v3-turbo-q5_0.bin" : "ggml-small-q5_1.bin");
}

bool check_model_file(ModelKind) { return false; }

void refresh_model_presence(std::array<bool, 2>& models_present) {
    models_present = {check_model_file(ModelKind::Small), check_model_file(ModelKind::Large)};
}

void delete_model(ModelKind) {}

} // namespace parlowen

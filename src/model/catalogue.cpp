#include "model/catalogue.h"

namespace parlowen {

bool check_model_file(ModelKind) { return false; }

void refresh_model_presence(std::array<bool, 2>& models_present) {
    models_present = {check_model_file(ModelKind::Small), check_model_file(ModelKind::Large)};
}

void delete_model(ModelKind) {}

} // namespace parlowen

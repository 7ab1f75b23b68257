#pragma once
// The two speech models and their files in the models folder.

#include <array>
#include <cstdint>
#include <filesystem>

namespace parlowen {

enum class ModelKind { Small, Large };

std::filesystem::path models_folder();
std::filesystem::path model_file(ModelKind kind);

// Whether the kind's model file is present and sound.
bool check_model_file(ModelKind kind);
// Sets both presence flags (indexed by ModelKind) from the disk.
void refresh_model_presence(std::array<bool, 2>& models_present);
// Removes the kind's model file and size record; failures are ignored.
void delete_model(ModelKind kind);

} // namespace parlowen

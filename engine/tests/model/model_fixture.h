// A small skinned model built in code: armature "Rap" with bones "root" and "spine 0",
// a skinned "Body" of two triangles with two materials (body, eyes), two images and a
// clip "Walk" (rotation linear, translation step).
#pragma once

#include <filesystem>

#include "engine/model/model.h"

namespace model_test {

engine::ModelData skinned_model();
// A fresh, empty folder below the temporary directory.
std::filesystem::path temp_folder(const std::string& name);

}  // namespace model_test

// Writing the generated files. Each makes the file's folder first; an error names the file.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/result.h"
#include "page.h"

namespace assetgen {

engine::Status write_text(const std::filesystem::path& file, const std::string& text);
engine::Status write_json(const std::filesystem::path& file, const nlohmann::json& j, int indent = 2);
engine::Status write_image(const std::filesystem::path& file, const Image& img);

}  // namespace assetgen

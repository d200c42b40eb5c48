// Reading and writing camera and target images (PNG, JPEG) as RGBA.
#pragma once

#include <filesystem>

#include "engine/result.h"
#include "tracking/pipeline.h"

namespace tracking {

engine::Result<RgbaImage> load_image(const std::filesystem::path& file);
engine::Status save_image(const std::filesystem::path& file, const RgbaImage& image);
// True for the extensions a targets folder or an image-folder source takes (.png, .jpg, .jpeg).
bool is_image_file(const std::filesystem::path& file);

}  // namespace tracking

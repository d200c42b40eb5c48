// The pages of the AR scene "Lector": one image-target object per generated page, each with
// its creature standing on it, colored from the page, walking by itself and kept on its page.
// Written as a prefab fragment (prefabs/lector_pages.json) that the hand-written scene
// (scenes/lector.json) places under one object; its references name that scene's camera and
// freeze button by their ids.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "asset_paths.h"
#include "engine/result.h"

namespace assetgen {

inline constexpr const char* kLectorPages = "prefabs/lector_pages.json";
inline constexpr int kLectorCameraId = 1;         // the main camera, with the camera-image renderer
inline constexpr int kLectorFreezeButtonId = 40;  // the freeze button, with its child "Text"
inline constexpr float kCreatureOnPage = 0.7f;    // the creature's size against its drawing

// One page's object, from the species' prefab and page record as written below `root`.
nlohmann::json lector_page(const AssetPaths& p, const nlohmann::json& prefab, const nlohmann::json& page);
// The fragment with every page of `species`; an error when a file is missing.
engine::Status write_lector_pages(const std::filesystem::path& root, const std::vector<AssetPaths>& species);

}  // namespace assetgen

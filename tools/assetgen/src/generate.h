// Generates the asset set: per species model, controller, skins, sounds, page and prefab,
// plus the shared eye textures and a manifest. Output depends only on the inputs.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "creatures/species.h"
#include "engine/result.h"

namespace assetgen {

// What the generation of one species wrote.
struct SpeciesReport {
  std::string class_name;
  double milliseconds = 0;
  size_t states = 0, sounds = 0;
  size_t triangles[3] = {0, 0, 0};
};
// A failure's message starts with the species' class name.
using SpeciesResult = engine::Result<SpeciesReport>;

SpeciesResult generate_species(const creatures::Species& s, const std::filesystem::path& root);
engine::Status generate_shared(const std::filesystem::path& root);

// All species (or those named in `only`) on `jobs` threads; `progress` sees each result as it
// finishes. Also writes manifest.json. Fails when any species failed.
engine::Status generate_all(const std::filesystem::path& root, const std::vector<std::string>& only, int jobs,
                            const std::function<void(const SpeciesResult&, size_t done, size_t total)>& progress);

}  // namespace assetgen

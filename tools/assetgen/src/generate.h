// Generates the asset set: per species model, controller, skins, sounds, page and prefab,
// plus the shared eye textures and a manifest. Output depends only on the inputs.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "creatures/species.h"

namespace assetgen {

struct SpeciesReport {
  std::string class_name;
  double milliseconds = 0;
  size_t states = 0, sounds = 0;
  size_t triangles[3] = {0, 0, 0};
  std::string error;  // empty on success
};

bool generate_species(const creatures::Species& s, const std::filesystem::path& root, SpeciesReport& report);
bool generate_shared(const std::filesystem::path& root, std::string& error);

// All species (or those named in `only`) on `jobs` threads; `progress` sees each report as it
// finishes. Also writes manifest.json. True when every species succeeded.
bool generate_all(const std::filesystem::path& root, const std::vector<std::string>& only, int jobs,
                  const std::function<void(const SpeciesReport&, size_t done, size_t total)>& progress);

}  // namespace assetgen

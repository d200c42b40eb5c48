// The generated asset set the tests read: $DINOAR_ASSETS when it holds a complete set,
// else a fresh set generated once into a temporary directory.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "asset_paths.h"
#include "creatures/species.h"
#include "generate.h"

namespace assetgen::testing {

namespace fs = std::filesystem;

inline const fs::path& asset_root() {
  static const fs::path root = [] {
    const char* env = std::getenv("DINOAR_ASSETS");
    if (env && fs::exists(fs::path(env) / "manifest.json")) return fs::path(env);
    // One directory per process: ctest runs test cases side by side.
    const fs::path tmp = fs::temp_directory_path() / ("assetgen_test_assets_" + std::to_string(getpid()));
    fs::remove_all(tmp);
    const engine::Status generated = generate_all(tmp, {}, 2, [](const SpeciesResult& r, size_t, size_t) {
      if (!r) ADD_FAILURE() << r.error();
    });
    if (!generated) ADD_FAILURE() << generated.error();
    return tmp;
  }();
  return root;
}

inline AssetPaths paths_of(const creatures::Species& s) { return {s.prefix(), s.class_name()}; }

inline nlohmann::json read_json(const fs::path& file) {
  std::ifstream in(file);
  return nlohmann::json::parse(in, nullptr, false);
}

}  // namespace assetgen::testing

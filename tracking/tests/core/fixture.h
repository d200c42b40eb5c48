// Shared by the tracking core tests: the built asset folder and the generated target set.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tracking/targets.h"

namespace tracking::test {

inline std::filesystem::path asset_root() {
  const char* env = std::getenv("DINOAR_ASSETS");
  return env && *env ? std::filesystem::path(env) : std::filesystem::path("build/debug/assets");
}

// The generated pages, loaded once per test program.
inline std::shared_ptr<const TargetSet> generated_targets() {
  static std::shared_ptr<const TargetSet> set = [] {
    TargetLoadOptions o;
    o.asset_roots = {asset_root()};
    std::vector<std::string> messages;
    return std::make_shared<const TargetSet>(TargetSet::load(o, messages));
  }();
  return set;
}

// A fresh empty folder below the system's temporary folder.
inline std::filesystem::path scratch_folder(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("dinoar_tracking_" + name + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace tracking::test

// What the loader fuzz targets share: a scratch folder per process (in memory where the machine
// has /dev/shm) that is also the asset root, and the engine's component types registered once.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/anim/animation.h"
#include "engine/assets.h"
#include "engine/audio/audio.h"
#include "engine/engine.h"
#include "engine/gui/ui.h"
#include "engine/model/model.h"
#include "engine/physics/physics.h"
#include "engine/reflect.h"
#include "engine/render/render.h"

namespace fuzz {

inline const std::filesystem::path& scratch() {
  static const std::filesystem::path dir = [] {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                                                 : std::filesystem::temp_directory_path();
    auto d = base / ("dinoar_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// Writes the input as `rel` below the scratch folder and returns its path.
inline std::filesystem::path as_file(const std::string& rel, const uint8_t* data, size_t size) {
  const auto file = scratch() / rel;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                static_cast<std::streamsize>(size));
  return file;
}

inline std::string_view text(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

// The engine's component types, so scene data can name any of them.
inline void register_engine_types() {
  static const bool done = [] {
    auto& reg = engine::TypeRegistry::global();
    engine::register_engine_types(reg);
    engine::install_model_hook();
    return true;
  }();
  (void)done;
}

// An asset store rooted in the scratch folder with the engine's loaders.
inline engine::AssetStore& assets() {
  static engine::AssetStore* store = [] {
    auto* a = new engine::AssetStore;
    a->add_root(scratch());
    engine::register_animation_loaders(*a);
    engine::register_material_loader(*a);
    return a;
  }();
  return *store;
}

}  // namespace fuzz

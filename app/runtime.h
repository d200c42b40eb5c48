// Composition root: which services an engine gets, which component types exist, where assets are.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera.h"
#include "display.h"
#include "engine/engine.h"

namespace app {

struct RuntimeOptions {
  Display display = Display::Headless;
  uint64_t seed = 1;
  bool sound = false;        // open the sound card (else events only)
  bool persist_prefs = false;  // use the user's preferences file
  std::filesystem::path prefs_file;  // or this one (read at start, written as the app does)
  int width = 1280, height = 720;
  // The camera of scenes with image targets (it opens only while such a scene runs); none:
  // no tracking system, and image targets stay lost.
  std::optional<CameraOptions> camera;
};

// Registers every component type of the engine and the system once.
void register_all_types();

// The generated assets folder: $DINOAR_ASSETS, else <exe>/../assets, else ./build/release/assets.
std::filesystem::path default_asset_root();
// The built assets, then the user's folder when it exists (later roots win).
std::vector<std::filesystem::path> asset_roots();

// What a caller keeps beside the engine: the window to poll (windowed runs only).
struct RuntimeParts {
  std::shared_ptr<engine::sdl::Window> window;
};

std::unique_ptr<engine::Engine> make_engine(const RuntimeOptions& opt, RuntimeParts* parts = nullptr);

// Reads a scene list asset ({"scenes": [...]}) into the engine's scene list.
engine::Status load_scene_list(engine::Engine& e, const std::string& asset);

}  // namespace app

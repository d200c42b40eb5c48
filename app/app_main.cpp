#include "app_main.h"

#include <chrono>
#include <fstream>
#include <iostream>

#include "engine/engine.h"
#include "engine_sdl/sdl.h"
#include "runtime.h"

namespace app {

namespace {

struct InteractiveOptions {
  long frames = -1;  // -1: until quit (window); without a window the default is 600 frames
  std::string scene_list;
};

bool parse_interactive(const std::vector<std::string>& args, InteractiveOptions& o, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--frames" && i + 1 < args.size()) {
      char* end = nullptr;
      o.frames = std::strtol(args[++i].c_str(), &end, 10);
      if (!end || *end || o.frames < 0) {
        error = "--frames: expected a whole number >= 0";
        return false;
      }
    } else {
      error = "unknown argument " + args[i];
      return false;
    }
  }
  return true;
}

bool load_scene_list(engine::Engine& e, const std::string& asset, std::string& error) {
  auto file = e.assets().resolve(asset, error);
  if (!file) return false;
  std::ifstream in(*file);
  auto j = nlohmann::json::parse(in, nullptr, false);
  auto list = engine::SceneList::from_json(j, error);
  if (!list || list->entries.empty()) {
    error = asset + ": " + (error.empty() ? "empty scene list" : error);
    return false;
  }
  e.scene_list() = *list;
  return true;
}

// Runs a scene list from index 0: in a window until quit, else offscreen for a number of frames.
int run_scene_list(const char* command, const std::string& list_asset, const InteractiveOptions& o) {
  RuntimeOptions ro;
  ro.display = Display::Window;
  ro.sound = true;
  ro.persist_prefs = true;
  RuntimeParts parts;
  auto e = make_engine(ro, &parts);
  e->log().echo = true;
  std::string error;
  if (!load_scene_list(*e, list_asset, error)) {
    std::cerr << command << ": " << error << "\n";
    return 2;
  }
  e->load_scene(0);
  if (!e->load_scene_now()) {
    std::cerr << command << ": " << e->last_load_error() << "\n";
    return 2;
  }
  const bool windowed = parts.window && !parts.window->offscreen();
  long frames = o.frames >= 0 ? o.frames : (windowed ? -1 : 600);
  if (!windowed) std::cerr << command << ": no display; running " << frames << " frames without a window\n";
  using clock = std::chrono::steady_clock;
  auto last = clock::now();
  for (long f = 0; frames < 0 || f < frames; ++f) {
    if (parts.window && !parts.window->poll(*e)) break;
    if (e->platform().quit_requested()) break;
    auto now = clock::now();
    float dt = windowed ? std::chrono::duration<float>(now - last).count() : 1.0f / 60.0f;
    last = now;
    e->frame(dt > 0 ? dt : 1.0f / 60.0f);
  }
  return 0;
}

}  // namespace

int run_viewer(const std::vector<std::string>& args) {
  InteractiveOptions o;
  std::string error;
  if (!parse_interactive(args, o, error)) {
    std::cerr << "dinoar viewer: " << error << "\n";
    return 2;
  }
  return run_scene_list("dinoar viewer", "scenes/viewer_list.json", o);
}

int run_app(const std::vector<std::string>& args) {
  InteractiveOptions o;
  std::string error;
  if (!parse_interactive(args, o, error)) {
    std::cerr << "dinoar: " << error << "\n";
    return 2;
  }
  // Until the AR app's scenes exist, the app opens the viewer.
  return run_scene_list("dinoar", "scenes/viewer_list.json", o);
}

}  // namespace app

/*
 * Builds an engine from a set of options: make_engine registers the component types, gathers the
 * asset folders, then adds preferences, loaders, physics, sound, animation, display and camera
 * tracking in a fixed order. The folder functions look at the environment and the disk at each
 * call and cache nothing. Type registration is process-wide and runs once, however many engines
 * are made. load_scene_list is a separate step for a caller that already holds an engine.
 */
#include "runtime.h"

#include <cstdlib>
#include <iostream>
#include <mutex>

#include "display.h"
#include "coloring/register.h"
#include "tracking/ar.h"
#include "creatures/creature.h"
#include "engine/anim/animation.h"
#include "engine/audio/audio.h"
#include "engine/physics/physics.h"
#include "engine/reflect.h"
#include "engine/render/render.h"
#include "engine/gui/ui.h"
#include "engine/json_file.h"
#include "engine_bullet/bullet.h"
#include "engine_openal/openal.h"
#include "example_components.h"
#include "shell/register.h"
#include "tracking/ar.h"
#include "viewer/camera.h"

namespace app {

namespace fs = std::filesystem;

// A failed species registration is printed and the remaining types are still registered, so
// callers get no sign of it.
void register_all_types() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto& reg = engine::TypeRegistry::global();
    engine::register_engine_types(reg);
    if (auto species = creatures::register_creature_types(); !species) std::cerr << "dinoar: " << species.error() << "\n";
    viewer::register_viewer_types();
    tracking::register_tracking_types(reg);
    coloring::register_coloring_types(reg);
    shell::register_shell_types();
    register_example_types();
  });
}

// If the link cannot be read, the error code overload keeps this from throwing and the current
// folder stands in.
static fs::path exe_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : exe.parent_path();
}

// A non-empty variable wins without a check that the folder exists. Otherwise an executable at
// /opt/d/bin/dinoar gives /opt/d/assets, taken only when that is a folder.
fs::path default_asset_root() {
  if (const char* env = std::getenv("DINOAR_ASSETS"); env && *env) return env;
  fs::path beside = exe_dir().parent_path() / "assets";
  std::error_code ec;
  if (fs::is_directory(beside, ec)) return beside;
  return fs::current_path() / "build" / "release" / "assets";
}

// Assets a user drops here replace the built ones of the same name.
static fs::path user_asset_root() {
  // A relative XDG_DATA_HOME is passed over, as the XDG base directory rules ask, and HOME is
  // tried next.
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data && fs::path(data).is_absolute()) return fs::path(data) / "dinoar" / "assets";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".local" / "share" / "dinoar" / "assets";
}

std::vector<fs::path> asset_roots() {
  std::vector<fs::path> roots{default_asset_root()};
  std::error_code ec;
  if (fs::is_directory(user_asset_root(), ec)) roots.push_back(user_asset_root());
  return roots;
}

// Without sound the sources still report every one-shot as a "sound" event.
static void add_audio(engine::Engine& e, bool sound) {
  if (sound) e.add_system(engine::openal::make_openal_audio(e.log()));
}

std::unique_ptr<engine::Engine> make_engine(const RuntimeOptions& opt, RuntimeParts* parts) {
  register_all_types();
  engine::EngineConfig cfg;
  cfg.seed = opt.seed;
  cfg.asset_roots = asset_roots();
  auto e = std::make_unique<engine::Engine>(cfg);
  // The callback keeps a plain engine pointer because the engine itself is handed the Prefs
  // object; an owning pointer would form a cycle.
  if (opt.persist_prefs || !opt.prefs_file.empty())
    e->set_prefs(std::make_unique<engine::Prefs>(opt.prefs_file.empty() ? engine::Prefs::default_file() : opt.prefs_file,
                                                 [ep = e.get()](const std::string& l) { ep->log().line(l); }));
  e->platform().set_screen_size(opt.width, opt.height);
  engine::openal::register_sound_file_loader(e->assets());
  engine::register_material_loader(e->assets());

  // Services in frame-hook order: physics, audio, animation, then rendering and GUI.
  e->add_system(engine::bullet::make_bullet_world());
  add_audio(*e, opt.sound);
  engine::install_animation(*e);

  DisplayOptions display;
  display.wanted = opt.display;
  display.window.width = opt.width;
  display.window.height = opt.height;
  auto installed = install_display(*e, display);
  if (parts) parts->window = installed.window;
  if (opt.camera) add_tracking(*e, *opt.camera, opt.seed, installed.kind != Display::Window);
  return e;
}

// Each failure returns before the assignment, so the engine keeps its old list unless the asset
// resolves, reads and parses.
engine::Status load_scene_list(engine::Engine& e, const std::string& asset) {
  auto file = e.assets().resolve(asset);
  if (!file) return engine::Error{file.error()};
  auto j = engine::read_json_file(*file);
  if (!j) return engine::Error{j.error()};
  auto list = engine::SceneList::from_json(*j);
  if (!list) return engine::Error{asset + ": " + list.error()};
  e.scene_list() = std::move(*list);
  return {};
}

}  // namespace app

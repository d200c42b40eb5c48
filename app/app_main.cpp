/*
 * Runs the two interactive commands, the app and the viewer, through one shared loop. run_app and
 * run_viewer parse their arguments into InteractiveOptions and hand run_scene_list a scene list
 * asset; it makes the engine, loads scene 0 and then, for each frame, polls the window, applies
 * the script steps that are due and advances the engine. App runs without a window also feed
 * SceneShots, which hears of new scenes through the engine's event sink and is told after each
 * frame. Bad arguments, scene lists or scripts return 2; a finished run returns 0.
 */
#include "app_main.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "engine/engine.h"
#include "engine_sdl/sdl.h"
#include "engine/json_file.h"
#include "engine/render/render.h"
#include "runtime.h"
#include "sim.h"

namespace app {

namespace {

struct InteractiveOptions {
  long frames = -1;  // -1: until quit (window); without a window the default is 600 frames
  std::string scene_list;
  // The app only: where offscreen runs write a picture of each scene they pass, and a
  // scripted input (the `dinoar sim --input` format) to walk the app's road without a person.
  std::string screenshots = "build/screenshots";
  std::string input_file;
  float dt = 1.0f / 60.0f;  // frame time of runs without a window
  // Must be set before parse_interactive runs, which reads it to decide which options exist.
  bool app = false;
  CameraOptions camera;  // the app only: the AR scene's camera
};

engine::Status parse_interactive(const std::vector<std::string>& args, InteractiveOptions& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    // The viewer skips the camera options, so there --camera ends as an unknown argument. For the
    // app a true result means i already stands on the option's value.
    auto camera_option = o.app ? parse_camera_option(args, i, o.camera) : engine::Result<bool>(false);
    if (!camera_option) return engine::Error{camera_option.error()};
    if (*camera_option) continue;
    if (args[i] == "--frames" && i + 1 < args.size()) {
      char* end = nullptr;
      o.frames = std::strtol(args[++i].c_str(), &end, 10);
      if (!end || *end || o.frames < 0) return engine::Error{"--frames: expected a whole number >= 0"};
    } else if (o.app && args[i] == "--screenshots" && i + 1 < args.size()) {
      o.screenshots = args[++i];
    } else if (o.app && args[i] == "--input" && i + 1 < args.size()) {
      o.input_file = args[++i];
    } else if (o.app && args[i] == "--dt" && i + 1 < args.size()) {
      char* end = nullptr;
      const double dt = std::strtod(args[++i].c_str(), &end);
      // Written as a negated range so that NaN, which strtod accepts, is refused too.
      if (!end || *end || !(dt > 0 && dt <= 1)) return engine::Error{"--dt: expected seconds in (0, 1]"};
      o.dt = static_cast<float>(dt);
    } else {
      return engine::Error{"unknown argument " + args[i]};
    }
  }
  if (!o.app) return {};
  return check_camera_options(o.camera);
}

// Offscreen runs keep a picture of every scene they pass: once it has settled (its fade-in
// done), or in its last frame when it is left sooner, or when the run ends.
class SceneShots {
 public:
  static constexpr long kSettleFrames = 45;
  SceneShots(engine::Engine& e, std::filesystem::path dir) : e_(e), dir_(std::move(dir)) {}

  void scene_started() {
    ++visits_;
    frames_in_scene_ = 0;
    taken_ = false;
  }
  // After each frame.
  void frame_done(bool last) {
    ++frames_in_scene_;
    if (!taken_ && (frames_in_scene_ >= kSettleFrames || e_.scene_load_pending() || last)) take();
  }
  void report(std::ostream& out) const {
    if (written_.empty()) return;
    out << "dinoar: " << written_.size() << (written_.size() == 1 ? " screenshot in " : " screenshots in ") << dir_.string()
        << "/:";
    for (const auto& f : written_) out << " " << f;
    out << "\n";
  }

 private:
  void take() {
    // Set before anything can fail, so a scene whose picture cannot be taken is not tried again on
    // each later frame.
    taken_ = true;
    auto* renderer = e_.system<engine::RenderSystem>();
    if (!renderer || !renderer->draws()) return;
    char prefix[8];
    // The first scene gives 01-, the twelfth 12-; % 100 keeps the number to two digits and the
    // prefix inside its 8 bytes.
    std::snprintf(prefix, sizeof prefix, "%02d-", visits_ % 100);
    std::string name = prefix + e_.active_scene_name() + ".png";
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_') c = '_';
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (auto saved = renderer->save_screenshot(dir_ / name)) written_.push_back(name);
    else std::cerr << "dinoar: " << saved.error() << "\n";
  }
  engine::Engine& e_;
  std::filesystem::path dir_;
  int visits_ = 0;
  long frames_in_scene_ = 0;
  bool taken_ = false;
  std::vector<std::string> written_;
};

// Runs a scene list from index 0: in a window until quit, else offscreen for a number of frames.
int run_scene_list(const char* command, const std::string& list_asset, const InteractiveOptions& o) {
  RuntimeOptions ro;
  ro.display = Display::Window;
  ro.sound = true;
  ro.persist_prefs = true;
  if (o.app) ro.camera = o.camera;
  RuntimeParts parts;
  auto e = make_engine(ro, &parts);
  e->log().echo = true;
  auto list = load_scene_list(*e, list_asset);
  // An empty list is turned into an error so that both failures share one exit and scene 0 exists
  // below.
  if (list && e->scene_list().entries.empty()) list = engine::Error{list_asset + ": empty scene list"};
  if (!list) {
    std::cerr << command << ": " << list.error() << "\n";
    return 2;
  }
  std::vector<ScriptStep> steps;
  if (!o.input_file.empty()) {
    auto parsed = read_script_file(o.input_file);
    if (!parsed) {
      std::cerr << command << ": " << engine::valid_utf8(parsed.error()) << "\n";
      return 2;
    }
    steps = std::move(*parsed);
  }
  // Judged by what the run got: a window was asked for but may not have been available, and an
  // offscreen one counts as none.
  const bool windowed = parts.window && !parts.window->offscreen();
  SceneShots shots(*e, o.screenshots);
  // Installed before the first load so that a scene event sent by it is counted as well.
  if (o.app && !windowed) e->set_event_sink([&shots](const nlohmann::json& ev) {
    if (ev.value("event", "") == "scene") shots.scene_started();
  });
  e->load_scene(0);
  if (auto loaded = e->load_scene_now(); !loaded) {
    std::cerr << command << ": " << loaded.error() << "\n";
    return 2;
  }
  // With --frames 0 the scene is loaded but no frame runs; -1 keeps the loop below going until
  // quit.
  long frames = o.frames >= 0 ? o.frames : (windowed ? -1 : 600);
  if (!windowed) std::cerr << command << ": no display; running " << frames << " frames without a window\n";
  using clock = std::chrono::steady_clock;
  auto last = clock::now();
  size_t next_step = 0;
  for (long f = 0; frames < 0 || f < frames; ++f) {
    if (parts.window && !parts.window->poll(*e)) break;
    if (e->platform().quit_requested()) break;
    // Steps come sorted by frame, so one cursor is enough: with steps at 0, 0 and 30, the first
    // two are applied before frame 0 and the third waits until f is 30.
    for (; next_step < steps.size() && steps[next_step].frame <= f; ++next_step) {
      if (auto applied = apply_step(*e, steps[next_step].data); !applied) {
        std::cerr << command << ": " << o.input_file << ": frame " << steps[next_step].frame << ": " << applied.error()
                  << "\n";
        return 2;
      }
    }
    auto now = clock::now();
    // A window follows the clock; other runs use a fixed step, so a frame number in a script
    // stands for the same elapsed time in each run with the same --dt.
    float dt = windowed ? std::chrono::duration<float>(now - last).count() : o.dt;
    last = now;
    e->frame(dt > 0 ? dt : o.dt);
    // With 600 frames the last one is f = 599. After a quit request the loop ends before another
    // frame, so this is the final chance for a picture.
    if (o.app && !windowed) shots.frame_done(f + 1 == frames || e->platform().quit_requested());
  }
  shots.report(std::cerr);
  return 0;
}

}  // namespace

int run_viewer(const std::vector<std::string>& args) {
  InteractiveOptions o;
  if (auto parsed = parse_interactive(args, o); !parsed) {
    std::cerr << "dinoar viewer: " << parsed.error() << "\n";
    return 2;
  }
  return run_scene_list("dinoar viewer", "scenes/viewer_list.json", o);
}

int run_app(const std::vector<std::string>& args) {
  InteractiveOptions o;
  o.app = true;
  if (auto parsed = parse_interactive(args, o); !parsed) {
    std::cerr << "dinoar: " << parsed.error() << "\n";
    return 2;
  }
  // The app's road: "Splash", then "MainMenu", the loading scene and "Lector".
  return run_scene_list("dinoar", "scenes/app_scenes.json", o);
}

}  // namespace app

// `dinoar sim`: runs a scene for N frames with scripted input and writes a JSON-lines trace.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "camera.h"
#include "engine/engine.h"

namespace app {

struct SimOptions {
  std::string scene;  // a scene file, or a scene name of the scene list
  long frames = 1;
  float dt = 0.02f;
  uint64_t seed = 1;
  std::string input_file;
  std::vector<std::string> traces;
  bool events = false;
  std::vector<std::pair<long, std::string>> screenshots;  // frame, file
  std::string scene_list;  // scene list asset, default scenes/app_scenes.json
  std::string prefs_file;  // empty: preferences in memory only
  int width = 1280, height = 720;  // screen size in pixels
  std::optional<CameraOptions> camera;  // none: scenes with image targets run without a camera
};

// Parses `sim` arguments, or says what is wrong with the command line.
engine::Result<SimOptions> parse_sim_args(const std::vector<std::string>& args);
const char* sim_help();

// One traced value: resolved once at start, read after every frame.
struct TraceProbe {
  std::string label;
  std::function<nlohmann::json()> read;
};
// Resolves "Object/path:position" ... against the running scene; the error names the field.
engine::Result<TraceProbe> make_probe(engine::Engine& e, const std::string& field);

// A script step applied before its frame.
struct ScriptStep {
  long frame = 0;
  nlohmann::json data;
};
// The steps in frame order, or "step N: key: what is wrong".
engine::Result<std::vector<ScriptStep>> parse_script(const nlohmann::json& j);
// Reads and parses a script file; the error names the file.
engine::Result<std::vector<ScriptStep>> read_script_file(const std::string& file);
// Applies one step's input, "set" and "play" entries.
engine::Status apply_step(engine::Engine& e, const nlohmann::json& step);

// Runs the whole simulation writing to `out`; returns the process exit code.
int run_sim(const SimOptions& opt, std::ostream& out, std::ostream& err);

}  // namespace app

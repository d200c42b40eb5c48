/*
 * Turns camera options from the command line into a tracking system on the engine.
 * parse_camera_option looks at one argument position and stores its value, check_camera_options
 * tests the source and the calibration before a run starts, and add_tracking copies the options
 * into a CameraSetup, builds the system and hands it to the engine.
 */
#include "camera.h"

#include <cmath>
#include <cstdlib>

#include "runtime.h"
#include "tracking/setup.h"
#include "tracking/sources.h"
#include "tracking/targets.h"

namespace app {

namespace fs = std::filesystem;

engine::Result<bool> parse_camera_option(const std::vector<std::string>& args, size_t& i, CameraOptions& o) {
  const std::string& a = args[i];
  if (a != "--camera" && a != "--calibration" && a != "--fov") return false;
  if (i + 1 >= args.size()) return engine::Error{a + " needs a value"};
  // Moving i does not disturb a, which is bound to the element holding the option name.
  const std::string& v = args[++i];
  if (a == "--camera") {
    o.source = v;
  } else if (a == "--calibration") {
    o.calibration = v;
  } else {
    char* end = nullptr;
    double fov = std::strtod(v.c_str(), &end);
    // strtod also reads nan, which would slip past both range tests, hence isfinite.
    if (!end || *end || !std::isfinite(fov) || fov <= 1 || fov >= 179)
      return engine::Error{"--fov: expected degrees between 1 and 179"};
    o.fov_degrees = fov;
  }
  return true;
}

engine::Status check_camera_options(const CameraOptions& o) {
  // The parsed choice and the loaded calibration are dropped after the test; add_tracking passes
  // on the original strings.
  if (auto choice = tracking::parse_source_choice(o.source); !choice) return engine::Error{"--camera: " + choice.error()};
  if (!o.calibration.empty())
    if (auto k = tracking::load_calibration(o.calibration); !k) return engine::Error{"--calibration: " + k.error()};
  return {};
}

// The user's own page images: $XDG_DATA_HOME/dinoar/targets, else ~/.local/share/dinoar/targets.
static fs::path user_targets_folder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative path is ignored, as the XDG base directory rules ask.
  if (data && *data && fs::path(data).is_absolute()) return fs::path(data) / "dinoar" / "targets";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".local" / "share" / "dinoar" / "targets";
}

void add_tracking(engine::Engine& e, const CameraOptions& o, uint64_t seed, bool lockstep) {
  tracking::CameraSetup setup;
  setup.source = o.source;
  setup.calibration = o.calibration;
  setup.fov_degrees = o.fov_degrees;
  setup.asset_roots = asset_roots();
  std::error_code ec;
  // Left unset when the folder does not exist; the error code form keeps a failed lookup from
  // throwing.
  if (fs::is_directory(user_targets_folder(), ec)) setup.user_targets = user_targets_folder();
  setup.target_cache = tracking::default_target_cache();
  setup.seed = seed;
  setup.lockstep = lockstep;
  auto system = tracking::make_tracking_system(setup);
  if (!system) {
    e.log().line("camera: " + system.error() + "; running without a camera");
    return;
  }
  e.add_system(std::move(*system));
}

}  // namespace app

// One call that gives a run its camera and page tracking: the camera source, its intrinsics,
// the target pages and a fresh page tracker at every camera start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/result.h"
#include "tracking/tracking_system.h"

namespace tracking {

struct CameraSetup {
  std::string source = "auto";                 // see tracking/sources.h
  std::filesystem::path calibration;           // OpenCV calibration file; empty: from fov_degrees
  double fov_degrees = 55;                     // vertical field of view without a calibration
  std::vector<std::filesystem::path> asset_roots;      // generated pages and the synthetic camera's demo pages
  std::optional<std::filesystem::path> user_targets;   // a folder of the user's own page images
  std::filesystem::path target_cache;          // recognition data of user images, kept between runs
  uint64_t seed = 1;                           // the synthetic camera's path
  bool lockstep = false;                       // every frame tracked in order (sim, tests)
};

// Fails, saying why, on a source choice that names nothing or an unreadable calibration file;
// a camera that cannot be opened is reported when the scene starts it, not here.
engine::Result<std::unique_ptr<TrackingSystem>> make_tracking_system(const CameraSetup& setup);

}  // namespace tracking

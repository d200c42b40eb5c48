// The camera a run sees pages through: its options on the command line and the tracking
// system made from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/result.h"

namespace app {

struct CameraOptions {
  std::string source = "auto";  // auto | synthetic | webcam[:N] | a video file | a folder of images | an image
  std::string calibration;      // an OpenCV calibration file (YAML or XML); empty: from the field of view
  double fov_degrees = 55;      // vertical field of view of a camera without a calibration
};

// Takes --camera SRC, --calibration FILE or --fov DEG at args[i] (moving i past the value):
// true when taken, false when args[i] is none of them, an error when its value is bad.
engine::Result<bool> parse_camera_option(const std::vector<std::string>& args, size_t& i, CameraOptions& o);

// The source names something that exists and the calibration file reads.
engine::Status check_camera_options(const CameraOptions& o);

// Adds the tracking system: live (newest frame only) in windowed runs, lockstep (every frame in
// order, one per engine frame, the same for the same seed) otherwise. A setup that fails logs a
// line and the run goes on without a camera.
void add_tracking(engine::Engine& e, const CameraOptions& o, uint64_t seed, bool lockstep);

}  // namespace app

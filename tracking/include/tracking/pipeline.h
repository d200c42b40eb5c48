// The tracking pipeline below the scene: camera sources, target sets and the page tracker.
// Plain data and engine types only; OpenCV stays inside tracking/src.
//
// Conventions
// - Images are RGBA8, top row first. Pixel coordinates: x right, y down, origin at the
//   top-left corner of the top-left pixel (the centre of that pixel is (0.5, 0.5)).
// - Page corners are listed C0..C3: top-left, bottom-left, top-right, bottom-right of the page
//   as its image is seen upright.
// - A page pose maps page-local points (the page on the XY plane, centred, 1 unit wide,
//   1/aspect high, +X to the page's right edge, +Y to its top edge, z = 0) into the camera's
//   local frame as the engine sees a camera object: X right, Y up, Z forward (left-handed),
//   in units of page widths.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/result.h"

namespace tracking {

struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4
};

// In the pixel coordinates above: a centred principal point is (width / 2, height / 2).
struct Intrinsics {
  int width = 0, height = 0;  // image size these values belong to
  double fx = 0, fy = 0, cx = 0, cy = 0;
  std::vector<double> distortion;  // OpenCV order k1 k2 p1 p2 [k3 ...]; empty: none
  // A pinhole camera with the principal point at the image centre.
  static Intrinsics from_vertical_fov(int width, int height, double fov_degrees);
  double vertical_fov_degrees() const;
};

using Corners = std::array<engine::Vec2, 4>;  // C0..C3, image pixels

// What a synthetic camera knows about each page it drew into a frame.
struct PageTruth {
  std::string target;
  Corners corners;
  bool in_view = false;  // all four corners inside the image
  float visible = 1;     // fraction of the page's area not hidden by an occluder
};

struct CameraFrame {
  long index = 0;
  double time = 0;  // seconds since the source opened
  RgbaImage image;  // undistorted when the calibration has distortion; `intrinsics` then carry none
  Intrinsics intrinsics;
  std::vector<PageTruth> truth;  // synthetic sources only
};

// One camera behind one interface: webcam, video file, image folder, synthetic.
class CameraSource {
 public:
  virtual ~CameraSource() = default;
  // Blocks until the next frame; nullopt at the end of the source or when it stops delivering
  // (the reason is in last_error()).
  virtual std::optional<CameraFrame> next() = 0;
  virtual std::string describe() const = 0;
  const std::string& last_error() const { return last_error_; }

 protected:
  std::string last_error_;
};

struct PageObservation {
  std::string target;  // the target image's file name without extension
  Corners corners;
  std::array<double, 9> homography{};  // row-major, target image pixels -> frame pixels
  engine::Quat rotation;               // page pose in the camera's local frame (see above)
  engine::Vec3 position;
};

}  // namespace tracking

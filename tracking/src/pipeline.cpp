/*
 * Converts between a vertical field of view in degrees and a focal length in pixels, both ways
 * through half the image height.
 */
#include "tracking/pipeline.h"

#include <cmath>

namespace tracking {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

Intrinsics Intrinsics::from_vertical_fov(int width, int height, double fov_degrees) {
  Intrinsics k;
  k.width = width;
  k.height = height;
  // Height 480 at 90 degrees gives 240 / tan(45 degrees) = 240 pixels.
  k.fy = 0.5 * height / std::tan(0.5 * fov_degrees * kPi / 180.0);
  k.fx = k.fy;
  k.cx = 0.5 * width;
  k.cy = 0.5 * height;
  return k;
}

double Intrinsics::vertical_fov_degrees() const {
  if (fy <= 0 || height <= 0) return 0;
  return 2.0 * std::atan(0.5 * height / fy) * 180.0 / kPi;
}

}  // namespace tracking

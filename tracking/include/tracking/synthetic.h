// A synthetic camera: page images drawn into a table scene under a scripted 6-DoF motion,
// with known intrinsics and the true page corners in every frame. Deterministic for a seed:
// frame n is always the same image.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/result.h"
#include "tracking/geometry.h"
#include "tracking/pipeline.h"

namespace tracking {

// A smooth scripted pose: a resting pose, a slow wobble around it and a steady drift.
struct PagePath {
  engine::Vec3 position{0, 0, 2};  // page centre in the camera frame, page widths
  engine::Vec3 euler{0, 0, 0};     // degrees, engine order; x tilts the page about its horizontal axis
  engine::Vec3 sway{0, 0, 0};      // positional wobble amplitude per axis, page widths
  engine::Vec3 swing{0, 0, 0};     // angular wobble amplitude per axis, degrees
  engine::Vec3 velocity{0, 0, 0};  // drift, page widths per second
  engine::Vec3 spin{0, 0, 0};      // steady turn, degrees per second per euler angle
  double period = 6;               // seconds per wobble cycle
  double phase = 0;                // wobble phase, cycles
  PagePose at(double t) const;
};

struct SyntheticPage {
  std::string target;  // the name reported in the truth; empty for a sheet that is no target
  RgbaImage image;     // what is drawn: the target image or a colored version of it
  PagePath path;
};

struct SyntheticEffects {
  float exposure = 1;     // overall light; dim rooms are well below 1
  float uneven = 0;       // 0..1: light falling off across the image, with a soft shadow
  float noise = 2;        // sensor noise, standard deviation in 8-bit levels
  float motion_blur = 0;  // length of a linear blur, pixels
  float blur_angle = 0;   // its direction, degrees
  float focus_blur = 0.4f;  // gaussian sigma, pixels
  int jpeg_quality = 0;   // 1..100 to pass every frame through JPEG; 0 for none
};

// A hand-like blob sliding in over the first page from its right edge and out again.
struct SyntheticHand {
  float coverage = 0;    // fraction of the first page's area hidden at the deepest point; 0: no hand
  double start = 2;      // seconds before the first pass begins
  double period = 4;     // seconds per pass: in, hold, out, away
};

struct SyntheticScene {
  int width = 640, height = 480;
  double vertical_fov = 45;  // degrees
  double fps = 30;
  long frames = 0;           // frames to deliver; 0: endless
  uint64_t seed = 1;
  std::vector<SyntheticPage> pages;
  // The table plane; unset: the plane of the first page (the pages lie on the table).
  std::optional<PagePath> table;
  SyntheticEffects effects;
  SyntheticHand hand;
};

class SyntheticCamera : public CameraSource {
 public:
  explicit SyntheticCamera(SyntheticScene scene);
  ~SyntheticCamera() override;
  std::optional<CameraFrame> next() override;
  std::string describe() const override;

  CameraFrame render(long index) const;  // what next() delivers as frame `index`
  const SyntheticScene& scene() const;
  const Intrinsics& intrinsics() const;
  // Fraction of the first page hidden by the hand at time t.
  float hand_coverage(double t) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  long next_index_ = 0;
};

// The app's demo: colored demo versions of a few generated pages (pages/<name>_demoN.png
// under the asset roots, later roots first) moving smoothly in front of the camera.
engine::Result<SyntheticScene> demo_scene(const std::vector<std::filesystem::path>& asset_roots, int pages = 4,
                                          uint64_t seed = 1);

}  // namespace tracking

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

// A hand-held camera looking at a point of the table at a slant, drifting slowly around it
// with a small shake. The table frame has the table in its XY plane, the pages' tops towards +Y,
// and the room above the table towards -Z (the side a page faces a camera in front of it).
struct ViewPath {
  engine::Vec3 target{0, 0, 0};  // the point looked at, page widths on the table
  double distance = 2.5;         // from the camera to that point, page widths
  double tilt = 45;              // degrees between the line of sight and the table's normal
  double heading = 0;            // degrees about the normal; 0: the camera stands beyond the pages' bottom edges
  double roll = 0;               // degrees about the line of sight
  engine::Vec3 target_sway{0, 0, 0};  // wobble amplitude of the point looked at, page widths
  double distance_sway = 0;           // page widths, nearest when the slant is greatest
  double tilt_swing = 0, heading_swing = 0, roll_swing = 0;  // degrees; the tilt starts at its least
  double shake = 0;                   // degrees of the quick small shake of a holding hand
  double period = 8;                  // seconds per wobble cycle
  PagePose at(double t) const;        // the camera in the table frame: camera frame -> table frame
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
  double table_grain = 1;  // contrast of the wood's grain: 1 strong, towards 0 a smooth top
  // Set: the page and table paths are poses in the table frame, filmed by a camera moving
  // along this path. Unset: they are poses in the camera frame of a camera standing still.
  std::optional<ViewPath> view;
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
  PagePose page_pose(size_t page, double t) const;  // the page in the camera frame at time t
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
// under the asset roots, later roots first) lying apart on a table, filmed at a slant by a
// slowly moving hand-held camera, so the creatures standing on them are seen from the side.
engine::Result<SyntheticScene> demo_scene(const std::vector<std::filesystem::path>& asset_roots, int pages = 4,
                                          uint64_t seed = 1);

}  // namespace tracking

// Homographies, page corners and page poses in the pipeline's conventions (pipeline.h):
// pixel coordinates with the origin at the top-left pixel's corner, corners C0..C3, the
// page-local frame centred on the page, 1 unit wide, and the engine's camera frame.
#pragma once

#include <array>
#include <optional>

#include "tracking/pipeline.h"

namespace tracking {

using Homography = std::array<double, 9>;  // row-major 3x3

Homography identity_homography();
Homography multiply(const Homography& a, const Homography& b);  // a * b
std::optional<Homography> invert(const Homography& h);
engine::Vec2 map_point(const Homography& h, engine::Vec2 p);

// The four corners of a target image of w x h pixels mapped by h (target pixels -> frame).
Corners page_corners(const Homography& h, int width, int height);

struct PagePose {
  engine::Quat rotation;  // page-local frame -> camera frame
  engine::Vec3 position;  // page centre in the camera frame, page widths
};

// Camera-frame point (engine convention: X right, Y up, Z forward) -> image pixel.
engine::Vec2 project(const Intrinsics& k, engine::Vec3 camera_point);
// The homography from target pixels (w x h) to image pixels for a page at this pose.
Homography homography_from_pose(const PagePose& pose, const Intrinsics& k, int width, int height);
// Where the page corners of a pose land (C0..C3).
Corners project_page(const PagePose& pose, const Intrinsics& k, double aspect);
// The page pose whose corners are seen at `corners`; nullopt when no plausible pose exists
// (degenerate quadrilateral, page behind the camera).
std::optional<PagePose> pose_from_corners(const Corners& corners, const Intrinsics& k, double aspect);

// Largest distance between matching corners, in pixels.
double max_corner_error(const Corners& a, const Corners& b);
double mean_corner_error(const Corners& a, const Corners& b);

}  // namespace tracking

/*
 * Converts between the ways of describing a flat page seen by a camera: a homography from target
 * pixels to image pixels, a pose in space, and four image corners. The page is one unit wide and 1
 * / aspect high, centered on its own origin. World y points up and image y down, so the sign of y
 * changes wherever the two meet. Corners come in the order top left, bottom left, top right,
 * bottom right, and the functions here depend on it.
 */
#include "tracking/geometry.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

namespace tracking {

Homography identity_homography() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

// Row-major product; the result applies b first and then a. The sums rely on r starting at zero.
Homography multiply(const Homography& a, const Homography& b) {
  Homography r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
  return r;
}

// Inverts by cofactors over the determinant. A matrix that is singular or holds non-finite values
// gives nullopt; the tiny threshold only guards the division and does not judge how well
// conditioned the matrix is.
std::optional<Homography> invert(const Homography& m) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
  const double co0 = e * i - f * h, co1 = f * g - d * i, co2 = d * h - e * g;
  const double det = a * co0 + b * co1 + c * co2;
  if (!std::isfinite(det) || std::fabs(det) < 1e-300) return std::nullopt;
  const double s = 1.0 / det;
  return Homography{co0 * s, (c * h - b * i) * s, (b * f - c * e) * s,
                    co1 * s, (a * i - c * g) * s, (c * d - a * f) * s,
                    co2 * s, (b * g - a * h) * s, (a * e - b * d) * s};
}

engine::Vec2 map_point(const Homography& h, engine::Vec2 p) {
  // A point on the horizon line has w = 0 and maps to infinity or NaN; pose_from_corners rejects
  // such corners.
  const double w = h[6] * p.x + h[7] * p.y + h[8];
  const double x = (h[0] * p.x + h[1] * p.y + h[2]) / w;
  const double y = (h[3] * p.x + h[4] * p.y + h[5]) / w;
  return {static_cast<float>(x), static_cast<float>(y)};
}

Corners page_corners(const Homography& h, int width, int height) {
  const float w = static_cast<float>(width), ht = static_cast<float>(height);
  return {map_point(h, {0, 0}), map_point(h, {0, ht}), map_point(h, {w, 0}), map_point(h, {w, ht})};
}

// The caller must keep p.z away from 0, and a point behind the camera is still projected.
engine::Vec2 project(const Intrinsics& k, engine::Vec3 p) {
  return {static_cast<float>(k.cx + k.fx * p.x / p.z), static_cast<float>(k.cy - k.fy * p.y / p.z)};
}

Homography homography_from_pose(const PagePose& pose, const Intrinsics& k, int width, int height) {
  // pixel ~ K' [r1 r2 t] A [u v 1]: A takes target pixels to page-local (X, Y), K' projects
  // with the image's y pointing down.
  const engine::Vec3 r1 = pose.rotation * engine::Vec3{1, 0, 0};
  const engine::Vec3 r2 = pose.rotation * engine::Vec3{0, 1, 0};
  const engine::Vec3 t = pose.position;
  const Homography kp{k.fx, 0, k.cx, 0, -k.fy, k.cy, 0, 0, 1};
  const Homography rt{r1.x, r2.x, t.x, r1.y, r2.y, t.y, r1.z, r2.z, t.z};
  const double w = width;
  // Maps u from 0..width to -0.5..0.5 and v from 0..height to +0.5 h/w down to -0.5 h/w. For 1600
  // x 1131 the top edge lies at y = 0.353.
  const Homography a{1 / w, 0, -0.5, 0, -1 / w, 0.5 * height / w, 0, 0, 1};
  return multiply(multiply(kp, rt), a);
}

Corners project_page(const PagePose& pose, const Intrinsics& k, double aspect) {
  const float h = static_cast<float>(0.5 / aspect);
  const engine::Vec3 local[4] = {{-0.5f, h, 0}, {-0.5f, -h, 0}, {0.5f, h, 0}, {0.5f, -h, 0}};
  Corners c;
  for (int i = 0; i < 4; ++i) c[i] = project(k, pose.position + pose.rotation * local[i]);
  return c;
}

std::optional<PagePose> pose_from_corners(const Corners& corners, const Intrinsics& k, double aspect) {
  if (aspect <= 0 || k.fx <= 0 || k.fy <= 0) return std::nullopt;
  // OpenCV's camera has y down; the page points are given with y down too (X, -Y), so the
  // rotation it finds, conjugated by the y flip, is a proper rotation of the engine's frames.
  const double h = 0.5 / aspect;
  const std::vector<cv::Point3d> object = {{-0.5, -h, 0}, {-0.5, h, 0}, {0.5, -h, 0}, {0.5, h, 0}};
  std::vector<cv::Point2d> image;
  for (const engine::Vec2& c : corners) {
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return std::nullopt;
    image.emplace_back(c.x, c.y);
  }
  // The cross product of the two diagonals is twice the area of the quad. Corners collapsed to a
  // point or a line give about 0 and carry no pose.
  const double area = std::fabs((image[3] - image[0]).cross(image[2] - image[1]));
  if (area < 1e-3) return std::nullopt;
  const cv::Matx33d kk(k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1);
  cv::Vec3d rvec, tvec;
  try {
    // IPPE is a solver for flat objects and needs the points in the plane z = 0, as the object
    // list has them.
    if (!cv::solvePnP(object, image, kk, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE)) return std::nullopt;
  } catch (const cv::Exception&) {
    return std::nullopt;
  }
  // A page at or behind the camera cannot have produced these corners.
  if (!std::isfinite(tvec[2]) || tvec[2] <= 0) return std::nullopt;
  cv::Matx33d r;
  cv::Rodrigues(rvec, r);
  const cv::Matx33d flip(1, 0, 0, 0, -1, 0, 0, 0, 1);
  // Flipping on both sides cancels the mirroring, so the determinant stays +1. Columns 2 and 1 of
  // the result are the page's forward and up axes, and the position gets the same y flip.
  const cv::Matx33d re = flip * r * flip;
  const engine::Vec3 forward{static_cast<float>(re(0, 2)), static_cast<float>(re(1, 2)), static_cast<float>(re(2, 2))};
  const engine::Vec3 up{static_cast<float>(re(0, 1)), static_cast<float>(re(1, 1)), static_cast<float>(re(2, 1))};
  PagePose pose;
  pose.rotation = engine::Quat::look_rotation(forward, up).normalized();
  pose.position = {static_cast<float>(tvec[0]), static_cast<float>(-tvec[1]), static_cast<float>(tvec[2])};
  return pose;
}

// Corners are compared by index, so a page found upside down scores a large error even if its
// outline fits.
double max_corner_error(const Corners& a, const Corners& b) {
  double m = 0;
  for (int i = 0; i < 4; ++i) m = std::max(m, std::hypot(double(a[i].x) - b[i].x, double(a[i].y) - b[i].y));
  return m;
}

double mean_corner_error(const Corners& a, const Corners& b) {
  double s = 0;
  for (int i = 0; i < 4; ++i) s += std::hypot(double(a[i].x) - b[i].x, double(a[i].y) - b[i].y);
  return s / 4;
}

}  // namespace tracking

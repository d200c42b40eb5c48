/*
 * Renders camera frames of flat pages on a wooden table, together with the true page corners for
 * each frame. SyntheticCamera's constructor prepares what stays fixed: shrunken copies of the page
 * and wood images, the light map, the hand and its coverage table. render() then works out poses
 * from the frame's time, paints table, pages and hand in that order on a double-size canvas,
 * shrinks it and applies the lens and sensor effects. Randomness comes from the scene seed and the
 * frame index, so a frame looks the same whatever was rendered before it. demo_scene() builds a
 * ready-made scene from asset files.
 */
#include "tracking/synthetic.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "asset_roots.h"
#include "cv_io.h"
#include "cv_util.h"
#include "tracking/images.h"

namespace tracking {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// The canvas is drawn this many times larger in each direction and averaged down at the end, which
// smooths edges. Lengths given in output pixels must be multiplied by it while drawing.
constexpr int kSupersample = 2;
constexpr double kPaperWhite = 0.9;  // the camera's exposure puts white paper a little below full scale
const cv::Vec3b kWall(196, 192, 184);
constexpr double kTableUnits = 8;  // the table texture spans 8 page widths

// Page-local (X, Y, 1) of a plane at `pose` -> image pixel (homogeneous, third coordinate = depth).
cv::Matx33d plane_to_image(const PagePose& pose, const Intrinsics& k) {
  // A page point is t + X * r1 + Y * r2, so the plane's two axes and its position are the columns
  // of the matrix, and no Z column is needed because Z is 0 on the plane.
  const engine::Vec3 r1 = pose.rotation * engine::Vec3{1, 0, 0};
  const engine::Vec3 r2 = pose.rotation * engine::Vec3{0, 1, 0};
  const engine::Vec3 t = pose.position;
  // The minus on fy turns the camera's upward Y into image rows that grow downwards.
  const cv::Matx33d kp(k.fx, 0, k.cx, 0, -k.fy, k.cy, 0, 0, 1);
  return kp * cv::Matx33d(r1.x, r2.x, t.x, r1.y, r2.y, t.y, r1.z, r2.z, t.z);
}

// Raster pixels of an image `units` page widths wide, centred on the plane's origin -> plane.
cv::Matx33d raster_to_plane(int w, int h, double units, double cx = 0, double cy = 0) {
  // The scale comes from the width alone, so pixels stay square. A 1024 x 1024 image over 8 units
  // has s = 1/128, and its middle pixel (512, 512) lands at (-4 + 4, 4 - 4) = (0, 0).
  const double s = units / w;
  return cv::Matx33d(s, 0, cx - 0.5 * units, 0, -s, cy + 0.5 * h * s, 0, 0, 1);
}

// Repeatable pseudo-random value in [0, 1) for a lattice point, with no stored state, so callers
// may ask in whatever order they like.
double hash01(uint64_t seed, int x, int y) {
  // Going through uint32_t gives negative coordinates a defined wrap-around instead of
  // sign-extending them into the upper half.
  uint64_t h = seed ^ (static_cast<uint64_t>(static_cast<uint32_t>(x)) * 0x9E3779B97F4A7C15ULL) ^
               (static_cast<uint64_t>(static_cast<uint32_t>(y)) * 0xC2B2AE3D27D4EB4FULL);
  h ^= h >> 33, h *= 0xff51afd7ed558ccdULL, h ^= h >> 33, h *= 0xc4ceb9fe1a85ec53ULL, h ^= h >> 33;
  // Keeps the top 53 bits, as many as a double holds exactly, so the quotient cannot round up to
  // 1.
  return static_cast<double>(h >> 11) / static_cast<double>(1ULL << 53);
}

// Smooth noise in [0, 1): blends the hashes of the four surrounding lattice points. The 3f² - 2f³
// weights have zero slope at lattice points, so no creases show along cell borders.
double value_noise(uint64_t seed, double x, double y) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double a = hash01(seed, x0, y0), b = hash01(seed, x0 + 1, y0);
  const double c = hash01(seed, x0, y0 + 1), d = hash01(seed, x0 + 1, y0 + 1);
  return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

// A wooden table top: long grain along x with knots of darker rings, a few scratches;
// `grain` 1 for strong grain, towards 0 for a smooth varnished top.
cv::Mat wood_texture(uint64_t seed, int size, double grain_contrast) {
  cv::Mat tex(size, size, CV_8UC3);
  const cv::Vec3d light(176, 128, 86), dark(118, 78, 48);
  for (int y = 0; y < size; ++y) {
    cv::Vec3b* row = tex.ptr<cv::Vec3b>(y);
    for (int x = 0; x < size; ++x) {
      // Shifts the sine's phase by up to about 30 rows, slowly along x and faster along y, which
      // bends straight stripes into grain.
      const double warp = 24 * value_noise(seed, x / 180.0, y / 70.0) + 6 * value_noise(seed + 1, x / 40.0, y / 25.0);
      const double grain = 0.5 + 0.5 * std::sin((y + warp) * 0.21);
      // Sampling at the whole number floor(y / 170) gives one constant per band of 170 rows, so
      // each band reads as a separate plank with its own darkness.
      const double plank = value_noise(seed + 2, 0.5, std::floor(y / 170.0)) * 0.25;
      // The integer division x / 3 holds the value for three pixels, giving short streaks along
      // the grain.
      const double fine = hash01(seed + 3, x / 3, y) * 0.12;
      // Contrast scales the departure from a base of 0.33: at 0 the grain vanishes and t is 0.33 +
      // plank, at 1 it is 0.55 * grain + fine + plank. The plank tone stays at either setting.
      const double t = std::clamp(0.33 + grain_contrast * (0.55 * grain + fine - 0.33) + plank, 0.0, 1.0);
      const cv::Vec3d c = light * (1 - t) + dark * t;
      row[x] = cv::Vec3b(cv::saturate_cast<uint8_t>(c[0]), cv::saturate_cast<uint8_t>(c[1]),
                         cv::saturate_cast<uint8_t>(c[2]));
    }
  }
  return tex;
}

// One size of an image in a chain of ever smaller copies. Drawing from a copy close to the size on
// canvas avoids the shimmer of skipping source pixels.
struct Level {
  cv::Mat rgb;
  double sx = 1, sy = 1;  // full-resolution pixels per level pixel
};

// The first level shares the input's pixels at full size, so the chain is never empty. With the
// default minimum a 1024-pixel square gives 1024, 512, 256, 128, 64 and 32; 16 would fall below
// 24.
std::vector<Level> mip_levels(const cv::Mat& rgb, int min_size = 24) {
  std::vector<Level> levels{{rgb, 1, 1}};
  while (true) {
    // This reference points into the vector, so it must not be used after the push_back below,
    // which may move the elements.
    const cv::Mat& last = levels.back().rgb;
    const int w = last.cols / 2, h = last.rows / 2;
    if (w < min_size || h < min_size) break;
    Level l;
    // Shrinks from the full image each time, so the blur of earlier levels does not build up.
    cv::resize(rgb, l.rgb, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    // Halving drops odd pixels, so the true ratio is stored: 101 columns become 50 and sx is 2.02,
    // not 2. Using 2 would shift the drawn image towards its origin.
    l.sx = static_cast<double>(rgb.cols) / w;
    l.sy = static_cast<double>(rgb.rows) / h;
    levels.push_back(std::move(l));
  }
  return levels;
}

// Frame pixels per source pixel around the source point p.
double local_scale(const cv::Matx33d& h, cv::Point2f p) {
  // Maps the point and its neighbours one pixel right and one down; the area spanned by the two
  // steps is the local area scale, and its root the length scale. Steps of 0.5 and 0.125 at right
  // angles give 0.25.
  const cv::Point2f a = cvu::apply(h, p), bx = cvu::apply(h, p + cv::Point2f(1, 0)), by = cvu::apply(h, p + cv::Point2f(0, 1));
  const cv::Point2f dx = bx - a, dy = by - a;
  return std::sqrt(std::fabs(dx.x * dy.y - dx.y * dy.x));
}

// Draws a source image (corner-convention homography to canvas pixels) with a soft edge.
void draw_plane(cv::Mat& canvas, const std::vector<Level>& levels, const cv::Matx33d& to_canvas,
                const std::vector<cv::Point2f>& quad) {
  // The two-pixel margin leaves room for the interpolated edge, and clipping to the canvas keeps
  // the row access below in bounds. The quad must hold finite points, so callers first check that
  // the page lies in front of the camera.
  cv::Rect box = cv::boundingRect(quad);
  box.x -= 2, box.y -= 2, box.width += 4, box.height += 4;
  box &= cv::Rect(0, 0, canvas.cols, canvas.rows);
  if (box.area() <= 0) return;
  const Level& full = levels.front();
  const cv::Point2f centre(full.rgb.cols * 0.5f, full.rgb.rows * 0.5f);
  // The level whose pixels are about one canvas pixel where the plane is sharpest.
  double best = 1e30;
  // The inverse scale is source pixels per canvas pixel. Taking the smallest over centre and
  // corners lets the nearest part of a slanted page decide, so that part is not drawn from too
  // coarse a copy.
  for (const cv::Point2f& p : {centre, cv::Point2f(0, 0), cv::Point2f(0, full.rgb.rows * 1.0f),
                               cv::Point2f(full.rgb.cols * 1.0f, 0), cv::Point2f(full.rgb.cols * 1.0f, full.rgb.rows * 1.0f)})
    best = std::min(best, 1.0 / std::max(1e-9, local_scale(to_canvas, p)));
  best = std::min(best, 1.0 / std::max(1e-9, local_scale(to_canvas, centre)));
  // Picks the coarsest level not exceeding that figure: with best = 3 and levels at 1, 2 and 4,
  // the level at 2 is used.
  size_t li = 0;
  while (li + 1 < levels.size() && levels[li + 1].sx <= best) ++li;
  const Level& lv = levels[li];
  // Read right to left: level pixels to full-size pixels, to canvas, to the clipped box. A box
  // that does not start at the canvas origin needs the last shift.
  const cv::Matx33d m = cvu::translation(-box.x, -box.y) * to_canvas * cv::Matx33d(lv.sx, 0, 0, 0, lv.sy, 0, 0, 0, 1);
  // warpPerspective puts whole coordinates at pixel centres, while the homographies here put them
  // at pixel corners; without this step the picture would sit slightly off the true corners.
  const cv::Matx33d mc = cvu::corners_to_centres(m);
  cv::Mat color, cover;
  cv::warpPerspective(lv.rgb, color, mc, box.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  // Warping an all-255 image with the same matrix yields how far each canvas pixel is covered: 255
  // inside, 0 outside, and values between along the edge.
  cv::Mat solid(lv.rgb.size(), CV_8UC1, cv::Scalar(255));
  cv::warpPerspective(solid, cover, mc, box.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  // A view into the canvas, not a copy, so writing to it paints the frame.
  cv::Mat dst = canvas(box);
  for (int y = 0; y < box.height; ++y) {
    const cv::Vec3b* c = color.ptr<cv::Vec3b>(y);
    const uint8_t* a = cover.ptr<uint8_t>(y);
    cv::Vec3b* d = dst.ptr<cv::Vec3b>(y);
    for (int x = 0; x < box.width; ++x) {
      if (a[x] == 0) continue;
      if (a[x] == 255) {
        d[x] = c[x];
        continue;
      }
      const int al = a[x];
      for (int ch = 0; ch < 3; ++ch) d[x][ch] = static_cast<uint8_t>((c[x][ch] * al + d[x][ch] * (255 - al) + 127) / 255);
    }
  }
}

// The four corners come in no outline order, which is fine for a bounding box but not for filling
// a polygon.
std::vector<cv::Point2f> projected_quad(const cv::Matx33d& h, int w, int ht) {
  return {cvu::apply(h, {0, 0}), cvu::apply(h, {0, static_cast<float>(ht)}), cvu::apply(h, {static_cast<float>(w), 0}),
          cvu::apply(h, {static_cast<float>(w), static_cast<float>(ht)})};
}

// True when all four corners are at least 0.05 in front of the camera. The page is flat and
// convex, so its whole surface then is too; dividing by a depth at or below zero would throw
// projected corners to wrong places.
bool in_front(const PagePose& pose, double aspect) {
  // A page is one unit wide, so its half height is 0.5 / aspect, with aspect being width over
  // height.
  const float h = static_cast<float>(0.5 / aspect);
  for (const engine::Vec3& c : {engine::Vec3{-0.5f, h, 0}, {-0.5f, -h, 0}, {0.5f, h, 0}, {0.5f, -h, 0}})
    if ((pose.position + pose.rotation * c).z < 0.05f) return false;
  return true;
}

// The hand, drawn on the first page's plane: fingers pointing to -X with their tips at x = 0,
// palm and arm to the right. Raster covering plane x in [-1.2, 3.8], y in [-1.25, 1.25] per unit scale.
struct HandRaster {
  static constexpr double kLeft = -1.2, kWidth = 5.0, kHeight = 2.5;
  static constexpr int kPixelsPerUnit = 240;
  cv::Mat mask;  // CV_8UC1
  cv::Mat rgb;
  double scale = 1;
};

HandRaster make_hand(double scale) {
  HandRaster h;
  h.scale = scale;
  const int w = static_cast<int>(HandRaster::kWidth * HandRaster::kPixelsPerUnit);
  const int ht = static_cast<int>(HandRaster::kHeight * HandRaster::kPixelsPerUnit);
  h.mask = cv::Mat::zeros(ht, w, CV_8UC1);
  // Plane coordinates to raster pixels, with Y flipped. At any scale the origin, where the
  // fingertips are, falls on pixel (1.2 * 240, 1.25 * 240) = (288, 300).
  auto px = [&](double x, double y) {
    return cv::Point(static_cast<int>(std::lround((x * scale - HandRaster::kLeft) * HandRaster::kPixelsPerUnit)),
                     static_cast<int>(std::lround((HandRaster::kHeight / 2 - y * scale) * HandRaster::kPixelsPerUnit)));
  };
  // OpenCV needs a line thickness of at least 1. A finger 0.055 wide is 13 pixels at scale 1 and
  // 34 at scale 2.6.
  auto thick = [&](double t) { return std::max(1, static_cast<int>(std::lround(t * scale * HandRaster::kPixelsPerUnit))); };
  // The four strokes start 0.025 inside their tips because the round line end adds about half the
  // 0.055 thickness; the second finger reaches furthest, to about x = 0.
  const double finger_y[4] = {-0.1, -0.035, 0.03, 0.095};
  const double finger_x[4] = {0.05, 0.0, 0.01, 0.04};
  for (int i = 0; i < 4; ++i)
    cv::line(h.mask, px(finger_x[i] + 0.025, finger_y[i]), px(0.24, finger_y[i] * 0.8), 255, thick(0.055), cv::LINE_AA);
  cv::ellipse(h.mask, px(0.3, 0), cv::Size(thick(0.13), thick(0.15)), 0, 0, 360, 255, cv::FILLED, cv::LINE_AA);
  cv::line(h.mask, px(0.12, 0.2), px(0.27, 0.1), 255, thick(0.06), cv::LINE_AA);
  cv::line(h.mask, px(0.35, -0.01), px(3.6, -0.2), 255, thick(0.22), cv::LINE_AA);
  h.rgb = cv::Mat(ht, w, CV_8UC3);
  for (int y = 0; y < ht; ++y)
    for (int x = 0; x < w; ++x) {
      // The noise seed is fixed, so the skin shading does not change with the scene.
      const double shade = 0.82 + 0.18 * value_noise(7, x / 60.0, y / 60.0);
      h.rgb.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uint8_t>(226 * shade), cv::saturate_cast<uint8_t>(170 * shade),
                                             cv::saturate_cast<uint8_t>(138 * shade));
    }
  return h;
}


// The table square (kTableUnits wide) on its plane, clipped where it passes behind the camera.
void draw_table(cv::Mat& canvas, const std::vector<Level>& tex, const cv::Matx33d& up, const Intrinsics& k, const PagePose& pose) {
  // The corners must run around the square in order, since the clipping below walks from each one
  // to the next.
  const float h = static_cast<float>(kTableUnits / 2);
  std::vector<engine::Vec3> ring;
  for (const engine::Vec3& c : {engine::Vec3{-h, h, 0}, {h, h, 0}, {h, -h, 0}, {-h, -h, 0}}) ring.push_back(pose.position + pose.rotation * c);
  constexpr float kNear = 0.05f;
  std::vector<engine::Vec3> clipped;
  // Walks the outline, keeping corners beyond the near depth and adding a point where an edge
  // crosses it. From depth 0.25 to -0.15 the crossing lies at (0.05 - 0.25) / (-0.15 - 0.25) = 0.5
  // of the way. The division cannot be by zero, because the two depths lie on different sides.
  for (size_t i = 0; i < ring.size(); ++i) {
    const engine::Vec3 a = ring[i], b = ring[(i + 1) % ring.size()];
    if (a.z >= kNear) clipped.push_back(a);
    if ((a.z >= kNear) != (b.z >= kNear)) clipped.push_back(a + (b - a) * ((kNear - a.z) / (b.z - a.z)));
  }
  // Nothing is left when the whole table is behind the near depth, and the wall colour then stays.
  if (clipped.size() < 3) return;
  std::vector<cv::Point> poly;
  for (const engine::Vec3& p : clipped) {
    const engine::Vec2 px = project(k, p);
    // Points close to the near depth can project enormously far out. The clamp keeps the
    // fixed-point integers below within range while still reaching well past the canvas.
    const double x = std::clamp(static_cast<double>(px.x) * kSupersample, -4.0 * canvas.cols, 5.0 * canvas.cols);
    const double y = std::clamp(static_cast<double>(px.y) * kSupersample, -4.0 * canvas.rows, 5.0 * canvas.rows);
    // fillPoly is called with shift 4, so coordinates are in sixteenths of a pixel; the half pixel
    // turns corner coordinates into pixel centres.
    poly.emplace_back(cvRound((x - 0.5) * 16), cvRound((y - 0.5) * 16));
  }
  cv::Mat mask = cv::Mat::zeros(canvas.size(), CV_8UC1);
  cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{poly}, 255, cv::LINE_8, 4);
  const cv::Mat& full = tex.front().rgb;
  const cv::Matx33d to_canvas = up * plane_to_image(pose, k) * raster_to_plane(full.cols, full.rows, kTableUnits);
  // One level for the whole table: sharp enough near the page, blurred further off.
  const double scale = local_scale(to_canvas, {full.cols * 0.5f, full.rows * 0.5f});
  // Same idea as in draw_plane, judged at the table's centre: with 0.3 canvas pixels per texture
  // pixel, sx = 2 gives 0.6 and is accepted, sx = 4 gives 1.2 and is not.
  size_t li = 0;
  while (li + 1 < tex.size() && tex[li + 1].sx * scale <= 1.0) ++li;
  const cv::Matx33d m = cvu::corners_to_centres(to_canvas * cv::Matx33d(tex[li].sx, 0, 0, 0, tex[li].sy, 0, 0, 0, 1));
  cv::Mat warped;
  cv::warpPerspective(tex[li].rgb, warped, m, canvas.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  // The warp fills the whole canvas, including directions that meet the plane behind the camera,
  // so the mask decides what is really table.
  warped.copyTo(canvas, mask);
}


// Light falling off across the image along a direction drawn from the seed, and a soft shadow band.
cv::Mat light_map(const SyntheticScene& sc) {
  cv::Mat light(sc.height, sc.width, CV_32FC1);
  const double ang = kTwoPi * hash01(sc.seed, 1, 2);
  const double dx = std::cos(ang), dy = std::sin(ang);
  // Dividing by half the diagonal keeps u within -1..1 even when the falloff runs corner to
  // corner.
  const double half = 0.5 * std::hypot(sc.width, sc.height);
  const double band_off = (hash01(sc.seed, 3, 4) - 0.5) * half;
  for (int y = 0; y < light.rows; ++y)
    for (int x = 0; x < light.cols; ++x) {
      const double u = ((x - sc.width / 2.0) * dx + (y - sc.height / 2.0) * dy) / half;  // -1..1 along the falloff
      const double v = ((x - sc.width / 2.0) * -dy + (y - sc.height / 2.0) * dx - band_off) / half;
      const double ramp = 0.5 + 0.5 * u;
      // A bell curve across the band: a tenth of the half diagonal off its middle, the shadow
      // still has exp(-0.5), about 0.61, of its strength.
      const double shadow = std::exp(-v * v / 0.02);
      // With uneven at 0.5 the darkest spot, where ramp and shadow are both 1, keeps half its
      // light. The floor of 0.05 stops stronger settings from reaching black or negative light.
      light.at<float>(y, x) = static_cast<float>(std::max(0.05, 1.0 - sc.effects.uneven * (0.7 * ramp + 0.3 * shadow)));
    }
  cv::Mat light3;
  // Three equal channels, because cv::multiply needs the map to match the colour image's channel
  // count.
  cv::cvtColor(light, light3, cv::COLOR_GRAY2RGB);
  return light3;
}

}  // namespace

// The pose depends on t alone, so any moment can be asked for directly. Steady velocity and spin
// add to sine sways whose differing rates keep the axes from moving in step. The offsets mean a
// swaying page need not start at `position`: at t = 0 with no phase, the Y wobble is sin(2.1),
// about 0.86.
PagePose PagePath::at(double t) const {
  // The lower bound keeps a zero period from dividing by zero.
  const double w = kTwoPi / std::max(1e-6, period);
  const double p = kTwoPi * phase;
  const engine::Vec3 wobble{static_cast<float>(std::sin(w * t + p)), static_cast<float>(std::sin(1.31 * w * t + 2.1 + p)),
                            static_cast<float>(std::sin(0.73 * w * t + 4.2 + p))};
  const engine::Vec3 turn{static_cast<float>(std::sin(0.89 * w * t + 1.3 + p)), static_cast<float>(std::sin(1.13 * w * t + 0.4 + p)),
                          static_cast<float>(std::sin(0.61 * w * t + 3.3 + p))};
  PagePose pose;
  pose.position = position + engine::Vec3{sway.x * wobble.x, sway.y * wobble.y, sway.z * wobble.z} +
                  velocity * static_cast<float>(t);
  const engine::Vec3 e = euler + spin * static_cast<float>(t);
  pose.rotation = engine::Quat::euler(e.x + swing.x * turn.x, e.y + swing.y * turn.y, e.z + swing.z * turn.z);
  return pose;
}

// Gives the camera's own pose in the table's frame, not a page's pose in the camera's; in_camera()
// turns it round.
PagePose ViewPath::at(double t) const {
  const double w = kTwoPi / std::max(1e-6, period);
  auto wave = [&](double rate, double offset) { return static_cast<float>(std::sin(rate * w * t + offset)); };
  const engine::Vec3 look = target + engine::Vec3{target_sway.x * wave(0.83, 0.7), target_sway.y * wave(0.61, 2.3),
                                                  target_sway.z * wave(1.07, 4.1)};
  const double radians = kTwoPi / 360;
  // The slant starts at its least: a camera first held over the pages, then leaned...
  const double slant = (tilt - tilt_swing * std::cos(0.71 * w * t)) * radians;
  const double turn = (heading + heading_swing * wave(0.53, 0.2)) * radians;
  // ...and comes nearer as it leans, as a hand leaning over the table does.
  const float dist = static_cast<float>(distance + distance_sway * std::cos(0.71 * w * t));
  // Unit vector from the target to the camera. With no slant it is (0, 0, -1), so the camera is on
  // the table's negative Z side.
  const engine::Vec3 back{static_cast<float>(std::sin(slant) * std::sin(turn)), static_cast<float>(-std::sin(slant) * std::cos(turn)),
                          static_cast<float>(-std::cos(slant))};
  // Up in the picture: away from the camera across the table and up from it, so a camera
  // looking straight down still sees the far side at the top.
  const engine::Vec3 far{static_cast<float>(-std::sin(turn)), static_cast<float>(std::cos(turn)), 0};
  PagePose pose;
  pose.position = look + back * dist;
  // A hand shakes a little and quickly: two beats, well apart from the slow sway.
  const double shake_w = kTwoPi * 1.7;
  // The weights 0.6 and 0.4 add up to 1, so the tremor never exceeds `shake`. Its rate is fixed in
  // time and does not follow `period`.
  const float shake_x = static_cast<float>(shake * (0.6 * std::sin(shake_w * t) + 0.4 * std::sin(2.3 * shake_w * t + 1.1)));
  const float shake_y = static_cast<float>(shake * (0.6 * std::sin(1.3 * shake_w * t + 2.0) + 0.4 * std::sin(2.9 * shake_w * t)));
  // Roll and shake multiply from the right, so they turn the camera about its own axes after it
  // has been aimed at the target.
  pose.rotation = engine::Quat::look_rotation(back * -1.0f, far * 0.5f + engine::Vec3{0, 0, -1}) *
                  engine::Quat::angle_axis(static_cast<float>(roll + roll_swing * wave(0.89, 5.3)), {0, 0, 1}) *
                  engine::Quat::angle_axis(shake_x, {1, 0, 0}) * engine::Quat::angle_axis(shake_y, {0, 1, 0});
  return pose;
}

// Everything here is filled in by the constructor and only read afterwards. `pages` runs parallel
// to scene.pages, so both take the same index.
struct SyntheticCamera::Impl {
  SyntheticScene scene;
  Intrinsics k;
  std::vector<std::vector<Level>> pages;
  std::vector<Level> table;
  HandRaster hand;
  std::vector<std::pair<double, double>> coverage_by_offset;  // (hand offset, coverage), offset decreasing
  cv::Mat light;  // CV_32FC3 light falloff and shadow, empty for even light

  double hand_offset(double t) const;
  double coverage_at(double offset) const;
  PagePose in_camera(const PagePath& path, double t) const;
};

// Without a view, paths are already in camera space. With one, they are in the table's frame and
// the camera's pose is undone: an unturned camera at (0, 0, -2) sees a page at the origin at (0,
// 0, 2).
PagePose SyntheticCamera::Impl::in_camera(const PagePath& path, double t) const {
  const PagePose on_table = path.at(t);
  if (!scene.view) return on_table;
  const PagePose camera = scene.view->at(t);
  const engine::Quat to_camera = camera.rotation.inverse();
  return {to_camera * on_table.rotation, to_camera * (on_table.position - camera.position)};
}

namespace {


// Fraction of the first page (aspect a) hidden by the hand whose fingertips sit at x = offset.
double hand_cover(const HandRaster& h, double offset, double aspect) {
  // The page is sampled at the middles of square cells, 160 across and as many rows as its shape
  // needs, so each sample stands for the same area.
  const int n = 160, m = static_cast<int>(std::lround(n / aspect));
  int hidden = 0;
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) {
      // Subtracting the offset moves the page point into the hand's own coordinates, where the
      // fingertips are at 0.
      const double x = -0.5 + (i + 0.5) / n - offset;
      const double y = 0.5 / aspect - (j + 0.5) / n;
      const int px = static_cast<int>((x - HandRaster::kLeft) * HandRaster::kPixelsPerUnit);
      const int py = static_cast<int>((HandRaster::kHeight / 2 - y) * HandRaster::kPixelsPerUnit);
      if (px >= 0 && py >= 0 && px < h.mask.cols && py < h.mask.rows && h.mask.at<uint8_t>(py, px) > 127) ++hidden;
    }
  return static_cast<double>(hidden) / (n * m);
}

}  // namespace

double SyntheticCamera::Impl::coverage_at(double offset) const {
  if (coverage_by_offset.empty()) return 0;
  // coverage_by_offset is sampled on a regular grid of offsets, decreasing.
  const auto& c = coverage_by_offset;
  if (offset >= c.front().first) return c.front().second;
  if (offset <= c.back().first) return c.back().second;
  // Assumes at least two samples, evenly spaced; the constructor's loop makes hundreds. With a
  // step of 0.005 from 0.55, offset 0.5325 is 3.5 steps in, so the result is halfway between
  // samples 3 and 4.
  const double step = c[0].first - c[1].first;
  const size_t i = static_cast<size_t>((c.front().first - offset) / step);
  const size_t j = std::min(i + 1, c.size() - 1);
  const double f = (c[i].first - offset) / step;
  return c[i].second + (c[j].second - c[i].second) * std::clamp(f, 0.0, 1.0);
}

// Where the fingertips are at time t, on the first page's X axis. The hand comes from the right,
// so smaller offsets hide more of the page.
double SyntheticCamera::Impl::hand_offset(double t) const {
  // A far-off value standing for no hand; render() tests for it with offset < 1e8.
  if (scene.hand.coverage <= 0 || coverage_by_offset.empty()) return 1e9;
  const double out = coverage_by_offset.front().first;
  // The deepest offset: the first sample reaching the wanted coverage.
  double deep = coverage_by_offset.back().first;
  // Offsets decrease, so the first match is the smallest reach that hides enough. If none does,
  // the hand goes as far as the last sample.
  for (const auto& [off, cov] : coverage_by_offset)
    if (cov >= scene.hand.coverage) {
      deep = off;
      break;
    }
  if (t < scene.hand.start) return out;
  // Position in the repeating cycle, 0 to 1. With a 10 second period the hand slides in for 1.5 s,
  // rests until 5 s, is gone at 6.5 s and stays away until the next round.
  const double u = std::fmod(t - scene.hand.start, scene.hand.period) / scene.hand.period;
  auto ease = [](double x) { return x * x * (3 - 2 * x); };
  double depth;  // 0 out, 1 deepest
  if (u < 0.15) depth = ease(u / 0.15);
  else if (u < 0.5) depth = 1;
  else if (u < 0.65) depth = 1 - ease((u - 0.5) / 0.15);
  else depth = 0;
  return out + (deep - out) * depth;
}

// Does the costly, time-independent work once. The scene must be moved in first, since each later
// step reads it from there.
SyntheticCamera::SyntheticCamera(SyntheticScene scene) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.scene = std::move(scene);
  m.k = Intrinsics::from_vertical_fov(m.scene.width, m.scene.height, m.scene.vertical_fov);
  for (const SyntheticPage& p : m.scene.pages) {
    cv::Mat rgb;
    cv::cvtColor(cvu::view(p.image), rgb, cv::COLOR_RGBA2RGB);
    m.pages.push_back(mip_levels(rgb));
  }
  m.table = mip_levels(wood_texture(m.scene.seed * 7919 + 13, 1024, m.scene.table_grain));
  // Left empty for even light, which render() takes as a sign to skip the multiplication.
  if (m.scene.effects.uneven > 0) m.light = light_map(m.scene);
  if (m.scene.hand.coverage > 0 && !m.scene.pages.empty()) {
    const double aspect = static_cast<double>(m.scene.pages[0].image.width) / std::max(1, m.scene.pages[0].image.height);
    // Small hands for partial cover; a whole forearm for hiding most of the page.
    const double scale = m.scene.hand.coverage <= 0.45 ? 1.0 : 2.6;
    m.hand = make_hand(scale);
    // Starts with the fingertips 0.05 beyond the page's right edge at 0.5, so the first sample
    // hides nothing. A larger hand gets a longer range, ending at -1.15 for scale 1 and -2.11 for
    // scale 2.6.
    for (double off = 0.55; off >= -0.55 - 0.6 * scale; off -= 0.005)
      m.coverage_by_offset.emplace_back(off, hand_cover(m.hand, off, aspect));
  }
}

SyntheticCamera::~SyntheticCamera() = default;

const SyntheticScene& SyntheticCamera::scene() const { return impl_->scene; }
// The pose is relative to the camera at time t; a page index out of range throws from at().
PagePose SyntheticCamera::page_pose(size_t page, double t) const { return impl_->in_camera(impl_->scene.pages.at(page).path, t); }
const Intrinsics& SyntheticCamera::intrinsics() const { return impl_->k; }

// Share of the first page hidden at time t, from the same table render() uses, so it agrees with
// the frame's reported visibility.
float SyntheticCamera::hand_coverage(double t) const {
  if (impl_->scene.hand.coverage <= 0) return 0;
  return static_cast<float>(impl_->coverage_at(impl_->hand_offset(t)));
}

std::string SyntheticCamera::describe() const {
  std::ostringstream s;
  s << "synthetic camera " << impl_->scene.width << "x" << impl_->scene.height << ", " << impl_->scene.pages.size()
    << " page(s), seed " << impl_->scene.seed;
  return s.str();
}

std::optional<CameraFrame> SyntheticCamera::next() {
  // A frame count of zero or less means the sequence has no end.
  if (impl_->scene.frames > 0 && next_index_ >= impl_->scene.frames) {
    last_error_ = "end of the synthetic sequence";
    return std::nullopt;
  }
  // Checked before the index advances, so a failed call uses up no frame.
  if (impl_->scene.effects.jpeg_quality > 0 && !cv_io()) {
    last_error_ = "synthetic camera: " + cv_io().error();
    return std::nullopt;
  }
  return render(next_index_++);
}

// Does not touch next_index_, so any frame can be rendered on its own without disturbing the
// sequence.
CameraFrame SyntheticCamera::render(long index) const {
  const Impl& m = *impl_;
  const SyntheticScene& sc = m.scene;
  const double t = index / sc.fps;
  const int W = sc.width * kSupersample, H = sc.height * kSupersample;
  const cv::Matx33d up = cvu::scaling(kSupersample);
  cv::Mat canvas(H, W, CV_8UC3, cv::Scalar(kWall[0], kWall[1], kWall[2]));

  // Table: its plane, or the first page's.
  PagePose table_pose;
  // First choice is the scene's own table plane, then the first page's, so pages lie on the wood.
  // An empty scene uses the view's table frame or, with no view, a fixed slanted plane ahead of
  // the camera.
  if (sc.table) table_pose = m.in_camera(*sc.table, t);
  else if (!sc.pages.empty()) table_pose = m.in_camera(sc.pages[0].path, t);
  else if (sc.view) table_pose = m.in_camera(PagePath{{0, 0, 0}}, t);
  else table_pose = PagePath{{0, 0.2f, 2.5f}, {-35, 0, 0}}.at(t);
  draw_table(canvas, m.table, up, m.k, table_pose);

  CameraFrame frame;
  frame.index = index;
  frame.time = t;
  frame.intrinsics = m.k;

  // Pages, farthest first.
  std::vector<size_t> order(sc.pages.size());
  std::vector<PagePose> poses(sc.pages.size());
  // The poses are kept by page index, not drawing order, because the hand and the truth below need
  // them again.
  for (size_t i = 0; i < order.size(); ++i) order[i] = i, poses[i] = m.in_camera(sc.pages[i].path, t);
  // Later pages paint over earlier ones, so the nearest must come last. Depth is that of the page
  // centre, and pages at equal depth keep their scene order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return poses[a].position.z > poses[b].position.z; });
  for (size_t i : order) {
    const RgbaImage& img = sc.pages[i].image;
    const double aspect = static_cast<double>(img.width) / img.height;
    if (!in_front(poses[i], aspect)) continue;
    const cv::Matx33d h = cvu::to_cv(homography_from_pose(poses[i], m.k, img.width, img.height));
    // The homography gives output pixels; `up` enlarges it to canvas pixels for both the image and
    // its outline.
    draw_plane(canvas, m.pages[i], up * h, projected_quad(up * h, img.width, img.height));
  }

  // The hand lies on the first page and casts a soft shadow onto it.
  const double offset = m.hand_offset(t);
  float hidden = 0;
  if (sc.hand.coverage > 0 && !sc.pages.empty() && offset < 1e8) {
    hidden = static_cast<float>(m.coverage_at(offset));
    const cv::Matx33d plane = up * plane_to_image(poses[0], m.k);
    // Places the hand raster on the page plane, moved by the offset: raster pixel (288, 300), the
    // fingertips, goes to (offset, 0).
    const cv::Matx33d raster(1.0 / HandRaster::kPixelsPerUnit, 0, HandRaster::kLeft + offset, 0,
                             -1.0 / HandRaster::kPixelsPerUnit, HandRaster::kHeight / 2, 0, 0, 1);
    const cv::Matx33d to_canvas = cvu::corners_to_centres(plane * raster);
    // Drawn where its raster lands (everywhere when the raster reaches behind the camera);
    // the shadow is soft, so it is blurred small.
    cv::Rect box(0, 0, W, H);
    {
      const float rw = static_cast<float>(m.hand.mask.cols), rh = static_cast<float>(m.hand.mask.rows);
      const cv::Matx33d to_image = plane * raster;
      bool ahead = true;
      std::vector<cv::Point2f> q;
      for (const cv::Point2f& c : {cv::Point2f(0, 0), cv::Point2f(rw, 0), cv::Point2f(0, rh), cv::Point2f(rw, rh)}) {
        // The homogeneous third coordinate is the corner's depth. If a corner is too near or
        // behind, its projected point means nothing, and the box stays the whole canvas.
        const double w = to_image(2, 0) * c.x + to_image(2, 1) * c.y + to_image(2, 2);
        ahead = ahead && w > 0.05;
        q.push_back(cvu::apply(to_image, c));
      }
      if (ahead) box = cv::boundingRect(q) & box;
    }
    if (box.area() > 0) {
      const cv::Matx33d local = cvu::translation(-box.x, -box.y) * to_canvas;
      cv::Mat mask, rgb;
      cv::warpPerspective(m.hand.mask, mask, local, box.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
      cv::warpPerspective(m.hand.rgb, rgb, local, box.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
      cv::Mat small_mask, shadow;
      cv::resize(mask, small_mask, cv::Size(), 0.25, 0.25, cv::INTER_AREA);
      // The shadow falls 10 pixels right and 14 down in the output. At double size and quarter
      // scale that is 5 and 7 pixels here, and the blur below converts in the same way.
      const cv::Matx23d shift(1, 0, 10.0 * kSupersample / 4, 0, 1, 14.0 * kSupersample / 4);
      cv::warpAffine(small_mask, shadow, shift, small_mask.size());
      cv::GaussianBlur(shadow, shadow, cv::Size(0, 0), 9.0 * kSupersample / 4);
      cv::resize(shadow, shadow, mask.size(), 0, 0, cv::INTER_LINEAR);
      cv::Mat dst = canvas(box);
      for (int y = 0; y < box.height; ++y) {
        cv::Vec3b* d = dst.ptr<cv::Vec3b>(y);
        const uint8_t* a = mask.ptr<uint8_t>(y);
        const uint8_t* s = shadow.ptr<uint8_t>(y);
        const cv::Vec3b* c = rgb.ptr<cv::Vec3b>(y);
        for (int x = 0; x < box.width; ++x) {
          if (!a[x] && !s[x]) continue;
          // Fixed-point factor over 255 * 255. In full shadow it is 65025 - 22695 = 42330, about
          // 0.65, so a value of 200 becomes 130.
          const int dark = 255 * 255 - 89 * s[x];  // at most 35 % darker under the hand's shadow
          for (int ch = 0; ch < 3; ++ch)
            d[x][ch] = static_cast<uint8_t>((d[x][ch] * dark / 65025 * (255 - a[x]) + c[x][ch] * a[x] + 127) / 255);
        }
      }
    }
  }

  // Down to the camera's resolution, then light, blur, noise and compression.
  cv::Mat small, f;
  cv::resize(canvas, small, cv::Size(sc.width, sc.height), 0, 0, cv::INTER_AREA);
  // From here on the image is floating point, so light, blur and noise can pass above 255 or below
  // 0 without being cut off midway. At exposure 1 full white becomes 229.5.
  small.convertTo(f, CV_32FC3, kPaperWhite * sc.effects.exposure);
  if (!m.light.empty()) cv::multiply(f, m.light, f);
  if (sc.effects.motion_blur >= 1) {
    // Setting the lowest bit makes the size odd, as a kernel with a middle pixel needs: a blur of
    // 4 or 4.2 gives 5.
    const int len = static_cast<int>(std::ceil(sc.effects.motion_blur)) | 1;
    cv::Mat kernel = cv::Mat::zeros(len, len, CV_32F);
    const double a = sc.effects.blur_angle * kTwoPi / 360.0;
    const cv::Point2d c(len / 2.0, len / 2.0), d(std::cos(a) * sc.effects.motion_blur / 2, std::sin(a) * sc.effects.motion_blur / 2);
    cv::line(kernel, (c - d) * 16, (c + d) * 16, 1.0, 1, cv::LINE_AA, 4);
    // The weights must add up to 1, or the blur would change the brightness.
    kernel /= std::max(1e-6, cv::sum(kernel)[0]);
    cv::filter2D(f, f, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
  }
  if (sc.effects.focus_blur > 0) cv::GaussianBlur(f, f, cv::Size(0, 0), sc.effects.focus_blur);
  if (sc.effects.noise > 0) {
    cv::Mat noise(f.size(), CV_32FC3);
    // Seeded from scene and frame index, so a frame's noise differs from its neighbours' yet comes
    // out the same each time. Added after the blurs, it stays sharp like sensor noise.
    cv::RNG rng(sc.seed * 1000003ULL + static_cast<uint64_t>(index) * 7919ULL + 1);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, sc.effects.noise);
    f += noise;
  }
  cv::Mat rgb8;
  // Rounds and limits to 0..255 in one step, at the end of the floating-point work.
  f.convertTo(rgb8, CV_8UC3);
  // Without the codecs module next() delivers no frame (and says why); render leaves it out.
  if (sc.effects.jpeg_quality > 0 && cv_io()) {
    const CvIo& io = **cv_io();
    cv::Mat bgr;
    // The JPEG step works on OpenCV's BGR order, so the channels are swapped before and back
    // after. Quality is held to 1..100.
    cv::cvtColor(rgb8, bgr, cv::COLOR_RGB2BGR);
    cv::cvtColor(io.through_jpeg(bgr, std::clamp(sc.effects.jpeg_quality, 1, 100)), rgb8, cv::COLOR_BGR2RGB);
  }
  frame.image = cvu::to_rgba(rgb8);

  for (size_t i = 0; i < sc.pages.size(); ++i) {
    // Pages without a target, or not fully in front of the camera, get no entry. Entries therefore
    // do not line up with page indices; match them by target.
    if (sc.pages[i].target.empty()) continue;
    const RgbaImage& img = sc.pages[i].image;
    const double aspect = static_cast<double>(img.width) / img.height;
    if (!in_front(poses[i], aspect)) continue;
    PageTruth truth;
    truth.target = sc.pages[i].target;
    // Uses the homography without `up`, so corners are in output pixels, not canvas pixels.
    truth.corners = page_corners(homography_from_pose(poses[i], m.k, img.width, img.height), img.width, img.height);
    truth.in_view = std::all_of(truth.corners.begin(), truth.corners.end(), [&](engine::Vec2 c) {
      return c.x >= 0 && c.y >= 0 && c.x <= sc.width && c.y <= sc.height;
    });
    // Counts the hand's cover of the first page; parts outside the picture are reported by in_view
    // instead.
    truth.visible = i == 0 ? 1 - hidden : 1;
    frame.truth.push_back(std::move(truth));
  }
  return frame;
}

// Builds a scene of 1 to 8 pages, or returns an error if there are no page names or an image
// cannot be found or loaded; one missing page fails the whole scene.
engine::Result<SyntheticScene> demo_scene(const std::vector<std::filesystem::path>& roots, int count, uint64_t seed) {
  const std::vector<std::string> names = generated_page_names(roots);
  if (names.empty()) return engine::Error{"no generated pages (pages/*.json) under the asset roots"};
  SyntheticScene scene;
  // The shape of most screens, so little of the picture is cut away, and the width recognition
  // searches at.
  scene.width = 720;
  scene.height = 405;
  scene.vertical_fov = 34;
  scene.seed = seed;
  scene.effects.noise = 2.5f;
  // Without this, render() would lay the wood on the first page's path, shifted and turned with
  // that page.
  scene.table = PagePath{{0, 0, 0}};  // the table frame's own plane
  scene.table_grain = 0.35;  // a strong grain takes the features recognition looks for on the pages
  count = std::clamp(count, 1, 8);
  // Side by side in rows of two, a hand's width apart, each turned a little as a child leaves it.
  const float across = 1.14f, down = 0.84f;
  const int rows = (count + 1) / 2;
  for (int i = 0; i < count; ++i) {
    // Steps of 7 spread the choice over the list: ten names give 0, 7, 4, 1 and so on. With fewer
    // names than pages some repeat.
    const std::string& name = names[static_cast<size_t>(i * 7) % names.size()];
    const std::string rel = "pages/" + name + "_demo" + std::to_string(1 + i % 3) + ".png";
    const auto file = resolve_asset(roots, rel);
    if (!file) return engine::Error{rel + ": not found under the asset roots"};
    auto img = load_image(*file);
    if (!img) return engine::Error{img.error()};
    const int col = i % 2, row = i / 2;
    // The last page of an odd count has no neighbour and is centred. Three pages land at (-0.57,
    // 0.42), (0.57, 0.42) and (0, -0.42).
    const bool alone = count == 1 || (i == count - 1 && count % 2 == 1);
    SyntheticPage p;
    p.target = name;
    p.image = std::move(*img);
    p.path.position = {alone ? 0.0f : (col - 0.5f) * across, ((rows - 1) * 0.5f - row) * down, 0};
    // A fixed turn between -4 and 4 for each page, the same again for the same seed.
    p.path.euler = {0, 0, static_cast<float>(8 * hash01(seed, i, 17) - 4)};
    scene.pages.push_back(std::move(p));
  }
  // Held at a slant over the middle of the pages, drifting slowly around them; near enough that
  // the far pages, the smallest and most slanted in view, are found within the first second.
  ViewPath& view = scene.view.emplace();
  view.target = {0, -0.16f, 0};
  // More rows need a camera further off: up to four pages give 2.75, eight pages in four rows give
  // 3.85.
  view.distance = 1.65 + 0.55 * std::max(2, rows);
  view.tilt = 42;
  view.tilt_swing = 7;
  view.heading_swing = 8;
  view.roll_swing = 2.5;
  view.target_sway = {0.03f, 0.03f, 0};
  view.shake = 0.15;
  view.period = 11;
  return scene;
}

}  // namespace tracking

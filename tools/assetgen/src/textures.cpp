/*
 * Paints skins and eyes pixel by pixel. For a skin, the part map first yields the top and bottom
 * of the body in each column; from these come a pixel's depth between back and belly and the
 * thickness that scales the markings. The variant picks the palette and one of three pattern
 * functions, and the pixel's part can then replace the body colour. An eye needs no part map: its
 * rings and pupil follow from the position relative to the centre.
 */
#include "textures.h"

#include <algorithm>
#include <cmath>

#include "paint.h"

namespace assetgen {

namespace {

struct Column {
  int top = -1, bottom = -1;
};

// Vertical extent of the body in each column: back above, belly below.
std::vector<Column> body_columns(const PartMap& parts) {
  std::vector<Column> cols(parts.width);
  for (int x = 0; x < parts.width; ++x)
    for (int y = 0; y < parts.height; ++y) {
      const PartKind k = part_kind(parts.at(x, y));
      // Limbs, horns and plates are skipped, or a leg would push the belly line down to the foot.
      if (k != PartKind::Body && k != PartKind::Head && k != PartKind::Jaw) continue;
      if (cols[x].top < 0) cols[x].top = y;
      cols[x].bottom = y;
    }
  return cols;
}

// Typical thickness of the body in pixels: the markings scale with it.
float body_thickness(const std::vector<Column>& cols) {
  std::vector<int> h;
  for (const Column& c : cols)
    if (c.top >= 0) h.push_back(c.bottom - c.top + 1);
  if (h.empty()) return 20;
  // The median keeps a few very thin or tall columns from setting the scale. The result is never
  // below 8, and without a body it is 20.
  std::nth_element(h.begin(), h.begin() + h.size() / 2, h.end());
  return static_cast<float>(std::max(8, h[h.size() / 2]));
}

// 0 on the back, 1 on the belly.
float depth_in(const Column& c, int y) {
  // Columns without a body count as halfway, and a one-pixel column would divide by zero. Pixels
  // above the back or below the belly are clamped to 0 or 1.
  if (c.top < 0 || c.bottom <= c.top) return 0.5f;
  return std::clamp(static_cast<float>(y - c.top) / static_cast<float>(c.bottom - c.top), 0.0f, 1.0f);
}

float stripes(uint64_t seed, float x, float y, float scale) {
  const float warp = 1.5f * fbm(seed, x / (scale * 3), y / (scale * 3));
  const float v = std::sin((x / scale + warp) * 2 * engine::kPi);
  // Only the crest of the sine becomes a stripe: 0.35 and less give 0, 0.55 gives 0.5, 0.75 and
  // more give 1.
  return std::clamp((v - 0.35f) * 2.5f, 0.0f, 1.0f);
}

float spots(uint64_t seed, float x, float y, float scale) {
  const float gx = x / scale, gy = y / scale;
  const int ix = static_cast<int>(std::floor(gx)), iy = static_cast<int>(std::floor(gy));
  float best = 1e9f;
  // Each grid cell holds one spot at a hashed place, and it may reach over the cell's edge, so the
  // eight neighbours are searched too.
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const float cx = ix + dx + hash01(seed, ix + dx, iy + dy), cy = iy + dy + hash01(seed + 1, ix + dx, iy + dy);
      const float r = 0.2f + 0.25f * hash01(seed + 2, ix + dx, iy + dy);
      best = std::min(best, std::hypot(gx - cx, gy - cy) / r);
    }
  return best < 1 ? 1.0f : (best < 1.25f ? 0.35f : 0.0f);  // spot with a soft rim
}

// Cell pattern: scales, darker at the cell borders.
float scales(uint64_t seed, float x, float y, float scale) {
  const float gx = x / scale, gy = y / scale;
  const int ix = static_cast<int>(std::floor(gx)), iy = static_cast<int>(std::floor(gy));
  float d1 = 1e9f, d2 = 1e9f;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const float cx = ix + dx + hash01(seed, ix + dx, iy + dy), cy = iy + dy + hash01(seed + 1, ix + dx, iy + dy);
      const float d = std::hypot(gx - cx, gy - cy);
      if (d < d1) d2 = d1, d1 = d;
      else d2 = std::min(d2, d);
    }
  // On a border the two nearest cell points are equally far away, which gives 1; a gap of a
  // quarter cell or more gives 0.
  return std::clamp(1 - (d2 - d1) * 4, 0.0f, 1.0f);
}

}  // namespace

Image make_skin(const PartMap& parts, const BodyPlan& plan, int variant, uint64_t seed) {
  Image img(parts.width, parts.height);
  const std::vector<Column> cols = body_columns(parts);
  const float hue = plan.hue + 0.07f * static_cast<float>(variant);
  const Rgb back = hsv(hue, 0.7f, 0.45f + 0.1f * variant), side = hsv(hue + 0.03f, 0.55f, 0.72f);
  const Rgb belly = hsv(hue + 0.1f, 0.25f, 0.92f), mark = hsv(hue + 0.5f + 0.1f * variant, 0.6f, 0.3f + 0.15f * variant);
  const Rgb accent = hsv(hue + 0.45f, 0.8f, 0.85f);
  const float scale = body_thickness(cols) * 0.3f;
  const uint64_t s = seed + 977 * (variant + 1);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const PartKind k = part_kind(parts.at(x, y));
      const float d = depth_in(cols[x], y);
      // Blends from back to side down to depth 0.45, stays at the side colour until 0.55 and
      // reaches the belly colour at 0.85.
      Rgb c = d < 0.45f ? mix(back, side, d / 0.45f) : mix(side, belly, std::clamp((d - 0.55f) / 0.3f, 0.0f, 1.0f));
      float pattern = 0;
      if (variant == 0) pattern = stripes(s, static_cast<float>(x), static_cast<float>(y), scale * 1.6f);
      else if (variant == 1) pattern = spots(s, static_cast<float>(x), static_cast<float>(y), scale * 1.2f);
      else pattern = scales(s, static_cast<float>(x), static_cast<float>(y), scale * 0.55f) * 0.8f;
      pattern *= std::clamp(1.3f - d * 1.6f, 0.0f, 1.0f);  // markings fade toward the belly
      c = mix(c, mark, pattern * 0.85f);
      if (k == PartKind::Sail || k == PartKind::Plate || k == PartKind::Frill || k == PartKind::Crest ||
          k == PartKind::Membrane)
        c = mix(accent, mark, pattern * 0.5f);
      if (k == PartKind::Horn || k == PartKind::Spike || k == PartKind::Club) c = hsv(0.1f, 0.15f, 0.85f);
      // Legs get a fixed base colour, since below the belly line the depth is 1 and the blend
      // above would paint them like the belly.
      if (k == PartKind::HindLeg || k == PartKind::FrontLeg || k == PartKind::Arm) c = mix(mix(side, back, 0.35f), mark, pattern * 0.4f);
      const float grain = 0.92f + 0.08f * value_noise(s + 5, x / 6.0f, y / 6.0f);
      img.set(x, y, static_cast<uint8_t>(255 * c.r * grain), static_cast<uint8_t>(255 * c.g * grain),
              static_cast<uint8_t>(255 * c.b * grain));
    }
  return img;
}

Image make_eye(int type, int size) {
  static const float kIris[8] = {0.12f, 0.08f, 0.30f, 0.55f, 0.0f, 0.75f, 0.17f, 0.45f};
  Image img(size, size);
  const Rgb sclera = hsv(0.13f, 0.25f, 0.95f), iris = hsv(kIris[type % 8], 0.85f, 0.85f);
  const Rgb rim = hsv(kIris[type % 8], 0.9f, 0.35f);
  const bool slit = type >= 8;
  const float c = size * 0.5f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float dx = (x + 0.5f - c) / c, dy = (y + 0.5f - c) / c;
      const float r = std::hypot(dx, dy);
      Rgb col = sclera;
      if (r < 0.62f) col = mix(iris, rim, std::clamp((r - 0.45f) / 0.17f, 0.0f, 1.0f));
      // The slit reaches 0.09 to each side at mid-height, narrows to about 0.05 and is cut off at
      // 0.55 up and down.
      const bool pupil = slit ? (std::fabs(dx) < 0.09f * (1 - dy * dy * 1.5f) && std::fabs(dy) < 0.55f) : r < 0.24f;
      if (pupil) col = {0.02f, 0.02f, 0.02f};
      // Drawn last so that it also covers the part of the pupil it touches.
      if (std::hypot(dx + 0.22f, dy + 0.22f) < 0.1f) col = {1, 1, 1};  // highlight
      img.set(x, y, static_cast<uint8_t>(255 * col.r), static_cast<uint8_t>(255 * col.g), static_cast<uint8_t>(255 * col.b));
    }
  return img;
}

}  // namespace assetgen

/*
 * Turns seeds and coordinates into repeatable colours and noise, and rasterises simple shapes into
 * a mask of one byte per pixel. The noise is layered: fbm sums octaves of value_noise, which
 * blends hash01 values from the corners of a grid cell. Every shape ends in Mask::put, which drops
 * pixels outside the mask and only sets ones, so shapes may overlap, cross the edge and come in
 * any order.
 */
#include "paint.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

using engine::Vec2;

Rgb hsv(float h, float s, float v) {
  // Subtracting the floor wraps negatives too: -0.25 becomes 0.75, so hp is 4.5 and sector 4 gives
  // {x, 0, c} with x = c / 2.
  h = h - std::floor(h);
  const float c = v * s, hp = h * 6, x = c * (1 - std::fabs(std::fmod(hp, 2.0f) - 1)), m = v - c;
  Rgb out;
  // A tiny negative hue can round to exactly 1 after wrapping; the modulo sends it to sector 0,
  // the same red as hue 0.
  switch (static_cast<int>(hp) % 6) {
    case 0: out = {c, x, 0}; break;
    case 1: out = {x, c, 0}; break;
    case 2: out = {0, c, x}; break;
    case 3: out = {0, x, c}; break;
    case 4: out = {x, 0, c}; break;
    default: out = {c, 0, x}; break;
  }
  return {out.r + m, out.g + m, out.b + m};
}

Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

float hash01(uint64_t seed, int x, int y) {
  uint64_t h = seed ^ (static_cast<uint64_t>(static_cast<uint32_t>(x)) * 0x9E3779B97F4A7C15ULL) ^
               (static_cast<uint64_t>(static_cast<uint32_t>(y)) * 0xC2B2AE3D27D4EB4FULL);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  // Keeps the top 24 bits, which a float holds exactly, so the result cannot round up to 1.
  return static_cast<float>(h >> 40) / static_cast<float>(1ULL << 24);
}

float value_noise(uint64_t seed, float x, float y) {
  // Floor keeps cells continuous below zero: x = -0.25 lies in cell -1 at tx = 0.75, where
  // truncation would pick cell 0.
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const float tx = x - fx, ty = y - fy;
  const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const float a = hash01(seed, ix, iy), b = hash01(seed, ix + 1, iy);
  const float c = hash01(seed, ix, iy + 1), d = hash01(seed, ix + 1, iy + 1);
  return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

float fbm(uint64_t seed, float x, float y, int octaves) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * value_noise(seed + i * 7919, x, y);
    norm += amp;
    x *= 2.03f, y *= 2.03f, amp *= 0.5f;
  }
  // Dividing by the summed amplitudes (0.875 for three octaves) keeps the range of a single
  // octave; octaves must be at least 1.
  return sum / norm;
}

uint64_t seed_of(const char* text, uint64_t salt) {
  uint64_t h = 1469598103934665603ULL ^ salt;
  for (const char* p = text; *p; ++p) {
    h ^= static_cast<uint8_t>(*p);
    h *= 1099511628211ULL;
  }
  return h;
}

void Mask::disk(float cx, float cy, float r) {
  const int x0 = static_cast<int>(std::floor(cx - r)), x1 = static_cast<int>(std::ceil(cx + r));
  const int y0 = static_cast<int>(std::floor(cy - r)), y1 = static_cast<int>(std::ceil(cy + r));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) put(x, y);
}

void Mask::ring(float cx, float cy, float r, float t) {
  const int x0 = static_cast<int>(std::floor(cx - r)), x1 = static_cast<int>(std::ceil(cx + r));
  const int y0 = static_cast<int>(std::floor(cy - r)), y1 = static_cast<int>(std::ceil(cy + r));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
      if (d <= r && d >= r - t) put(x, y);
    }
}

void Mask::triangle(Vec2 a, Vec2 b, Vec2 c) {
  const int x0 = static_cast<int>(std::floor(std::min({a.x, b.x, c.x})));
  const int x1 = static_cast<int>(std::ceil(std::max({a.x, b.x, c.x})));
  const int y0 = static_cast<int>(std::floor(std::min({a.y, b.y, c.y})));
  const int y1 = static_cast<int>(std::ceil(std::max({a.y, b.y, c.y})));
  auto edge = [](Vec2 p, Vec2 q, float x, float y) { return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x); };
  const float area = edge(a, b, c.x, c.y);
  if (std::fabs(area) < 1e-6f) return;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      // Dividing by the signed area makes all three weights positive inside for either winding.
      // Zero counts as inside, so the two halves of a segment leave no gap along their shared
      // diagonal.
      const float w0 = edge(b, c, px, py) / area, w1 = edge(c, a, px, py) / area, w2 = edge(a, b, px, py) / area;
      if (w0 >= 0 && w1 >= 0 && w2 >= 0) put(x, y);
    }
}

void Mask::segment(Vec2 a, Vec2 b, float t) {
  Vec2 d = b - a;
  const float len = std::sqrt(d.x * d.x + d.y * d.y);
  // Too short to have a direction, so it becomes a dot of diameter t instead of dividing by almost
  // zero.
  if (len < 1e-4f) return disk(a.x, a.y, t * 0.5f);
  const Vec2 n{-d.y / len * t * 0.5f, d.x / len * t * 0.5f};
  triangle(a + n, b + n, b - n);
  triangle(a + n, b - n, a - n);
}

void Mask::rect(float x, float y, float w, float h) {
  // The far edge is exclusive: x = 2.6 with w = 3 fills columns 2, 3 and 4.
  for (int yy = static_cast<int>(y); yy < static_cast<int>(y + h); ++yy)
    for (int xx = static_cast<int>(x); xx < static_cast<int>(x + w); ++xx) put(xx, yy);
}

}  // namespace assetgen

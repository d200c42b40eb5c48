// Small raster and color helpers shared by pages, skins and eye textures.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math.h"

namespace assetgen {

struct Rgb {
  float r = 0, g = 0, b = 0;
};
Rgb hsv(float h, float s, float v);  // h wraps in [0, 1)
Rgb mix(Rgb a, Rgb b, float t);

// Deterministic value noise in [0, 1] and a hash in [0, 1).
float hash01(uint64_t seed, int x, int y);
float value_noise(uint64_t seed, float x, float y);
float fbm(uint64_t seed, float x, float y, int octaves = 3);

// 64-bit FNV-1a of a name, for per-species seeds.
uint64_t seed_of(const char* text, uint64_t salt = 0);

// A coverage mask drawn into by simple shapes (clipped to the mask).
struct Mask {
  int width = 0, height = 0;
  std::vector<uint8_t> v;
  Mask(int w, int h) : width(w), height(h), v(static_cast<size_t>(w) * h, 0) {}
  uint8_t at(int x, int y) const { return v[static_cast<size_t>(y) * width + x]; }
  void put(int x, int y) {
    if (x >= 0 && y >= 0 && x < width && y < height) v[static_cast<size_t>(y) * width + x] = 1;
  }
  void disk(float cx, float cy, float r);
  void ring(float cx, float cy, float r, float thickness);
  void triangle(engine::Vec2 a, engine::Vec2 b, engine::Vec2 c);
  void segment(engine::Vec2 a, engine::Vec2 b, float thickness);
  void rect(float x, float y, float w, float h);
};

}  // namespace assetgen

// The headless render service: visibility, LOD choice and render calls without drawing.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine_headless/headless.h"

namespace engine::headless {

void HeadlessRenderSystem::draw_camera(Camera&, const std::vector<Renderer*>& visible) {
  for (const Renderer* r : visible) {
    const Mesh* m = r->render_mesh();
    stats_.draw_calls += std::max<int>(1, static_cast<int>(m->submeshes.size()));
    stats_.triangles += m->triangle_count();
  }
}

// Without a device the copy is of the CPU pixels, when the source has any (nearest sampling).
void HeadlessRenderSystem::copy_texture(const Texture& src, Texture& dst) {
  if (src.rgba.empty() || src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) return;
  if (src.rgba.size() < static_cast<size_t>(src.width) * src.height * 4) return;
  dst.rgba.assign(static_cast<size_t>(dst.width) * dst.height * 4, 0);
  for (int y = 0; y < dst.height; ++y) {
    int sy = y * src.height / dst.height;
    for (int x = 0; x < dst.width; ++x) {
      int sx = x * src.width / dst.width;
      const uint8_t* s = &src.rgba[(static_cast<size_t>(sy) * src.width + sx) * 4];
      std::copy(s, s + 4, &dst.rgba[(static_cast<size_t>(y) * dst.width + x) * 4]);
    }
  }
  ++dst.version;
}

namespace {

// Where a destination column or row samples: the two source texels (clamped to the image)
// and the weight of the second.
struct Tap {
  int first, second;
  float weight;
};

std::vector<Tap> taps(int count, float offset, float extent, int source_size) {
  std::vector<Tap> out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    float s = offset + (i + 0.5f) * extent / count - 0.5f;
    int s0 = static_cast<int>(std::floor(s));
    out[i] = {std::clamp(s0, 0, source_size - 1), std::clamp(s0 + 1, 0, source_size - 1), s - s0};
  }
  return out;
}

// One source row blended across, for every destination column: four channels per column.
void blend_row(const uint8_t* row, const std::vector<Tap>& columns, std::vector<float>& out) {
  out.resize(columns.size() * 4);
  float* o = out.data();
  for (const Tap& t : columns) {
    const uint8_t* a = row + static_cast<size_t>(t.first) * 4;
    const uint8_t* b = row + static_cast<size_t>(t.second) * 4;
    const float keep = 1 - t.weight;
    for (int c = 0; c < 4; ++c) o[c] = static_cast<float>(a[c]) * keep + static_cast<float>(b[c]) * t.weight;
    o += 4;
  }
}

}  // namespace

// Bilinear samples of the region at each destination pixel's centre. Each source row is
// blended across once and kept while consecutive destination rows use it.
void HeadlessRenderSystem::copy_texture_region(const Texture& src, Rect r, Texture& dst) {
  if (src.rgba.empty() || src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) return;
  if (src.rgba.size() < static_cast<size_t>(src.width) * src.height * 4) return;
  dst.rgba.resize(static_cast<size_t>(dst.width) * dst.height * 4);
  const std::vector<Tap> columns = taps(dst.width, r.x, r.w, src.width);
  const std::vector<Tap> rows = taps(dst.height, r.y, r.h, src.height);
  const size_t stride = static_cast<size_t>(src.width) * 4;
  std::vector<float> upper, lower;  // blended source rows upper_row and lower_row
  int upper_row = -1, lower_row = -1;
  for (int y = 0; y < dst.height; ++y) {
    const Tap& t = rows[y];
    if (t.first != upper_row) {
      if (t.first == lower_row) std::swap(upper, lower), std::swap(upper_row, lower_row);
      else blend_row(&src.rgba[t.first * stride], columns, upper), upper_row = t.first;
    }
    if (t.second != lower_row) {
      if (t.second == upper_row) lower = upper;
      else blend_row(&src.rgba[t.second * stride], columns, lower);
      lower_row = t.second;
    }
    const float keep = 1 - t.weight;
    uint8_t* d = &dst.rgba[static_cast<size_t>(y) * dst.width * 4];
    for (size_t i = 0; i < upper.size(); ++i) {
      // Rounds half away from zero like std::lround: the value is never negative, and adding
      // one half in double precision is exact.
      const double v = static_cast<double>(upper[i] * keep + lower[i] * t.weight);
      d[i] = static_cast<uint8_t>(static_cast<long>(v + 0.5));
    }
  }
  ++dst.version;
}

}  // namespace engine::headless

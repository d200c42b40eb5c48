// The headless render service: visibility, LOD choice and render calls without drawing.
#include <algorithm>
#include <cmath>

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

// Bilinear samples of the region at each destination pixel's centre.
void HeadlessRenderSystem::copy_texture_region(const Texture& src, Rect r, Texture& dst) {
  if (src.rgba.empty() || src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) return;
  if (src.rgba.size() < static_cast<size_t>(src.width) * src.height * 4) return;
  dst.rgba.assign(static_cast<size_t>(dst.width) * dst.height * 4, 0);
  auto texel = [&](int x, int y, int c) {
    x = std::clamp(x, 0, src.width - 1);
    y = std::clamp(y, 0, src.height - 1);
    return static_cast<float>(src.rgba[(static_cast<size_t>(y) * src.width + x) * 4 + c]);
  };
  for (int y = 0; y < dst.height; ++y) {
    float sy = r.y + (y + 0.5f) * r.h / dst.height - 0.5f;
    int y0 = static_cast<int>(std::floor(sy));
    float fy = sy - y0;
    for (int x = 0; x < dst.width; ++x) {
      float sx = r.x + (x + 0.5f) * r.w / dst.width - 0.5f;
      int x0 = static_cast<int>(std::floor(sx));
      float fx = sx - x0;
      uint8_t* d = &dst.rgba[(static_cast<size_t>(y) * dst.width + x) * 4];
      for (int c = 0; c < 4; ++c) {
        float top = texel(x0, y0, c) * (1 - fx) + texel(x0 + 1, y0, c) * fx;
        float bottom = texel(x0, y0 + 1, c) * (1 - fx) + texel(x0 + 1, y0 + 1, c) * fx;
        d[c] = static_cast<uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
      }
    }
  }
  ++dst.version;
}

}  // namespace engine::headless

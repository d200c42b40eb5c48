// Rendering tests of the coloring: the GL renderer on an offscreen context, a camera image of
// a page drawn on the CPU from the camera's own matrices (what a camera on a table would
// see), and color differences in CIEDE2000.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/render/render.h"
#include "engine_gl/gl.h"
#include "tracking/pipeline.h"

namespace coloring::testing {

// ---- colors ----

struct Lab {
  double L = 0, a = 0, b = 0;
};

inline double srgb_to_linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
inline double linear_to_srgb(double c) {
  c = std::clamp(c, 0.0, 1.0);
  return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// 8-bit sRGB (D65) to CIELAB.
inline Lab lab_of(double r8, double g8, double b8) {
  const double r = srgb_to_linear(r8 / 255), g = srgb_to_linear(g8 / 255), b = srgb_to_linear(b8 / 255);
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// CIEDE2000 (Sharma, Wu and Dalal's formulation).
inline double delta_e2000(const Lab& p, const Lab& q) {
  constexpr double kDeg = 3.14159265358979323846 / 180;
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b), cbar = (c1 + c2) / 2;
  const double c7 = std::pow(cbar, 7), g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double cp1 = std::hypot(a1, p.b), cp2 = std::hypot(a2, q.b);
  auto hue = [](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = std::atan2(b, a) / kDeg;
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
  const double dl = q.L - p.L, dc = cp2 - cp1;
  double dh = 0;
  if (cp1 * cp2 != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    else if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(dh / 2 * kDeg);
  const double lbar = (p.L + q.L) / 2, cpbar = (cp1 + cp2) / 2;
  double hbar = h1 + h2;
  if (cp1 * cp2 != 0) {
    if (std::fabs(h1 - h2) <= 180) hbar = (h1 + h2) / 2;
    else hbar = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
  }
  const double t = 1 - 0.17 * std::cos((hbar - 30) * kDeg) + 0.24 * std::cos(2 * hbar * kDeg) +
                   0.32 * std::cos((3 * hbar + 6) * kDeg) - 0.20 * std::cos((4 * hbar - 63) * kDeg);
  const double dtheta = 30 * std::exp(-std::pow((hbar - 275) / 25, 2));
  const double cp7 = std::pow(cpbar, 7), rc = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
  const double sl = 1 + 0.015 * std::pow(lbar - 50, 2) / std::sqrt(20 + std::pow(lbar - 50, 2));
  const double sc = 1 + 0.045 * cpbar, sh = 1 + 0.015 * cpbar * t;
  const double rt = -std::sin(2 * dtheta * kDeg) * rc;
  return std::sqrt(std::pow(dl / sl, 2) + std::pow(dc / sc, 2) + std::pow(dH / sh, 2) + rt * (dc / sc) * (dH / sh));
}

inline double delta_e(const uint8_t* a, const uint8_t* b) {
  return delta_e2000(lab_of(a[0], a[1], a[2]), lab_of(b[0], b[1], b[2]));
}

// ---- a camera image of a page ----

// The light on the table: a tint per channel in linear light (white: none) and a brightness.
struct Lighting {
  std::array<double, 3> tint{1, 1, 1};
  double brightness = 1;
  // A warm lamp of about 3200 K: the blackbody's color in sRGB (255, 196, 137).
  static Lighting warm(double brightness) {
    return {{1.0, srgb_to_linear(196.0 / 255), srgb_to_linear(137.0 / 255)}, brightness};
  }
};

// Linear light of each 8-bit sRGB value.
inline const std::array<double, 256>& linear_of_byte() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = srgb_to_linear(i / 255.0);
    return t;
  }();
  return table;
}

// Samples an RGBA image bilinearly in linear light at image pixel coordinates (x right, y
// down, pixel centres at .5); outside it gives `outside` (linear).
inline std::array<double, 3> sample_linear(const engine::Texture& img, double x, double y, std::array<double, 3> outside) {
  x -= 0.5, y -= 0.5;
  if (x < -0.5 || y < -0.5 || x > img.width - 0.5 || y > img.height - 0.5) return outside;
  const auto& lin = linear_of_byte();
  const int x0 = std::clamp(static_cast<int>(std::floor(x)), 0, img.width - 1), y0 = std::clamp(static_cast<int>(std::floor(y)), 0, img.height - 1);
  const int x1 = std::min(x0 + 1, img.width - 1), y1 = std::min(y0 + 1, img.height - 1);
  const double fx = std::clamp(x - x0, 0.0, 1.0), fy = std::clamp(y - y0, 0.0, 1.0);
  const uint8_t* p00 = &img.rgba[(static_cast<size_t>(y0) * img.width + x0) * 4];
  const uint8_t* p10 = &img.rgba[(static_cast<size_t>(y0) * img.width + x1) * 4];
  const uint8_t* p01 = &img.rgba[(static_cast<size_t>(y1) * img.width + x0) * 4];
  const uint8_t* p11 = &img.rgba[(static_cast<size_t>(y1) * img.width + x1) * 4];
  std::array<double, 3> out{};
  for (int c = 0; c < 3; ++c)
    out[c] = (lin[p00[c]] * (1 - fx) + lin[p10[c]] * fx) * (1 - fy) + (lin[p01[c]] * (1 - fx) + lin[p11[c]] * fx) * fy;
  return out;
}

// What the main camera sees of a page lying on its target's local XY plane (1 wide, centred,
// 1/aspect high) on a table of color `table`: one screen-sized RGBA image, top row first,
// supersampled `ss` x `ss` per pixel, under `light`. A CPU texture: copy it into a render
// texture on the device to stand for the camera-image renderer's texture.
inline std::shared_ptr<engine::Texture> camera_view_of_page(engine::Engine& e, const engine::Camera& cam,
                                                                  const engine::GameObject& page_target,
                                                                  const engine::Texture& page, Lighting light = {},
                                                                  std::array<double, 3> table = {0.45, 0.36, 0.28},
                                                                  int ss = 2) {
  const int w = e.platform().screen_width(), h = e.platform().screen_height();
  auto out = engine::Texture::solid(w, h, 0, 0, 0);
  // Screen to page: unproject through the camera's matrices (full viewport), into page space.
  const engine::Mat4 unproject = page_target.world_to_local() * (cam.projection(e) * cam.world_to_camera()).inverse();
  const double aspect = static_cast<double>(page.width) / page.height;
  const std::array<double, 3> table_linear = {srgb_to_linear(table[0]), srgb_to_linear(table[1]), srgb_to_linear(table[2])};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::array<double, 3> lin{};
      for (int sy = 0; sy < ss; ++sy)
        for (int sx = 0; sx < ss; ++sx) {
          const float nx = (x + (sx + 0.5f) / ss) / w * 2 - 1, ny = (h - y - (sy + 0.5f) / ss) / h * 2 - 1;
          const engine::Vec3 o = unproject.transform_point({nx, ny, -1});
          const engine::Vec3 d = unproject.transform_point({nx, ny, 1}) - o;
          std::array<double, 3> c = table_linear;
          if (std::fabs(d.z) > 1e-9) {
            const double t = -o.z / d.z;
            if (t > 0) {
              const double u = o.x + t * d.x + 0.5, v = (o.y + t * d.y) * aspect + 0.5;
              c = sample_linear(page, u * page.width, (1 - v) * page.height, table_linear);
            }
          }
          for (int k = 0; k < 3; ++k) lin[k] += c[k];
        }
      uint8_t* p = &out->rgba[(static_cast<size_t>(y) * w + x) * 4];
      for (int k = 0; k < 3; ++k)
        p[k] = static_cast<uint8_t>(std::lround(255 * linear_to_srgb(lin[k] / (ss * ss) * light.tint[k] * light.brightness)));
    }
  out->version++;
  return out;
}

// ---- camera frames of pages posed in front of a camera ----

// A page posed in the camera's own frame (X right, Y up, Z forward; page widths): its local XY
// plane holds the page, 1 wide, 1/aspect high, +X to its right edge, +Y to its top edge.
struct PosedPage {
  const engine::Texture* image = nullptr;
  engine::Quat rotation;
  engine::Vec3 position;
};

// Where a page-local point shows in the image (pixels, x right, y down).
inline engine::Vec2 project(const tracking::Intrinsics& k, const PosedPage& p, engine::Vec3 local) {
  const engine::Vec3 c = p.rotation * local + p.position;
  return {static_cast<float>(k.cx + k.fx * c.x / c.z), static_cast<float>(k.cy - k.fy * c.y / c.z)};
}

// The page corners C0..C3 (top-left, bottom-left, top-right, bottom-right) in the image.
inline tracking::Corners corners_in_image(const tracking::Intrinsics& k, const PosedPage& p) {
  const double h = 0.5 * p.image->height / p.image->width;
  const float hf = static_cast<float>(h);
  return {project(k, p, {-0.5f, hf, 0}), project(k, p, {-0.5f, -hf, 0}), project(k, p, {0.5f, hf, 0}),
          project(k, p, {0.5f, -hf, 0})};
}

// The camera's picture of the pages on a table of color `table` (the nearest page wins where
// they overlap), `ss` x `ss` samples per pixel, under `light`.
inline tracking::RgbaImage camera_frame_of_pages(const tracking::Intrinsics& k, const std::vector<PosedPage>& pages,
                                                 Lighting light = {}, std::array<double, 3> table = {0.45, 0.36, 0.28},
                                                 int ss = 2) {
  tracking::RgbaImage out;
  out.width = k.width;
  out.height = k.height;
  out.rgba.assign(static_cast<size_t>(k.width) * k.height * 4, 255);
  const std::array<double, 3> table_linear = {srgb_to_linear(table[0]), srgb_to_linear(table[1]), srgb_to_linear(table[2])};
  for (int y = 0; y < k.height; ++y)
    for (int x = 0; x < k.width; ++x) {
      std::array<double, 3> lin{};
      for (int sy = 0; sy < ss; ++sy)
        for (int sx = 0; sx < ss; ++sx) {
          const engine::Vec3 ray{static_cast<float>((x + (sx + 0.5) / ss - k.cx) / k.fx),
                                 static_cast<float>(-(y + (sy + 0.5) / ss - k.cy) / k.fy), 1};
          std::array<double, 3> c = table_linear;
          double nearest = 1e30;
          for (const PosedPage& p : pages) {
            const engine::Quat back = p.rotation.inverse();
            const engine::Vec3 o = back * (engine::Vec3::zero() - p.position), d = back * ray;
            if (std::fabs(d.z) < 1e-9) continue;
            const double t = -o.z / d.z;
            if (t <= 0 || t >= nearest) continue;
            const double aspect = static_cast<double>(p.image->width) / p.image->height;
            const double u = o.x + t * d.x + 0.5, v = (o.y + t * d.y) * aspect + 0.5;
            if (u < 0 || u > 1 || v < 0 || v > 1) continue;
            nearest = t;
            c = sample_linear(*p.image, u * p.image->width, (1 - v) * p.image->height, table_linear);
          }
          for (int i = 0; i < 3; ++i) lin[i] += c[i];
        }
      uint8_t* px = &out.rgba[(static_cast<size_t>(y) * k.width + x) * 4];
      for (int i = 0; i < 3; ++i)
        px[i] = static_cast<uint8_t>(std::lround(255 * linear_to_srgb(lin[i] / (ss * ss) * light.tint[i] * light.brightness)));
    }
  return out;
}

// ---- the GL renderer ----

struct GlScene {
  engine::Engine engine;
  engine::gl::GlRenderSystem* gl = nullptr;
  std::string skip_reason;

  // False (with skip_reason) where no offscreen context can be made.
  bool start(int w, int h) {
    auto ctx = engine::gl::create_offscreen_context();
    if (!ctx) return skip_reason = "no offscreen GL context: " + ctx.error(), false;
    auto r = engine::gl::make_gl_renderer(std::move(*ctx));
    if (!r) return skip_reason = "no usable GL renderer: " + r.error(), false;
    gl = r->get();
    engine.add_system(std::move(*r));
    engine.platform().set_screen_size(w, h);
    return true;
  }

  std::vector<uint8_t> draw() {
    engine.frame(1.0f / 30);
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(gl->read_pixels(px, w, h));
    return px;
  }
};

}  // namespace coloring::testing

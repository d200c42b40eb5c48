// The coloring page: layout, the side projection that is both the line art and the model's
// texture coordinates, the trackable border, and the colored demo versions.
//
// Texture coordinates follow the runtime's convention, v up: u = x / width, v = 1 - y / height
// (v = 1 on the top row of the image). On the tracked page u runs from the left corners
// (C0 top left, C1 bottom left) to the right ones and v from the bottom corners to the top.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "mesh.h"

namespace assetgen {

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  Image() = default;
  Image(int w, int h, uint8_t grey = 255) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, grey) {
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  }
  uint8_t* at(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  void set(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = at(x, y);
    p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
  }
};

// Where the side view lands on the page, in pixels.
struct PageLayout {
  int width = 1600, height = 1131;
  int band = 84;                   // border band width
  engine::Rect drawing;            // the rectangle the drawing is fitted into
  float scale = 1;                 // pixels per model unit
  float origin_x = 0, origin_y = 0;  // pixel of model (z = 0, y = 0)
  float aspect() const { return static_cast<float>(width) / static_cast<float>(height); }
  Vec2 pixel(Vec3 p) const { return {origin_x + p.z * scale, origin_y - p.y * scale}; }
  Vec2 uv(Vec3 p) const {
    const Vec2 px = pixel(p);
    return {px.x / static_cast<float>(width), 1.0f - px.y / static_cast<float>(height)};
  }
};

// Fits the side view (model Z to the right, Y up, seen from +X) of all levels into the drawing.
PageLayout fit_page(const std::vector<const MeshLevel*>& levels, int width = 1600, int height = 1131);

// Sets the UVs of a level: the projection for the body, an eye mapping for the eyes.
void project_uvs(MeshLevel& m, const PageLayout& layout, const Skeleton& s);

// Per pixel: the nearest part seen from the side (0 = paper).
struct PartMap {
  int width = 0, height = 0;
  std::vector<uint16_t> part;
  uint16_t at(int x, int y) const { return part[static_cast<size_t>(y) * width + x]; }
};
PartMap rasterize_parts(const MeshLevel& m, const PageLayout& layout, float pixel_scale = 1);

struct Page {
  PageLayout layout;
  PartMap parts;
  Image blank;                    // line art and border
  std::vector<uint8_t> ink;       // 1 where the line art is black
  std::vector<Image> demos;       // colored versions
};

// `title`: the species' scientific name, written under the drawing.
Page make_page(const MeshLevel& lod0, const PageLayout& layout, const Skeleton& s, uint64_t seed, std::string_view title);

// Pixels inside the drawing: the silhouette and its outline.
bool in_drawing(const Page& p, int x, int y);

}  // namespace assetgen

// What the coloring shader samples for each point of a model: the lookup map and the paper
// points of a page.
//
// The model's texture coordinates are its side projection onto the page, so each point
// already has a page point; but the back, the belly and the edges of every part project onto
// (or right beside) the black outline, and the far flank and the inner sides of the legs
// share their page points with whatever the drawing shows there. The lookup map sends every
// texel that is not safely inside a colored region to the nearest point that is: at least
// `margin` page pixels from any line, any paper and the eyes, so neither outline black nor
// paper white reaches the model even when the camera blurs the page or the tracked corners
// are a few pixels off.
#pragma once

#include <array>
#include <vector>

#include "engine/math.h"
#include "page.h"

namespace assetgen {

// Pixels a child colors: inside the silhouette, not on a line, not an eye.
std::vector<uint8_t> colorable_pixels(const Page& page);

// Squared Euclidean distance from every pixel to the nearest pixel where `site` is set, and
// that pixel (exact, separable). A map without sites gives infinity and (-1, -1).
struct NearestSites {
  int width = 0, height = 0;
  std::vector<float> distance2;
  std::vector<std::array<int, 2>> nearest;  // x, y of the nearest site
};
NearestSites nearest_sites(const std::vector<uint8_t>& site, int width, int height);

// Per texel of a width x height map over the whole page (top row first): the page point, as
// texture coordinates (u, v up), that the shader samples.
struct LookupMap {
  int width = 0, height = 0;
  float margin = 0;  // page pixels kept clear of lines, paper and eyes
  std::vector<engine::Vec2> target;
  engine::Vec2 texel_uv(int x, int y) const {
    return {(x + 0.5f) / static_cast<float>(width), 1.0f - (y + 0.5f) / static_cast<float>(height)};
  }
};
// The margin shrinks (down to a pixel) for drawings too thin to hold it anywhere.
LookupMap build_lookup(const Page& page, int width, int height, float margin);

// The map as the shader reads it: offsets from each texel's coordinate, 16 bits per axis
// (x: red high byte, green low; y: blue high, alpha low; value = offset * 65536 + 32768).
Image encode_lookup(const LookupMap& map);
engine::Vec2 decode_lookup(const Image& img, int x, int y);

// Eight points (texture coordinates) on clean white paper between the border band and the
// drawing rectangle, spread round the page, where the coloring shader measures the light.
std::array<engine::Vec2, 8> paper_points(const Page& page);

}  // namespace assetgen

/*
 * Works out where the coloring shader samples a generated page. The usable pixels are picked
 * first, their clearance is measured with a distance transform, and the same transform, run again
 * on the pixels that lie deep enough, gives the closest good pixel for each texel outside them.
 * The result is packed into an image as offsets and can be unpacked again. The light-measuring
 * points on blank paper are chosen with that transform too. Pixel rows count downwards while v
 * runs upwards, so each conversion between them flips.
 */
#include "lookup.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace assetgen {

using engine::Vec2;

namespace {

constexpr double kFar = 1e20;  // "no site" in the distance passes; finite, so the envelope stays exact

// One row or column: d[p] = min over q of (p - q)^2 + f[q], and the q that gives it
// (the lower envelope of parabolas, Felzenszwalb and Huttenlocher).
void envelope(const std::vector<double>& f, std::vector<double>& d, std::vector<int>& arg, std::vector<int>& v,
              std::vector<double>& z) {
  const int n = static_cast<int>(f.size());
  int k = 0;
  v[0] = 0;
  z[0] = -std::numeric_limits<double>::infinity();
  z[1] = std::numeric_limits<double>::infinity();
  // The position where the parabolas rooted at q and r cross; q and r must differ. With f zero at
  // both, q = 2 and r = 0 give 4 / 4 = 1, the midpoint.
  auto meet = [&](int q, int r) {
    return ((f[q] + static_cast<double>(q) * q) - (f[r] + static_cast<double>(r) * r)) / (2.0 * (q - r));
  };
  for (int q = 1; q < n; ++q) {
    // A new parabola that crosses the last kept one at or before that one's own start z[k] hides
    // it completely, so the old one is dropped and the crossing is taken with its predecessor.
    double s = meet(q, v[k]);
    while (s <= z[k]) s = meet(q, v[--k]);  // z[0] is -infinity: stops at the first parabola
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = std::numeric_limits<double>::infinity();
  }
  // p only grows, so k only moves forward and the read-out stays linear in n.
  k = 0;
  for (int p = 0; p < n; ++p) {
    while (z[k + 1] < p) ++k;
    const int q = v[k];
    d[p] = static_cast<double>(p - q) * (p - q) + f[q];
    arg[p] = q;
  }
}

}  // namespace

std::vector<uint8_t> colorable_pixels(const Page& page) {
  const size_t n = page.ink.size();
  std::vector<uint8_t> out(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const uint16_t part = page.parts.part[i];
    out[i] = part != 0 && !page.ink[i] && part_kind(part) != PartKind::Eye;
  }
  return out;
}

NearestSites nearest_sites(const std::vector<uint8_t>& site, int width, int height) {
  NearestSites out;
  out.width = width;
  out.height = height;
  const size_t n = static_cast<size_t>(width) * height;
  out.distance2.assign(n, std::numeric_limits<float>::infinity());
  out.nearest.assign(n, {-1, -1});
  const int longest = std::max(width, height);
  std::vector<double> f(longest), d(longest), z(longest + 1);
  std::vector<int> arg(longest), v(longest);
  // Columns: the nearest site straight above or below.
  std::vector<double> column_d2(n);
  std::vector<int> column_row(n);
  // envelope takes its length from f, so f is cut to the column height here and to the row width
  // below. v and z keep the longer size for both passes, z with one entry more for the closing
  // infinity.
  f.resize(height), d.resize(height), arg.resize(height);
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) f[y] = site[static_cast<size_t>(y) * width + x] ? 0.0 : kFar;
    envelope(f, d, arg, v, z);
    for (int y = 0; y < height; ++y) {
      column_d2[static_cast<size_t>(y) * width + x] = d[y];
      column_row[static_cast<size_t>(y) * width + x] = arg[y];
    }
  }
  // Rows: the best column, whose own nearest row is already known.
  f.resize(width), d.resize(width), arg.resize(width);
  for (int y = 0; y < height; ++y) {
    const size_t row = static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) f[x] = column_d2[row + x];
    envelope(f, d, arg, v, z);
    for (int x = 0; x < width; ++x) {
      // A value still near kFar means that no column holds a site, so the infinity and (-1, -1)
      // set at the start remain.
      if (d[x] >= kFar * 0.5) continue;
      out.distance2[row + x] = static_cast<float>(d[x]);
      // arg[x] is the winning column and column_row the row of its site. For a lone site at (3, 1)
      // seen from (0, 5), the column pass leaves 16 and row 1 at (3, 5), and the row pass adds 9:
      // distance 25, nearest {3, 1}.
      out.nearest[row + x] = {arg[x], column_row[row + arg[x]]};
    }
  }
  return out;
}

LookupMap build_lookup(const Page& page, int width, int height, float margin) {
  const int pw = page.layout.width, ph = page.layout.height;
  const std::vector<uint8_t> colorable = colorable_pixels(page);
  std::vector<uint8_t> outside(colorable.size());
  for (size_t i = 0; i < colorable.size(); ++i) outside[i] = !colorable[i];
  const NearestSites clearance = nearest_sites(outside, pw, ph);

  LookupMap map;
  map.width = width;
  map.height = height;
  map.target.resize(static_cast<size_t>(width) * height);
  std::vector<uint8_t> safe(colorable.size());
  NearestSites to_safe;
  // Halves the margin until some pixel is that far from everything not colorable, for example 6,
  // 3, 1.5, 0.75. At 1 or below every colorable pixel passes, as its nearest other pixel is at
  // least 1 away, so a count of zero there means nothing can be colored and the margin becomes 0.
  for (float m = margin;; m *= 0.5f) {
    size_t count = 0;
    for (size_t i = 0; i < safe.size(); ++i) count += safe[i] = clearance.distance2[i] >= m * m;
    if (count > 0 || m <= 1) {
      map.margin = count > 0 ? m : 0;
      if (count > 0) to_safe = nearest_sites(safe, pw, ph);
      break;
    }
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Vec2 uv = map.texel_uv(x, y);
      Vec2& t = map.target[static_cast<size_t>(y) * width + x];
      t = uv;
      // With margin 0 the map is the identity: each texel keeps its own page point.
      if (map.margin <= 0) continue;
      const int px = std::clamp(static_cast<int>(uv.x * pw), 0, pw - 1);
      const int py = std::clamp(static_cast<int>((1 - uv.y) * ph), 0, ph - 1);
      const size_t i = static_cast<size_t>(py) * pw + px;
      if (safe[i]) continue;
      const auto [sx, sy] = to_safe.nearest[i];
      t = {(sx + 0.5f) / static_cast<float>(pw), 1.0f - (sy + 0.5f) / static_cast<float>(ph)};
    }
  return map;
}

Image encode_lookup(const LookupMap& map) {
  Image img(map.width, map.height);
  // Covers offsets from -0.5 to just under 0.5 of the page and clamps the rest. An offset of 0.25
  // becomes 16384 + 32768 = 49152, stored as the bytes 192 and 0; a zero offset is 128 and 0.
  auto word = [](float offset) {
    return static_cast<uint16_t>(std::clamp(std::lround(offset * 65536.0f) + 32768L, 0L, 65535L));
  };
  for (int y = 0; y < map.height; ++y)
    for (int x = 0; x < map.width; ++x) {
      const Vec2 d = map.target[static_cast<size_t>(y) * map.width + x] - map.texel_uv(x, y);
      const uint16_t u = word(d.x), v = word(d.y);
      uint8_t* p = img.at(x, y);
      p[0] = static_cast<uint8_t>(u >> 8), p[1] = static_cast<uint8_t>(u & 255);
      p[2] = static_cast<uint8_t>(v >> 8), p[3] = static_cast<uint8_t>(v & 255);
    }
  return img;
}

Vec2 decode_lookup(const Image& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  const float u = (p[0] * 256.0f + p[1] - 32768.0f) / 65536.0f, v = (p[2] * 256.0f + p[3] - 32768.0f) / 65536.0f;
  return {(x + 0.5f) / static_cast<float>(img.width) + u, 1.0f - (y + 0.5f) / static_cast<float>(img.height) + v};
}

std::array<Vec2, 8> paper_points(const Page& page) {
  const PageLayout& l = page.layout;
  const int w = l.width, h = l.height;
  // Clearance from anything that is not white paper: lines, border, text, the drawing.
  std::vector<uint8_t> not_paper(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const uint8_t* p = page.blank.at(x, y);
      // The outermost pixels count as not paper, so the clearance also covers the distance to the
      // page's edge, and at least one site exists.
      not_paper[i] = page.parts.part[i] != 0 || std::min({p[0], p[1], p[2]}) < 245 || x == 0 || y == 0 ||
                     x == w - 1 || y == h - 1;
    }
  const NearestSites clear = nearest_sites(not_paper, w, h);
  const engine::Rect& d = l.drawing;
  const float b = static_cast<float>(l.band);
  // Midway between the band's inner edge and the drawing rectangle: a band of 40 and a rectangle
  // starting at 100 give xl = 70.
  const float xl = (b + d.x) / 2, xr = (w - b + d.x + d.w) / 2, yt = (b + d.y) / 2, yb = (h - b + d.y + d.h) / 2;
  const float xm = d.x + d.w / 2, ym = d.y + d.h / 2;
  const Vec2 anchors[8] = {{xl, yt}, {xm, yt}, {xr, yt}, {xr, ym}, {xr, yb}, {xm, yb}, {xl, yb}, {xl, ym}};
  // Prefer the strip between the border and the drawing rectangle: children color inside it.
  auto outside_drawing = [&](int x, int y) { return !d.contains({x + 0.5f, y + 0.5f}); };
  const int reach = static_cast<int>(w / 6);
  std::array<Vec2, 8> out{};
  for (int k = 0; k < 8; ++k) {
    float best = -1;
    // The anchor itself is the result when no candidate qualifies. The second pass also admits
    // points inside the drawing rectangle, and runs only while no score of zero or more has been
    // found.
    Vec2 pick = anchors[k];
    for (int pass = 0; pass < 2 && best < 0; ++pass)
      for (int y = std::max(0, static_cast<int>(anchors[k].y) - reach); y < std::min(h, static_cast<int>(anchors[k].y) + reach); y += 2)
        for (int x = std::max(0, static_cast<int>(anchors[k].x) - reach); x < std::min(w, static_cast<int>(anchors[k].x) + reach); x += 2) {
          if (pass == 0 && !outside_drawing(x, y)) continue;
          const float c = std::sqrt(clear.distance2[static_cast<size_t>(y) * w + x]);
          if (c < 3) continue;
          // Clear paper first (up to a few pixels more than a blur needs), then near the anchor.
          const float score = std::min(c, 0.012f * w) - 0.02f * std::hypot(x - anchors[k].x, y - anchors[k].y);
          if (score > best) best = score, pick = {x + 0.5f, y + 0.5f};
        }
    out[k] = {pick.x / w, 1.0f - pick.y / h};
  }
  return out;
}

}  // namespace assetgen

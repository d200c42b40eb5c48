/*
 * Turns the side view of a model into a coloring page and into matching texture coordinates. One
 * layout maps model Z and Y to pixels, and it must be shared by the UV projection and the page so
 * that color on the page lands on the same spot of the model. The page is built in stages: a map
 * of visible parts, ink lines drawn from the part changes, a blank image, then colored versions
 * that read all three.
 */
#include "page.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "page_border.h"
#include "paint.h"

namespace assetgen {

using engine::Vec2;

PageLayout fit_page(const std::vector<const MeshLevel*>& levels, int width, int height) {
  PageLayout l;
  l.width = width;
  l.height = height;
  // At the default height of 1131 the band rounds to 85 pixels and the margin is about 34, which
  // leaves a drawing area of about 1362 by 893.
  l.band = static_cast<int>(std::lround(height * 0.075f));
  const float margin = height * 0.03f;
  l.drawing = {l.band + margin, l.band + margin, width - 2 * (l.band + margin), height - 2 * (l.band + margin)};
  float zmin = 1e30f, zmax = -1e30f, ymin = 1e30f, ymax = -1e30f;
  for (const MeshLevel* m : levels)
    for (const Vertex& v : m->vertices) {
      zmin = std::min(zmin, v.pos.z), zmax = std::max(zmax, v.pos.z);
      ymin = std::min(ymin, v.pos.y), ymax = std::max(ymax, v.pos.y);
    }
  // The tighter direction decides, so the proportions are kept and 2 percent stays free. In that
  // default area, a model 10 long and 4 high allows 136 or 223 pixels per unit, and gets 0.98 *
  // 136, about 133. The lower limit on the extents prevents division by zero for a flat model.
  l.scale = 0.98f * std::min(l.drawing.w / std::max(1e-3f, zmax - zmin), l.drawing.h / std::max(1e-3f, ymax - ymin));
  const float cx = l.drawing.x + l.drawing.w * 0.5f, cy = l.drawing.y + l.drawing.h * 0.5f;
  // Solves the pixel mapping so that the middle of the model's extents falls on the middle of the
  // drawing. The signs differ because pixel rows grow downward while model Y grows upward.
  l.origin_x = cx - (zmin + zmax) * 0.5f * l.scale;
  l.origin_y = cy + (ymin + ymax) * 0.5f * l.scale;
  return l;
}

void project_uvs(MeshLevel& m, const PageLayout& layout, const Skeleton& s) {
  for (Vertex& v : m.vertices) {
    if (part_kind(v.part) != PartKind::Eye) {
      v.uv = layout.uv(v.pos);
      continue;
    }
    // Eyes: the iris sits in the middle of the eye texture, looking sideways.
    const Joint& eye = s.joints[v.skin.joints[0]];
    // Takes the vertex's first joint as its eye joint. The direction from there has components
    // from -1 to 1, which are mapped to 0 to 1; a vertex straight out along X gets the texture's
    // center (0.5, 0.5).
    const Vec3 d = engine::normalize(v.pos - eye.pos);
    v.uv = {0.5f + 0.5f * d.z, 0.5f + 0.5f * d.y};
  }
}

// Draws the triangles flat along X with a depth buffer. Body and eyes share that buffer, so an eye
// shows only where it lies in front of the body.
PartMap rasterize_parts(const MeshLevel& m, const PageLayout& layout, float pixel_scale) {
  PartMap out;
  out.width = static_cast<int>(std::lround(layout.width * pixel_scale));
  out.height = static_cast<int>(std::lround(layout.height * pixel_scale));
  out.part.assign(static_cast<size_t>(out.width) * out.height, 0);
  std::vector<float> depth(out.part.size(), -std::numeric_limits<float>::infinity());
  auto draw = [&](const std::vector<uint32_t>& idx) {
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
      const Vertex* v[3] = {&m.vertices[idx[t]], &m.vertices[idx[t + 1]], &m.vertices[idx[t + 2]]};
      Vec2 p[3];
      for (int i = 0; i < 3; ++i) p[i] = layout.pixel(v[i]->pos) * pixel_scale;
      // Twice the signed area. Dividing by it makes the three weights positive inside the triangle
      // for either winding, so triangles facing away are drawn too; slivers are skipped before the
      // division.
      const float area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
      if (std::fabs(area) < 1e-8f) continue;
      // Clamping to the image keeps the writes in range; for a triangle wholly off the page the
      // loops run zero times.
      const int x0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].x, p[1].x, p[2].x}))));
      const int x1 = std::min(out.width - 1, static_cast<int>(std::ceil(std::max({p[0].x, p[1].x, p[2].x}))));
      const int y0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].y, p[1].y, p[2].y}))));
      const int y1 = std::min(out.height - 1, static_cast<int>(std::ceil(std::max({p[0].y, p[1].y, p[2].y}))));
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          const float px = x + 0.5f, py = y + 0.5f;
          const float w0 = ((p[1].x - px) * (p[2].y - py) - (p[1].y - py) * (p[2].x - px)) / area;
          const float w1 = ((p[2].x - px) * (p[0].y - py) - (p[2].y - py) * (p[0].x - px)) / area;
          const float w2 = 1 - w0 - w1;
          if (w0 < 0 || w1 < 0 || w2 < 0) continue;
          const float z = w0 * v[0]->pos.x + w1 * v[1]->pos.x + w2 * v[2]->pos.x;  // seen from +X
          const size_t i = static_cast<size_t>(y) * out.width + x;
          // Larger X is nearer. On a tie the earlier triangle stays, and the whole triangle takes
          // the part of its first vertex.
          if (z > depth[i]) depth[i] = z, out.part[i] = v[0]->part;
        }
    }
  };
  draw(m.body);
  draw(m.eyes);
  return out;
}

namespace {

// Black where the part changes: a bold outline against the paper, thinner inner contours.
std::vector<uint8_t> line_art(const PartMap& parts) {
  const int w = parts.width, h = parts.height;
  Mask ink(w, h);
  const float outer = std::max(1.5f, h * 0.0024f), inner = std::max(1.0f, h * 0.0012f);
  // The outermost pixels are left out so that all four neighbors exist.
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) {
      // Whole part ids are compared, instance included, so two limbs of the same kind still get a
      // line between them.
      const uint16_t p = parts.at(x, y);
      const uint16_t n[4] = {parts.at(x + 1, y), parts.at(x, y + 1), parts.at(x - 1, y), parts.at(x, y - 1)};
      bool edge = false, silhouette = false;
      for (uint16_t q : n)
        if (q != p) edge = true, silhouette = silhouette || p == 0 || q == 0;
      if (!edge || (p == 0 && !silhouette)) continue;
      ink.disk(x + 0.5f, y + 0.5f, silhouette ? outer : inner);
    }
  return ink.v;
}

void pupil(Mask& ink, const PageLayout& l, const Skeleton& s) {
  for (int e : s.eyes)
    if (s.joints[e].side > 0) {
      const Vec2 c = l.pixel(s.joints[e].pos);
      const float r = eye_radius(*s.plan) * l.scale;
      // With an eye radius of 10 pixels, the pupil has radius 4.2 and sits 2.5 pixels to the right
      // of the center, so it stays inside the eye.
      ink.disk(c.x + r * 0.25f, c.y, r * 0.42f);
    }
}

struct Palette {
  Rgb body, belly, limbs, accent, membrane, eye;
  float stroke_angle;
};

Palette demo_palette(int demo, float hue) {
  // Each demo moves the hue by about a third of the color circle, and the other colors follow from
  // it, except for the fixed eye color. Sums can pass 1: hue 0.5 in demo 2 gives 1.16.
  const float h = hue + demo * 0.33f;
  Palette p;
  p.body = hsv(h, 0.75f, 0.85f);
  p.belly = hsv(h + 0.08f, 0.35f, 0.98f);
  p.limbs = hsv(h - 0.03f, 0.8f, 0.7f);
  p.accent = hsv(h + 0.5f, 0.85f, 0.9f);
  p.membrane = hsv(h + 0.15f, 0.6f, 0.92f);
  p.eye = hsv(0.13f, 0.9f, 1.0f);
  p.stroke_angle = 0.6f + 0.9f * demo;
  return p;
}

Rgb part_color(const Palette& p, PartKind k) {
  switch (k) {
    case PartKind::HindLeg:
    case PartKind::FrontLeg:
    case PartKind::Arm: return p.limbs;
    case PartKind::Membrane: return p.membrane;
    case PartKind::Eye: return p.eye;
    case PartKind::Sail:
    case PartKind::Plate:
    case PartKind::Spike:
    case PartKind::Horn:
    case PartKind::Frill:
    case PartKind::Crest:
    case PartKind::Club:
    case PartKind::Dome: return p.accent;
    default: return p.body;
  }
}

// Lower third of every column of the body is the belly.
std::vector<float> belly_line(const PartMap& parts) {
  // Columns without body keep a huge value, so no row in them ever counts as belly.
  std::vector<float> line(parts.width, 1e30f);
  for (int x = 0; x < parts.width; ++x) {
    int top = -1, bottom = -1;
    for (int y = 0; y < parts.height; ++y)
      if (part_kind(parts.at(x, y)) == PartKind::Body) {
        if (top < 0) top = y;
        bottom = y;
      }
    // A body from row 100 to row 200 gives 170; rows below that line are belly. Only visible body
    // pixels count, and gaps between them are spanned.
    if (top >= 0) line[x] = bottom - (bottom - top) * 0.3f;
  }
  return line;
}

// Crayon fill: strokes along one direction with uneven pressure; paper shows between them.
Image colorize(const Page& page, int demo, float hue, uint64_t seed) {
  Image img = page.blank;
  const Palette pal = demo_palette(demo, hue);
  const std::vector<float> belly = belly_line(page.parts);
  const float ca = std::cos(pal.stroke_angle), sa = std::sin(pal.stroke_angle);
  // Gives each demo its own noise pattern while the result stays repeatable for a given seed.
  const uint64_t s = seed + 101 * (demo + 1);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const size_t i = static_cast<size_t>(y) * img.width + x;
      const uint16_t part = page.parts.part[i];
      if (part == 0 || page.ink[i]) continue;
      const PartKind kind = part_kind(part);
      Rgb c = part_color(pal, kind);
      if (kind == PartKind::Body && y > belly[x]) c = pal.belly;
      const float u = x * ca + y * sa, v = -x * sa + y * ca;
      // Strokes repeat every 6 pixels along u, and the noise bends them by shifting the phase. The
      // absolute value is needed because fmod keeps the sign of a negative input.
      const float stroke = std::fmod(std::fabs(u / 6.0f + 2.5f * value_noise(s, v / 45.0f, u / 300.0f)), 1.0f);
      const float pressure = 0.45f + 0.55f * fbm(s + 7, x / 70.0f, y / 70.0f, 2);
      // Stroke values up to 0.12 leave a gap, and full strength is reached at 0.37. A value of
      // 0.245 gives 0.5; with pressure 0.7 that is 0.35, which the rounding below turns into
      // 0.375.
      float a = std::clamp((stroke - 0.12f) * 4.0f, 0.0f, 1.0f) * pressure;
      if (a < 0.2f) continue;  // paper
      a = std::round(a * 8) / 8;  // crayon pressure in a few steps
      uint8_t* px = img.at(x, y);
      px[0] = static_cast<uint8_t>(255 * (1 - a) + 255 * c.r * a);
      px[1] = static_cast<uint8_t>(255 * (1 - a) + 255 * c.g * a);
      px[2] = static_cast<uint8_t>(255 * (1 - a) + 255 * c.b * a);
    }
  return img;
}

}  // namespace

Page make_page(const MeshLevel& lod0, const PageLayout& layout, const Skeleton& s, uint64_t seed, std::string_view title) {
  Page page;
  page.layout = layout;
  page.parts = rasterize_parts(lod0, layout);
  Mask ink(layout.width, layout.height);
  // This replaces the whole mask, so the pupil and the border have to be drawn after it.
  ink.v = line_art(page.parts);
  pupil(ink, layout, s);
  draw_page_border(ink, layout, seed, title);
  page.ink = std::move(ink.v);
  page.blank = Image(layout.width, layout.height);
  // The image starts out white and opaque; inked pixels lose only their color, not their alpha.
  for (size_t i = 0; i < page.ink.size(); ++i)
    if (page.ink[i]) page.blank.rgba[i * 4] = page.blank.rgba[i * 4 + 1] = page.blank.rgba[i * 4 + 2] = 0;
  // Must come last, since coloring starts from a copy of the blank page and reads the parts and
  // the ink.
  for (int d = 0; d < 3; ++d) page.demos.push_back(colorize(page, d, s.plan->hue, seed));
  return page;
}

bool in_drawing(const Page& p, int x, int y) {
  const size_t i = static_cast<size_t>(y) * p.layout.width + x;
  if (p.parts.part[i] != 0) return true;
  // The outline reaches a little beyond the silhouette, so ink counts too, but only within the
  // drawing rectangle, which leaves out ink in the border band. The coordinates must lie on the
  // page, as the index is not checked.
  return p.ink[i] && p.layout.drawing.contains({static_cast<float>(x), static_cast<float>(y)});
}

}  // namespace assetgen

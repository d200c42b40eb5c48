#include "page_border.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace assetgen {

namespace {

using engine::Vec2;

struct Named {
  std::string_view prefix, name;
};
constexpr std::array<Named, 26> kNames{{
    {"Anky", "Ankylosaurus magniventris"},    {"Arge", "Argentinosaurus huinculensis"},
    {"Bary", "Baryonyx walkeri"},             {"Brach", "Brachiosaurus altithorax"},
    {"Carn", "Carnotaurus sastrei"},          {"Comp", "Compsognathus longipes"},
    {"Dilo", "Dilophosaurus wetherilli"},     {"Dime", "Dimetrodon limbatus"},
    {"Dimo", "Dimorphodon macronyx"},         {"Galli", "Gallimimus bullatus"},
    {"Igua", "Iguanodon bernissartensis"},    {"Kent", "Kentrosaurus aethiopicus"},
    {"Oura", "Ouranosaurus nigeriensis"},     {"Ovi", "Oviraptor philoceratops"},
    {"Pachy", "Pachycephalosaurus wyomingensis"}, {"Para", "Parasaurolophus walkeri"},
    {"Proto", "Protoceratops andrewsi"},      {"Ptera", "Pteranodon longiceps"},
    {"Quet", "Quetzalcoatlus northropi"},     {"Rap", "Velociraptor mongoliensis"},
    {"Rex", "Tyrannosaurus rex"},             {"Spino", "Spinosaurus aegyptiacus"},
    {"Steg", "Stegosaurus stenops"},          {"Styra", "Styracosaurus albertensis"},
    {"Tric", "Triceratops horridus"},         {"Troo", "Troodon formosus"},
}};

// Capital letters, 5 x 7 dots, rows top to bottom, bit 4 the leftmost dot.
constexpr std::array<std::array<uint8_t, 7>, 26> kFont{{
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // C
    {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E},  // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},  // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},  // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},  // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},  // M
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},  // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},  // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},  // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},  // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},  // X
    {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04},  // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},  // Z
}};

constexpr int kGlyphAdvance = 6;  // dots per letter including the gap

// One side of the band in its own frame: u along the side, v across it from the page edge
// inwards; drawn into the page by `to_page`.
struct Strip {
  Mask& ink;
  const PageLayout& l;
  int side;  // 0 top, 1 bottom, 2 left, 3 right
  Vec2 to_page(float u, float v) const {
    switch (side) {
      case 0: return {u, v};
      case 1: return {u, l.height - v};
      case 2: return {v, u};
      default: return {l.width - v, u};
    }
  }
  void rect(float u, float v, float du, float dv) const {
    const Vec2 a = to_page(u, v), b = to_page(u + du, v + dv);
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    ink.rect(std::round(x0), std::round(y0), std::round(std::fabs(b.x - a.x)), std::round(std::fabs(b.y - a.y)));
  }
  void disk(float u, float v, float r) const {
    const Vec2 c = to_page(u, v);
    ink.disk(c.x, c.y, r);
  }
  void ring(float u, float v, float r, float t) const {
    const Vec2 c = to_page(u, v);
    ink.ring(c.x, c.y, r, t);
  }
  void triangle(Vec2 a, Vec2 b, Vec2 c) const { ink.triangle(to_page(a.x, a.y), to_page(b.x, b.y), to_page(c.x, c.y)); }
};

struct Band {
  float frame;  // thickness of the edge and frame lines
  float lo, hi;  // the content zone across the band (v)
  float height() const { return hi - lo; }
};

Band band_of(const PageLayout& l) {
  const float b = static_cast<float>(l.band);
  Band z;
  z.frame = std::max(3.0f, std::round(b * 0.06f));
  const float gap = std::round(b * 0.08f);
  z.lo = z.frame + gap;
  z.hi = b - z.frame - gap;
  return z;
}

// One block of the band, `w` long, filling the content zone across.
void block(const Strip& s, const Band& z, float u, float w, engine::Random& rng) {
  const float h = z.height(), v = z.lo;
  switch (rng.range(0, 9)) {
    case 0:
    case 1: s.rect(u, v, w, h); break;
    case 2: {
      const float part = rng.range(0.35f, 0.65f) * h;
      s.rect(u, rng.value() < 0.5f ? v : v + h - part, w, part);
      break;
    }
    case 3: s.disk(u + w / 2, v + h / 2, std::min(w, h) / 2); break;
    case 4:
      s.rect(u, v, w / 2, h / 2);
      s.rect(u + w / 2, v + h / 2, w / 2, h / 2);
      break;
    case 5: {
      const int turn = rng.range(0, 4);
      const Vec2 c[4] = {{u, v}, {u + w, v}, {u + w, v + h}, {u, v + h}};
      s.triangle(c[turn], c[(turn + 1) % 4], c[(turn + 2) % 4]);
      break;
    }
    case 6: {
      const int bars = rng.range(2, 4);
      for (int i = 0; i < bars; ++i) s.rect(u + w * (2 * i) / (2 * bars - 1), v, w / (2 * bars - 1), h);
      break;
    }
    case 7: s.ring(u + w / 2, v + h / 2, std::min(w, h) / 2, std::min(w, h) * 0.2f); break;
    default: {
      // Fine dots, for views from close by.
      const int dots = rng.range(3, 6);
      for (int i = 0; i < dots; ++i)
        s.disk(u + rng.range(0.15f, 0.85f) * w, v + rng.range(0.15f, 0.85f) * h, rng.range(0.07f, 0.14f) * h);
      break;
    }
  }
}

// Blocks from u0 to u1 with white gaps between them.
void blocks(const Strip& s, const Band& z, float u0, float u1, engine::Random& rng) {
  const float h = z.height();
  float u = u0 + rng.range(0.1f, 0.3f) * h;
  while (true) {
    const float w = std::round(rng.range(0.35f, 1.3f) * h);
    if (u + w > u1) break;
    block(s, z, u, w, rng);
    u += w + std::round(rng.range(0.12f, 0.4f) * h);
  }
}

// The four corner marks differ from each other, so the page's turn is never in doubt.
void corner_marks(Mask& ink, const PageLayout& l, const Band& z) {
  const float h = z.height(), W = static_cast<float>(l.width), H = static_cast<float>(l.height);
  const float a = z.lo, r = h / 2;
  ink.rect(a, a, h, h);                                       // top left: a solid square
  ink.disk(W - a - r, a + r, r);                              // top right: a disk
  ink.triangle({a, H - a}, {a + h, H - a}, {a, H - a - h});  // bottom left: a triangle into the corner
  ink.rect(W - a - h, H - a - h, h, h);                       // bottom right: a square with a hole
  for (int y = static_cast<int>(H - a - h * 0.7f); y < static_cast<int>(H - a - h * 0.3f); ++y)
    for (int x = static_cast<int>(W - a - h * 0.7f); x < static_cast<int>(W - a - h * 0.3f); ++x) ink.v[static_cast<size_t>(y) * l.width + x] = 0;
}

void title(Mask& ink, std::string_view text, int x0, int y0, int scale) {
  int x = x0;
  for (char ch : text) {
    const int c = std::toupper(static_cast<unsigned char>(ch));
    if (c >= 'A' && c <= 'Z') {
      const auto& g = kFont[static_cast<size_t>(c - 'A')];
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (g[static_cast<size_t>(row)] & (0x10 >> col))
            ink.rect(static_cast<float>(x + col * scale), static_cast<float>(y0 + row * scale), static_cast<float>(scale),
                     static_cast<float>(scale));
    }
    x += kGlyphAdvance * scale;
  }
}

}  // namespace

std::string_view scientific_name(std::string_view prefix) {
  for (const Named& n : kNames)
    if (n.prefix == prefix) return n.name;
  return {};
}

int title_width(std::string_view text, int scale) {
  return text.empty() ? 0 : (static_cast<int>(text.size()) * kGlyphAdvance - 1) * scale;
}

void draw_page_border(Mask& ink, const PageLayout& l, uint64_t seed, std::string_view text) {
  const Band z = band_of(l);
  const float b = static_cast<float>(l.band), W = static_cast<float>(l.width), H = static_cast<float>(l.height);
  engine::Random rng(seed ^ 0x6a09e667f3bcc909ULL);

  // The page edge and the frame around the drawing.
  for (int side = 0; side < 4; ++side) {
    const Strip s{ink, l, side};
    const float len = side < 2 ? W : H;
    s.rect(0, 0, len, z.frame);
  }
  ink.rect(b - z.frame, b - z.frame, W - 2 * (b - z.frame), z.frame);
  ink.rect(b - z.frame, H - b, W - 2 * (b - z.frame), z.frame);
  ink.rect(b - z.frame, b - z.frame, z.frame, H - 2 * (b - z.frame));
  ink.rect(W - b, b - z.frame, z.frame, H - 2 * (b - z.frame));

  corner_marks(ink, l, z);

  // The title in the middle of the bottom band, as large as fits.
  const float h = z.height();
  const float ends = z.lo + h + 0.5f * h;  // past the corner mark
  int scale = std::max(1, static_cast<int>(h * 0.8f / 7));
  const float room = W - 2 * ends - 2 * h;
  while (scale > 1 && title_width(text, scale) > room) --scale;
  const int tw = title_width(text, scale);
  const float label0 = std::round(W / 2 - tw / 2.0f - 0.5f * h), label1 = std::round(W / 2 + tw / 2.0f + 0.5f * h);

  for (int side = 0; side < 4; ++side) {
    const Strip s{ink, l, side};
    const float len = side < 2 ? W : H;
    if (side == 1 && tw > 0) {
      blocks(s, z, ends, label0, rng);
      blocks(s, z, label1, len - ends, rng);
    } else {
      blocks(s, z, ends, len - ends, rng);
    }
  }
  if (tw > 0) title(ink, text, static_cast<int>(std::round(W / 2 - tw / 2.0f)), static_cast<int>(std::round(H - z.lo - h / 2 - 3.5f * scale)), scale);
}

}  // namespace assetgen

/*
 * Draws the shell's pictures with cairo and offers them as a list of paths, each with a function
 * that draws its picture when called. A picture function opens its own Surface, paints from back
 * to front, since later shapes cover earlier ones, and returns the pixels as an Image.
 * shell_textures builds the list without drawing, but it does read the coloring page's files at
 * once; the help pictures and the placeholder share that PageArt. write_shell_art then runs the
 * functions one by one and stores the results below the asset root, stopping at the first failure.
 */
#include "shell_art.h"

#include <cmath>
#include <algorithm>
#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/assets.h"
#include "files.h"
#include "shell_draw.h"

namespace assetgen {

namespace fs = std::filesystem;
using namespace shell_art;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The palette: bright, friendly colours with a warm dark brown for outlines.
const Rgba kGreen = hex(0x5BC236), kOrange = hex(0xFF9F1C), kBlue = hex(0x3FA7F5), kPurple = hex(0xA66CFF),
           kRed = hex(0xFF5A5F), kYellow = hex(0xFFC93C), kTeal = hex(0x2EC4B6), kPink = hex(0xFF7EB6),
           kInk = hex(0x3B2A1A), kWhite = hex(0xFFFFFF), kPaper = hex(0xFFFDF7);

// ---- button faces, cards, banner, dots ----

// A capsule-shaped button face of w x h pixels.
Image capsule_button(int w, int h, double radius, Rgba color) {
  // The outline is passed as a callback with a vertical offset, so button_face can lay the same
  // shape at different heights. The two numbers after it are the outline's top and bottom at
  // offset 0: with h = 240 it starts at 10 and is 224 high, so it ends at 234, which is h - 6.
  // Change the rectangle and these numbers together.
  Surface s(w, h);
  cairo_t* cr = s.cr();
  button_face(cr, [&](double dy) { rounded_rect(cr, 6, 10 + dy, w - 12, h - 16, radius); }, 10, h - 6, color);
  return s.image();
}

Image wide_button(Rgba color) { return capsule_button(840, 240, 100, color); }
Image pill_button(Rgba color) { return capsule_button(600, 220, 90, color); }

Image round_button(Rgba color) {
  constexpr int n = 256;
  Surface s(n, n);
  cairo_t* cr = s.cr();
  // The circle's centre sits 6 pixels below the middle: 128 + 6 = 134 with radius 118 gives a top
  // of 16 and a bottom of 252, the values passed as 16 and n - 4. cairo_new_path comes first
  // because cairo_arc would otherwise draw a line from a leftover current point to the start of
  // the circle.
  button_face(cr, [&](double dy) {
    cairo_new_path(cr);
    cairo_arc(cr, n / 2.0, n / 2.0 + 6 + dy, n / 2.0 - 10, 0, 2 * kPi);
  }, 16, n - 4, color);
  return s.image();
}

Image card(int w, int h, Rgba fill, Rgba border) {
  Surface s(w, h);
  cairo_t* cr = s.cr();
  // The margin keeps the plate clear of the picture's edge. The 8 pixel border is centred on the
  // outline, so 4 of its pixels lie outside it, and 14 remain for the shadow.
  const double m = 18, r = 56;
  soft_shadow(cr, [&] { rounded_rect(cr, m, m, w - 2 * m, h - 2 * m, r); }, 8, 0.35);
  rounded_rect(cr, m, m, w - 2 * m, h - 2 * m, r);
  set_color(cr, fill);
  // The _preserve form keeps the path after filling, so the border stroke below can reuse it.
  cairo_fill_preserve(cr);
  set_color(cr, border);
  cairo_set_line_width(cr, 8);
  cairo_stroke(cr);
  return s.image();
}

Image banner() {
  constexpr int w = 1360, h = 184;
  Surface s(w, h);
  cairo_t* cr = s.cr();
  soft_shadow(cr, [&] { rounded_rect(cr, 12, 8, w - 24, h - 24, 70); }, 8, 0.35);
  rounded_rect(cr, 12, 8, w - 24, h - 24, 70);
  // The gradient runs from the plate's top at y = 8 to its bottom at 8 + (h - 24) = h - 16, so
  // both end colours fall exactly on the edges.
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 8, 0, h - 16);
  cairo_pattern_add_color_stop_rgb(g, 0, 1.0, 0.93, 0.55);
  cairo_pattern_add_color_stop_rgb(g, 1, 1.0, 0.82, 0.3);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  // cairo_set_source took its own reference to the pattern, so this drops the one from its
  // creation; without it the pattern would leak.
  cairo_pattern_destroy(g);
  set_color(cr, kOrange);
  cairo_set_line_width(cr, 8);
  cairo_stroke(cr);
  return s.image();
}

Image dot() {
  constexpr int n = 64;
  Surface s(n, n);
  cairo_t* cr = s.cr();
  // Radius 27 plus half of the 4 pixel ring reaches 29 of the 32 pixels available, so the
  // antialiased edge is not cut off.
  cairo_arc(cr, n / 2.0, n / 2.0, n / 2.0 - 5, 0, 2 * kPi);
  set_color(cr, kWhite);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);
  return s.image();
}

// ---- flags ----

// A flag in a rounded frame: `paint` fills the w x h field, clipped to the frame.
Image flag(const std::function<void(cairo_t*, double w, double h)>& paint) {
  constexpr int w = 300, h = 200;
  Surface s(w, h);
  cairo_t* cr = s.cr();
  rounded_rect(cr, 6, 6, w - 12, h - 12, 26);
  // cairo_clip consumes the path, which is why the frame is built a second time for the border.
  // The clip has to be lifted before that stroke, or the outer half of its 8 pixels would be cut
  // away.
  cairo_clip(cr);
  paint(cr, w, h);
  cairo_reset_clip(cr);
  rounded_rect(cr, 6, 6, w - 12, h - 12, 26);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
  cairo_set_line_width(cr, 8);
  cairo_stroke(cr);
  return s.image();
}

Image flag_es() {
  return flag([](cairo_t* cr, double w, double h) {
    set_color(cr, hex(0xC60B1E));
    cairo_paint(cr);
    set_color(cr, hex(0xFFC400));
    // Stripes in the ratio 1:2:1. On the 200 pixel field the yellow one covers y = 50 to 150 and
    // the red paint beneath shows above and below it.
    cairo_rectangle(cr, 0, h * 0.25, w, h * 0.5);
    cairo_fill(cr);
  });
}

Image flag_en() {
  return flag([](cairo_t* cr, double w, double h) {
    set_color(cr, hex(0x012169));
    cairo_paint(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    const auto diagonals = [&](double width, Rgba c) {
      set_color(cr, c);
      cairo_set_line_width(cr, width);
      cairo_move_to(cr, 0, 0);
      cairo_line_to(cr, w, h);
      cairo_move_to(cr, w, 0);
      cairo_line_to(cr, 0, h);
      cairo_stroke(cr);
    };
    // The narrower red lines go over the wider white ones: 16 pixels on 40 leave 12 pixels of
    // white on either side. The upright cross follows in the same way, red 40 on white 66, and
    // must come after the diagonals to cover their crossing.
    diagonals(h * 0.2, kWhite);
    diagonals(h * 0.08, hex(0xC8102E));
    const auto cross = [&](double width, Rgba c) {
      set_color(cr, c);
      // Both bars go into one path and are filled together. They run in the same direction, so
      // cairo's default winding rule fills the square where they overlap as well.
      cairo_rectangle(cr, w / 2.0 - width / 2, 0, width, h);
      cairo_rectangle(cr, 0, h / 2.0 - width / 2, w, width);
      cairo_fill(cr);
    };
    cross(h * 0.33, kWhite);
    cross(h * 0.2, hex(0xC8102E));
  });
}

// ---- title ----

// The word "Dino" in bubbly letters of four colours, an "AR" badge and the subtitle below.
Image title(const std::string& subtitle) {
  constexpr int w = 1400, h = 480;
  Surface s(w, h);
  cairo_t* cr = s.cr();
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  const double size = 250;
  cairo_set_font_size(cr, size);
  const std::string letters[] = {"D", "i", "n", "o"};
  const Rgba colors[] = {kGreen, kOrange, kBlue, kPurple};
  // A first pass adds up the letters' advances, because the starting x depends on the width of the
  // whole row. The widths are measured and not assumed, as they depend on the font cairo finds.
  double total = 0;
  for (const auto& l : letters) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, l.c_str(), &e);
    total += e.x_advance;
  }
  const double badge_w = 330, gap = 30;
  // Centres word, gap and badge as one row. If the letters came to 600 pixels, x would be (1400 -
  // 600 - 30 - 330) / 2 = 220.
  double x = (w - total - gap - badge_w) / 2;
  const double base = 270;
  for (int i = 0; i < 4; ++i) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, letters[i].c_str(), &e);
    const double bob = (i % 2 ? -12 : 8);
    cairo_save(cr);
    // The origin moves to the middle of the letter on its baseline, so the tilt turns the letter
    // about that point. Even letters sit 8 pixels lower and lean left, odd ones 12 higher and lean
    // right, as y grows downwards.
    cairo_translate(cr, x + e.x_advance / 2, base + bob);
    cairo_rotate(cr, (i % 2 ? 4 : -4) * kPi / 180);
    cairo_new_path(cr);
    cairo_move_to(cr, -e.x_advance / 2, 0);
    cairo_text_path(cr, letters[i].c_str());
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    set_color(cr, kInk);
    // Strokes are centred on the glyph's outline: the ink reaches 15 pixels outwards and the white
    // 6, which leaves a 9 pixel ring of ink around the white. The gradient fill comes last and
    // hides the halves that run inwards, so this order must stay.
    cairo_set_line_width(cr, 30);
    cairo_stroke_preserve(cr);
    set_color(cr, kWhite);
    cairo_set_line_width(cr, 12);
    cairo_stroke_preserve(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, -size * 0.75, 0, 0);
    const Rgba top = shade(colors[i], 1.25), bottom = shade(colors[i], 0.9);
    cairo_pattern_add_color_stop_rgb(g, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(g, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_restore(cr);
    // The restore above has undone the letter's shift and tilt, so x moves on in picture
    // coordinates. After the loop it marks the end of the word, from which the badge is placed.
    x += e.x_advance;
  }
  // The "AR" badge: a tilted red rounded square with white letters.
  cairo_save(cr);
  cairo_translate(cr, x + gap + badge_w / 2, base - 85);
  cairo_rotate(cr, 6 * kPi / 180);
  const double bh = 200;
  rounded_rect(cr, -badge_w / 2, -bh / 2, badge_w, bh, 50);
  set_color(cr, kInk);
  cairo_set_line_width(cr, 24);
  cairo_stroke_preserve(cr);
  set_color(cr, kRed);
  cairo_fill(cr);
  outlined_text(cr, "AR", 0, 0, 160, kWhite, shade(kRed, 0.6), 0);
  cairo_restore(cr);
  outlined_text(cr, subtitle, w / 2.0, 410, 76, kWhite, kInk, 16);
  return s.image();
}

// ---- pictures ----

struct PageArt {
  // Either one stays empty when its file is absent or cannot be loaded; draw_page copes with that.
  // The creature needs both pictures and the drawing rectangle from the page's record.
  std::optional<Image> blank, colored;
  std::optional<Image> creature;  // the colored drawing alone, the paper around it transparent
};

// The colored creature cut out of its page: the paper outside the line art (found by a fill
// from the drawing rectangle's edges over the blank page's white) becomes transparent; the
// rest keeps the colored page's pixels. Cropped to the creature.
std::optional<Image> cut_out(const Image& blank, const Image& colored, engine::Rect drawing) {
  // One pair of coordinates addresses both pictures below, so their sizes have to agree.
  if (blank.width != colored.width || blank.height != colored.height) return std::nullopt;
  // The rectangle is cut to whole pixels and clamped to the picture, with x1 and y1 exclusive. A
  // drawing at x = 100.7 that is 400 wide gives x0 = 100, x1 = 500 and w = 400 on a page wide
  // enough. From here on x and y count from the rectangle's corner.
  const int x0 = std::max(0, static_cast<int>(drawing.x)), y0 = std::max(0, static_cast<int>(drawing.y));
  const int x1 = std::min(blank.width, static_cast<int>(drawing.x + drawing.w));
  const int y1 = std::min(blank.height, static_cast<int>(drawing.y + drawing.h));
  const int w = x1 - x0, h = y1 - y0;
  if (w <= 2 || h <= 2) return std::nullopt;
  // Judged by the darkest channel, so grey and tinted pixels stop the fill as well: (255, 255,
  // 190) is not paper, (230, 230, 230) is.
  const auto paper = [&](int x, int y) {
    const uint8_t* p = blank.at(x0 + x, y0 + y);
    return std::min({p[0], p[1], p[2]}) > 200;
  };
  std::vector<uint8_t> outside(static_cast<size_t>(w) * h, 0);
  std::vector<std::pair<int, int>> todo;
  // A pixel is marked when it is put on the list, not when it is taken off, so it is listed at
  // most once and the fill must end. The explicit list replaces recursion, which could go as deep
  // as the area has pixels.
  const auto push = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint8_t& o = outside[static_cast<size_t>(y) * w + x];
    if (o || !paper(x, y)) return;
    o = 1;
    todo.push_back({x, y});
  };
  // The fill starts from all four edges because a drawing that touches an edge can split the paper
  // into separate parts. Corners are offered twice; the second time the mark turns them away.
  for (int x = 0; x < w; ++x) push(x, 0), push(x, h - 1);
  for (int y = 0; y < h; ++y) push(0, y), push(w - 1, y);
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    // Steps go to the four direct neighbours only. With diagonal steps the fill would slip through
    // a thin line whose pixels touch just at their corners. A real gap in the line still lets it
    // in, and the inside then becomes transparent too.
    push(x + 1, y), push(x - 1, y), push(x, y + 1), push(x, y - 1);
  }
  // The bounds start inside out, so the first kept pixel sets them. If the fill reached the whole
  // rectangle, maxx is still -1 and below minx, and there is no creature to return.
  int minx = w, miny = h, maxx = -1, maxy = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (!outside[static_cast<size_t>(y) * w + x]) {
        minx = std::min(minx, x), maxx = std::max(maxx, x);
        miny = std::min(miny, y), maxy = std::max(maxy, y);
      }
  if (maxx < minx) return std::nullopt;
  // Both bounds are inclusive, hence the + 1: columns 40 to 239 make a picture 200 wide.
  Image out(maxx - minx + 1, maxy - miny + 1);
  for (int y = miny; y <= maxy; ++y)
    for (int x = minx; x <= maxx; ++x) {
      // Colours come from the colored page but the mask from the blank one, so colour that strays
      // over the outline onto the paper is cut off. White areas enclosed by lines stay opaque.
      const uint8_t* p = colored.at(x0 + x, y0 + y);
      uint8_t* o = out.at(x - minx, y - miny);
      o[0] = p[0], o[1] = p[1], o[2] = p[2];
      o[3] = outside[static_cast<size_t>(y) * w + x] ? 0 : 255;
    }
  return out;
}

PageArt read_page(const fs::path& root, const std::string& prefix) {
  PageArt art;
  // Failures end in an empty optional, not an error, so the shell's art can be drawn before a page
  // exists. The error_code form of exists reports trouble as false and does not throw.
  const auto read = [](const fs::path& f) -> std::optional<Image> {
    std::error_code ec;
    if (!fs::exists(f, ec)) return std::nullopt;
    auto t = engine::load_texture_file(f);
    if (!t) return std::nullopt;
    Image img((*t)->width, (*t)->height);
    img.rgba = (*t)->rgba;
    return img;
  };
  art.blank = read(root / "pages" / (prefix + ".png"));
  art.colored = read(root / "pages" / (prefix + "_demo1.png"));
  std::ifstream record(root / "pages" / (prefix + ".json"));
  // With exceptions turned off, a record that is absent or malformed parses to a discarded value.
  // That value is not an object, so the test below passes over it.
  const auto j = nlohmann::json::parse(record, nullptr, false);
  if (art.colored && j.is_object() && j.contains("drawing") && j["drawing"].is_array() && j["drawing"].size() == 4) {
    // The four numbers are x, y, width and height of the drawing, in pixels of the page.
    const auto& d = j["drawing"];
    if (art.blank)
      art.creature = cut_out(*art.blank, *art.colored, {d[0].get<float>(), d[1].get<float>(), d[2].get<float>(), d[3].get<float>()});
  }
  return art;
}

// Draws a page picture into the rectangle (x, y, w) (height from the page's aspect) rotated by
// `degrees`, with a shadow; `colored_share` of its width from the left shows the colored version.
void draw_page(cairo_t* cr, const PageArt& art, double x, double y, double w, double degrees, double colored_share) {
  // Without a blank page the sheet takes 1.414, the proportion of a landscape A4 sheet: a width of
  // 700 gives a height of about 495.
  const double aspect = art.blank ? static_cast<double>(art.blank->width) / art.blank->height : 1.414;
  const double h = w / aspect;
  cairo_save(cr);
  // Moves to the sheet's centre, turns, and moves back, so the page tilts about its middle while
  // the code below can draw in plain coordinates from (0, 0) to (w, h).
  cairo_translate(cr, x + w / 2, y + h / 2);
  cairo_rotate(cr, degrees * kPi / 180);
  cairo_translate(cr, -w / 2, -h / 2);
  soft_shadow(cr, [&] { cairo_rectangle(cr, 0, 0, w, h); }, 6, 0.3);
  cairo_rectangle(cr, 0, 0, w, h);
  set_color(cr, kWhite);
  cairo_fill(cr);
  // Shows the vertical strip of `img` between two shares of the width. The clip is set before the
  // scaling, so it is measured in sheet units, while the picture is stretched to the whole sheet;
  // blank and colored lines therefore meet at the seam even if their pixel sizes differ.
  const auto paint = [&](const Image& img, double from, double to) {
    cairo_surface_t* src = to_cairo(img);
    cairo_save(cr);
    cairo_rectangle(cr, w * from, 0, w * (to - from), h);
    cairo_clip(cr);
    cairo_scale(cr, w / img.width, h / img.height);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(src);
  };
  // For w = 700 and a share of 0.62 the blank page covers x = 434 to 700 and the colored one 0 to
  // 434. Without a colored page the left part stays the white sheet.
  if (art.blank) paint(*art.blank, colored_share, 1);
  if (art.colored && colored_share > 0) paint(*art.colored, 0, colored_share);
  if (!art.blank) {
    rounded_rect(cr, w * 0.2, h * 0.3, w * 0.6, h * 0.4, h * 0.15);
    set_color(cr, kInk);
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

// Draws `img` with its width `w` centred on (cx, cy), turned by `degrees`, with a soft shadow.
void draw_creature(cairo_t* cr, const Image& img, double cx, double cy, double w, double degrees) {
  const double h = w * img.height / img.width;
  cairo_surface_t* src = to_cairo(img);
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, degrees * kPi / 180);
  cairo_scale(cr, w / img.width, h / img.height);
  // After the scaling, units are the picture's own pixels, so half its size brings its middle to
  // the origin.
  cairo_translate(cr, -img.width / 2.0, -img.height / 2.0);
  // Six faint copies are stacked, the farthest first. For a picture 500 pixels high they lie 27
  // down to 17 pixels below it, and where all overlap they darken by 1 - 0.95^6, about 26 percent.
  // The soft rim comes from their differing offsets.
  for (int i = 6; i >= 1; --i) {  // the shadow: the creature's alpha, darkened, offset down
    cairo_save(cr);
    cairo_translate(cr, 0, img.height * 0.03 + i * img.height * 0.004);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.05);
    cairo_mask_surface(cr, src, 0, 0);
    cairo_restore(cr);
  }
  cairo_set_source_surface(cr, src, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(src);
}

void backdrop(cairo_t* cr, int w, int h, Rgba color) {
  rounded_rect(cr, 10, 10, w - 20, h - 20, 60);
  set_color(cr, color);
  cairo_fill(cr);
}

void sparkle(cairo_t* cr, double x, double y, double r, Rgba c) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_move_to(cr, 0, -r);
  // Even steps lie at full radius on the axes and odd ones at 0.32 of it on the diagonals, which
  // gives a star of four points; step 8 returns to the start. cairo_save does not store the path,
  // so callers must arrive with an empty one or it would be filled too.
  for (int i = 1; i <= 8; ++i) {
    const double a = i * kPi / 4 - kPi / 2, rr = i % 2 ? r * 0.32 : r;
    cairo_line_to(cr, rr * std::cos(a), rr * std::sin(a));
  }
  cairo_close_path(cr);
  set_color(cr, c);
  cairo_fill(cr);
  cairo_restore(cr);
}

void snowflake(cairo_t* cr, double x, double y, double r, Rgba c, double width) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  set_color(cr, c);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // Six arms 60 degrees apart. Each is a line from the centre with two twigs that leave it at 0.55
  // of the radius; the width is not scaled with `r`, so callers choose it to suit.
  for (int i = 0; i < 6; ++i) {
    cairo_save(cr);
    cairo_rotate(cr, i * kPi / 3);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, 0, -r);
    cairo_move_to(cr, 0, -r * 0.55);
    cairo_line_to(cr, -r * 0.25, -r * 0.8);
    cairo_move_to(cr, 0, -r * 0.55);
    cairo_line_to(cr, r * 0.25, -r * 0.8);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  cairo_restore(cr);
}

void crayon(cairo_t* cr, double x, double y, double length, double degrees, Rgba color) {
  // The origin is the middle of the blunt end and the crayon points along +x before the turn. The
  // tip adds 0.9 of the thickness to `length`: 300 gives a thickness of 48 and a reach of about
  // 343.
  const double t = length * 0.16;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, degrees * kPi / 180);
  soft_shadow(cr, [&] { rounded_rect(cr, 0, -t / 2, length, t, t * 0.3); }, 5, 0.25);
  // The tip.
  cairo_move_to(cr, length, -t * 0.38);
  cairo_line_to(cr, length + t * 0.9, 0);
  cairo_line_to(cr, length, t * 0.38);
  cairo_close_path(cr);
  set_color(cr, shade(color, 0.85));
  cairo_fill(cr);
  rounded_rect(cr, 0, -t / 2, length, t, t * 0.3);
  set_color(cr, color);
  cairo_fill(cr);
  // The paper wrapper.
  cairo_rectangle(cr, length * 0.2, -t / 2, length * 0.55, t);
  set_color(cr, shade(color, 1.45));
  cairo_fill(cr);
  set_color(cr, shade(color, 0.7));
  cairo_set_line_width(cr, 4);
  for (double f : {0.3, 0.65}) {
    cairo_move_to(cr, length * f, -t / 2);
    cairo_line_to(cr, length * f, t / 2);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

// A phone seen from the front, its screen showing the colored page.
void phone(cairo_t* cr, const PageArt& art, double cx, double cy, double w, double h, double degrees) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, degrees * kPi / 180);
  soft_shadow(cr, [&] { rounded_rect(cr, -w / 2, -h / 2, w, h, w * 0.14); }, 8, 0.35);
  rounded_rect(cr, -w / 2, -h / 2, w, h, w * 0.14);
  set_color(cr, hex(0x2B2D42));
  cairo_fill(cr);
  // The bezel is m wide at the sides and 1.6 m at top and bottom. A 300 x 520 phone has m = 21 and
  // a screen of 258 x 452.8.
  const double m = w * 0.07;
  rounded_rect(cr, -w / 2 + m, -h / 2 + m * 1.6, w - 2 * m, h - 3.2 * m, w * 0.06);
  cairo_save(cr);
  // The path is kept so the screen colour can fill it, and the clip holds the page inside the
  // rounded screen. The inner restore lifts the clip again, as the button below the screen lies
  // outside it.
  cairo_clip_preserve(cr);
  set_color(cr, hex(0xDDF3FF));
  cairo_fill(cr);
  draw_page(cr, art, -w / 2 + m, -h / 2 + m * 1.6 + (h - 3.2 * m) * 0.52, w - 2 * m, 0, 1);
  cairo_restore(cr);
  cairo_arc(cr, 0, h / 2 - m * 0.8, m * 0.35, 0, 2 * kPi);
  set_color(cr, hex(0x8D99AE));
  cairo_fill(cr);
  cairo_restore(cr);
}

// The order gives the depth: the printer hides the lower part of the waiting paper, and the
// printed page, drawn with no colored share, covers the slot it comes from. The page is 440 wide
// to fit the 480 wide slot.
Image help_print(const PageArt& art) {
  constexpr int w = 1200, h = 680;
  Surface s(w, h);
  cairo_t* cr = s.cr();
  backdrop(cr, w, h, hex(0xE3F2FD));
  // Paper waiting in the tray behind the printer.
  rounded_rect(cr, 420, 70, 360, 160, 10);
  set_color(cr, kWhite);
  cairo_fill(cr);
  // The printer.
  soft_shadow(cr, [&] { rounded_rect(cr, 300, 170, 600, 250, 60); }, 10, 0.3);
  button_face(cr, [&](double dy) { rounded_rect(cr, 300, 170 + dy, 600, 250, 60); }, 170, 420, hex(0x8EA3C7));
  rounded_rect(cr, 360, 330, 480, 40, 20);
  set_color(cr, hex(0x3E4C66));
  cairo_fill(cr);
  cairo_arc(cr, 820, 235, 22, 0, 2 * kPi);
  set_color(cr, kGreen);
  cairo_fill(cr);
  // The printed page coming out.
  draw_page(cr, art, 380, 350, 440, -4, 0);
  // Motion lines.
  set_color(cr, shade(kBlue, 0.9));
  cairo_set_line_width(cr, 12);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (double x : {330.0, 870.0}) {
    cairo_move_to(cr, x, 470);
    cairo_line_to(cr, x, 560);
  }
  cairo_stroke(cr);
  return s.image();
}

Image help_color(const PageArt& art) {
  constexpr int w = 1200, h = 680;
  Surface s(w, h);
  cairo_t* cr = s.cr();
  backdrop(cr, w, h, hex(0xFFF6D6));
  draw_page(cr, art, 170, 110, 700, 3, 0.62);
  // The red crayon's tip lands near (623, 451), close to the seam between the colored and the
  // blank part, which lies around x = 604. Keep them together when moving the page or changing its
  // share.
  crayon(cr, 820, 170, 300, 125, kRed);
  crayon(cr, 880, 260, 300, 140, kBlue);
  crayon(cr, 600, 480, 280, -35, kYellow);
  sparkle(cr, 1040, 120, 40, kOrange);
  sparkle(cr, 120, 560, 32, kPink);
  return s.image();
}

Image help_camera(const PageArt& art) {
  constexpr int w = 1200, h = 680;
  Surface s(w, h);
  cairo_t* cr = s.cr();
  backdrop(cr, w, h, hex(0xE4F8E0));
  draw_page(cr, art, 90, 300, 520, -2, 0.62);
  // The camera's view from the phone to the page.
  cairo_set_source_rgba(cr, 1.0, 0.85, 0.2, 0.35);
  // A translucent triangle from the phone to the page's upper left and lower right corners. It is
  // drawn after the page, which it tints, and before the phone, which hides its point.
  cairo_move_to(cr, 820, 250);
  cairo_line_to(cr, 90, 300);
  cairo_line_to(cr, 610, 660);
  cairo_close_path(cr);
  cairo_fill(cr);
  phone(cr, art, 870, 330, 300, 520, 12);
  // At 400 wide the creature is broader than the 300 wide phone, so it seems to step out of the
  // screen. Without a cut-out the picture is still complete.
  if (art.creature) draw_creature(cr, *art.creature, 860, 270, 400, 8);
  sparkle(cr, 1090, 110, 46, kYellow);
  sparkle(cr, 660, 120, 34, kOrange);
  sparkle(cr, 1110, 560, 30, kPink);
  return s.image();
}

Image help_freeze(const PageArt& art) {
  constexpr int w = 1200, h = 680;
  Surface s(w, h);
  cairo_t* cr = s.cr();
  backdrop(cr, w, h, hex(0xE0F4FF));
  // The phone stands upright here, so the button and its label can be placed in plain picture
  // coordinates on top of the screen.
  phone(cr, art, 600, 340, 340, 600, 0);
  if (art.creature) draw_creature(cr, *art.creature, 600, 300, 320, 0);
  // The freeze button on the phone's screen.
  button_face(cr, [&](double dy) { rounded_rect(cr, 490, 480 + dy, 220, 80, 40); }, 480, 560, kBlue);
  snowflake(cr, 524, 516, 22, kWhite, 6);
  outlined_text(cr, "Freeze", 636, 518, 36, kWhite, kInk, 0);
  for (auto [x, y, r] : {std::tuple{200.0, 180.0, 70.0}, {1000.0, 200.0, 56.0}, {260.0, 520.0, 44.0}, {960.0, 520.0, 64.0}})
    snowflake(cr, x, y, r, kBlue, 12);
  return s.image();
}

Image lector_placeholder(const PageArt& art) {
  constexpr int w = 1040, h = 720;
  Surface s(w, h);
  cairo_t* cr = s.cr();
  // The page is drawn into a group and faded as one picture. Fading its shadow, sheet and lines
  // one by one would let the lower layers show through the upper ones.
  cairo_push_group(cr);
  draw_page(cr, art, 190, 170, 660, 0, 0);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, 0.45);
  // Viewfinder corners.
  set_color(cr, kWhite);
  cairo_set_line_width(cr, 22);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  const double l = 120, x0 = 60, y0 = 60, x1 = w - 60, y1 = h - 60;
  // dx and dy point from a corner towards the inside. The upper right one, (980, 60) with -1 and
  // 1, runs from (980, 180) to the corner and on to (860, 60).
  for (auto [x, y, dx, dy] : {std::tuple{x0, y0, 1.0, 1.0}, {x1, y0, -1.0, 1.0}, {x0, y1, 1.0, -1.0}, {x1, y1, -1.0, -1.0}}) {
    cairo_move_to(cr, x, y + dy * l);
    cairo_line_to(cr, x, y);
    cairo_line_to(cr, x + dx * l, y);
  }
  cairo_stroke(cr);
  return s.image();
}

}  // namespace

std::vector<ShellTexture> shell_textures(const fs::path& root, const std::string& page_prefix) {
  const std::string dir = "textures/shell/";
  std::vector<ShellTexture> out;
  const struct {
    const char* name;
    Rgba color;
  } colors[] = {{"green", kGreen}, {"orange", kOrange}, {"blue", kBlue}, {"purple", kPurple},
                {"red", kRed},     {"yellow", kYellow}, {"teal", kTeal}, {"pink", kPink}};
  for (const auto& c : colors) {
    // Copied into the closures by value, because the table is local and gone by the time they run.
    const Rgba col = c.color;
    out.push_back({dir + "button_wide_" + c.name + ".png", [col] { return wide_button(col); }});
    out.push_back({dir + "button_round_" + c.name + ".png", [col] { return round_button(col); }});
    out.push_back({dir + "button_pill_" + c.name + ".png", [col] { return pill_button(col); }});
  }
  out.push_back({dir + "card_help.png", [] { return card(1320, 1000, kPaper, hex(0xFFE08A)); }});
  out.push_back({dir + "card_language.png", [] { return card(1320, 1000, kPaper, hex(0xFFE08A)); }});
  out.push_back({dir + "banner.png", [] { return banner(); }});
  out.push_back({dir + "dot.png", [] { return dot(); }});
  out.push_back({dir + "sparkle.png", [] {
    Surface sp(128, 128);
    sparkle(sp.cr(), 64, 64, 60, kWhite);
    return sp.image();
  }});
  out.push_back({dir + "flag_es.png", [] { return flag_es(); }});
  out.push_back({dir + "flag_en.png", [] { return flag_en(); }});
  out.push_back({dir + "title_es.png", [] { return title("¡Colorea y dales vida!"); }});
  out.push_back({dir + "title_en.png", [] { return title("Color them, watch them live!"); }});
  const struct {
    const char* name;
    Icon icon;
  } icons[] = {{"play", Icon::Play}, {"camera", Icon::Camera}, {"help", Icon::Help},   {"language", Icon::Language},
               {"web", Icon::Web},   {"quit", Icon::Quit},     {"close", Icon::Close}, {"speaker", Icon::Speaker},
               {"home", Icon::Home}, {"swipe", Icon::Swipe}, {"snowflake", Icon::Snowflake}};
  for (const auto& i : icons) {
    const Icon which = i.icon;
    out.push_back({dir + "icon_" + i.name + ".png", [which] { return icon(which, 256); }});
  }
  // The page's files are read once, here, and not when a picture is drawn. The closures share
  // ownership, so the art lives as long as any of them does.
  auto art = std::make_shared<PageArt>(read_page(root, page_prefix));
  out.push_back({dir + "help_print.png", [art] { return help_print(*art); }});
  out.push_back({dir + "help_color.png", [art] { return help_color(*art); }});
  out.push_back({dir + "help_camera.png", [art] { return help_camera(*art); }});
  out.push_back({dir + "help_freeze.png", [art] { return help_freeze(*art); }});
  out.push_back({dir + "lector_placeholder.png", [art] { return lector_placeholder(*art); }});
  return out;
}

engine::Status write_shell_art(const fs::path& root) {
  engine::Status written;
  for (const ShellTexture& t : shell_textures(root)) {
    written = write_image(root / t.path, t.make());
    // Leaves the loop instead of returning, so the font caches are released after a failure too.
    // Pictures written before it stay on disk.
    if (!written) break;
  }
  release_font_caches();
  return written;
}

}  // namespace assetgen

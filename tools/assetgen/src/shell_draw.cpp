/*
 * Draws the shell's artwork with cairo and turns it into straight-alpha images. A Surface owns a
 * cairo surface and its context; callers draw through the context, and image() copies the
 * premultiplied pixels out, while to_cairo goes the other way. The shape helpers only append to
 * the current path, so the caller decides how to fill or stroke it. Icons are drawn in white in a
 * unit square, inside a cairo group that icon() opens, so the parts they erase affect only the
 * glyph and not what lies beneath. release_font_caches belongs after the last drawing.
 */
#include "shell_draw.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace assetgen::shell_art {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr const char* kFont = "DejaVu Sans";

// Rounds before clamping, so slightly negative or too large values still land in 0-255; 0.5 gives
// 127.5 and becomes 128.
uint8_t to_byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L)); }

}  // namespace

Rgba hex(unsigned rgb, double alpha) {
  return {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, alpha};
}

// Up to 1 the factor scales the channels towards black; above 1 the excess is the share of white
// mixed in. A channel of 0.5 with factor 1.18 becomes 0.5 + 0.5 * 0.18 = 0.59, and any factor from
// 2 up gives plain white. Alpha is kept.
Rgba shade(Rgba c, double f) {
  if (f <= 1) return {c.r * f, c.g * f, c.b * f, c.a};
  const double t = std::min(1.0, f - 1);
  return {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, c.a};
}

Surface::Surface(int w, int h) : w_(w), h_(h) {
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cr_ = cairo_create(surface_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_BEST);
}

Surface::~Surface() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

Image Surface::image() const {
  // Pending drawing must reach the pixel buffer before it is read directly.
  cairo_surface_flush(surface_);
  Image img(w_, h_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      uint32_t px;
      // ARGB32 is defined as a native-endian 32-bit word, so reading it whole lets the shifts
      // below work in either byte order. Rows are stride bytes apart, not necessarily w_ * 4.
      std::copy_n(data + y * stride + x * 4, 4, reinterpret_cast<unsigned char*>(&px));
      const double a = ((px >> 24) & 255) / 255.0;
      uint8_t* o = img.at(x, y);
      // Divides the premultiplied channel by alpha: 64 at alpha 128 gives 0.5. The cap absorbs
      // rounding that would exceed 1, and fully transparent pixels become black instead of
      // dividing by zero.
      const auto un = [a](uint32_t v) { return a > 0 ? std::min(1.0, (v & 255) / 255.0 / a) : 0.0; };
      o[0] = to_byte(un(px >> 16));
      o[1] = to_byte(un(px >> 8));
      o[2] = to_byte(un(px));
      o[3] = to_byte(a);
    }
  return img;
}

cairo_surface_t* to_cairo(const Image& img) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.width, img.height);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const uint8_t* p = img.at(x, y);
      const uint32_t a = p[3];
      // Adding 127 rounds to nearest: 200 at alpha 128 is 25727 / 255 = 100. The result cannot
      // exceed a, as premultiplied data requires, because 255 maps exactly to a.
      const auto pre = [a](uint32_t v) { return (v * a + 127) / 255; };
      const uint32_t px = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
      std::copy_n(reinterpret_cast<const unsigned char*>(&px), 4, data + y * stride + x * 4);
    }
  // Cairo must be told that the pixels were changed behind its back.
  cairo_surface_mark_dirty(s);
  return s;
}

void release_font_caches() {
  // Cairo goes first because its font caches hold fontconfig objects that FcFini would otherwise
  // find still in use. No cairo object may be alive at this point.
  cairo_debug_reset_static_data();
  FcFini();
}

void set_color(cairo_t* cr, Rgba c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // A radius beyond half the shorter side would make the corners overlap; a 100 by 40 box with r =
  // 30 gets 20, a pill shape.
  r = std::min({r, w / 2, h / 2});
  // Starts a separate subpath, so no line joins the first arc to an earlier point and several
  // boxes can be collected before one fill.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void soft_shadow(cairo_t* cr, const std::function<void()>& shape, double dy, double alpha) {
  // Eight passes, widest stroke first, each at an eighth of alpha. With dy = 10 the widths run
  // from 48 down to 6, so the darkness fades out up to 24 units beyond the edge. Deep inside,
  // where only the fills stack, alpha 0.4 adds up to about 0.34.
  constexpr int kLayers = 8;
  for (int i = kLayers; i >= 1; --i) {
    cairo_save(cr);
    cairo_translate(cr, 0, dy);
    shape();
    cairo_set_line_width(cr, i * std::max(1.0, dy * 0.6));
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_source_rgba(cr, 0, 0, 0, alpha / kLayers);
    cairo_stroke_preserve(cr);
    // Fill also empties the path, which save and restore do not cover, so the next pass starts
    // afresh.
    cairo_fill(cr);
    cairo_restore(cr);
  }
}

void button_face(cairo_t* cr, const std::function<void(double)>& shape, double top, double bottom, Rgba color) {
  // top and bottom must be the vertical extent of the shape at offset 0, since the gradients are
  // placed from them. For 0 to 100 the lip is 7, the rim 2.5 wide, and the highlight ends at y =
  // 43. The shape callback runs three times and has to build the same path each time, moved by its
  // argument.
  const double lip = (bottom - top) * 0.07;
  // The lip: the same shape, darker, a little lower.
  shape(0);
  set_color(cr, shade(color, 0.72));
  cairo_fill(cr);
  // The face.
  shape(-lip);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, top - lip, 0, bottom - lip);
  const Rgba light = shade(color, 1.18), dark = shade(color, 0.94);
  cairo_pattern_add_color_stop_rgba(g, 0, light.r, light.g, light.b, light.a);
  cairo_pattern_add_color_stop_rgba(g, 1, dark.r, dark.g, dark.b, dark.a);
  cairo_set_source(cr, g);
  // Keeps the path for the rim stroke below. The context holds its own reference to the gradient,
  // so it can be released right away.
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  // A light rim and a soft highlight on the upper half.
  cairo_set_line_width(cr, std::max(2.0, (bottom - top) * 0.025));
  cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
  cairo_stroke(cr);
  cairo_save(cr);
  // The rim stroke used up the path, so it is built again as a clip; the highlight is then painted
  // everywhere but shows only on the face. The restore removes the clip.
  shape(-lip);
  cairo_clip(cr);
  const double h = bottom - top;
  cairo_pattern_t* hl = cairo_pattern_create_linear(0, top - lip, 0, top - lip + h * 0.5);
  cairo_pattern_add_color_stop_rgba(hl, 0, 1, 1, 1, 0.35);
  cairo_pattern_add_color_stop_rgba(hl, 1, 1, 1, 1, 0.0);
  cairo_set_source(cr, hl);
  cairo_paint(cr);
  cairo_pattern_destroy(hl);
  cairo_restore(cr);
}

double outlined_text(cairo_t* cr, const std::string& utf8, double cx, double cy, double size, Rgba fill, Rgba outline,
                     double outline_width) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, utf8.c_str(), &ext);
  // Centres the visible ink rather than the advance box. With cx = 100, width 40 and bearing 2 the
  // text starts at 78, so its ink spans 80 to 120.
  const double x = cx - ext.width / 2 - ext.x_bearing, y = cy - ext.height / 2 - ext.y_bearing;
  cairo_new_path(cr);
  cairo_move_to(cr, x, y);
  cairo_text_path(cr, utf8.c_str());
  if (outline_width > 0) {
    set_color(cr, outline);
    cairo_set_line_width(cr, outline_width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The outline goes down first and the fill covers its inner half, so only outline_width / 2
    // shows outside the letters.
    cairo_stroke_preserve(cr);
  }
  set_color(cr, fill);
  cairo_fill(cr);
  // The ink width of the letters alone, without the outline.
  return ext.width;
}

// ---- icons: drawn in a unit square ----

namespace {

// A path through the points: a move to the first, a line to each of the others.
void polyline(cairo_t* cr, std::initializer_list<std::pair<double, double>> points) {
  // Nothing is stroked here, and each call begins its own subpath, so callers can gather several
  // lines into one stroke.
  bool first = true;
  for (auto [x, y] : points) {
    if (first) cairo_move_to(cr, x, y);
    else cairo_line_to(cr, x, y);
    first = false;
  }
}

void play(cairo_t* cr) {
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 0.12);
  polyline(cr, {{0.34, 0.2}, {0.8, 0.5}, {0.34, 0.8}});
  cairo_close_path(cr);
  // The round-joined stroke widens the triangle by 0.06 and rounds its corners.
  cairo_stroke_preserve(cr);
  cairo_fill(cr);
}

void camera(cairo_t* cr) {
  // Body and hump overlap but run in the same direction, so one fill merges them without a hole.
  rounded_rect(cr, 0.1, 0.3, 0.8, 0.52, 0.1);
  rounded_rect(cr, 0.33, 0.2, 0.34, 0.16, 0.05);
  cairo_fill(cr);
  // The lens: a clear ring around a solid centre, and the flash as a clear dot.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_new_path(cr);
  cairo_arc(cr, 0.5, 0.56, 0.19, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_new_path(cr);
  cairo_arc(cr, 0.77, 0.4, 0.045, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_new_path(cr);
  cairo_arc(cr, 0.5, 0.56, 0.12, 0, 2 * kPi);
  cairo_fill(cr);
}

void glyph(cairo_t* cr, const char* text, double size) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text, &e);
  // Centres the ink on (0.5, 0.5); callers translate first to place it elsewhere.
  cairo_move_to(cr, 0.5 - e.width / 2 - e.x_bearing, 0.5 - e.height / 2 - e.y_bearing);
  cairo_text_path(cr, text);
  cairo_fill(cr);
}

void bubble(cairo_t* cr, double x, double y, double w, double h, bool tail_left) {
  rounded_rect(cr, x, y, w, h, h * 0.35);
  const double tx = tail_left ? x + w * 0.22 : x + w * 0.78;
  cairo_move_to(cr, tx - 0.06, y + h - 0.01);
  cairo_line_to(cr, tx + (tail_left ? -0.06 : 0.06), y + h + 0.13);
  cairo_line_to(cr, tx + 0.07, y + h - 0.01);
  cairo_close_path(cr);
}

void language(cairo_t* cr) {
  cairo_save(cr);
  // Each bubble gets its own group, so clearing its letter cannot cut into the other bubble, and
  // the rear one can be dimmed as a whole. Popping the group also undoes the CLEAR operator.
  cairo_push_group(cr);
  bubble(cr, 0.36, 0.12, 0.56, 0.42, false);
  cairo_fill(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_save(cr);
  // Moves the glyph from (0.5, 0.5) to the bubble's centre: 0.36 + 0.56 / 2 = 0.64 and 0.12 + 0.42
  // / 2 = 0.33.
  cairo_translate(cr, 0.14, -0.17);
  glyph(cr, "ñ", 0.34);
  cairo_restore(cr);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, 0.75);
  cairo_restore(cr);
  cairo_push_group(cr);
  set_color(cr, {1, 1, 1, 1});
  bubble(cr, 0.08, 0.38, 0.56, 0.42, true);
  cairo_fill(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_save(cr);
  cairo_translate(cr, -0.14, 0.09);
  glyph(cr, "A", 0.32);
  cairo_restore(cr);
  cairo_pop_group_to_source(cr);
  cairo_paint(cr);
}

void web(cairo_t* cr) {
  cairo_set_line_width(cr, 0.07);
  cairo_arc(cr, 0.5, 0.5, 0.34, 0, 2 * kPi);
  cairo_stroke(cr);
  cairo_save(cr);
  cairo_translate(cr, 0.5, 0.5);
  cairo_scale(cr, 0.14, 0.34);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  // The scale is undone before the stroke: the ellipse keeps its shape, while the pen stays round
  // and equally thick all along it.
  cairo_restore(cr);
  cairo_stroke(cr);
  polyline(cr, {{0.5, 0.16}, {0.5, 0.84}});
  polyline(cr, {{0.16, 0.5}, {0.84, 0.5}});
  polyline(cr, {{0.24, 0.33}, {0.76, 0.33}});
  polyline(cr, {{0.24, 0.67}, {0.76, 0.67}});
  cairo_stroke(cr);
}

void quit(cairo_t* cr) {
  cairo_set_line_width(cr, 0.08);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  polyline(cr, {{0.52, 0.3}, {0.52, 0.16}, {0.18, 0.16}, {0.18, 0.84}, {0.52, 0.84}, {0.52, 0.7}});
  cairo_stroke(cr);
  polyline(cr, {{0.36, 0.5}, {0.8, 0.5}});
  cairo_stroke(cr);
  polyline(cr, {{0.66, 0.34}, {0.84, 0.5}, {0.66, 0.66}});
  cairo_stroke(cr);
}

void close(cairo_t* cr) {
  cairo_set_line_width(cr, 0.14);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  polyline(cr, {{0.26, 0.26}, {0.74, 0.74}});
  polyline(cr, {{0.74, 0.26}, {0.26, 0.74}});
  cairo_stroke(cr);
}

void speaker(cairo_t* cr) {
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  polyline(cr, {{0.12, 0.38}, {0.28, 0.38}, {0.5, 0.18}, {0.5, 0.82}, {0.28, 0.62}, {0.12, 0.62}});
  cairo_close_path(cr);
  cairo_set_line_width(cr, 0.05);
  cairo_stroke_preserve(cr);
  cairo_fill(cr);
  cairo_set_line_width(cr, 0.07);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (double r : {0.16, 0.29}) {
    // Without a new subpath, a line from the current point to the start of the arc could appear.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0.52, 0.5, r, -kPi / 3.2, kPi / 3.2);
    cairo_stroke(cr);
  }
}

void home(cairo_t* cr) {
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 0.07);
  polyline(cr, {{0.5, 0.14}, {0.88, 0.48}, {0.12, 0.48}});
  cairo_close_path(cr);
  cairo_stroke_preserve(cr);
  cairo_fill(cr);
  rounded_rect(cr, 0.22, 0.42, 0.56, 0.44, 0.05);
  cairo_fill(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  // The door reaches down to the body's bottom edge at 0.86, so it opens onto the ground.
  rounded_rect(cr, 0.42, 0.6, 0.16, 0.26, 0.04);
  cairo_fill(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

void swipe(cairo_t* cr) {
  cairo_set_line_width(cr, 0.08);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  polyline(cr, {{0.16, 0.5}, {0.84, 0.5}});
  polyline(cr, {{0.3, 0.36}, {0.16, 0.5}, {0.3, 0.64}});
  polyline(cr, {{0.7, 0.36}, {0.84, 0.5}, {0.7, 0.64}});
  cairo_stroke(cr);
}

// Six arms with two twigs each: the freeze button.
void snowflake(cairo_t* cr) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 0.075);
  for (int arm = 0; arm < 6; ++arm) {
    const double a = arm * kPi / 3, ca = std::cos(a), sa = std::sin(a);
    // Turns arm coordinates into square ones: along runs outwards from the centre, across at right
    // angles. Arm 0 points up, so at(0.38, 0) is (0.5, 0.12); the next, at 60 degrees, ends near
    // (0.83, 0.31).
    auto at = [&](double along, double across) { return std::pair{0.5 + along * sa + across * ca, 0.5 - along * ca + across * sa}; };
    auto line = [&](std::pair<double, double> p, std::pair<double, double> q) {
      polyline(cr, {p, q});
      cairo_stroke(cr);
    };
    line(at(0, 0), at(0.38, 0));
    for (double along : {0.2, 0.3}) {
      line(at(along, 0), at(along + 0.09, 0.09));
      line(at(along, 0), at(along + 0.09, -0.09));
    }
  }
}

void draw_icon(cairo_t* cr, Icon which) {
  // There is no default case, which lets compilers warn when a new Icon is not handled here.
  switch (which) {
    case Icon::Play: play(cr); break;
    case Icon::Camera: camera(cr); break;
    case Icon::Help: glyph(cr, "?", 0.86); break;
    case Icon::Language: language(cr); break;
    case Icon::Web: web(cr); break;
    case Icon::Quit: quit(cr); break;
    case Icon::Close: close(cr); break;
    case Icon::Speaker: speaker(cr); break;
    case Icon::Home: home(cr); break;
    case Icon::Swipe: swipe(cr); break;
    case Icon::Snowflake: snowflake(cr); break;
  }
}

}  // namespace

Image icon(Icon which, int size) {
  Surface s(size, size);
  cairo_t* cr = s.cr();
  // A faint shadow under the white glyph keeps it readable on light buttons.
  cairo_push_group(cr);
  // The scale lasts only until the group is popped, so the shadow offset below is in pixels: 5 for
  // a size of 200.
  cairo_scale(cr, size, size);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  draw_icon(cr, which);
  cairo_pattern_t* glyph_pattern = cairo_pop_group(cr);
  cairo_save(cr);
  cairo_translate(cr, 0, size * 0.025);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.22);
  // The mask uses just the glyph's alpha, which gives a black copy at 0.22 under the white one.
  cairo_mask(cr, glyph_pattern);
  cairo_restore(cr);
  cairo_set_source(cr, glyph_pattern);
  cairo_paint(cr);
  // Popping the group handed over a reference, which has to be dropped here.
  cairo_pattern_destroy(glyph_pattern);
  return s.image();
}

}  // namespace assetgen::shell_art

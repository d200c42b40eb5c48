// Drawing helpers for the shell's artwork (cairo): a surface that becomes an Image, rounded
// shapes, candy-like buttons, outlined text and the white glyphs of the button icons.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>

#include "page.h"

namespace assetgen::shell_art {

struct Rgba {
  double r = 0, g = 0, b = 0, a = 1;
};
// #rrggbb
Rgba hex(unsigned rgb, double alpha = 1);
Rgba shade(Rgba c, double factor);  // factor < 1 darker, > 1 lighter (towards white)

class Surface {
 public:
  Surface(int w, int h);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  cairo_t* cr() const { return cr_; }
  int width() const { return w_; }
  int height() const { return h_; }
  // Straight-alpha RGBA, top row first.
  Image image() const;

 private:
  int w_, h_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// A cairo image surface of an Image (premultiplied); the caller destroys it.
cairo_surface_t* to_cairo(const Image& img);

void set_color(cairo_t* cr, Rgba c);
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r);

// A glossy button face filling the path `shape` makes: a darker lip below, a vertical
// gradient, a soft highlight on the upper half and a thin light rim.
void button_face(cairo_t* cr, const std::function<void(double dy)>& shape, double top, double bottom, Rgba color);

// Text centred on (cx, cy) in DejaVu Sans Bold, filled with `fill` over an outline of
// `outline_width` pixels (0: none). Returns the text's width.
double outlined_text(cairo_t* cr, const std::string& utf8, double cx, double cy, double size, Rgba fill, Rgba outline,
                     double outline_width);

// A soft drop shadow: the path made by `shape` blurred by stacking, below the shape.
void soft_shadow(cairo_t* cr, const std::function<void()>& shape, double dy, double alpha);

// Frees what cairo and fontconfig keep for the text drawn so far (call when done drawing),
// so that leak checkers see only the generator's own allocations.
void release_font_caches();

// The button glyphs, white on transparent, in a square of `size` pixels.
enum class Icon { Play, Camera, Help, Language, Web, Quit, Close, Speaker, Home, Swipe, Snowflake };
Image icon(Icon which, int size);

}  // namespace assetgen::shell_art

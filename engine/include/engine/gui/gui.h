// Immediate-mode GUI: called from Component::on_gui during GUI passes.
// Rectangles are pixels from the top-left corner, y downwards.
#pragma once

#include <optional>
#include <string>

#include "engine/engine.h"
#include "engine/math.h"

namespace engine {

class Gui : public System {
 public:
  enum class Pass { Layout, Repaint };
  Pass pass() const { return pass_; }

  virtual void box(Rect r, const std::string& text) = 0;
  virtual void label(Rect r, const std::string& text) = 0;
  // True in the pass where the button was clicked.
  virtual bool button(Rect r, const std::string& text) = 0;
  virtual float horizontal_slider(Rect r, float value, float lo, float hi) = 0;

  // The size in pixels of a retained-UI text as this GUI draws it at `font_size`, its lines
  // wrapped at `wrap_width` pixels; nothing from a GUI that draws no text.
  virtual std::optional<Vec2> ui_text_size(const std::string& text, float font_size, float wrap_width) const {
    (void)text, (void)font_size, (void)wrap_width;
    return std::nullopt;
  }
  // Global tint applied to what follows.
  Color color = Color::white();

  // Runs the GUI passes of a frame: layout, then repaint, each calling every on_gui.
  void gui() override;

 protected:
  virtual void begin_pass(Pass) {}
  virtual void end_pass(Pass) {}
  // The tint is reset to white at the start of each pass.
  Pass pass_ = Pass::Layout;
};

}  // namespace engine

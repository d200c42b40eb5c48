// Immediate-mode GUI: called from Component::on_gui during GUI passes.
// Rectangles are pixels from the top-left corner, y downwards.
#pragma once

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

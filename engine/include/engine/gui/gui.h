// Immediate-mode GUI: called from Component::on_gui during GUI passes.
// Rectangles are pixels from the top-left corner, y downwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

// Records every call of each GUI pass instead of drawing, for tests and headless runs.
// A click (or a slider drag) set beforehand is delivered in the chosen pass of the next run.
class RecordingGui : public Gui {
 public:
  enum class Kind { Box, Label, Button, Slider };
  struct Call {
    Kind kind;
    Pass pass;
    Rect rect;
    std::string text;  // empty for sliders
    Color tint;
    float value = 0, lo = 0, hi = 0;  // sliders: the value passed in and the range
    bool result = false;              // buttons: clicked in this pass
  };

  void box(Rect r, const std::string& text) override;
  void label(Rect r, const std::string& text) override;
  bool button(Rect r, const std::string& text) override;
  float horizontal_slider(Rect r, float value, float lo, float hi) override;

  // Calls of the most recent gui() run (both passes), in order.
  const std::vector<Call>& calls() const { return calls_; }
  std::vector<Call> calls_in(Pass p) const;
  // First call of this kind and text in the given pass, or nullptr.
  const Call* find(Kind k, const std::string& text, Pass p = Pass::Repaint) const;

  // In the next gui() run, the first button in `pass` whose rectangle holds the centre of `r`
  // reports true; a click that hits no button is spent in that pass all the same.
  void click(Rect r, Pass pass = Pass::Repaint);
  // Likewise the first slider holding the centre of `r` returns `value`, clamped to its range.
  void drag_slider(Rect r, float value, Pass pass = Pass::Repaint);
  bool click_pending() const { return click_.has_value(); }

  // Headless runs with scripted input: a left press this frame clicks the button under the
  // pointer in the repaint pass, and a held left button drags the slider under it.
  bool follow_pointer = false;
  void gui() override;

 protected:
  void begin_pass(Pass p) override;
  void end_pass(Pass p) override;

 private:
  struct Pending {
    Vec2 point;
    Pass pass;
    float value = 0;
  };
  bool take(std::optional<Pending>& pending, Rect r);
  void record(Kind k, Rect r, const std::string& text);
  std::vector<Call> calls_;
  std::optional<Pending> click_, drag_;
};

}  // namespace engine

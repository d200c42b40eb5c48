// The recording GUI: every call of each pass listed, clicks and drags delivered by rectangle.
#include <algorithm>

#include "engine_headless/headless.h"

namespace engine::headless {

// Only Layout empties the list, so the calls of later passes pile up behind it until the next
// Layout.
void RecordingGui::begin_pass(Pass p) {
  if (p == Pass::Layout) calls_.clear();
}

// A click or drag that no widget took is dropped when its pass ends, so it cannot hit a widget in
// a later frame.
void RecordingGui::end_pass(Pass p) {
  if (click_ && click_->pass == p) click_.reset();
  if (drag_ && drag_->pass == p) drag_.reset();
}

void RecordingGui::record(Kind k, Rect r, const std::string& text) { calls_.push_back({k, pass_, r, text, color}); }

// Taking resets the event, so of overlapping widgets only the first one drawn under the point gets
// it.
bool RecordingGui::take(std::optional<Pending>& pending, Rect r) {
  if (!pending || pending->pass != pass_ || !r.contains(pending->point)) return false;
  pending.reset();
  return true;
}

void RecordingGui::box(Rect r, const std::string& text) { record(Kind::Box, r, text); }
void RecordingGui::label(Rect r, const std::string& text) { record(Kind::Label, r, text); }

bool RecordingGui::button(Rect r, const std::string& text) {
  record(Kind::Button, r, text);
  calls_.back().result = take(click_, r) || pointer_click(r);
  return calls_.back().result;
}

// The pointer in GUI coordinates (top-left origin, y down).
static Vec2 gui_pointer(Engine& e) {
  Vec2 p = e.input().mouse_position();
  return {p.x, static_cast<float>(e.platform().screen_height()) - p.y};
}

void RecordingGui::gui() {
  const Input& in = engine().input();
  press_ = follow_pointer && in.mouse_button_down(0);
  // A button found up while a press is still remembered counts as a release too, so a missed up
  // event cannot leave the press stuck.
  release_ = follow_pointer && !in.mouse_button(0) && (in.mouse_button_up(0) || pressed_);
  if (press_ || !follow_pointer) pressed_.reset();
  Gui::gui();
  // Cleared only after the widgets ran, as pointer_click compares against it on the release frame.
  if (release_) pressed_.reset();
}

// A press remembers the rectangle under it; the click comes on release, if the pointer is then
// over that same rectangle.
bool RecordingGui::pointer_click(Rect r) {
  if (!follow_pointer || pass_ != Pass::Repaint) return false;
  const bool over = r.contains(gui_pointer(engine()));
  if (press_ && over && !pressed_) pressed_ = r;
  return release_ && over && pressed_ && *pressed_ == r;
}

std::optional<float> RecordingGui::pointer_drag(Rect r, float lo, float hi) {
  if (!follow_pointer || pass_ != Pass::Repaint || r.w <= 0) return std::nullopt;
  const Vec2 p = gui_pointer(engine());
  if (press_ && r.contains(p) && !pressed_) pressed_ = r;
  if (!pressed_ || !(*pressed_ == r) || !engine().input().mouse_button(0)) return std::nullopt;
  // With r.x 10, r.w 100, a range of 0 to 4 and the pointer at x 35, the result is 1. Past either
  // end the value stays at lo or hi.
  return lo + (hi - lo) * std::clamp((p.x - r.x) / r.w, 0.0f, 1.0f);
}

float RecordingGui::horizontal_slider(Rect r, float value, float lo, float hi) {
  record(Kind::Slider, r, {});
  Call& c = calls_.back();
  c.value = value;
  c.lo = lo;
  c.hi = hi;
  if (auto v = pointer_drag(r, lo, hi)) {
    c.result = true;
    return *v;
  }
  // Copied first, because take resets drag_ and the value is needed after it.
  std::optional<Pending> drag = drag_;
  if (take(drag_, r)) {
    c.result = true;
    // std::clamp needs ordered bounds, and lo may be above hi.
    return std::clamp(drag->value, std::min(lo, hi), std::max(lo, hi));
  }
  return value;
}

std::vector<RecordingGui::Call> RecordingGui::calls_in(Pass p) const {
  std::vector<Call> out;
  std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(out), [p](const Call& c) { return c.pass == p; });
  return out;
}

// The pointer is into calls_, so it holds only until the next recorded call or Layout.
const RecordingGui::Call* RecordingGui::find(Kind k, const std::string& text, Pass p) const {
  for (const Call& c : calls_)
    if (c.kind == k && c.pass == p && c.text == text) return &c;
  return nullptr;
}

static Vec2 centre(Rect r) { return {r.x + r.w * 0.5f, r.y + r.h * 0.5f}; }

void RecordingGui::click(Rect r, Pass pass) { click_ = Pending{centre(r), pass}; }
void RecordingGui::drag_slider(Rect r, float value, Pass pass) { drag_ = Pending{centre(r), pass, value}; }

}  // namespace engine::headless

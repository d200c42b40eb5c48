/*
 * Turns a horizontal drag into a change of page and then glides the strip there over several
 * frames. While the glide runs, update only advances it and ignores input, so one turn finishes
 * before another can start. _currentIndicator is the shared state: it selects both the highlighted
 * dot and the strip's target.
 */
#include "shell/panel_help.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/reflect.h"
#include "shell/report.h"

namespace shell {

using engine::Vec2;

void PanelHelp::awake() {
  if (_imageIndicator.empty()) report(*this, "_imageIndicator", "no page indicators; pages cannot be turned");
  // Colors the dots for the starting page, which comes from the scene's data and need not be 0.
  ChangeColorCurrentIndicator();
}

Vec2 PanelHelp::pointer() const {
  const engine::Input& in = engine().input();
  return in.touches().empty() ? in.mouse_position() : in.touches().front().position;
}

Vec2 PanelHelp::page_position(int index) const {
  // Later pages lie to the right, so the strip moves left to show them: with a movement of 800,
  // page 2 is at x = -1600.
  return {static_cast<float>(-(_animationMovement * index)), 0.0f};
}

void PanelHelp::update() {
  if (_playAnimation) {
    AnimationPanel();
    return;
  }
  if (!engine().input().button("Fire1")) {
    _initPositionTouch = {0, 0, 0};
    return;
  }
  // All zeros means that no drag has begun; releasing the button restores it, so each new press
  // records its own start.
  if (_initPositionTouch.x == 0 && _initPositionTouch.y == 0 && _initPositionTouch.z == 0) {
    Vec2 p = pointer();
    _initPositionTouch = {p.x, p.y, 0};
  }
  // From a start at x = 500, a pointer at 700.9 gives 200 and does nothing, while 701 gives 201
  // and turns the page.
  const int d = static_cast<int>(pointer().x - _initPositionTouch.x);  // truncated toward zero
  if (d > kTurnPixels) --_currentIndicator;        // the finger moved right: previous page
  else if (d < -kTurnPixels) ++_currentIndicator;  // the finger moved left: next page
  else return;
  ChangeCurrentIndicator();
}

void PanelHelp::ChangeCurrentIndicator() {
  // A turn past either end is clamped back to that end page; the glide still starts, and stops at
  // once if the strip already rests there.
  if (_currentIndicator < 0) _currentIndicator = 0;
  else if (_currentIndicator > page_count() - 1) _currentIndicator = page_count() - 1;
  ChangeColorCurrentIndicator();
  _playAnimation = true;
}

void PanelHelp::ChangeColorCurrentIndicator() {
  for (int i = 0; i < page_count(); ++i)
    if (engine::Image* dot = _imageIndicator[static_cast<size_t>(i)])
      dot->color = i == _currentIndicator ? _colorCurrentIndicator : engine::Color::white();
}

void PanelHelp::AnimationPanel() {
  if (!_contePanelHelp) {
    _playAnimation = false;  // nothing to move
    return;
  }
  const Vec2 p = _contePanelHelp->anchored_position;
  const Vec2 target = page_position(_currentIndicator);
  const float t = engine::mathf::clamp01(engine().time().delta_time * kGlideRate);
  _contePanelHelp->anchored_position = {p.x + (target.x - p.x) * t, p.y + (target.y - p.y) * t};
  const float dx = target.x - p.x, dy = target.y - p.y;
  // The distance is the one before this frame's step. Easing covers only part of the gap each
  // time, so without the snap the glide could drag on and keep blocking input.
  if (std::sqrt(dx * dx + dy * dy) < kSnapDistance) {
    _contePanelHelp->anchored_position = target;
    _playAnimation = false;
  }
}

void register_panel_help_types(engine::TypeRegistry& reg) {
  engine::TypeBuilder<PanelHelp>("PanelHelp")
      .lenient_field("_imageIndicator", &PanelHelp::_imageIndicator)
      .lenient_field("_contePanelHelp", &PanelHelp::_contePanelHelp)
      .field("_colorCurrentIndicator", &PanelHelp::_colorCurrentIndicator)
      .field("_animationMovement", &PanelHelp::_animationMovement)
      .field("_currentIndicator", &PanelHelp::_currentIndicator)
      .read_only("_playAnimation", &PanelHelp::_playAnimation)
      .read_only("_initPositionTouch", &PanelHelp::_initPositionTouch)
      .add(reg);
}

}  // namespace shell

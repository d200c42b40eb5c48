/*
 * Moves a message banner between two anchored positions, and switches fixed sets of objects when a
 * toggle is pressed. Showing and hiding only record a status; fixed_update does the moving, easing
 * toward whichever position the status selects, so nothing moves unless awake has found the
 * RectTransform. A timed show hides the banner through a routine that sets the same status later.
 * The toggles share one helper that pairs a constant table with their objects by position.
 */
#include "shell/alert.h"

#include <array>
#include <initializer_list>

#include "engine/engine.h"
#include "engine/reflect.h"
#include "shell/report.h"

namespace shell {

using engine::Vec2;

// Once a banner is found, later visits return at once, so the first match in the walk's order
// wins. Nothing is cached: each call searches the scene again.
Alert* Alert::GetInstance(engine::Engine& e) {
  if (!e.scene()) return nullptr;
  Alert* found = nullptr;
  e.scene()->for_each_object([&](engine::GameObject& o) {
    if (found) return;
    for (Alert* a : o.get_components<Alert>())
      if (a->is_active_and_enabled() && !a->destroyed()) {
        found = a;
        return;
      }
  });
  return found;
}

void Alert::awake() {
  _transform = game_object().get_component<engine::RectTransform>();
  if (_transform) {
    _hiddenPosition = _transform->anchored_position;
    // Both positions are fixed here from where the scene placed the banner: an anchored y of 50
    // gives a shown y of -50.
    _shownPosition = {_hiddenPosition.x, _hiddenPosition.y - kShowDrop};
  } else {
    report(*this, "_transform", "the banner has no RectTransform; it cannot move");
  }
  _text = game_object().get_component_in_children<engine::Text>();
  if (!_text) report(*this, "_text", "the banner has no Text; messages are not shown");
}

void Alert::ShowAlert(const std::string& message, int32_t secondsToWait) {
  if (_text) _text->text = message;
  _currentStatus = Status::SHOWN;
  // Zero starts no routine, so the message stays until HiddeAlert is called.
  if (secondsToWait != 0) start_routine(HideAfter(secondsToWait));
}

engine::Routine Alert::HideAfter(int32_t seconds) {
  co_await engine::wait_seconds(static_cast<float>(seconds));
  _currentStatus = Status::HIDDEN;
}

void Alert::HiddeAlert() { _currentStatus = Status::HIDDEN; }

void Alert::fixed_update() {
  // Until the first show or hide the status is IDLE and the banner stays where the scene put it.
  if (_currentStatus == Status::IDLE || !_transform) return;
  const Vec2 target = _currentStatus == Status::SHOWN ? _shownPosition : _hiddenPosition;
  const Vec2 p = _transform->anchored_position;
  // Each step covers a fraction of the distance left: a fixed step of 0.02 s gives t = 0.2, so a
  // banner 100 units away moves 20, then 16. The clamp keeps a long step from overshooting the
  // target.
  const float t = engine::mathf::clamp01(engine().time().fixed_delta_time * MOVE_SPEED);
  _transform->anchored_position = {p.x + (target.x - p.x) * t, p.y + (target.y - p.y) * t};
}

// ---- toggles ----

namespace {

enum class Switch : bool { Hide = false, Show = true };

// What each toggle does to its objects, in field order.
constexpr std::array<Switch, 4> kTogglelight3 = {Switch::Hide, Switch::Hide, Switch::Show, Switch::Show};
constexpr std::array<Switch, 5> kTogglelight4 = {Switch::Hide, Switch::Hide, Switch::Show, Switch::Show, Switch::Hide};
constexpr std::array<Switch, 5> kTogglelight5 = {Switch::Hide, Switch::Hide, Switch::Show, Switch::Show, Switch::Show};

// The index advances past null objects too, so the ones after them keep their own table entry. The
// lookup is unchecked: the list must not be longer than the table.
template <size_t N>
void apply(const std::array<Switch, N>& table, std::initializer_list<engine::GameObject*> objects) {
  size_t i = 0;
  for (engine::GameObject* o : objects) {
    if (o) o->set_active(table[i] == Switch::Show);
    ++i;
  }
}

// Returns the builder before it is added, so that the five-object toggles can append Object4
// first.
template <class T>
engine::TypeBuilder<T> toggle_type(const char* name) {
  engine::TypeBuilder<T> b(name);
  b.lenient_field("Object", &T::Object)
      .lenient_field("Object1", &T::Object1)
      .lenient_field("Object2", &T::Object2)
      .lenient_field("Object3", &T::Object3);
  return b;
}

}  // namespace

void Togglelight3::on_mouse_down() { apply(kTogglelight3, {Object, Object1, Object2, Object3}); }
void Togglelight4::on_mouse_down() { apply(kTogglelight4, {Object, Object1, Object2, Object3, Object4}); }
void Togglelight5::on_mouse_down() { apply(kTogglelight5, {Object, Object1, Object2, Object3, Object4}); }

void register_alert_types(engine::TypeRegistry& reg) {
  engine::TypeBuilder<Alert> alert("Alert");
  alert.read_only("_hiddenPosition", &Alert::_hiddenPosition)
      .read_only("_shownPosition", &Alert::_shownPosition)
      .read_only("_currentStatus", &Alert::_currentStatus)
      .read_only("_transform", &Alert::_transform)
      .read_only("_text", &Alert::_text);
  // For other subsystems, which reach the banner through the scene: a message shown until hidden.
  alert.info().methods.push_back(
      {"ShowAlert", [](engine::Component& c, const std::string& message) { static_cast<Alert&>(c).ShowAlert(message, 0); }});
  alert.method("HiddeAlert", &Alert::HiddeAlert).add(reg);
  toggle_type<Togglelight3>("Togglelight3").add(reg);
  toggle_type<Togglelight4>("Togglelight4").lenient_field("Object4", &ToggleOfFive::Object4).add(reg);
  toggle_type<Togglelight5>("Togglelight5").lenient_field("Object4", &ToggleOfFive::Object4).add(reg);
}

}  // namespace shell

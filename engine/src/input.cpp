/*
 * Turns raw key, mouse and touch reports into input state that can be polled by name or key. The
 * setters compare each report with the held flags and, on a change, also raise a one-frame down or
 * up flag; begin_frame lowers those flags and clears the mouse movement, so it has to run before a
 * new frame's reports arrive. The first touch also acts as Fire1 and moves the mouse position.
 */
#include "engine/input.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {
struct KeyName {
  Key key;
  const char* name;
};
constexpr KeyName kNames[] = {
    {Key::Space, "Space"}, {Key::LeftShift, "LeftShift"}, {Key::RightShift, "RightShift"},
    {Key::LeftControl, "LeftControl"}, {Key::RightControl, "RightControl"}, {Key::LeftAlt, "LeftAlt"},
    {Key::RightAlt, "RightAlt"}, {Key::Escape, "Escape"}, {Key::Return, "Return"}, {Key::Tab, "Tab"},
    {Key::Backspace, "Backspace"}, {Key::UpArrow, "UpArrow"}, {Key::DownArrow, "DownArrow"},
    {Key::LeftArrow, "LeftArrow"}, {Key::RightArrow, "RightArrow"},
    {Key::F1, "F1"}, {Key::F2, "F2"}, {Key::F3, "F3"}, {Key::F4, "F4"}, {Key::F5, "F5"}, {Key::F6, "F6"},
    {Key::F7, "F7"}, {Key::F8, "F8"}, {Key::F9, "F9"}, {Key::F10, "F10"}, {Key::F11, "F11"}, {Key::F12, "F12"},
};
}  // namespace

// Only single letters ignore case: "c" becomes 'C' and then Key::A + 2, while "space" matches
// nothing and gives Key::None. The arithmetic needs A to Z and Alpha0 to Alpha9 to be consecutive
// in Key.
Key key_from_name(std::string_view name) {
  if (name.size() == 1) {
    char c = name[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<Key>(static_cast<int>(Key::A) + (c - 'A'));
    if (c >= '0' && c <= '9') return static_cast<Key>(static_cast<int>(Key::Alpha0) + (c - '0'));
  }
  if (name.size() == 6 && name.substr(0, 5) == "Alpha" && name[5] >= '0' && name[5] <= '9')
    return static_cast<Key>(static_cast<int>(Key::Alpha0) + (name[5] - '0'));
  // A name without a side means the left key, so RightShift has to be asked for by its own name.
  if (name == "Shift") return Key::LeftShift;
  if (name == "Ctrl" || name == "Control") return Key::LeftControl;
  for (auto& k : kNames)
    if (name == k.name) return k.key;
  return Key::None;
}

std::string key_name(Key k) {
  int v = static_cast<int>(k);
  if (k >= Key::A && k <= Key::Z) return std::string(1, static_cast<char>('A' + v - static_cast<int>(Key::A)));
  if (k >= Key::Alpha0 && k <= Key::Alpha9) return std::string(1, static_cast<char>('0' + v - static_cast<int>(Key::Alpha0)));
  for (auto& n : kNames)
    if (n.key == k) return n.name;
  return "None";
}

// Opposite directions cancel: D and A held together give 1 - 1 = 0. An unknown name reads as 0.
float Input::axis(std::string_view name) const {
  if (name == "Mouse X") return mouse_dx_ * mouse_sensitivity;
  if (name == "Mouse Y") return mouse_dy_ * mouse_sensitivity;
  if (name == "Mouse ScrollWheel") return scroll_;
  if (name == "Horizontal") return (key(Key::D) || key(Key::RightArrow) ? 1.0f : 0.0f) - (key(Key::A) || key(Key::LeftArrow) ? 1.0f : 0.0f);
  if (name == "Vertical") return (key(Key::W) || key(Key::UpArrow) ? 1.0f : 0.0f) - (key(Key::S) || key(Key::DownArrow) ? 1.0f : 0.0f);
  return 0;
}

bool Input::button(std::string_view name) const {
  if (name == "Fire1") return mouse_held_[0] || touch_held_;
  if (name == "Fire2") return mouse_held_[1];
  if (name == "Jump") return key(Key::Space);
  return false;
}

bool Input::button_down(std::string_view name) const {
  if (name == "Fire1") return mouse_down_[0] || touch_down_;
  if (name == "Fire2") return mouse_down_[1];
  if (name == "Jump") return key_down(Key::Space);
  return false;
}

bool Input::button_up(std::string_view name) const {
  if (name == "Fire1") return mouse_up_[0] || touch_up_;
  if (name == "Fire2") return mouse_up_[1];
  if (name == "Jump") return key_up(Key::Space);
  return false;
}

bool Input::any_key() const {
  return std::any_of(held_.begin(), held_.end(), [](bool b) { return b; }) ||
         std::any_of(mouse_held_.begin(), mouse_held_.end(), [](bool b) { return b; }) || touch_held_;
}

void Input::begin_frame() {
  down_.fill(false);
  up_.fill(false);
  mouse_down_.fill(false);
  mouse_up_.fill(false);
  mouse_dx_ = mouse_dy_ = scroll_ = 0;
  touch_down_ = touch_up_ = false;
  // Ended touches are gone next frame; the rest become stationary until moved.
  std::erase_if(touches_, [](const Touch& t) { return t.phase == Touch::Phase::Ended; });
  // Runs after the erase, which recognises finished touches by the phase that is overwritten here.
  for (auto& t : touches_) t.phase = Touch::Phase::Stationary;
}

void Input::set_key(Key k, bool held) {
  size_t i = idx(k);
  // A repeated report of the same state stops here, so keyboard auto-repeat does not raise down_
  // again. The range test comes before held_[i] is read.
  if (k == Key::None || i >= kKeys || held_[i] == held) return;
  held_[i] = held;
  (held ? down_ : up_)[i] = true;
}

void Input::set_mouse_button(int b, bool held) {
  if (b < 0 || b >= 3 || mouse_held_[b] == held) return;
  mouse_held_[b] = held;
  (held ? mouse_down_ : mouse_up_)[b] = true;
}

void Input::release_all() {
  // Going through the setters gives each held key and button its up flag, as a real release would.
  for (size_t i = 0; i < kKeys; ++i) set_key(static_cast<Key>(i), false);
  for (int b = 0; b < 3; ++b) set_mouse_button(b, false);
}

}  // namespace engine

namespace engine {
void Input::set_touches(std::vector<Touch> t) {
  touches_ = std::move(t);
  // An Ended first touch counts as released although it is still in the list, so touch_up_ is
  // raised in that frame.
  bool held = !touches_.empty() && touches_.front().phase != Touch::Phase::Ended;
  if (held && !touch_held_) touch_down_ = true;
  if (!held && touch_held_) touch_up_ = true;
  touch_held_ = held;
  // An empty list leaves the position at the last touch.
  if (!touches_.empty()) mouse_pos_ = touches_.front().position;
}
}  // namespace engine

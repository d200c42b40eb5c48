// Input state for one frame: keys, mouse, pointer, touches, virtual buttons.
// Fed by a window backend or by a script; read by components.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace engine {

enum class Key : int {
  None = 0,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  Space, LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
  Escape, Return, Tab, Backspace, UpArrow, DownArrow, LeftArrow, RightArrow,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Count
};

// "W", "Space", "LeftShift", "1" ... ; Key::None when unknown.
Key key_from_name(std::string_view name);
std::string key_name(Key k);

struct Touch {
  int id = 0;
  Vec2 position;  // pixels, bottom-left origin like the pointer
  enum class Phase { Began, Moved, Stationary, Ended } phase = Phase::Began;
};

class Input {
 public:
  // ---- queries ----
  bool key(Key k) const { return held_[idx(k)]; }
  bool key_down(Key k) const { return down_[idx(k)]; }
  bool key_up(Key k) const { return up_[idx(k)]; }
  bool mouse_button(int b) const { return b >= 0 && b < 3 && mouse_held_[b]; }
  bool mouse_button_down(int b) const { return b >= 0 && b < 3 && mouse_down_[b]; }
  bool mouse_button_up(int b) const { return b >= 0 && b < 3 && mouse_up_[b]; }
  // "Mouse X", "Mouse Y", "Mouse ScrollWheel", "Horizontal", "Vertical"; 0 for unknown names.
  float axis(std::string_view name) const;
  // "Fire1": left mouse button or a touch.
  bool button(std::string_view name) const;
  bool button_down(std::string_view name) const;
  bool button_up(std::string_view name) const;
  // Pointer in pixels, origin bottom-left (GUI code flips y).
  Vec2 mouse_position() const { return mouse_pos_; }
  const std::vector<Touch>& touches() const { return touches_; }
  bool any_key() const;

  // ---- feeding (backends and scripts) ----
  // Clears the per-frame edges; held state stays. Called at the start of each frame.
  void begin_frame();
  void set_key(Key k, bool held);
  void set_mouse_button(int b, bool held);
  void set_mouse_position(Vec2 p) { mouse_pos_ = p; }
  void add_mouse_motion(float dx, float dy) { mouse_dx_ += dx; mouse_dy_ += dy; }
  void add_scroll(float s) { scroll_ += s; }
  // Replaces the touch list; the first touch also drives "Fire1".
  void set_touches(std::vector<Touch> t);
  void release_all();

  // Raw deltas are in pixels; axes report them times this factor.
  float mouse_sensitivity = 0.1f;

 private:
  static size_t idx(Key k) { return static_cast<size_t>(k); }
  static constexpr size_t kKeys = static_cast<size_t>(Key::Count);
  std::array<bool, kKeys> held_{}, down_{}, up_{};
  std::array<bool, 3> mouse_held_{}, mouse_down_{}, mouse_up_{};
  Vec2 mouse_pos_;
  float mouse_dx_ = 0, mouse_dy_ = 0, scroll_ = 0;
  std::vector<Touch> touches_;
  bool touch_held_ = false, touch_down_ = false, touch_up_ = false;
};

}  // namespace engine

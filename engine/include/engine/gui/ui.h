// Retained UI: canvases holding UI rectangles with images, texts and buttons.
// UI units have y up; a rectangle's anchors are fractions of its parent rectangle, and its
// anchored position is the offset of its pivot from the anchors' reference point.
// A canvas covers the whole screen; its scale factor maps UI units to pixels.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/component.h"
#include "engine/engine.h"
#include "engine/math.h"

namespace engine {

class TypeRegistry;

class Canvas : public Component {
 public:
  // How UI units follow the screen when a reference resolution is set. MatchWidthOrHeight:
  // the screen's width, its height or, in between, a log-interpolation of the two ratios to
  // the reference. Expand: the smaller ratio, so the whole reference area fits on the screen.
  enum class ScaleMode { MatchWidthOrHeight, Expand };
  int sort_order = 0;               // higher draws later (on top)
  Vec2 reference_resolution{0, 0};  // when set, UI units scale with the screen
  ScaleMode scale_mode = ScaleMode::MatchWidthOrHeight;
  float match_width_or_height = 0;  // MatchWidthOrHeight: 0 matches width, 1 height
  // The reference resolution turned (width and height swapped) on a screen whose orientation
  // is not the reference's own (a square screen counts as landscape).
  bool follow_orientation = false;
  float scale_factor(Engine& e) const;
};

class RectTransform : public Component {
 public:
  Vec2 anchor_min{0.5f, 0.5f}, anchor_max{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchored_position;
  Vec2 size_delta{100, 100};

  // This rectangle (x, y of its bottom-left corner, UI units) inside a parent rectangle.
  Rect rect_in(Rect parent) const;
  // The nearest canvas at or above this object, or nullptr.
  Canvas* canvas() const;
  // In UI units of the canvas (origin bottom-left); zero rect when under no canvas.
  Rect canvas_rect(Engine& e) const;
  // In GUI pixels: origin top-left, y down.
  Rect screen_rect(Engine& e) const;
};

class Graphic : public Component {
 public:
  Color color = Color::white();
  bool raycast_target = true;  // takes pointer presses (and hides what lies below)
};

class Image : public Graphic {
 public:
  std::shared_ptr<Texture> sprite;  // none: a plain colored rectangle
};

class Text : public Graphic {
 public:
  enum class Align { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
  Text() { color = Color{0.196f, 0.196f, 0.196f, 1}; raycast_target = false; }
  std::string text;  // UTF-8
  float font_size = 14;  // UI units
  Align alignment = Align::UpperLeft;
};

// A click binding made in the scene: calls a registered method of a component of `target`
// (the named component, or the first one that has the method). The component name
// "GameObject" addresses the object itself: method "SetActive" with argument "true" or
// "false" shows or hides it.
struct ClickBinding {
  GameObject* target = nullptr;
  std::string component;
  std::string method;
  std::string argument;
};

class Button : public Component {
 public:
  bool interactable = true;
  Color normal_color = Color::white();
  Color pressed_color{0.78f, 0.78f, 0.78f, 1};
  Color disabled_color{0.78f, 0.78f, 0.78f, 0.5f};
  std::vector<ClickBinding> on_click;

  // Runtime listeners of the click event; the id removes one again.
  int add_listener(std::function<void()> fn);
  void remove_listener(int id);
  void remove_all_listeners() { listeners_.clear(); }
  // Raises the click event (bindings, then listeners). Nothing happens when not interactable.
  void click();
  bool pressed() const { return pressed_; }
  // Tint for the button's own image in its current state.
  Color state_color() const;

 private:
  friend class UiSystem;
  std::vector<std::pair<int, std::function<void()>>> listeners_;
  int next_listener_ = 1;
  bool pressed_ = false;
};

// One drawable of the retained UI, resolved to GUI pixels.
struct UiDrawItem {
  enum class Kind { Image, Text } kind = Kind::Image;
  Rect rect;     // GUI pixels, top-left origin
  Color color;   // graphic color times the button state tint
  std::shared_ptr<Texture> texture;
  std::string text;
  float font_size = 0;  // pixels
  Text::Align alignment = Text::Align::UpperLeft;
};

// Lays out the canvases of the active scene and turns pointer or touch presses into clicks:
// a press and a release over the same interactable button click it. The topmost graphic that
// takes pointer presses decides which button is hit. Such a graphic also keeps the press from
// the scene behind the UI (see pointer_over_ui).
class UiSystem : public System {
 public:
  void after_input() override;
  void on_component_destroyed(Component& c) override;
  void on_scene_unloading(Scene&) override { pressed_ = nullptr; }

  // Every visible graphic in drawing order: canvases by sort order, then hierarchy order.
  std::vector<UiDrawItem> draw_list() const;
  // The button hit at a GUI pixel (top-left origin), or nullptr.
  Button* button_at(Vec2 gui_pixel) const;
  // True when a visible graphic that takes pointer presses covers the GUI pixel.
  bool covers(Vec2 gui_pixel) const;

 private:
  struct Entry {
    Graphic* graphic;
    Rect rect;
  };
  std::vector<Entry> graphics_in_order() const;
  Button* pressed_ = nullptr;
};

// The primary pointer (the first touch, else the mouse) as a GUI pixel: origin top-left, y down.
Vec2 pointer_gui_pixel(Engine& e);
// True when the engine's retained UI takes a press of the primary pointer where it is now, so
// the press must not reach the colliders of the 3D scene behind it. False without a UI system.
bool pointer_over_ui(Engine& e);

// Registers Canvas, RectTransform, Image, Text and Button.
void register_ui_types(TypeRegistry& registry);

}  // namespace engine

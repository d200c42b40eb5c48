// Retained UI layout, drawing order and pointer clicks.
#include "engine/gui/ui.h"

#include <algorithm>
#include <cmath>

#include "engine/reflect.h"

namespace engine {

namespace {

// Needs both the component's own switch and an active parent chain.
bool shown(const Component& c) { return c.enabled() && c.object() && c.game_object().active_in_hierarchy(); }

Color multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Canvases of the active scene, by sort order, ties in scene order.
std::vector<Canvas*> canvases_in_order(Engine& e) {
  std::vector<Canvas*> out;
  if (!e.scene()) return out;
  e.scene()->for_each_object([&](GameObject& o) {
    if (auto* c = o.get_component<Canvas>(); c && shown(*c)) out.push_back(c);
  });
  std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) { return a->sort_order < b->sort_order; });
  return out;
}

}  // namespace

// Screen pixels per canvas unit. Falls back to 1 when the reference resolution or the screen has
// no usable size, which also avoids dividing by zero.
float Canvas::scale_factor(Engine& e) const {
  Vec2 ref = reference_resolution;
  if (ref.x <= 0 || ref.y <= 0) return 1;
  float sw = static_cast<float>(e.platform().screen_width()), sh = static_cast<float>(e.platform().screen_height());
  if (sw <= 0 || sh <= 0) return 1;
  // With a reference of 1080 x 1920 on a 1920 x 1080 screen the sides are swapped and the factor
  // is 1, rather than a mix of 1.78 and 0.56.
  if (follow_orientation && (sw >= sh) != (ref.x >= ref.y)) std::swap(ref.x, ref.y);
  // The smaller ratio lets the whole reference area fit: 800 x 600 on 1600 x 900 gives min(2, 1.5)
  // = 1.5.
  if (scale_mode == ScaleMode::Expand) return std::min(sw / ref.x, sh / ref.y);
  // Blended as logarithms so that doubling and halving cancel out: ratios 2 and 0.5 at a match of
  // 0.5 give 1, where a plain average would give 1.25.
  float lw = std::log2(sw / ref.x), lh = std::log2(sh / ref.y);
  return std::exp2(lw + (lh - lw) * mathf::clamp01(match_width_or_height));
}

// Works in canvas units with y upwards. The anchors span an area of the parent and size_delta is
// added to its size, so a negative value insets a stretched element. In an 800 x 600 parent,
// anchors and pivot at 0.5 with a size_delta of 200 x 100 give {300, 250, 200, 100}; anchors 0 to
// 1 with a size_delta.x of -20 give x 10 and width 780.
Rect RectTransform::rect_in(Rect parent) const {
  Vec2 amin{parent.x + parent.w * anchor_min.x, parent.y + parent.h * anchor_min.y};
  Vec2 amax{parent.x + parent.w * anchor_max.x, parent.y + parent.h * anchor_max.y};
  Vec2 size{amax.x - amin.x + size_delta.x, amax.y - amin.y + size_delta.y};
  Vec2 pivot_at{amin.x + (amax.x - amin.x) * pivot.x + anchored_position.x,
                amin.y + (amax.y - amin.y) * pivot.y + anchored_position.y};
  return {pivot_at.x - size.x * pivot.x, pivot_at.y - size.y * pivot.y, size.x, size.y};
}

Canvas* RectTransform::canvas() const { return object() ? game_object().get_component_in_parent<Canvas>() : nullptr; }

// Resolves the parent chain recursively up to the canvas and returns an empty rect outside one.
Rect RectTransform::canvas_rect(Engine& e) const {
  Canvas* c = canvas();
  if (!c) return {};
  // The canvas object covers the whole screen whatever its own anchors say, which also ends the
  // recursion.
  if (&c->game_object() == &game_object()) {
    float s = c->scale_factor(e);
    return {0, 0, e.platform().screen_width() / s, e.platform().screen_height() / s};
  }
  // Plain grouping objects have no rect of their own, so their children are laid out against the
  // nearest ancestor that has one.
  const GameObject* p = game_object().parent();
  while (p && !p->get_component<RectTransform>() && !p->get_component<Canvas>()) p = p->parent();
  Rect parent_rect;
  if (p && p->get_component<RectTransform>()) {
    parent_rect = p->get_component<RectTransform>()->canvas_rect(e);
  } else {
    float s = c->scale_factor(e);
    parent_rect = {0, 0, e.platform().screen_width() / s, e.platform().screen_height() / s};
  }
  return rect_in(parent_rect);
}

// Scales to pixels and flips to y downwards, so the result's y is the top edge: on a 1200 pixel
// high screen at scale 2, y 100 with height 50 becomes 1200 - 150 * 2 = 900.
Rect RectTransform::screen_rect(Engine& e) const {
  Canvas* c = canvas();
  if (!c) return {};
  float s = c->scale_factor(e);
  Rect r = canvas_rect(e);
  float sh = static_cast<float>(e.platform().screen_height());
  return {r.x * s, sh - (r.y + r.h) * s, r.w * s, r.h * s};
}

// Ids count up and are not reused after removal, so a stale id passed to remove_listener() cannot
// hit a newer listener.
int Button::add_listener(std::function<void()> fn) {
  listeners_.emplace_back(next_listener_, std::move(fn));
  return next_listener_++;
}

void Button::remove_listener(int id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

// Runs the bindings in list order, then the listeners added from code. Bindings without a target
// are passed over.
void Button::click() {
  if (!interactable) return;
  for (const ClickBinding& b : on_click) {
    if (!b.target) continue;
    // The object itself is not among its components, so its one supported method is handled here.
    // An argument other than "true" or "1" deactivates the target.
    if (b.component == "GameObject") {
      if (b.method == "SetActive") b.target->set_active(b.argument == "true" || b.argument == "1");
      continue;
    }
    if (!b.component.empty()) {
      if (Component* c = b.target->get_component(b.component)) c->send_message(b.method, b.argument);
      continue;
    }
    // Without a component name, the call goes to the first component whose type lists the method,
    // and to that one only.
    for (auto& c : b.target->components())
      if (c->type_info() && c->type_info()->method(b.method)) {
        c->send_message(b.method, b.argument);
        break;
      }
  }
  // A listener may remove listeners: call a copy.
  auto listeners = listeners_;
  for (auto& [id, fn] : listeners) fn();
}

// Being disabled takes precedence over being pressed.
Color Button::state_color() const {
  if (!interactable) return disabled_color;
  return pressed_ ? pressed_color : normal_color;
}

// Lists graphics back to front: canvas by canvas, parents before children, so later entries cover
// earlier ones. draw_list() keeps this order and button_at() walks it backwards.
std::vector<UiSystem::Entry> UiSystem::graphics_in_order() const {
  std::vector<Entry> out;
  Engine& e = engine();
  for (Canvas* canvas : canvases_in_order(e)) {
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
      if (!o.active_in_hierarchy()) return;
      if (&o != &canvas->game_object() && o.get_component<Canvas>()) return;  // drawn as its own canvas
      // An object without a RectTransform draws nothing itself, but its children are still
      // visited.
      if (auto* rt = o.get_component<RectTransform>())
        for (Graphic* g : o.get_components<Graphic>())
          if (g->enabled()) out.push_back({g, rt->screen_rect(e)});
      for (GameObject* ch : o.children()) walk(*ch);
    };
    walk(canvas->game_object());
  }
  return out;
}

std::vector<UiDrawItem> UiSystem::draw_list() const {
  std::vector<UiDrawItem> items;
  for (const Entry& en : graphics_in_order()) {
    UiDrawItem item;
    item.rect = en.rect;
    item.color = en.graphic->color;
    if (auto* text = dynamic_cast<Text*>(en.graphic)) {
      item.kind = UiDrawItem::Kind::Text;
      item.text = text->text;
      Canvas* c = en.graphic->game_object().get_component_in_parent<Canvas>();
      // Text is laid out in canvas units but drawn in pixels: size 20 at a scale factor of 1.5
      // becomes 30.
      item.font_size = text->font_size * (c ? c->scale_factor(engine()) : 1);
      item.alignment = text->alignment;
    } else if (auto* image = dynamic_cast<Image*>(en.graphic)) {
      item.texture = image->sprite;
      // Only a Button on the image's own object tints it; a Button on a parent does not.
      if (auto* b = image->game_object().get_component<Button>(); b && b->enabled())
        item.color = multiply(item.color, b->state_color());
    }
    items.push_back(std::move(item));
  }
  return items;
}

// The topmost raycast target under the point decides alone, so a plain image lying over a button
// blocks it. The Button is searched for up the parents, which lets a label inside a button count
// as the button.
Button* UiSystem::button_at(Vec2 p) const {
  auto entries = graphics_in_order();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (!it->graphic->raycast_target || !it->rect.contains(p)) continue;
    Button* b = it->graphic->game_object().get_component_in_parent<Button>();
    return b && shown(*b) ? b : nullptr;
  }
  return nullptr;
}

// Raycast targets count here with or without a Button, so a bare panel also covers the point.
bool UiSystem::covers(Vec2 p) const {
  for (const Entry& en : graphics_in_order())
    if (en.graphic->raycast_target && en.rect.contains(p)) return true;
  return false;
}

// The first touch takes precedence over the mouse. y is flipped to match screen_rect(): on a 600
// pixel high screen, 50 from the bottom becomes 550 from the top.
Vec2 pointer_gui_pixel(Engine& e) {
  const Input& in = e.input();
  Vec2 pointer = in.touches().empty() ? in.mouse_position() : in.touches().front().position;
  return {pointer.x, static_cast<float>(e.platform().screen_height()) - pointer.y};
}

bool pointer_over_ui(Engine& e) {
  const UiSystem* ui = e.system<UiSystem>();
  return ui && ui->covers(pointer_gui_pixel(e));
}

// A click needs press and release over the same button. Both tests run in one call, so a press and
// release within a single frame still click.
void UiSystem::after_input() {
  Engine& e = engine();
  Input& in = e.input();
  const Vec2 gui_point = pointer_gui_pixel(e);
  if (in.button_down("Fire1")) {
    // A new press may arrive without a release having been seen; the old button must not stay
    // drawn as pressed.
    if (pressed_) pressed_->pressed_ = false;
    pressed_ = button_at(gui_point);
    if (pressed_) pressed_->pressed_ = pressed_->interactable;
  }
  if (in.button_up("Fire1") && pressed_) {
    Button* b = pressed_;
    // Cleared before click(), whose handlers can run any code. Only the position at release
    // counts: letting go elsewhere cancels, while sliding off and back still clicks.
    pressed_ = nullptr;
    b->pressed_ = false;
    if (b->interactable && button_at(gui_point) == b) b->click();
  }
}

// Without this, a button destroyed while held would leave pressed_ pointing at freed memory at the
// next press or release.
void UiSystem::on_component_destroyed(Component& c) {
  if (&c == pressed_) pressed_ = nullptr;
}

namespace {

// The order must follow the values of Text::Align, since names and values are converted by index
// in both directions; the loop in align_from_json() repeats the count.
constexpr const char* kAlignNames[] = {"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                                       "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"};

// Indexed by Canvas::ScaleMode in the same way, with the count repeated in scale_mode_from_json().
constexpr const char* kScaleModeNames[] = {"MatchWidthOrHeight", "Expand"};

// Returns an empty string on success; otherwise the error text, with the canvas unchanged.
std::string scale_mode_from_json(Canvas& c, const Json& j, const LoadContext&) {
  for (int i = 0; i < 2; ++i)
    if (j == kScaleModeNames[i]) {
      c.scale_mode = static_cast<Canvas::ScaleMode>(i);
      return {};
    }
  return "expected \"MatchWidthOrHeight\" or \"Expand\"";
}

std::string align_from_json(Text& t, const Json& j, const LoadContext&) {
  for (int i = 0; i < 9; ++i)
    if (j == kAlignNames[i]) {
      t.alignment = static_cast<Text::Align>(i);
      return {};
    }
  return "expected an alignment such as \"MiddleCenter\"";
}

// [{"target": {"ref": 3}, "component": "ButtonChangeScene", "method": "ChangeScene", "argument": ""}]
std::string bindings_from_json(Button& b, const Json& j, const LoadContext& ctx) {
  if (!j.is_array()) return "expected a list of click bindings";
  // Collected apart and assigned only once all entries have parsed, so one bad entry leaves the
  // button's existing bindings as they were.
  std::vector<ClickBinding> out;
  for (size_t i = 0; i < j.size(); ++i) {
    const Json& bj = j[i];
    std::string where = list_index_label(i);
    if (!bj.is_object() || !bj.contains("method") || !bj["method"].is_string())
      return where + ": expected {\"target\": ..., \"method\": \"Name\"}";
    ClickBinding cb;
    cb.method = bj["method"].get<std::string>();
    if (bj.contains("target")) {
      std::string err = Codec<GameObject*>::from_json(cb.target, bj["target"], ctx);
      if (!err.empty()) return where + ".target: " + err;
    }
    // A component that is absent or not a string stays empty, which makes click() search the
    // target's components for the method.
    if (bj.contains("component") && bj["component"].is_string()) cb.component = bj["component"].get<std::string>();
    // send_message() is given text, so the integer 5 is stored as "5"; fractions, booleans and
    // null are rejected.
    if (bj.contains("argument")) {
      if (bj["argument"].is_string()) cb.argument = bj["argument"].get<std::string>();
      else if (bj["argument"].is_number_integer()) cb.argument = std::to_string(bj["argument"].get<long long>());
      else return where + ".argument: expected a string or an integer";
    }
    out.push_back(std::move(cb));
  }
  b.on_click = std::move(out);
  return {};
}

Json bindings_to_json(const Button& b) {
  Json out = Json::array();
  for (const auto& cb : b.on_click)
    out.push_back({{"target", cb.target ? Json(cb.target->path()) : Json(nullptr)},
                   {"component", cb.component},
                   {"method", cb.method},
                   {"argument", cb.argument}});
  return out;
}

}  // namespace

// The enum properties pass through the name tables, so their JSON holds names rather than numbers,
// and reordering an enum means reordering its table.
void register_ui_types(TypeRegistry& reg) {
  TypeBuilder<Canvas>("Canvas")
      .field("sort_order", &Canvas::sort_order)
      .field("reference_resolution", &Canvas::reference_resolution)
      .property("scale_mode", [](const Canvas& c) { return Json(kScaleModeNames[static_cast<int>(c.scale_mode)]); },
                scale_mode_from_json)
      .field("match_width_or_height", &Canvas::match_width_or_height)
      .field("follow_orientation", &Canvas::follow_orientation)
      .add(reg);
  TypeBuilder<RectTransform>("RectTransform")
      .field("anchor_min", &RectTransform::anchor_min)
      .field("anchor_max", &RectTransform::anchor_max)
      .field("pivot", &RectTransform::pivot)
      .field("anchored_position", &RectTransform::anchored_position)
      .field("size_delta", &RectTransform::size_delta)
      .add(reg);
  TypeBuilder<Image>("Image")
      .field("sprite", &Image::sprite)
      .field("color", &Image::color)
      .field("raycast_target", &Image::raycast_target)
      .add(reg);
  TypeBuilder<Text>("Text")
      .field("text", &Text::text)
      .field("color", &Text::color)
      .field("font_size", &Text::font_size)
      .field("raycast_target", &Text::raycast_target)
      .property("alignment", [](const Text& t) { return Json(kAlignNames[static_cast<int>(t.alignment)]); },
                align_from_json)
      .add(reg);
  TypeBuilder<Button>("Button")
      .field("interactable", &Button::interactable)
      .field("normal_color", &Button::normal_color)
      .field("pressed_color", &Button::pressed_color)
      .field("disabled_color", &Button::disabled_color)
      .property("on_click", bindings_to_json, bindings_from_json)
      .add(reg);
}

}  // namespace engine

// The message banner, and the toggles that switch sets of scene objects when pressed.
#pragma once

#include <cstdint>
#include <string>

#include "engine/component.h"
#include "engine/gui/ui.h"
#include "engine/math.h"

namespace engine {
class TypeRegistry;
}

namespace shell {

// A banner that slides 100 units down from its scene position to show a message, and back.
class Alert : public engine::Component {
 public:
  enum class Status : int32_t { IDLE = 0, HIDDEN = 1, SHOWN = 2 };
  static constexpr float MOVE_SPEED = 10.0f;
  static constexpr float kShowDrop = 100.0f;

  engine::RectTransform* _transform = nullptr;
  engine::Text* _text = nullptr;
  engine::Vec2 _hiddenPosition;
  engine::Vec2 _shownPosition;
  Status _currentStatus = Status::IDLE;

  // The first active banner of the engine's loaded scene, or nullptr.
  static Alert* GetInstance(engine::Engine& e);

  void awake() override;
  void fixed_update() override;
  // Shows `message`; a non-zero `secondsToWait` hides the banner again after that long.
  void ShowAlert(const std::string& message, int32_t secondsToWait);
  // The banner's own way out; the Lector's page status uses it when a page comes into view.
  void HiddeAlert();

 private:
  engine::Routine HideAfter(int32_t seconds);
};

// Press handlers: in field order Object and Object1 are hidden, Object2 and Object3 shown;
// Object4 is hidden by Togglelight4 and shown by Togglelight5.
class ToggleObjects : public engine::Component {
 public:
  engine::GameObject* Object = nullptr;
  engine::GameObject* Object1 = nullptr;
  engine::GameObject* Object2 = nullptr;
  engine::GameObject* Object3 = nullptr;
};

class Togglelight3 : public ToggleObjects {
 public:
  void on_mouse_down() override;
};

// The toggles with a fifth object.
class ToggleOfFive : public ToggleObjects {
 public:
  engine::GameObject* Object4 = nullptr;
};

class Togglelight4 : public ToggleOfFive {
 public:
  void on_mouse_down() override;
};

class Togglelight5 : public ToggleOfFive {
 public:
  void on_mouse_down() override;
};

void register_alert_types(engine::TypeRegistry& registry);

}  // namespace shell

// Keeps a camera's view wide enough on tall screens: the vertical field of view grows so that
// the horizontal one never drops below `minHorizontalFov` (portrait phones see the whole scene).
#pragma once

#include "engine/component.h"
#include "engine/math.h"

namespace engine {
class TypeRegistry;
}

namespace shell {

class CameraFieldOfViewFit : public engine::Component {
 public:
  float verticalFov = 60;       // degrees, the view on wide screens
  float minHorizontalFov = 60;  // degrees
  void awake() override;
  void update() override;
  // The vertical field of view for a screen of this aspect ratio (width / height).
  float fov_for(float aspect) const;
};

// Keeps a 3D decoration at one place of the main camera's view whatever the screen's shape, as
// anchors keep the UI in place: the object stands `depth` units in front of the camera, at the
// viewport point `wide` on screens at least as wide as they are tall and at `tall` on taller
// ones (x from the left, y from the bottom, 0 to 1). Placed once all objects woke and again
// after each frame's updates, so it follows the camera's field of view and the screen's size.
class ViewportPlacement : public engine::Component {
 public:
  engine::Vec2 wide{0.5f, 0.5f};
  engine::Vec2 tall{0.5f, 0.5f};
  float depth = 10;
  void start() override { place(); }
  void late_update() override { place(); }
  // Moves the object to its place for the main camera; nothing without one.
  void place();
};

void register_screen_fit_types(engine::TypeRegistry& registry);

}  // namespace shell

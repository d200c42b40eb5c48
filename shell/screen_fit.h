// Keeps a camera's view wide enough on tall screens: the vertical field of view grows so that
// the horizontal one never drops below `minHorizontalFov` (portrait phones see the whole scene).
#pragma once

#include "engine/component.h"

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

void register_screen_fit_types(engine::TypeRegistry& registry);

}  // namespace shell

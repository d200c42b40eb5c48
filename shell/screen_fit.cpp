#include "shell/screen_fit.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/reflect.h"
#include "engine/render/render.h"

namespace shell {

float CameraFieldOfViewFit::fov_for(float aspect) const {
  if (!(aspect > 0)) return verticalFov;
  const float half_h = minHorizontalFov * 0.5f * engine::kDeg2Rad;
  const float needed = 2 * std::atan(std::tan(half_h) / aspect) * engine::kRad2Deg;
  return std::clamp(std::max(verticalFov, needed), 1.0f, 170.0f);
}

void CameraFieldOfViewFit::awake() { update(); }

void CameraFieldOfViewFit::update() {
  auto* cam = game_object().get_component<engine::Camera>();
  if (!cam) return;
  cam->field_of_view = fov_for(cam->aspect(engine()));
}

void register_screen_fit_types(engine::TypeRegistry& reg) {
  engine::TypeBuilder<CameraFieldOfViewFit>("CameraFieldOfViewFit")
      .field("verticalFov", &CameraFieldOfViewFit::verticalFov)
      .field("minHorizontalFov", &CameraFieldOfViewFit::minHorizontalFov)
      .add(reg);
}

}  // namespace shell

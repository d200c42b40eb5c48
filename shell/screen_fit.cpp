/*
 * Two components adapt the view to the screen's shape. One recomputes the camera's vertical field
 * of view from its aspect ratio; the other casts a ray through a viewport point and sets its
 * object on it. Placement repeats in late_update, after the field of view was updated.
 */
#include "shell/screen_fit.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/reflect.h"
#include "engine/render/render.h"

namespace shell {

float CameraFieldOfViewFit::fov_for(float aspect) const {
  // Written as a negation so that NaN is caught along with zero and negative ratios.
  if (!(aspect > 0)) return verticalFov;
  const float half_h = minHorizontalFov * 0.5f * engine::kDeg2Rad;
  // For 60 degrees across at aspect 0.5: tan 30 / 0.5 = 1.155, so 98.2 degrees are needed. At
  // aspect 2 only 32.2 are, and verticalFov wins.
  const float needed = 2 * std::atan(std::tan(half_h) / aspect) * engine::kRad2Deg;
  return std::clamp(std::max(verticalFov, needed), 1.0f, 170.0f);
}

void CameraFieldOfViewFit::awake() { update(); }

void CameraFieldOfViewFit::update() {
  auto* cam = game_object().get_component<engine::Camera>();
  if (!cam) return;
  cam->field_of_view = fov_for(cam->aspect(engine()));
}

void ViewportPlacement::place() {
  engine::Camera* cam = engine::Camera::main(engine());
  if (!cam) return;
  const engine::Vec2 size = cam->viewport_size(engine());
  const engine::Vec2 at = size.x >= size.y ? wide : tall;
  const engine::Rect& vp = cam->viewport;
  const float sw = static_cast<float>(cam->target ? cam->target->width : engine().platform().screen_width());
  const float sh = static_cast<float>(cam->target ? cam->target->height : engine().platform().screen_height());
  const engine::Vec2 pixel{(vp.x + vp.w * at.x) * sw, (vp.y + vp.h * at.y) * sh};
  const engine::Ray ray = cam->screen_point_to_ray(engine(), pixel);
  const engine::GameObject& eye = cam->game_object();
  const float along = engine::dot(ray.direction, eye.forward());
  if (!(along > 1e-4f)) return;
  // Dividing by `along` measures depth along the camera's forward axis: at 0.8, depth 10 means
  // 12.5 along the ray.
  game_object().set_position(eye.position() + ray.direction * (depth / along));
}

void register_screen_fit_types(engine::TypeRegistry& reg) {
  engine::TypeBuilder<CameraFieldOfViewFit>("CameraFieldOfViewFit")
      .field("verticalFov", &CameraFieldOfViewFit::verticalFov)
      .field("minHorizontalFov", &CameraFieldOfViewFit::minHorizontalFov)
      .add(reg);
  engine::TypeBuilder<ViewportPlacement>("ViewportPlacement")
      .field("wide", &ViewportPlacement::wide)
      .field("tall", &ViewportPlacement::tall)
      .field("depth", &ViewportPlacement::depth)
      .add(reg);
}

}  // namespace shell

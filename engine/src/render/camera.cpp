// Camera matrices, screen conversions, main and current camera.
#include <algorithm>
#include <cmath>

#include "engine/render/render.h"

namespace engine {

namespace {
Camera* g_current_camera = nullptr;

bool usable(const Camera& c) { return c.enabled() && c.object() && c.game_object().active_in_hierarchy(); }

// Depth first in scene order, without copies: components ask for the main camera every frame.
void find_cameras(const GameObject& o, Camera*& tagged, Camera*& first) {
  for (const auto& comp : o.components()) {
    auto* c = dynamic_cast<Camera*>(comp.get());
    if (!c || !usable(*c)) continue;
    if (!first) first = c;
    if (o.tag == "MainCamera") {
      tagged = c;
      return;
    }
  }
  for (const GameObject* child : o.children()) {
    if (tagged) return;
    find_cameras(*child, tagged, first);
  }
}
}  // namespace

Camera* Camera::main(Engine& e) {
  Scene* scene = e.scene();
  if (!scene) return nullptr;
  if (auto* service = e.system<RenderSystem>()) return service->main_camera();
  Camera* tagged = nullptr;
  Camera* first = nullptr;
  for (const GameObject* root : scene->roots()) {
    if (tagged) break;
    find_cameras(*root, tagged, first);
  }
  return tagged ? tagged : first;
}

Camera* Camera::current() { return g_current_camera; }
void Camera::set_current(Camera* c) { g_current_camera = c; }

// Pixel size of the surface the camera draws on, times its normalized viewport.
static Vec2 viewport_pixels(Engine& e, const Camera& c) {
  float w = c.target ? static_cast<float>(c.target->width) : static_cast<float>(e.platform().screen_width());
  float h = c.target ? static_cast<float>(c.target->height) : static_cast<float>(e.platform().screen_height());
  return {w * c.viewport.w, h * c.viewport.h};
}

static Vec2 viewport_origin(Engine& e, const Camera& c) {
  float w = c.target ? static_cast<float>(c.target->width) : static_cast<float>(e.platform().screen_width());
  float h = c.target ? static_cast<float>(c.target->height) : static_cast<float>(e.platform().screen_height());
  return {w * c.viewport.x, h * c.viewport.y};
}

Vec2 Camera::viewport_size(Engine& e) const { return viewport_pixels(e, *this); }

Rect aspect_fill_crop(float w, float h, float vw, float vh) {
  if (w <= 0 || h <= 0 || vw <= 0 || vh <= 0) return {0, 0, w, h};
  float scale = std::max(vw / w, vh / h);
  float cw = vw / scale, ch = vh / scale;
  return {(w - cw) * 0.5f, (h - ch) * 0.5f, cw, ch};
}

// Image pixel u = fx X / Z + cx, v = cy - fy Y / Z (camera X right, Y up, Z forward; view
// space z = -Z), then the crop maps [ox, ox + cw] x [oy, oy + ch] onto the viewport with the
// image's top row at the top.
Mat4 lens_projection(const PinholeLens& lens, float vw, float vh, float near_z, float far_z) {
  Rect crop = aspect_fill_crop(static_cast<float>(lens.width), static_cast<float>(lens.height), vw, vh);
  Mat4 p = Mat4::perspective(60, 1, near_z, far_z);
  if (crop.w <= 0 || crop.h <= 0) return p;
  p.at(0, 0) = 2 * lens.fx / crop.w;
  p.at(0, 2) = 1 - 2 * (lens.cx - crop.x) / crop.w;
  p.at(1, 1) = 2 * lens.fy / crop.h;
  p.at(1, 2) = 2 * (lens.cy - crop.y) / crop.h - 1;
  return p;
}

float Camera::aspect(Engine& e) const {
  Vec2 px = viewport_pixels(e, *this);
  return px.y > 0 ? px.x / px.y : 1.0f;
}

Mat4 Camera::world_to_camera() const {
  const GameObject& o = game_object();
  Mat4 camera_to_world = Mat4::trs(o.position(), o.rotation(), Vec3::one());
  Mat4 view = camera_to_world.inverse();
  // The world is left-handed with +Z forward; view space looks down -Z.
  for (int col = 0; col < 4; ++col) view.at(2, col) = -view.at(2, col);
  return view;
}

Mat4 Camera::projection(Engine& e) const {
  if (lens) {
    Vec2 px = viewport_pixels(e, *this);
    return lens_projection(*lens, px.x, px.y, near_clip, far_clip);
  }
  return Mat4::perspective(field_of_view, aspect(e), near_clip, far_clip);
}

Mat4 Camera::gpu_projection(Engine& e, bool into_texture) const {
  Mat4 p = projection(e);
  DeviceConvention dc;
  if (auto* rs = e.system<RenderSystem>()) dc = rs->convention();
  if (dc.depth_zero_to_one) {
    // z' = (z + w) / 2: remap [-w, w] to [0, w].
    for (int col = 0; col < 4; ++col) p.at(2, col) = 0.5f * (p.at(2, col) + p.at(3, col));
  }
  if (into_texture && dc.render_targets_flipped)
    for (int col = 0; col < 4; ++col) p.at(1, col) = -p.at(1, col);
  return p;
}

Ray Camera::screen_point_to_ray(Engine& e, Vec2 pixel) const {
  Vec2 origin = viewport_origin(e, *this), size = viewport_pixels(e, *this);
  float nx = size.x > 0 ? (pixel.x - origin.x) / size.x * 2 - 1 : 0;
  float ny = size.y > 0 ? (pixel.y - origin.y) / size.y * 2 - 1 : 0;
  Mat4 inv = (projection(e) * world_to_camera()).inverse();
  Vec3 near_point = inv.transform_point({nx, ny, -1});
  Vec3 far_point = inv.transform_point({nx, ny, 1});
  return {near_point, normalize(far_point - near_point)};
}

Vec3 Camera::world_to_screen_point(Engine& e, Vec3 world) const {
  Vec3 view = world_to_camera().transform_point(world);
  Vec4 clip = projection(e) * Vec4(view, 1);
  Vec2 origin = viewport_origin(e, *this), size = viewport_pixels(e, *this);
  float w = std::fabs(clip.w) > 1e-12f ? clip.w : 1e-12f;
  return {origin.x + (clip.x / w * 0.5f + 0.5f) * size.x, origin.y + (clip.y / w * 0.5f + 0.5f) * size.y, -view.z};
}

}  // namespace engine

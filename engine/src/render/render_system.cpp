// The frame protocol shared by every render service.
#include <algorithm>
#include <cmath>

#include "engine/render/render.h"

namespace engine {

namespace {
bool live(const Component& c) { return c.enabled() && c.object() && c.game_object().active_in_hierarchy(); }
}  // namespace

std::vector<Camera*> RenderSystem::cameras_in_order(Engine& e) {
  std::vector<Camera*> out;
  if (!e.scene()) return out;
  e.scene()->for_each_object([&](GameObject& o) {
    for (Camera* c : o.get_components<Camera>())
      if (live(*c)) out.push_back(c);
  });
  std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  return out;
}

std::vector<Renderer*> RenderSystem::active_renderers(Engine& e) {
  std::vector<Renderer*> out;
  if (!e.scene()) return out;
  e.scene()->for_each_object([&](GameObject& o) {
    for (Renderer* r : o.get_components<Renderer>())
      if (live(*r)) out.push_back(r);
  });
  return out;
}

// A box is outside when all eight corners lie beyond one clip plane.
bool RenderSystem::in_frustum(const Mat4& vp, Vec3 mn, Vec3 mx) {
  Vec4 corners[8];
  for (int i = 0; i < 8; ++i) {
    Vec3 c{(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z};
    corners[i] = vp * Vec4(c, 1);
  }
  for (int axis = 0; axis < 3; ++axis) {
    for (int sign = -1; sign <= 1; sign += 2) {
      bool all_out = true;
      for (const Vec4& c : corners) {
        float v = c[axis] * static_cast<float>(sign);
        if (v <= c.w) {
          all_out = false;
          break;
        }
      }
      if (all_out) return false;
    }
  }
  return true;
}

void RenderSystem::choose_lods(Camera& cam) {
  Engine& e = engine();
  e.scene()->for_each_object([&](GameObject& o) {
    if (!o.active_in_hierarchy()) return;
    for (LODGroup* g : o.get_components<LODGroup>()) {
      if (g->levels.empty()) continue;
      if (!g->enabled()) {  // a disabled group leaves every level shown
        for (auto& l : g->levels)
          for (Renderer* r : l.renderers)
            if (r) r->lod_shown = true;
        continue;
      }
      int last = static_cast<int>(g->levels.size()) - 1;
      int level = g->forced_lod() >= 0 ? std::min(g->forced_lod(), last)
                                       : g->level_for_screen_height(g->relative_screen_height(e, cam));
      g->apply(level);
    }
  });
}

void RenderSystem::render() {
  Engine& e = engine();
  stats_ = {};
  std::vector<Renderer*> renderers = active_renderers(e);
  for (Renderer* r : renderers) r->set_visible(false);
  begin_frame_draw();
  std::vector<Renderer*> visible;
  for (Camera* cam : cameras_in_order(e)) {
    Camera::set_current(cam);
    e.call_pre_render(cam->game_object(), *cam);
    choose_lods(*cam);
    Mat4 view_proj = cam->projection(e) * cam->world_to_camera();
    visible.clear();
    for (Renderer* r : renderers) {
      if (!r->lod_shown || !r->render_mesh()) continue;
      Vec3 mn, mx;
      r->world_bounds(mn, mx);
      if (!in_frustum(view_proj, mn, mx)) continue;
      r->set_visible(true);
      visible.push_back(r);
    }
    draw_camera(*cam, visible);
    ++stats_.cameras;
    e.call_post_render(cam->game_object(), *cam);
    Camera::set_current(nullptr);
  }
  end_frame_draw();
}

void RenderSystem::on_component_destroyed(Component& c) {
  if (unloading_ || !engine().scene()) return;
  if (auto* group = dynamic_cast<LODGroup*>(&c)) {
    for (auto& l : group->levels)
      for (Renderer* r : l.renderers)
        if (r) r->lod_shown = true;
    return;
  }
  auto* gone = dynamic_cast<Renderer*>(&c);
  if (!gone) return;
  engine().scene()->for_each_object([gone](GameObject& o) {
    for (LODGroup* g : o.get_components<LODGroup>())
      for (auto& l : g->levels) std::erase(l.renderers, gone);
  });
}

Status RenderSystem::save_screenshot(const std::filesystem::path& file) {
  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  if (!read_pixels(rgba, w, h)) return Error{"no rendered frame to save (the renderer does not draw)"};
  std::string error;
  if (!write_png(file, w, h, rgba.data(), error)) return Error{error};
  return {};
}

}  // namespace engine

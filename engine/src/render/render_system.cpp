// The frame protocol shared by every render service.
#include <algorithm>
#include <cmath>

#include "engine/render/render.h"

namespace engine {

namespace {
bool live(const Component& c) { return c.enabled() && c.object() && c.game_object().active_in_hierarchy(); }

// Loops over the components of a large scene find each one, its object and the object's parent
// cold: at step k this starts loading the component eight steps ahead, the object of the one
// four ahead (its component is in by then) and the parent of the one two ahead.
template <class T>
void load_ahead(const std::vector<T*>& list, size_t k) {
  // Adding to k instead of subtracting from n avoids unsigned wraparound on short lists. With 10
  // entries, step 1 prefetches entry 9 and step 2 no longer looks eight ahead.
  const size_t n = list.size();
  if (k + 8 < n) __builtin_prefetch(list[k + 8]);
  if (k + 4 < n)
    if (const GameObject* o = list[k + 4]->object()) o->prefetch();
  if (k + 2 < n)
    if (const GameObject* o = list[k + 2]->object(); o && o->parent()) o->parent()->prefetch();
}

// The LOD choice also reads each group's levels and their renderers: the level list of the group
// four ahead, the renderer lists of the one two ahead, the renderers of the next.
void load_levels_ahead(const std::vector<LODGroup*>& groups, size_t k) {
  const size_t n = groups.size();
  if (k + 4 < n) __builtin_prefetch(groups[k + 4]->levels.data());
  if (k + 2 < n)
    for (const LODGroup::Level& l : groups[k + 2]->levels) __builtin_prefetch(l.renderers.data());
  // Null renderer entries need no test here, as a prefetch of a bad address does not fault.
  if (k + 1 < n)
    for (const LODGroup::Level& l : groups[k + 1]->levels)
      for (const Renderer* r : l.renderers) __builtin_prefetch(r);
}
}  // namespace

// Walks the scene afresh instead of using the cached lists. Cameras of equal depth keep their
// scene order because the sort is stable.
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

void RenderSystem::forget_lists() {
  listed_scene_ = nullptr;
  renderers_.clear();
  cameras_.clear();
  lod_groups_.clear();
}

// Rebuilds the cached lists only when the scene or its structure version has changed. Disabled and
// inactive components are listed too, so switching one on or off needs no rebuild; users of the
// lists test live themselves.
void RenderSystem::refresh_lists() {
  const Scene* scene = engine().scene();
  if (scene == listed_scene_ && (!scene || scene->structure_version() == listed_version_)) return;
  forget_lists();
  listed_scene_ = scene;
  if (!scene) return;
  listed_version_ = scene->structure_version();
  scene->for_each_object([&](GameObject& o) {
    for (const auto& c : o.components()) {
      if (auto* r = dynamic_cast<Renderer*>(c.get())) renderers_.push_back(r);
      else if (auto* cam = dynamic_cast<Camera*>(c.get())) cameras_.push_back(cam);
      else if (auto* g = dynamic_cast<LODGroup*>(c.get())) lod_groups_.push_back(g);
    }
  });
}

std::vector<Camera*> RenderSystem::live_cameras_in_order() {
  refresh_lists();
  std::vector<Camera*> out;
  for (Camera* c : cameras_)
    if (live(*c)) out.push_back(c);
  std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  return out;
}

// The first live camera on an object tagged "MainCamera" wins; failing that, the first live camera
// in scene order, or null when there is none.
Camera* RenderSystem::main_camera() {
  refresh_lists();
  Camera* first = nullptr;
  for (Camera* c : cameras_) {
    if (!live(*c)) continue;
    if (c->game_object().tag == "MainCamera") return c;
    if (!first) first = c;
  }
  return first;
}

// A box is outside when all eight corners lie beyond one clip plane.
bool RenderSystem::in_frustum(const Mat4& vp, Vec3 mn, Vec3 mx) {
  Vec4 corners[8];
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick the low or high side per axis: i = 5 takes mx.x, mn.y and mx.z.
    Vec3 c{(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z};
    corners[i] = vp * Vec4(c, 1);
  }
  for (int axis = 0; axis < 3; ++axis) {
    for (int sign = -1; sign <= 1; sign += 2) {
      bool all_out = true;
      for (const Vec4& c : corners) {
        // Both planes of an axis share one test. A corner with x = 3 and w = 2 is beyond the
        // positive side (3 > 2) but within the negative one (-3 <= 2).
        float v = c[axis] * static_cast<float>(sign);
        if (v <= c.w) {
          all_out = false;
          break;
        }
      }
      if (all_out) return false;
    }
  }
  // A box near a frustum corner can get here though nothing of it is visible, with different
  // corners beyond different planes. It is drawn needlessly, which costs time but loses no image.
  return true;
}

void RenderSystem::choose_lods(Camera& cam) {
  Engine& e = engine();
  for (size_t k = 0; k < lod_groups_.size(); ++k) {
    load_ahead(lod_groups_, k);
    load_levels_ahead(lod_groups_, k);
    LODGroup* g = lod_groups_[k];
    if (g->levels.empty() || !g->game_object().active_in_hierarchy()) continue;
    if (!g->enabled()) {  // a disabled group leaves every level shown
      for (auto& l : g->levels)
        for (Renderer* r : l.renderers)
          if (r) r->lod_shown = true;
      continue;
    }
    int last = static_cast<int>(g->levels.size()) - 1;
    // A forced level of 0 or more overrides the screen height and is clamped to the last level: 5
    // in a group of three levels gives 2.
    int level = g->forced_lod() >= 0 ? std::min(g->forced_lod(), last)
                                     : g->level_for_screen_height(g->relative_screen_height(e, cam));
    g->apply(level);
  }
}

void RenderSystem::render() {
  Engine& e = engine();
  stats_ = {};
  refresh_lists();
  // Gathered once and shared by all cameras of the frame. A renderer added by a before-render call
  // is therefore not drawn until the next render, while a destroyed one is taken out by
  // on_component_destroyed.
  live_renderers_.clear();
  for (size_t k = 0; k < renderers_.size(); ++k) {
    load_ahead(renderers_, k);
    if (live(*renderers_[k])) live_renderers_.push_back(renderers_[k]);
  }
  // Cleared before the first camera, so that afterwards the flag means at least one camera of this
  // frame saw the renderer.
  for (Renderer* r : live_renderers_) r->set_visible(false);
  begin_frame_draw();
  for (Camera* cam : live_cameras_in_order()) {
    Camera::set_current(cam);
    e.call_pre_render(cam->game_object(), *cam);
    // Asked again for each camera, since the calls before it run scripts that may have changed the
    // scene.
    if (e.scene()) {
      // Scripts ran last in the before-render calls: from here to the drawing nothing moves.
      Scene::TransformPass pass(*e.scene());
      refresh_lists();  // the before-render calls may have added or removed components
      choose_lods(*cam);
      Mat4 view_proj = cam->projection(e) * cam->world_to_camera();
      visible_.clear();
      for (size_t k = 0; k < live_renderers_.size(); ++k) {
        if (k + 4 < live_renderers_.size()) __builtin_prefetch(live_renderers_[k + 4]);
        Renderer* r = live_renderers_[k];
        // The lod_shown flag was just set for this camera by choose_lods and may differ for the
        // next, so the choice must come before this test.
        if (!r->lod_shown || !r->render_mesh()) continue;
        Vec3 mn, mx;
        r->world_bounds(mn, mx);
        if (!in_frustum(view_proj, mn, mx)) continue;
        r->set_visible(true);
        visible_.push_back(r);
      }
      draw_camera(*cam, visible_);
    }
    ++stats_.cameras;
    e.call_post_render(cam->game_object(), *cam);
    Camera::set_current(nullptr);
  }
  end_frame_draw();
}

// Takes a dying component out of the cached raw pointers, which would dangle otherwise. During an
// unload, or without a scene, this is skipped.
void RenderSystem::on_component_destroyed(Component& c) {
  if (unloading_ || !engine().scene()) return;
  if (auto* group = dynamic_cast<LODGroup*>(&c)) {
    // With the group gone nothing would choose among its levels, so a renderer it had hidden would
    // stay hidden.
    for (auto& l : group->levels)
      for (Renderer* r : l.renderers)
        if (r) r->lod_shown = true;
    std::erase(lod_groups_, group);
    return;
  }
  auto* gone = dynamic_cast<Renderer*>(&c);
  if (!gone) {
    if (auto* cam = dynamic_cast<Camera*>(&c)) std::erase(cameras_, cam);
    return;
  }
  // Brings in groups added since the last refresh, so that their levels drop the renderer as well.
  refresh_lists();
  std::erase(renderers_, gone);
  std::erase(live_renderers_, gone);
  for (LODGroup* g : lod_groups_)
    for (auto& l : g->levels) std::erase(l.renderers, gone);
}

void RenderSystem::on_object_destroyed(GameObject& o) {
  if (unloading_ || !engine().scene()) return;
  if (o.parent() && o.parent()->being_destroyed()) return;  // done with the top of the subtree
  std::vector<const GameObject*> gone;
  // Walks the subtree with an explicit stack, so depth costs no recursion; the object itself is
  // included.
  std::vector<const GameObject*> walk{&o};
  while (!walk.empty()) {
    const GameObject* g = walk.back();
    walk.pop_back();
    gone.push_back(g);
    walk.insert(walk.end(), g->children().begin(), g->children().end());
  }
  // Sorted by address for the binary search below, which runs for every bone of every skinned
  // renderer.
  std::sort(gone.begin(), gone.end());
  auto is_gone = [&](const GameObject* g) { return g && std::binary_search(gone.begin(), gone.end(), g); };
  refresh_lists();
  for (Renderer* r : renderers_) {
    auto* skinned = dynamic_cast<SkinnedMeshRenderer*>(r);
    if (!skinned) continue;
    // Entries are set to null, not erased, so the remaining bones keep their indices.
    for (GameObject*& b : skinned->bones)
      if (is_gone(b)) b = nullptr;
    if (is_gone(skinned->root_bone)) skinned->root_bone = nullptr;
  }
}

Status RenderSystem::save_screenshot(const std::filesystem::path& file) {
  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  // False from read_pixels means there is no image, and no file is written then.
  if (!read_pixels(rgba, w, h)) return Error{"no rendered frame to save (the renderer does not draw)"};
  return write_png(file, w, h, rgba.data());
}

}  // namespace engine

// Renderer bounds, skinning matrices and LOD groups.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/render/render.h"
#include "engine/scene.h"

namespace engine {

namespace {
void grow(Vec3& mn, Vec3& mx, Vec3 p) {
  mn = {std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)};
  mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
}

void transformed_box(const Mat4& m, Vec3 bmin, Vec3 bmax, Vec3& mn, Vec3& mx) {
  for (int i = 0; i < 8; ++i) {
    Vec3 corner{(i & 1) ? bmax.x : bmin.x, (i & 2) ? bmax.y : bmin.y, (i & 4) ? bmax.z : bmin.z};
    grow(mn, mx, m.transform_point(corner));
  }
}

constexpr float kInf = std::numeric_limits<float>::infinity();

// The box of a skeleton's bone origins. The levels of a LOD group skin the same bones in the
// same order, so inside a transform pass (where no bone moves) the last box found serves every
// renderer of the same bones: one walk over the skeleton per pass instead of one per level.
struct BoneBox {
  uint64_t pass = 0;  // 0: not kept
  std::vector<const GameObject*> bones;  // what it was found over
  Vec3 lo, hi;
  bool any = false;
};

const BoneBox& bone_box(const std::vector<GameObject*>& bones, uint64_t pass) {
  thread_local BoneBox box;
  if (pass != 0 && box.pass == pass && std::equal(bones.begin(), bones.end(), box.bones.begin(), box.bones.end()))
    return box;
  box.pass = pass;
  box.bones.assign(bones.begin(), bones.end());
  box.lo = {kInf, kInf, kInf};
  box.hi = {-kInf, -kInf, -kInf};
  box.any = false;
  // The bones lie scattered over the heap: ask for the next ones while growing by this one.
  constexpr size_t kAhead = 4;
  for (size_t i = 0; i < bones.size(); ++i) {
    if (i + kAhead < bones.size() && bones[i + kAhead]) bones[i + kAhead]->prefetch();
    const GameObject* b = bones[i];
    if (!b) continue;
    const Mat4& w = b->world_matrix();
    grow(box.lo, box.hi, {w.m[12], w.m[13], w.m[14]});
    box.any = true;
  }
  return box;
}
}  // namespace

void Renderer::world_bounds(Vec3& mn, Vec3& mx) const {
  const Scene* scene = game_object().scene();
  const uint64_t pass = scene ? scene->transform_pass() : 0;
  if (pass == 0 || pass != bounds_pass_) {
    compute_world_bounds(bounds_min_, bounds_max_);
    bounds_pass_ = pass;
  }
  mn = bounds_min_;
  mx = bounds_max_;
}

void Renderer::compute_world_bounds(Vec3& mn, Vec3& mx) const {
  mn = {kInf, kInf, kInf};
  mx = {-kInf, -kInf, -kInf};
  const Mesh* m = render_mesh();
  const Mat4& world = game_object().world_matrix();
  if (!m) {
    mn = mx = world.transform_point(Vec3::zero());
    return;
  }
  transformed_box(world, m->bounds_min, m->bounds_max, mn, mx);
}

void SkinnedMeshRenderer::compute_world_bounds(Vec3& mn, Vec3& mx) const {
  Renderer::compute_world_bounds(mn, mx);
  const Scene* scene = game_object().scene();
  // A posed skeleton may reach outside the bind pose: include every bone, padded by the
  // bind box's half-size so limbs around the bones stay inside.
  if (!mesh || bones.empty()) return;
  Vec3 half = (mesh->bounds_max - mesh->bounds_min) * 0.5f;
  Vec3 scale = game_object().lossy_scale();
  float pad = std::max({std::fabs(half.x * scale.x), std::fabs(half.y * scale.y), std::fabs(half.z * scale.z)}) * 0.5f;
  // Padding every bone or the bones' box gives the same box: rounding keeps the order.
  const BoneBox& box = bone_box(bones, scene ? scene->transform_pass() : 0);
  if (!box.any) return;
  grow(mn, mx, box.lo - Vec3{pad, pad, pad});
  grow(mn, mx, box.hi + Vec3{pad, pad, pad});
}

void SkinnedMeshRenderer::joint_matrices(std::vector<Mat4>& out) const {
  out.assign(bones.size(), Mat4::identity());
  Mat4 to_local = game_object().world_to_local();
  for (size_t i = 0; i < bones.size(); ++i) {
    if (!bones[i]) continue;
    Mat4 inv_bind = i < inverse_bind.size() ? inverse_bind[i] : Mat4::identity();
    out[i] = to_local * bones[i]->world_matrix() * inv_bind;
  }
}

int LODGroup::level_for_screen_height(float relative_height) const {
  for (size_t i = 0; i < levels.size(); ++i)
    if (relative_height >= levels[i].screen_height) return static_cast<int>(i);
  return -1;
}

void LODGroup::apply(int level) {
  for (size_t i = 0; i < levels.size(); ++i)
    for (Renderer* r : levels[i].renderers)
      if (r) r->lod_shown = false;
  if (level >= 0 && level < static_cast<int>(levels.size()))
    for (Renderer* r : levels[level].renderers)
      if (r) r->lod_shown = true;
  current_ = level;
}

float LODGroup::relative_screen_height(Engine& e, const Camera& cam) const {
  Vec3 mn{kInf, kInf, kInf}, mx{-kInf, -kInf, -kInf};
  bool any = false;
  for (const Level& l : levels)
    for (const Renderer* r : l.renderers) {
      if (!r) continue;
      Vec3 a, b;
      r->world_bounds(a, b);
      grow(mn, mx, a);
      grow(mn, mx, b);
      any = true;
    }
  if (!any) return 0;
  Vec3 extent = mx - mn;
  float size = std::max({extent.x, extent.y, extent.z});
  Vec3 centre = (mn + mx) * 0.5f;
  float distance = length(centre - cam.game_object().position());
  float half_tan = std::tan(cam.field_of_view * 0.5f * kDeg2Rad);
  if (distance < 1e-6f || half_tan <= 0) return 1;
  (void)e;
  return size / (2 * distance * half_tan);
}

}  // namespace engine

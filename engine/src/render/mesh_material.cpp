// Meshes, materials, render textures and the device-resource hook.
#include <algorithm>
#include <limits>
#include <vector>

#include "engine/render/render.h"

namespace engine {

namespace {
// Never destroyed: meshes and textures held by static objects may die after it otherwise.
std::vector<GpuResources*>& registered() {
  static auto* backends = new std::vector<GpuResources*>();
  return *backends;
}
}  // namespace

void GpuResources::add(GpuResources* r) {
  if (std::find(registered().begin(), registered().end(), r) == registered().end()) registered().push_back(r);
}
void GpuResources::remove(GpuResources* r) { std::erase(registered(), r); }
void GpuResources::release_everywhere(Texture& t) {
  for (GpuResources* r : registered()) r->release_texture(t);
}
void GpuResources::release_everywhere(Mesh& m) {
  for (GpuResources* r : registered()) r->release_mesh(m);
}

// Every backend hears of it, whatever the handle says: the handle tells only that some backend
// made a copy, and one that went away may have cleared it while another still holds its own.
Mesh::~Mesh() { GpuResources::release_everywhere(*this); }

void Mesh::recompute_bounds() {
  if (positions.empty()) {
    bounds_min = bounds_max = Vec3::zero();
    return;
  }
  constexpr float kInf = std::numeric_limits<float>::infinity();
  bounds_min = {kInf, kInf, kInf};
  bounds_max = {-kInf, -kInf, -kInf};
  for (const Vec3& p : positions) {
    for (int a = 0; a < 3; ++a) {
      bounds_min[a] = std::min(bounds_min[a], p[a]);
      bounds_max[a] = std::max(bounds_max[a], p[a]);
    }
  }
}

// Area-weighted vertex normals; indices that point past the vertices are skipped.
void Mesh::recompute_normals() {
  normals.assign(positions.size(), Vec3::zero());
  const size_t n = positions.size();
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
    if (a >= n || b >= n || c >= n) continue;
    Vec3 face = cross(positions[b] - positions[a], positions[c] - positions[a]);
    normals[a] += face;
    normals[b] += face;
    normals[c] += face;
  }
  for (Vec3& v : normals) v = normalize(v);
  ++version;
}

std::shared_ptr<Texture> Material::main_texture() const {
  auto it = textures.find("_MainTex");
  return it == textures.end() ? nullptr : it->second;
}

Color Material::color() const {
  auto it = colors.find("_Color");
  return it == colors.end() ? Color::white() : it->second;
}

std::shared_ptr<Material> Material::clone() const {
  auto m = std::make_shared<Material>(*this);
  return m;
}

std::shared_ptr<RenderTexture> RenderTexture::create(int w, int h, bool depth) {
  auto t = std::make_shared<RenderTexture>();
  t->width = std::max(w, 1);
  t->height = std::max(h, 1);
  t->render_target = true;
  t->has_depth = depth;
  return t;
}

void RenderTexture::release() {
  GpuResources::release_everywhere(*this);
  device_handle = 0;
  released = true;
}

RenderTexture::~RenderTexture() { GpuResources::release_everywhere(*this); }

}  // namespace engine

/*
 * Gathers a skeleton, its mesh levels, clips and two images into one engine::ModelData whose parts
 * refer to each other by index. Joints become the first nodes in skeleton order, so a joint number
 * also serves as a node number in the skin, the vertices and the tracks. Nodes that draw the
 * levels come after them. Body and eye triangles become submeshes 0 and 1, in the same order as
 * the images and materials. A second entry point wraps a single mesh without any skeleton.
 */
#include "model_out.h"

#include "engine/render/render.h"

namespace assetgen {

using engine::ModelData;

namespace {

std::shared_ptr<engine::Texture> texture_of(const Image& img, const std::string& name) {
  auto t = std::make_shared<engine::Texture>();
  t->asset_name = name;
  t->width = img.width;
  t->height = img.height;
  t->rgba = img.rgba;
  return t;
}

// Splits the vertices into parallel arrays, so entry n of each array belongs to the same vertex.
// Eye indices follow the body indices in one list: 300 body and 60 eye indices give the ranges {0,
// 300} and {300, 60}.
std::shared_ptr<engine::Mesh> mesh_of(const MeshLevel& m) {
  auto out = std::make_shared<engine::Mesh>();
  for (const Vertex& v : m.vertices) {
    out->positions.push_back(v.pos);
    out->normals.push_back(v.normal);
    out->uvs.push_back(v.uv);
    out->joints.push_back(v.skin.joints);
    out->weights.push_back({v.skin.w[0], v.skin.w[1], v.skin.w[2], v.skin.w[3]});
  }
  out->indices = m.body;
  out->indices.insert(out->indices.end(), m.eyes.begin(), m.eyes.end());
  out->submeshes = {{0, static_cast<uint32_t>(m.body.size())},
                    {static_cast<uint32_t>(m.body.size()), static_cast<uint32_t>(m.eyes.size())}};
  out->recompute_bounds();
  return out;
}

// Compares with the first key, not the previous one, so a slow drift still counts as movement. An
// empty list counts as constant.
bool constant(const std::vector<engine::Quat>& keys) {
  for (const engine::Quat& q : keys)
    if (std::fabs(q.x - keys[0].x) + std::fabs(q.y - keys[0].y) + std::fabs(q.z - keys[0].z) + std::fabs(q.w - keys[0].w) > 1e-6f)
      return false;
  return true;
}

engine::ModelAnimation animation_of(const Clip& c, int root) {
  engine::ModelAnimation a;
  a.name = c.name;
  for (const Track& t : c.tracks) {
    engine::ModelChannel ch;
    ch.node = t.joint;
    ch.property = engine::CurveProperty::Rotation;
    // A bone that holds still gets one key at the start and one at the end.
    const bool still = constant(t.rotations);
    for (size_t k = 0; k < t.rotations.size(); ++k) {
      // Of five equal keys, 0 and 4 survive; a single key is kept once. The clip needs a time for
      // every rotation key.
      if (still && k != 0 && k + 1 != t.rotations.size()) continue;
      const engine::Quat& q = t.rotations[k];
      ch.times.push_back(c.times[k]);
      ch.values.push_back({q.x, q.y, q.z, q.w});
    }
    a.channels.push_back(std::move(ch));
  }
  engine::ModelChannel tr;
  tr.node = root;
  tr.property = engine::CurveProperty::Translation;
  tr.times = c.times;
  for (const engine::Vec3& p : c.root_translation) tr.values.push_back({p.x, p.y, p.z, 0});
  a.channels.push_back(std::move(tr));
  return a;
}

}  // namespace

std::string lod_node_name(const std::string& prefix, int level) { return prefix + "_LOD" + std::to_string(level); }

ModelData build_model(const Skeleton& s, const std::vector<MeshLevel>& levels, const std::vector<Clip>& clips,
                      const Image& skin, const Image& eye) {
  ModelData m;
  for (const Joint& j : s.joints) {
    engine::ModelNode n;
    n.name = j.name;
    n.parent = j.parent;
    // Node positions are relative to the parent, while the skin below uses model space. With a
    // parent at y = 2 and a joint at y = 3, the node gets 1 and the inverse bind -3. No bind
    // rotation is set, so plain translations suffice.
    n.translation = j.parent >= 0 ? j.pos - s.joints[j.parent].pos : j.pos;
    m.nodes.push_back(n);
  }
  engine::ModelSkin skin_def;
  skin_def.name = s.prefix + "_skin";
  skin_def.skeleton = 0;
  for (size_t i = 0; i < s.joints.size(); ++i) {
    skin_def.joints.push_back(static_cast<int>(i));
    skin_def.inverse_bind.push_back(engine::Mat4::translation(-s.joints[i].pos));
  }
  m.skins.push_back(std::move(skin_def));
  m.images.push_back({"skin", texture_of(skin, "skin")});
  m.images.push_back({"eye", texture_of(eye, "eye")});
  m.materials.push_back({"body", engine::Color::white(), 0});
  m.materials.push_back({"eyes", engine::Color::white(), 1});
  for (size_t l = 0; l < levels.size(); ++l) {
    m.meshes.push_back({lod_node_name(s.prefix, static_cast<int>(l)), mesh_of(levels[l]), {0, 1}});
    engine::ModelNode n;
    n.name = lod_node_name(s.prefix, static_cast<int>(l));
    // Meshes are appended in this same loop, so level l is mesh l.
    n.mesh = static_cast<int>(l);
    n.skin = 0;
    m.nodes.push_back(n);
  }
  for (const Clip& c : clips) m.animations.push_back(animation_of(c, s.root));
  return m;
}

engine::ModelData single_mesh_model(const std::string& node, std::shared_ptr<engine::Mesh> mesh,
                                    engine::ModelMaterial material, std::shared_ptr<engine::Texture> texture) {
  engine::ModelData m;
  // Changes the caller's mesh: its submeshes are replaced by one range over all indices.
  mesh->submeshes = {{0, static_cast<uint32_t>(mesh->indices.size())}};
  mesh->recompute_bounds();
  m.meshes.push_back({node, mesh, {0}});
  if (texture) {
    material.texture = 0;
    m.images.push_back({texture->asset_name, texture});
  }
  m.materials.push_back(material);
  engine::ModelNode n;
  n.name = node;
  n.mesh = 0;
  m.nodes.push_back(n);
  return m;
}

}  // namespace assetgen

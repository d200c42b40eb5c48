// Loaded models: validation, shared runtime pieces, instancing into a scene, the scene hook.
#include <algorithm>
#include <set>

#include "engine/model/model.h"
#include "engine/reflect.h"
#include "engine/render/render.h"
#include "engine/scene.h"

namespace engine {

// Checks model data, turns it into a shared runtime Model and builds scene objects from that. A
// file goes through read_model() to from_data(), which makes the materials and clips;
// instantiate_model() then creates an object per node and attaches renderers. Clips refer to nodes
// by the slash-separated name paths built here, not by index. Materials keep the order of the
// data, so the data's indices work on the runtime list as well. Later steps index with little or
// no checking and rely on the ranges and the cycle-free parents that validate() tests for.
std::string ModelData::node_path(int node) const {
  std::string path;
  // Climbs from the node to its root, putting names in front: "hand" under "arm" under "root"
  // gives "root/arm/hand". The guard ends the climb if the parents form a cycle, and a node index
  // out of range gives an empty path.
  for (int n = node, guard = 0; n >= 0 && n < static_cast<int>(nodes.size()) && guard <= static_cast<int>(nodes.size());
       n = nodes[static_cast<size_t>(n)].parent, ++guard)
    path = path.empty() ? nodes[static_cast<size_t>(n)].name : nodes[static_cast<size_t>(n)].name + "/" + path;
  return path;
}

namespace {

// The "none" value -1 is out of range here, so callers that allow it test for it first.
bool in_range(int i, size_t n) { return i >= 0 && static_cast<size_t>(i) < n; }

// Optional vertex data is either absent, as an empty list, or has one entry per position. The
// first problem found is returned, with where as its prefix.
Status validate_mesh(const ModelMesh& m, size_t materials, const std::string& where) {
  if (!m.mesh) return Error{where + ": has no geometry"};
  const Mesh& g = *m.mesh;
  const size_t n = g.positions.size();
  if (!g.normals.empty() && g.normals.size() != n) return Error{where + ": normals do not match the positions"};
  if (!g.uvs.empty() && g.uvs.size() != n) return Error{where + ": texture coordinates do not match the positions"};
  // Joints and weights come together or not at all; the writer emits both whenever joints exist.
  if (g.joints.size() != g.weights.size() || (!g.joints.empty() && g.joints.size() != n))
    return Error{where + ": joints and weights do not match the positions"};
  if (g.indices.size() % 3 != 0) return Error{where + ": indices are not whole triangles"};
  for (uint32_t i : g.indices)
    if (i >= n) return Error{where + ": an index points past the vertices"};
  for (const Mesh::SubMesh& s : g.submeshes)
    if (s.first_index + static_cast<size_t>(s.index_count) > g.indices.size() || s.index_count % 3 != 0)
      return Error{where + ": a submesh lies outside the indices"};
  // A mesh without submeshes is drawn as one piece and may have one material. Fewer materials than
  // submeshes is allowed.
  if (m.materials.size() > std::max<size_t>(g.submeshes.size(), 1))
    return Error{where + ": more materials than submeshes"};
  // Unlike a node's references, -1 is refused here, because own_materials() indexes with these
  // values directly.
  for (int mat : m.materials)
    if (!in_range(mat, materials)) return Error{where + ": material index out of range"};
  return {};
}

}  // namespace

Status ModelData::validate() const {
  for (size_t i = 0; i < nodes.size(); ++i) {
    const ModelNode& n = nodes[i];
    const std::string where = "node " + std::to_string(i) + " \"" + n.name + "\"";
    if (n.parent != -1 && !in_range(n.parent, nodes.size())) return Error{where + ": parent index out of range"};
    if (n.mesh != -1 && !in_range(n.mesh, meshes.size())) return Error{where + ": mesh index out of range"};
    if (n.skin != -1 && !in_range(n.skin, skins.size())) return Error{where + ": skin index out of range"};
    // Vertex joints index the skin's joint list, not the nodes, so they can be checked only where
    // a node pairs a mesh with a skin. Meshes are validated further down, hence the test for
    // missing geometry.
    if (n.mesh != -1 && n.skin != -1 && meshes[static_cast<size_t>(n.mesh)].mesh) {
      const size_t joints = skins[static_cast<size_t>(n.skin)].joints.size();
      for (const auto& j : meshes[static_cast<size_t>(n.mesh)].mesh->joints)
        for (uint16_t k : j)
          if (k >= joints)
            return Error{where + ": a vertex names joint " + std::to_string(k) + " of a skin with " +
                         std::to_string(joints)};
    }
    // Walking up must reach a root within the node count, else the parents form a cycle.
    int up = n.parent;
    // Ancestors later in the list have not had their own check yet, so the range is tested on each
    // step. With two nodes that are each other's parent, steps reaches 3, exceeds the node count
    // of 2 and ends the walk.
    for (size_t steps = 0; up >= 0; ++steps) {
      if (steps > nodes.size() || !in_range(up, nodes.size())) return Error{where + ": its parents form a cycle"};
      up = nodes[static_cast<size_t>(up)].parent;
    }
  }
  for (size_t i = 0; i < meshes.size(); ++i)
    if (auto mesh = validate_mesh(meshes[i], materials.size(), "mesh " + std::to_string(i) + " \"" + meshes[i].name + "\"");
        !mesh)
      return mesh;
  for (size_t i = 0; i < skins.size(); ++i) {
    const ModelSkin& s = skins[i];
    const std::string where = "skin " + std::to_string(i);
    for (int j : s.joints)
      if (!in_range(j, nodes.size())) return Error{where + ": joint index out of range"};
    // An empty list is allowed and stands for identity matrices.
    if (!s.inverse_bind.empty() && s.inverse_bind.size() != s.joints.size())
      return Error{where + ": one inverse bind matrix per joint is needed"};
    if (s.skeleton != -1 && !in_range(s.skeleton, nodes.size())) return Error{where + ": skeleton index out of range"};
  }
  for (size_t i = 0; i < materials.size(); ++i)
    if (materials[i].texture != -1 && !in_range(materials[i].texture, images.size()))
      return Error{"material " + std::to_string(i) + ": image index out of range"};
  for (size_t i = 0; i < images.size(); ++i) {
    const auto& t = images[i].texture;
    // Sizes are tested for sign before the cast, and the cast on width carries the product in
    // size_t. A 2 by 3 image must hold 2 * 3 * 4 = 24 bytes.
    if (!t || t->width <= 0 || t->height <= 0 || t->rgba.size() != static_cast<size_t>(t->width) * t->height * 4)
      return Error{"image " + std::to_string(i) + ": pixels do not match its size"};
  }
  for (size_t i = 0; i < animations.size(); ++i)
    for (const ModelChannel& c : animations[i].channels) {
      const std::string where = "animation \"" + animations[i].name + "\"";
      if (!in_range(c.node, nodes.size())) return Error{where + ": channel node out of range"};
      if (c.times.size() != c.values.size()) return Error{where + ": key times and values differ in number"};
      // Equal neighbouring times pass; only a decrease is refused.
      if (!std::is_sorted(c.times.begin(), c.times.end())) return Error{where + ": key times decrease"};
    }
  return {};
}

// If several clips have the same name, the first in file order is returned; with no match the
// result is null.
std::shared_ptr<AnimationClip> Model::clip(const std::string& name) const {
  for (const auto& c : clips)
    if (c->name == name) return c;
  return nullptr;
}

// Takes over the data and keeps it in the Model, since instantiate_model() still needs its nodes,
// meshes and skins.
std::shared_ptr<Model> Model::from_data(ModelData data, const std::string& name) {
  auto m = std::make_shared<Model>();
  m->asset_name = name;
  m->data = std::move(data);
  // Read from m->data from here on: the parameter has been moved from.
  for (const ModelMaterial& src : m->data.materials) {
    auto mat = std::make_shared<Material>();
    mat->asset_name = src.name;
    mat->set_color("_Color", src.base_color);
    if (src.texture >= 0) mat->set_main_texture(m->data.images[static_cast<size_t>(src.texture)].texture);
    m->materials.push_back(std::move(mat));
  }
  // Every clip names the same nodes: their paths are built once.
  std::vector<std::string> paths(m->data.nodes.size());
  for (size_t i = 0; i < paths.size(); ++i) paths[i] = m->data.node_path(static_cast<int>(i));
  // An index outside the table goes to node_path(), which yields an empty path instead of reading
  // past the end.
  auto path_of = [&](int node) { return in_range(node, paths.size()) ? paths[static_cast<size_t>(node)] : m->data.node_path(node); };
  for (const ModelAnimation& a : m->data.animations) {
    auto clip = std::make_shared<AnimationClip>();
    clip->name = a.name;
    // The clip "walk" of "hero.glb" becomes "hero.glb#walk", which tells it apart from a "walk" in
    // a file of another name.
    clip->asset_name = name + "#" + a.name;
    clip->bones.reserve(a.channels.size());
    for (const ModelChannel& ch : a.channels)
      clip->bones.push_back({path_of(ch.node), ch.property, ch.interpolation, ch.times, ch.values});
    clip->fit_length();
    m->clips.push_back(std::move(clip));
  }
  return m;
}

Result<std::shared_ptr<Model>> load_model_file(const std::filesystem::path& file) {
  auto data = read_model(file);
  if (!data) return Error{data.error()};
  // The asset name is the file name without its directories, so files of the same name in
  // different folders share it.
  return Model::from_data(std::move(*data), file.filename().string());
}

// Returns the first mesh of the file and ignores the rest. Node transforms are not applied here,
// so the vertices stay in the mesh's own space.
Result<std::shared_ptr<Mesh>> load_mesh_file(const std::filesystem::path& file) {
  auto data = read_model(file);
  if (!data) return Error{data.error()};
  if (data->meshes.empty() || !data->meshes.front().mesh) return Error{file.string() + ": the model has no mesh"};
  return data->meshes.front().mesh;
}

namespace {

// Components made through the registry carry their type, so scenes and traces can name them.
template <class T>
T* add_registered(GameObject& obj, const char* type) {
  // The registry may return nothing or a component of another type. The dynamic_cast is done
  // before ownership moves, which makes the static_cast valid; otherwise the component is added
  // directly by its C++ type.
  if (auto c = TypeRegistry::global().create(type))
    if (dynamic_cast<T*>(c.get())) return static_cast<T*>(obj.add_component(std::move(c)));
  return obj.add_component<T>();
}

// Clones the materials so that a renderer does not hold the ones stored in the Model. The order
// follows the mesh's list, whose entries belong to its submeshes by position.
std::vector<std::shared_ptr<Material>> own_materials(const Model& model, const ModelMesh& mesh) {
  std::vector<std::shared_ptr<Material>> out;
  for (int i : mesh.materials) out.push_back(model.materials[static_cast<size_t>(i)]->clone());
  return out;
}

// The node must have a mesh, and objects must already be filled for all nodes, because a joint can
// be any node of the model.
void add_renderer(const Model& model, const ModelNode& node, GameObject& obj, const std::vector<GameObject*>& objects) {
  const ModelMesh& mesh = model.data.meshes[static_cast<size_t>(node.mesh)];
  if (node.skin < 0) {
    auto* r = add_registered<MeshRenderer>(obj, "MeshRenderer");
    r->mesh = mesh.mesh;
    r->materials = own_materials(model, mesh);
    return;
  }
  const ModelSkin& skin = model.data.skins[static_cast<size_t>(node.skin)];
  auto* r = add_registered<SkinnedMeshRenderer>(obj, "SkinnedMeshRenderer");
  r->mesh = mesh.mesh;
  r->materials = own_materials(model, mesh);
  // Bones keep the order of skin.joints: vertex joint numbers and the inverse bind matrices both
  // refer to positions in that list.
  for (int j : skin.joints) r->bones.push_back(objects[static_cast<size_t>(j)]);
  r->inverse_bind = skin.inverse_bind;
  // Fills in missing matrices: a skin of 20 joints and no inverse binds gets 20 identities.
  r->inverse_bind.resize(skin.joints.size(), Mat4::identity());
  // The skeleton node is optional; without it the first joint serves as root, and a skin with no
  // joints gets a null root bone.
  const int root = skin.skeleton >= 0 ? skin.skeleton : (skin.joints.empty() ? -1 : skin.joints.front());
  r->root_bone = root >= 0 ? objects[static_cast<size_t>(root)] : nullptr;
}

}  // namespace

// Returns the objects placed directly under parent. The list is empty if parent is not in a scene
// or an object cannot be made, but also for a model without nodes.
std::vector<GameObject*> instantiate_model(const Model& model, GameObject& parent) {
  const auto& nodes = model.data.nodes;
  std::vector<GameObject*> objects(nodes.size(), nullptr);
  std::vector<GameObject*> roots;
  Scene* scene = parent.scene();
  // Parents before children, keeping the file's sibling order.
  std::function<GameObject*(size_t)> make = [&](size_t i) -> GameObject* {
    // Already made as the ancestor of an earlier node. If node 0 has parent 2, make(0) creates 2
    // and then 0, and the loop's later call for 2 ends here.
    if (objects[i]) return objects[i];
    const ModelNode& n = nodes[i];
    // The recursion ends only because parents form no cycle; a cycle would recurse without end.
    GameObject* up = n.parent >= 0 ? make(static_cast<size_t>(n.parent)) : &parent;
    GameObject* o = scene ? scene->create_object(n.name, up) : nullptr;
    if (!o) return nullptr;
    o->local_position = n.translation;
    o->local_rotation = n.rotation;
    o->local_scale = n.scale;
    if (n.parent < 0) roots.push_back(o);
    return objects[i] = o;
  };
  for (size_t i = 0; i < nodes.size(); ++i)
    if (!make(i)) return {};
  // Renderers wait until all objects exist, since a skin may name joints that come after its node.
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].mesh >= 0) add_renderer(model, nodes[i], *objects[i], objects);
  return roots;
}

void install_model_hook() {
  SceneLoader::set_model_hook([](GameObject& obj, const std::string& path, AssetStore& assets) -> Status {
    // Done before the load so that the loaders are registered with this store by the time the
    // model is asked for.
    register_animation_loaders(assets);
    auto model = assets.load<Model>(path);
    if (!model) return Error{model.error()};
    // Checked here to give a reason: instantiate_model() would just return an empty list, and its
    // result is not looked at.
    if (!obj.scene()) return Error{path + ": the object is not in a scene"};
    instantiate_model(**model, obj);
    return {};
  });
}

}  // namespace engine

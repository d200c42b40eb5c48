// glTF 2.0 models (.glb and .gltf): reading, writing and instancing into a scene.
//
// ModelData is the plain form of a model: nodes (names kept exactly), meshes with one
// submesh per material slot, skins, materials, images and animations. The reader fills
// it from a file; the writer turns one into a file; instancing builds objects from it.
// ModelData holds the runtime's left-handed coordinates; files hold glTF's right-handed ones.
// Reading and writing mirror X (and the triangle winding), so files open the right way
// round in other glTF tools and a written model reads back unchanged.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/assets.h"
#include "engine/math.h"

namespace engine {

struct Mesh;
class Material;
class GameObject;

struct ModelNode {
  std::string name;
  int parent = -1;  // node index, -1 for a root of the scene
  Vec3 translation;
  Quat rotation;
  Vec3 scale = Vec3::one();
  int mesh = -1;  // index into meshes
  int skin = -1;  // index into skins (with a mesh: a skinned renderer)
};

struct ModelMesh {
  std::string name;
  std::shared_ptr<Mesh> mesh;  // positions, normals, uvs, joints/weights, indices, submeshes
  std::vector<int> materials;  // material index of each submesh, in order
};

struct ModelSkin {
  std::string name;
  std::vector<int> joints;         // node indexes, in the order of the mesh's joint numbers
  std::vector<Mat4> inverse_bind;  // one per joint (identity when empty)
  int skeleton = -1;               // root node of the skeleton, optional
};

struct ModelMaterial {
  std::string name;
  Color base_color = Color::white();
  int texture = -1;  // image index of the base color texture
};

struct ModelImage {
  std::string name;
  std::shared_ptr<Texture> texture;  // RGBA pixels
};

struct ModelChannel {
  int node = 0;
  CurveProperty property = CurveProperty::Translation;
  Interpolation interpolation = Interpolation::Linear;
  std::vector<float> times;
  std::vector<Vec4> values;  // xyz for translation and scale, xyzw for rotation
};

struct ModelAnimation {
  std::string name;
  std::vector<ModelChannel> channels;
};

struct ModelData {
  std::vector<ModelNode> nodes;
  std::vector<ModelMesh> meshes;
  std::vector<ModelSkin> skins;
  std::vector<ModelMaterial> materials;
  std::vector<ModelImage> images;
  std::vector<ModelAnimation> animations;

  // "A/B/C": the node's path from its scene root, names joined by "/".
  std::string node_path(int node) const;
  // Problems that make the data unusable (bad indexes, mismatched arrays).
  Status validate() const;
};

// Writes .glb (binary, everything embedded) or .gltf (JSON with embedded buffers and images)
// by the file's extension. The error names the file and the problem.
Status write_gltf(const ModelData& model, const std::filesystem::path& file);
// Reads .glb or .gltf. The error names the file and the problem.
Result<ModelData> read_gltf(const std::filesystem::path& file);
// Reads a model as read_gltf does, through the build's decoded models (see decode_image in
// engine/assets.h): a file whose bytes have an entry loads from it without parsing. While the
// build keeps decoded images, it keeps the model's entry as well.
Result<ModelData> read_model(const std::filesystem::path& file);

// A loaded model: its data plus the shared runtime pieces made from it once.
class Model : public Asset {
 public:
  ModelData data;
  std::vector<std::shared_ptr<Material>> materials;  // one per model material
  std::vector<std::shared_ptr<AnimationClip>> clips;  // one per animation; curve paths from the node tree

  std::shared_ptr<AnimationClip> clip(const std::string& name) const;
  static std::shared_ptr<Model> from_data(ModelData data, const std::string& name);
};

Result<std::shared_ptr<Model>> load_model_file(const std::filesystem::path& file);
// The first mesh of a glTF file, as a mesh asset (a MeshCollider's "mesh" in scene data).
Result<std::shared_ptr<Mesh>> load_mesh_file(const std::filesystem::path& file);

// Builds the model's node tree below `parent` (names kept), with skinned and plain mesh
// renderers whose materials are this instance's own copies. Returns the created roots.
std::vector<GameObject*> instantiate_model(const Model& model, GameObject& parent);

// Makes scene entries with "model": "models/x.glb" instantiate that model below the entry's object.
void install_model_hook();

}  // namespace engine

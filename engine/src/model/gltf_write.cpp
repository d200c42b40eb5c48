// glTF 2.0 writing: ModelData into one buffer with accessors; images as embedded PNG.
#include <cstring>
#include <limits>

#include <stb_image_write.h>

#include "engine/model/model.h"
#include "engine/render/render.h"
#include "gltf_include.h"
#include "handedness.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Turns a ModelData into a glTF file: the class builds the document in memory, and write_gltf()
// checks the input and saves the result. The passes append to one shared document, and their
// vertex, index, key and PNG bytes go through view() into its single buffer. Items are written in
// the model's order, which lets the model's own node, mesh, skin, material and image indices serve
// as glTF indices unchanged. Positions, normals, transforms and keys are mirrored through
// handedness on the way out. The passes index without checks, so the model must have passed
// validate().
class Writer {
 public:
  explicit Writer(const ModelData& m) : m_(m) { g_.buffers.emplace_back(); }

  tinygltf::Model build() {
    g_.asset.version = "2.0";
    g_.asset.generator = "dinoar engine";
    images();
    materials();
    meshes();
    nodes();
    skins();
    animations();
    // glTF does not allow a zero-length buffer, so a model of bare nodes gets none. This must
    // follow the last pass, because data() reaches into buffers[0].
    if (data().empty()) g_.buffers.clear();
    // A member is not moved on return by itself. g_ is left moved-from, so build() can run once
    // per Writer.
    return std::move(g_);
  }

 private:
  std::vector<unsigned char>& data() { return g_.buffers[0].data; }

  // Appends the bytes and returns the index of a new view over them. The start is padded to a
  // multiple of 4, as accessors of 4-byte components need: after 6 bytes, two zeros go in and the
  // view starts at offset 8. The padding belongs to no view. bytes must not point into the buffer,
  // which may reallocate as it grows.
  int view(const void* bytes, size_t size, int target) {
    while (data().size() % 4) data().push_back(0);
    tinygltf::BufferView v;
    v.buffer = 0;
    v.byteOffset = data().size();
    v.byteLength = size;
    v.target = target;
    const auto* p = static_cast<const unsigned char*>(bytes);
    data().insert(data().end(), p, p + size);
    g_.bufferViews.push_back(v);
    return static_cast<int>(g_.bufferViews.size() - 1);
  }

  // count is in elements and elem_size covers a whole element, so 10 vec3 floats take 10 * 12 =
  // 120 bytes. Elements must be tightly packed, since the view sets no stride.
  int accessor(const void* bytes, size_t count, int comp_type, int type, size_t elem_size, int target,
               std::vector<double> mn = {}, std::vector<double> mx = {}) {
    tinygltf::Accessor a;
    a.bufferView = view(bytes, count * elem_size, target);
    a.componentType = comp_type;
    a.type = type;
    a.count = count;
    a.minValues = std::move(mn);
    a.maxValues = std::move(mx);
    g_.accessors.push_back(a);
    return static_cast<int>(g_.accessors.size() - 1);
  }

  // v holds its elements end to end, so its size must be a multiple of comps: 12 floats with comps
  // 3 give 4 elements. Bounds are asked for on positions and key times, where glTF requires min
  // and max.
  int floats(const std::vector<float>& v, int comps, int type, int target, bool bounds = false) {
    std::vector<double> mn, mx;
    if (bounds && !v.empty()) {
      mn.assign(static_cast<size_t>(comps), std::numeric_limits<double>::max());
      mx.assign(static_cast<size_t>(comps), std::numeric_limits<double>::lowest());
      for (size_t i = 0; i < v.size(); ++i) {
        // The remainder picks the component: with comps 3, v[7] is the y of the third element, as
        // 7 % 3 = 1.
        const size_t c = i % static_cast<size_t>(comps);
        mn[c] = std::min(mn[c], double(v[i]));
        mx[c] = std::max(mx[c], double(v[i]));
      }
    }
    return accessor(v.data(), v.size() / static_cast<size_t>(comps), TINYGLTF_COMPONENT_TYPE_FLOAT, type,
                    sizeof(float) * static_cast<size_t>(comps), target, mn, mx);
  }

  static void png_sink(void* ctx, void* bytes, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(ctx);
    const auto* p = static_cast<const unsigned char*>(bytes);
    // Appending rather than assigning keeps the output whole even if it arrives in several calls.
    out->insert(out->end(), p, p + size);
  }

  void images() {
    for (const ModelImage& im : m_.images) {
      std::vector<unsigned char> png;
      const Texture& t = *im.texture;
      // Rows have no gaps, so the stride is four bytes per pixel: 64 for a width of 16.
      stbi_write_png_to_func(&png_sink, &png, t.width, t.height, 4, t.rgba.data(), t.width * 4);
      tinygltf::Image gi;
      gi.name = im.name;
      gi.mimeType = "image/png";
      gi.bufferView = view(png.data(), png.size(), 0);
      g_.images.push_back(gi);
      // One texture per image keeps both lists in step, so materials() can use an image index as a
      // texture index.
      tinygltf::Texture tex;
      tex.source = static_cast<int>(g_.images.size() - 1);
      g_.textures.push_back(tex);
    }
  }

  void materials() {
    for (const ModelMaterial& mm : m_.materials) {
      tinygltf::Material gm;
      gm.name = mm.name;
      gm.pbrMetallicRoughness.baseColorFactor = {mm.base_color.r, mm.base_color.g, mm.base_color.b, mm.base_color.a};
      // A model's -1 for "no texture" is also tinygltf's value for an absent one.
      gm.pbrMetallicRoughness.baseColorTexture.index = mm.texture;
      // glTF's default is 1, which would make the material fully metallic.
      gm.pbrMetallicRoughness.metallicFactor = 0;
      g_.materials.push_back(gm);
    }
  }

  void meshes() {
    for (const ModelMesh& mm : m_.meshes) {
      const Mesh& mesh = *mm.mesh;
      // The primitives of a mesh share these vertex accessors; only the indices are split by
      // submesh.
      std::map<std::string, int> attributes;
      std::vector<float> v;
      for (const Vec3& p : mesh.positions) {
        const Vec3 f = handedness::point(p);
        v.insert(v.end(), {f.x, f.y, f.z});
      }
      attributes["POSITION"] = floats(v, 3, TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER, true);
      if (!mesh.normals.empty()) {
        v.clear();
        // A normal mirrors just like a point, because a reflection is its own inverse transpose.
        for (const Vec3& n : mesh.normals) {
          const Vec3 f = handedness::point(n);
          v.insert(v.end(), {f.x, f.y, f.z});
        }
        attributes["NORMAL"] = floats(v, 3, TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER);
      }
      if (!mesh.uvs.empty()) {
        v.clear();
        for (const Vec2& t : mesh.uvs) v.insert(v.end(), {t.x, t.y});
        attributes["TEXCOORD_0"] = floats(v, 2, TINYGLTF_TYPE_VEC2, TINYGLTF_TARGET_ARRAY_BUFFER);
      }
      if (!mesh.joints.empty()) {
        // Copied straight from memory, so an entry must be four packed uint16_t. The numbers index
        // the skin's joint list and need no mirroring.
        attributes["JOINTS_0"] = accessor(mesh.joints.data(), mesh.joints.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                          TINYGLTF_TYPE_VEC4, sizeof(uint16_t) * 4, TINYGLTF_TARGET_ARRAY_BUFFER);
        v.clear();
        for (const Vec4& w : mesh.weights) v.insert(v.end(), {w.x, w.y, w.z, w.w});
        attributes["WEIGHTS_0"] = floats(v, 4, TINYGLTF_TYPE_VEC4, TINYGLTF_TARGET_ARRAY_BUFFER);
      }
      tinygltf::Mesh gm;
      gm.name = mm.name;
      std::vector<Mesh::SubMesh> subs = mesh.submeshes;
      // A mesh without submeshes becomes one primitive over all its indices.
      if (subs.empty()) subs.push_back({0, static_cast<uint32_t>(mesh.indices.size())});
      for (size_t s = 0; s < subs.size(); ++s) {
        tinygltf::Primitive p;
        p.attributes = attributes;
        p.mode = TINYGLTF_MODE_TRIANGLES;
        // The winding is flipped on a copy, which leaves the caller's mesh as it was. A triangle
        // 0, 1, 2 goes out as 0, 2, 1.
        std::vector<uint32_t> tris(mesh.indices.begin() + subs[s].first_index,
                                   mesh.indices.begin() + subs[s].first_index + subs[s].index_count);
        handedness::flip_winding(tris, 0, tris.size());
        p.indices = accessor(tris.data(), tris.size(),
                             TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR, sizeof(uint32_t),
                             TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        // Submeshes past the end of the material list get none: with 3 submeshes and 1 material,
        // the last two have -1.
        p.material = s < mm.materials.size() ? mm.materials[s] : -1;
        gm.primitives.push_back(p);
      }
      g_.meshes.push_back(gm);
    }
  }

  void nodes() {
    tinygltf::Scene scene;
    for (size_t i = 0; i < m_.nodes.size(); ++i) {
      const ModelNode& n = m_.nodes[i];
      tinygltf::Node gn;
      gn.name = n.name;
      const Vec3 t = handedness::point(n.translation);
      const Quat r = handedness::rotation(n.rotation);
      gn.translation = {t.x, t.y, t.z};
      gn.rotation = {r.x, r.y, r.z, r.w};
      gn.scale = {n.scale.x, n.scale.y, n.scale.z};
      gn.mesh = n.mesh;
      gn.skin = n.skin;
      g_.nodes.push_back(gn);
      if (n.parent < 0) scene.nodes.push_back(static_cast<int>(i));
    }
    // Children need a second pass, because a parent may come later in the list than its child.
    for (size_t i = 0; i < m_.nodes.size(); ++i)
      if (m_.nodes[i].parent >= 0) g_.nodes[static_cast<size_t>(m_.nodes[i].parent)].children.push_back(static_cast<int>(i));
    g_.scenes.push_back(scene);
    g_.defaultScene = 0;
  }

  void skins() {
    for (const ModelSkin& s : m_.skins) {
      tinygltf::Skin gs;
      gs.name = s.name;
      gs.joints = s.joints;
      gs.skeleton = s.skeleton;
      // Without this accessor glTF takes the matrices as identity, which is also how
      // add_renderer() fills in missing ones.
      if (!s.inverse_bind.empty()) {
        std::vector<float> v;
        for (const Mat4& m : s.inverse_bind) {
          const Mat4 f = handedness::matrix(m);
          v.insert(v.end(), f.m, f.m + 16);
        }
        gs.inverseBindMatrices = floats(v, 16, TINYGLTF_TYPE_MAT4, 0);
      }
      g_.skins.push_back(gs);
    }
  }

  static const char* path_name(CurveProperty p) {
    switch (p) {
      case CurveProperty::Translation: return "translation";
      case CurveProperty::Rotation: return "rotation";
      case CurveProperty::Scale: return "scale";
    }
    // Matches animations(), which mirrors and packs anything but a rotation or scale as a
    // translation.
    return "translation";
  }

  void animations() {
    for (const ModelAnimation& a : m_.animations) {
      tinygltf::Animation ga;
      ga.name = a.name;
      for (const ModelChannel& c : a.channels) {
        tinygltf::AnimationSampler s;
        s.input = floats(c.times, 1, TINYGLTF_TYPE_SCALAR, 0, true);
        const bool rot = c.property == CurveProperty::Rotation;
        std::vector<float> v;
        for (const Vec4& key : c.values) {
          const Vec4 e = handedness::key(key, rot, c.property == CurveProperty::Scale);
          v.insert(v.end(), {e.x, e.y, e.z});
          // Key values are stored as Vec4, but w means something for rotations alone; glTF expects
          // three components for the other paths.
          if (rot) v.push_back(e.w);
        }
        s.output = floats(v, rot ? 4 : 3, rot ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3, 0);
        s.interpolation = c.interpolation == Interpolation::Step ? "STEP" : "LINEAR";
        ga.samplers.push_back(s);
        tinygltf::AnimationChannel ch;
        // Samplers are not shared between channels, so a channel and its sampler have the same
        // index.
        ch.sampler = static_cast<int>(ga.samplers.size() - 1);
        ch.target_node = c.node;
        ch.target_path = path_name(c.property);
        ga.channels.push_back(ch);
      }
      g_.animations.push_back(ga);
    }
  }

  // Held by reference: the model must outlive the Writer.
  const ModelData& m_;
  tinygltf::Model g_;
};

}  // namespace

Status write_gltf(const ModelData& model, const fs::path& file) {
  std::string ext = file.extension().string();
  // The cast matters: std::tolower is undefined for negative char values. With it, "Hero.GLB" is
  // accepted too.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".glb" && ext != ".gltf") return Error{file.string() + ": expected a .glb or .gltf file name"};
  if (auto valid = model.validate(); !valid) return Error{file.string() + ": " + valid.error()};
  std::error_code ec;
  // The error code keeps this from throwing. If the directory cannot be made, the write below
  // fails and reports it.
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  tinygltf::Model g = Writer(model).build();
  tinygltf::TinyGLTF writer;
  const bool binary = ext == ".glb";
  // Images and buffers are embedded in both formats, so the result is one file: indented JSON for
  // .gltf, a binary container for .glb.
  if (!writer.WriteGltfSceneToFile(&g, file.string(), true, true, !binary, binary))
    return Error{file.string() + ": cannot be written"};
  return {};
}

}  // namespace engine

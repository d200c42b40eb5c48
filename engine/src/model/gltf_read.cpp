// glTF 2.0 reading: tinygltf parses, this file checks every index and range it uses and
// turns the result into ModelData.
#include <stb_image.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "engine/json_file.h"
#include "engine/model/model.h"
#include "engine/render/render.h"
#include "gltf_include.h"
#include "handedness.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Raised for a problem in the file's content; caught once at the top.
struct BadModel {
  std::string what;
};

// Being noreturn lets component_value end in a call to it without returning a value.
[[noreturn]] void bad(std::string what) { throw BadModel{std::move(what)}; }

// External resources (buffers, images) must sit next to the model or below its folder.
struct Sandbox {
  // Has to be canonical, because allows compares it with a canonical path; read_gltf builds it
  // that way.
  fs::path folder;
  // Resolves ".." and links first and then compares whole path components. With folder /m/a the
  // path /m/ab/x is refused, which a plain text prefix test would accept. A path that cannot be
  // resolved is refused as well.
  bool allows(const std::string& abs) const {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(abs, ec);
    if (ec) return false;
    auto f = folder.begin(), q = p.begin();
    for (; f != folder.end(); ++f, ++q)
      if (q == p.end() || *f != *q) return false;
    return true;
  }
};

// Existence is answered truthfully so that reading, which checks the folder, names the problem.
bool sandbox_exists(const std::string& abs, void*) { return tinygltf::FileExists(abs, nullptr); }

// user is the Sandbox that read_gltf registers with the callbacks. The message is appended to err
// with a newline, and read_gltf strips trailing ones.
bool sandbox_read(std::vector<unsigned char>* out, std::string* err, const std::string& abs, void* user) {
  if (!static_cast<Sandbox*>(user)->allows(abs)) {
    if (err) *err += "\"" + abs + "\" lies outside the model's folder\n";
    return false;
  }
  return tinygltf::ReadWholeFile(out, err, abs, nullptr);
}

// Returns the path untouched, so nothing like ~ or a variable in a file's URI is expanded.
std::string expand_plain(const std::string& p, void*) { return p; }

// Copies a parsed glTF document into a ModelData, converting it to the engine's handedness on the
// way. Each step throws BadModel through bad at the first problem, so a half-filled out_ is
// dropped with the object. The document is held by reference and must outlive the converter, and
// convert is good for one call because it moves the result out.
class Converter {
 public:
  explicit Converter(const tinygltf::Model& g) : g_(g) {}

  ModelData convert() {
    // Materials come before meshes: default_material appends its entry behind the file's own,
    // whose indices then stay as the file numbers them.
    images();
    materials();
    nodes();
    meshes();
    skins();
    animations();
    return std::move(out_);
  }

 private:
  // Also refuses negative indices. An optional reference is -1 when absent, so callers test for
  // that before coming here where absence is allowed.
  template <class V>
  const typename V::value_type& at(const V& v, int i, const std::string& what) const {
    if (i < 0 || static_cast<size_t>(i) >= v.size()) bad(what + " index " + std::to_string(i) + " out of range");
    return v[static_cast<size_t>(i)];
  }

  // An accessor's elements, checked against its buffer before anything is allocated.
  struct Elements {
    const unsigned char* first = nullptr;  // nullptr: every element is zero
    size_t count = 0, stride = 0, component_size = 0;
    int components = 0, component_type = 0;
    bool normalized = false;
    size_t values() const { return count * static_cast<size_t>(components); }
    // Finds one number in the flattened accessor: with 3 components, value 7 is component 1 of
    // element 2. Needs first to be set.
    const unsigned char* at(size_t value) const {
      const size_t e = value / static_cast<size_t>(components), c = value % static_cast<size_t>(components);
      return first + e * stride + c * component_size;
    }
  };

  // Turns an accessor index into a checked pointer, stride and count. The later reads do no bounds
  // tests of their own, so the range check here has to cover the last byte they touch.
  Elements elements(int accessor, const std::string& what) const {
    const auto& a = at(g_.accessors, accessor, what + " accessor");
    if (a.sparse.isSparse) bad(what + ": sparse accessors are not supported");
    Elements el;
    el.components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
    const int csize = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
    if (el.components <= 0 || csize <= 0) bad(what + ": unknown accessor type");
    el.component_size = static_cast<size_t>(csize);
    el.component_type = a.componentType;
    el.normalized = a.normalized;
    el.count = a.count;
    const size_t elem = static_cast<size_t>(el.components) * el.component_size;
    if (a.bufferView < 0) {
      // Without data every element reads as zero; a count that no file could back is refused.
      if (a.count > (size_t{1} << 24)) bad(what + ": accessor without data is too large");
      return el;
    }
    const auto& view = at(g_.bufferViews, a.bufferView, what + " buffer view");
    const auto& buf = at(g_.buffers, view.buffer, what + " buffer");
    el.stride = view.byteStride ? view.byteStride : elem;
    // Compared by subtraction, since byteOffset + byteLength from a file could wrap around.
    const bool view_fits = view.byteOffset <= buf.data.size() && view.byteLength <= buf.data.size() - view.byteOffset;
    const size_t room = view_fits && a.byteOffset <= view.byteLength ? view.byteLength - a.byteOffset : 0;
    // Elements fit when (count - 1) * stride + elem <= room, written without overflow.
    const bool fits = view_fits && a.byteOffset <= view.byteLength &&
                      (a.count == 0 || (elem <= room && (a.count - 1) <= (room - elem) / std::max<size_t>(el.stride, 1)));
    // Three vec3 floats at stride 16 need 2 * 16 + 12 = 44 bytes: with room 44, (44 - 12) / 16 = 2
    // covers count - 1; with room 43 the division gives 1 and the file is refused.
    if (!fits) bad(what + ": accessor reaches past the end of its buffer");
    // Points into the document's buffer and may be unaligned, which is why wider values are copied
    // out with memcpy.
    el.first = buf.data.data() + view.byteOffset + a.byteOffset;
    return el;
  }

  // Reads every element of an accessor as `comps` numbers (normalized integers scaled to 0..1).
  std::vector<float> read_floats(int accessor, int comps, const std::string& what) const {
    const Elements el = elements(accessor, what);
    if (el.components != comps) bad(what + ": expected " + std::to_string(comps) + " components per element");
    // Starts as zeros, which is already the answer for an accessor without data.
    std::vector<float> out(el.values());
    if (el.first)
      for (size_t i = 0; i < out.size(); ++i) out[i] = component_value(el.component_type, el.normalized, el.at(i), what);
    return out;
  }

  // Leaves the number of components to the caller; vertices compares the total with four joints
  // per vertex.
  std::vector<uint32_t> read_uints(int accessor, const std::string& what) const {
    const Elements el = elements(accessor, what);
    if (el.component_type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && el.component_type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
        el.component_type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
      bad(what + ": expected unsigned integers");
    std::vector<uint32_t> out(el.values());
    if (el.first)
      for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint_value(el.component_type, el.at(i));
    return out;
  }

  static uint32_t uint_value(int type, const unsigned char* p) {
    if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) return p[0];
    if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }

  static float component_value(int type, bool normalized, const unsigned char* p, const std::string& what) {
    switch (type) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: { float f; std::memcpy(&f, p, 4); return f; }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? p[0] / 255.0f : p[0];
      case TINYGLTF_COMPONENT_TYPE_BYTE: {
        const auto v = static_cast<int8_t>(p[0]);
        // Signed types have one more negative step: -128 / 127 is about -1.008 and is held at -1.
        return normalized ? std::max(v / 127.0f, -1.0f) : v;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t v; std::memcpy(&v, p, 2);
        return normalized ? v / 65535.0f : v;
      }
      case TINYGLTF_COMPONENT_TYPE_SHORT: {
        int16_t v; std::memcpy(&v, p, 2);
        return normalized ? std::max(v / 32767.0f, -1.0f) : v;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        uint32_t v; std::memcpy(&v, p, 4);
        return static_cast<float>(v);
      }
    }
    // Reached by types whose size is known to elements but which have no case above, such as
    // double.
    bad(what + ": unsupported component type " + std::to_string(type));
  }

  // load_image delivers 8-bit RGBA, and what tinygltf decodes itself is checked for the same
  // layout. Each image adds one entry or throws, so out_.images keeps the file's numbering, which
  // material textures rely on.
  void images() {
    for (size_t i = 0; i < g_.images.size(); ++i) {
      const auto& im = g_.images[i];
      if (im.width <= 0 || im.height <= 0 || im.image.empty()) bad("image " + std::to_string(i) + " could not be decoded");
      if (im.bits != 8 || im.component != 4) bad("image " + std::to_string(i) + ": only 8-bit images are supported");
      auto t = std::make_shared<Texture>();
      t->width = im.width;
      t->height = im.height;
      t->rgba = im.image;
      // Widened to size_t before multiplying, so large dimensions do not overflow int.
      if (t->rgba.size() != static_cast<size_t>(im.width) * im.height * 4) bad("image " + std::to_string(i) + ": pixel data is short");
      t->asset_name = im.name;
      out_.images.push_back({im.name, std::move(t)});
    }
  }

  void materials() {
    for (const auto& m : g_.materials) {
      ModelMaterial mm;
      mm.name = m.name;
      const auto& f = m.pbrMetallicRoughness.baseColorFactor;
      if (f.size() == 4) mm.base_color = {float(f[0]), float(f[1]), float(f[2]), float(f[3])};
      if (m.pbrMetallicRoughness.baseColorTexture.index >= 0)
        mm.texture = at(g_.textures, m.pbrMetallicRoughness.baseColorTexture.index, "material \"" + m.name + "\" texture").source;
      out_.materials.push_back(std::move(mm));
    }
  }

  // Splits a column-major matrix: column 3 is the translation, the lengths of the first three
  // columns are the scale, and what remains after dividing by them is the rotation. A length
  // cannot be negative, so neither can the scale.
  static void decompose(const std::vector<double>& m, ModelNode& n) {
    auto col = [&](int c) { return Vec3{float(m[c * 4]), float(m[c * 4 + 1]), float(m[c * 4 + 2])}; };
    n.translation = col(3);
    n.scale = {length(col(0)), length(col(1)), length(col(2))};
    Mat4 r;
    for (int c = 0; c < 3; ++c) {
      const Vec3 axis = n.scale[c] > 0 ? col(c) / n.scale[c] : Vec3{};
      r.at(0, c) = axis.x;
      r.at(1, c) = axis.y;
      r.at(2, c) = axis.z;
    }
    // Rotation matrix to quaternion (trace method).
    const float tr = r.at(0, 0) + r.at(1, 1) + r.at(2, 2);
    Quat q;
    // s is four times the quaternion component the branch solves for; choosing the branch by the
    // diagonal keeps it away from zero.
    if (tr > 0) {
      const float s = std::sqrt(tr + 1) * 2;
      q = {(r.at(2, 1) - r.at(1, 2)) / s, (r.at(0, 2) - r.at(2, 0)) / s, (r.at(1, 0) - r.at(0, 1)) / s, s / 4};
    } else if (r.at(0, 0) > r.at(1, 1) && r.at(0, 0) > r.at(2, 2)) {
      const float s = std::sqrt(1 + r.at(0, 0) - r.at(1, 1) - r.at(2, 2)) * 2;
      q = {s / 4, (r.at(0, 1) + r.at(1, 0)) / s, (r.at(0, 2) + r.at(2, 0)) / s, (r.at(2, 1) - r.at(1, 2)) / s};
    } else if (r.at(1, 1) > r.at(2, 2)) {
      const float s = std::sqrt(1 + r.at(1, 1) - r.at(0, 0) - r.at(2, 2)) * 2;
      q = {(r.at(0, 1) + r.at(1, 0)) / s, s / 4, (r.at(1, 2) + r.at(2, 1)) / s, (r.at(0, 2) - r.at(2, 0)) / s};
    } else {
      const float s = std::sqrt(1 + r.at(2, 2) - r.at(0, 0) - r.at(1, 1)) * 2;
      q = {(r.at(0, 2) + r.at(2, 0)) / s, (r.at(1, 2) + r.at(2, 1)) / s, s / 4, (r.at(1, 0) - r.at(0, 1)) / s};
    }
    n.rotation = q.normalized();
  }

  void nodes() {
    // Sized up front so that node i of the file is node i of the model, which parent, joint and
    // channel indices rely on.
    out_.nodes.resize(g_.nodes.size());
    for (size_t i = 0; i < g_.nodes.size(); ++i) {
      const auto& src = g_.nodes[i];
      ModelNode& n = out_.nodes[i];
      n.name = src.name.empty() ? "node" + std::to_string(i) : src.name;
      if (src.matrix.size() == 16) decompose(src.matrix, n);
      if (src.translation.size() == 3) n.translation = {float(src.translation[0]), float(src.translation[1]), float(src.translation[2])};
      if (src.rotation.size() == 4)
        n.rotation = Quat{float(src.rotation[0]), float(src.rotation[1]), float(src.rotation[2]), float(src.rotation[3])}.normalized();
      if (src.scale.size() == 3) n.scale = {float(src.scale[0]), float(src.scale[1]), float(src.scale[2])};
      n.translation = handedness::point(n.translation);
      n.rotation = handedness::rotation(n.rotation);
      n.mesh = src.mesh;
      n.skin = src.skin;
    }
    // A second pass, because a child may be listed before or after its parent.
    for (size_t i = 0; i < g_.nodes.size(); ++i)
      for (int c : g_.nodes[i].children) {
        ModelNode& child = const_cast<ModelNode&>(at(out_.nodes, c, "child node"));
        // parent is -1 until a node is claimed, so a second claim is refused, even from the same
        // parent, and so is a node naming itself.
        if (child.parent != -1 || static_cast<size_t>(c) == i) bad("node " + std::to_string(c) + " has more than one parent");
        child.parent = static_cast<int>(i);
      }
  }

  struct VertexBlock {
    size_t base = 0, count = 0;
  };
  using SharedVertices = std::map<std::map<std::string, int>, VertexBlock>;

  // Primitives that name the same attribute accessors (one per material) share one vertex block.
  void primitive(const tinygltf::Primitive& p, const std::string& where, Mesh& mesh, ModelMesh& mm,
                 SharedVertices& shared) {
    if (p.mode != -1 && p.mode != TINYGLTF_MODE_TRIANGLES) bad(where + ": only triangle primitives are supported");
    if (p.attributes.find("POSITION") == p.attributes.end()) bad(where + ": has no POSITION");
    // The attribute map itself is the key. Two primitives with equal maps and different materials
    // store their vertices once and get two submeshes over them.
    auto [it, added] = shared.try_emplace(p.attributes);
    if (added) it->second = vertices(p, where, mesh);
    triangles(p, where, it->second, mesh, mm);
  }

  // Appends one block to the mesh and returns where it lies. The normal, uv, joint and weight
  // arrays are either empty or as long as positions when this returns; pad sees to that.
  VertexBlock vertices(const tinygltf::Primitive& p, const std::string& where, Mesh& mesh) {
    auto pos = p.attributes.find("POSITION");
    const size_t base = mesh.positions.size();
    const auto positions = read_floats(pos->second, 3, where + " POSITION");
    const size_t n = positions.size() / 3;
    for (size_t i = 0; i < n; ++i)
      mesh.positions.push_back(handedness::point({positions[i * 3], positions[i * 3 + 1], positions[i * 3 + 2]}));
    auto attr = [&](const char* name) { auto it = p.attributes.find(name); return it == p.attributes.end() ? -1 : it->second; };
    auto count_check = [&](const std::vector<float>& v, int comps, const char* name) {
      if (v.size() != n * static_cast<size_t>(comps)) bad(where + " " + name + ": does not match POSITION");
    };
    if (int a = attr("NORMAL"); a >= 0) {
      auto v = read_floats(a, 3, where + " NORMAL");
      count_check(v, 3, "NORMAL");
      // If earlier blocks had no normals the array is still empty; with 100 vertices before this
      // block it grows to 100 entries first, so the new normals land beside their own positions.
      mesh.normals.resize(base);
      for (size_t i = 0; i < n; ++i) mesh.normals.push_back(handedness::point({v[i * 3], v[i * 3 + 1], v[i * 3 + 2]}));
    }
    if (int a = attr("TEXCOORD_0"); a >= 0) {
      auto v = read_floats(a, 2, where + " TEXCOORD_0");
      count_check(v, 2, "TEXCOORD_0");
      mesh.uvs.resize(base);
      for (size_t i = 0; i < n; ++i) mesh.uvs.push_back({v[i * 2], v[i * 2 + 1]});
    }
    const int ja = attr("JOINTS_0"), wa = attr("WEIGHTS_0");
    if ((ja >= 0) != (wa >= 0)) bad(where + ": JOINTS_0 and WEIGHTS_0 come together");
    if (ja >= 0) {
      auto j = read_uints(ja, where + " JOINTS_0");
      auto w = read_floats(wa, 4, where + " WEIGHTS_0");
      if (j.size() != n * 4) bad(where + " JOINTS_0: does not match POSITION");
      count_check(w, 4, "WEIGHTS_0");
      mesh.joints.resize(base);
      mesh.weights.resize(base);
      for (size_t i = 0; i < n; ++i) {
        std::array<uint16_t, 4> jj{};
        for (int k = 0; k < 4; ++k) {
          // Joint numbers are stored in 16 bits, so a 32-bit value is tested before it is
          // narrowed.
          if (j[i * 4 + k] > 0xFFFF) bad(where + " JOINTS_0: joint number too large");
          jj[static_cast<size_t>(k)] = static_cast<uint16_t>(j[i * 4 + k]);
        }
        mesh.joints.push_back(jj);
        mesh.weights.push_back({w[i * 4], w[i * 4 + 1], w[i * 4 + 2], w[i * 4 + 3]});
      }
    }
    pad(mesh);
    return {base, n};
  }

  void triangles(const tinygltf::Primitive& p, const std::string& where, VertexBlock block, Mesh& mesh, ModelMesh& mm) {
    const size_t base = block.base, n = block.count;
    Mesh::SubMesh sub;
    sub.first_index = static_cast<uint32_t>(mesh.indices.size());
    if (p.indices >= 0) {
      for (uint32_t i : read_uints(p.indices, where + " indices")) {
        // File indices count from the start of the block: with base 100, index 5 becomes 105. The
        // test is against the block's own count, so a primitive cannot reach into another block.
        if (i >= n) bad(where + ": an index points past the vertices");
        mesh.indices.push_back(static_cast<uint32_t>(base) + i);
      }
    } else {
      for (size_t i = 0; i < n; ++i) mesh.indices.push_back(static_cast<uint32_t>(base + i));
    }
    sub.index_count = static_cast<uint32_t>(mesh.indices.size()) - sub.first_index;
    if (sub.index_count % 3 != 0) bad(where + ": indices are not whole triangles");
    // Converting the handedness mirrors the geometry and with it the order of corners, so the
    // winding is turned back. Runs after the multiple-of-three check because it works on whole
    // triangles.
    handedness::flip_winding(mesh.indices, sub.first_index, sub.index_count);
    mesh.submeshes.push_back(sub);
    // Called for its range check alone; the returned material is not used.
    if (p.material >= 0) at(g_.materials, p.material, where + " material");
    // Pushed once per submesh, so materials[i] belongs to submeshes[i].
    mm.materials.push_back(p.material >= 0 ? p.material : default_material());
  }

  int default_material() {
    // Made on first use and shared by later primitives without a material.
    if (default_material_ < 0) {
      default_material_ = static_cast<int>(out_.materials.size());
      out_.materials.push_back({"Default", Color::white(), -1});
    }
    return default_material_;
  }

  // Attributes a primitive lacks are padded so every array matches the positions.
  static void pad(Mesh& m) {
    // An array that is still empty means no primitive so far had the attribute, and it stays
    // empty. Vertices added here without joints follow joint 0 with full weight.
    const size_t n = m.positions.size();
    if (!m.normals.empty()) m.normals.resize(n);
    if (!m.uvs.empty()) m.uvs.resize(n);
    if (!m.joints.empty()) {
      m.joints.resize(n);
      m.weights.resize(n, Vec4{1, 0, 0, 0});
    }
  }

  void meshes() {
    for (size_t i = 0; i < g_.meshes.size(); ++i) {
      const auto& src = g_.meshes[i];
      ModelMesh mm;
      mm.name = src.name;
      auto mesh = std::make_shared<Mesh>();
      mesh->asset_name = src.name;
      // One map per mesh, since a block's base is a position in that mesh's arrays.
      SharedVertices shared;
      for (size_t p = 0; p < src.primitives.size(); ++p)
        primitive(src.primitives[p], "mesh \"" + src.name + "\" primitive " + std::to_string(p), *mesh, mm, shared);
      // Needs the finished index list, and runs when no primitive brought normals.
      if (mesh->normals.empty()) mesh->recompute_normals();
      mesh->recompute_bounds();
      mm.mesh = std::move(mesh);
      out_.meshes.push_back(std::move(mm));
    }
  }

  void skins() {
    for (const auto& s : g_.skins) {
      ModelSkin sk;
      sk.name = s.name;
      sk.joints = s.joints;
      for (int j : sk.joints) at(g_.nodes, j, "skin \"" + s.name + "\" joint");
      sk.skeleton = s.skeleton;
      // Without the accessor inverse_bind stays empty; otherwise it has one matrix per joint, in
      // joint order.
      if (s.inverseBindMatrices >= 0) {
        auto m = read_floats(s.inverseBindMatrices, 16, "skin \"" + s.name + "\" inverse bind matrices");
        if (m.size() != sk.joints.size() * 16) bad("skin \"" + s.name + "\": one inverse bind matrix per joint is needed");
        for (size_t j = 0; j < sk.joints.size(); ++j) {
          Mat4 mat;
          // A straight copy of 16 floats, so Mat4::m has to be column-major as in glTF.
          std::memcpy(mat.m, m.data() + j * 16, sizeof(mat.m));
          sk.inverse_bind.push_back(handedness::matrix(mat));
        }
      }
      out_.skins.push_back(std::move(sk));
    }
  }

  void animations() {
    for (const auto& a : g_.animations) {
      ModelAnimation ma;
      ma.name = a.name;
      for (const auto& ch : a.channels) {
        ModelChannel c;
        const std::string where = "animation \"" + a.name + "\"";
        if (ch.target_path == "translation") c.property = CurveProperty::Translation;
        else if (ch.target_path == "rotation") c.property = CurveProperty::Rotation;
        else if (ch.target_path == "scale") c.property = CurveProperty::Scale;
        else continue;  // morph weights are not played
        // Checked after the property, so a channel that is skipped cannot reject the file.
        c.node = ch.target_node;
        at(g_.nodes, c.node, where + " target node");
        const auto& s = at(a.samplers, ch.sampler, where + " sampler");
        c.times = read_floats(s.input, 1, where + " times");
        const int comps = c.property == CurveProperty::Rotation ? 4 : 3;
        auto v = read_floats(s.output, comps, where + " values");
        // Cubic splines store in-tangent, value, out-tangent per key; the values are played linearly.
        const bool cubic = s.interpolation == "CUBICSPLINE";
        const size_t per_key = cubic ? 3 : 1;
        // Five translation keys need 5 * 3 = 15 numbers, or 45 as a cubic spline.
        if (v.size() != c.times.size() * static_cast<size_t>(comps) * per_key) bad(where + ": key times and values differ in number");
        c.interpolation = s.interpolation == "STEP" ? Interpolation::Step : Interpolation::Linear;
        for (size_t k = 0; k < c.times.size(); ++k) {
          // For key 2 of a cubic translation the offset is (2 * 3 + 1) * 3 = 21, just past that
          // key's in-tangent.
          const float* e = v.data() + (k * per_key + (cubic ? 1 : 0)) * static_cast<size_t>(comps);
          c.values.push_back(handedness::key({e[0], e[1], e[2], comps == 4 ? e[3] : 0.0f}, comps == 4,
                                             c.property == CurveProperty::Scale));
        }
        for (size_t k = 1; k < c.times.size(); ++k)
          if (c.times[k] < c.times[k - 1]) bad(where + ": key times decrease");
        ma.channels.push_back(std::move(c));
      }
      out_.animations.push_back(std::move(ma));
    }
  }

  const tinygltf::Model& g_;
  ModelData out_;
  int default_material_ = -1;
};

bool has_extension(const fs::path& file, const char* ext) {
  std::string e = file.extension().string();
  // The cast matters because tolower is undefined for negative char values. ext has to be given in
  // lower case with its dot.
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e == ext;
}

// Images go through decode_image, so the build's decoded pixels serve the models' own. Anything
// it does not take plainly (16-bit data, a required size, bytes it cannot read) goes to
// tinygltf's loader, which answers as it always did.
bool load_image(tinygltf::Image* image, const int index, std::string* err, std::string* warn, int req_width,
                int req_height, const unsigned char* bytes, int size, void* user) {
  std::shared_ptr<Texture> t;
  // stbi looks at the bytes, so an empty or negative size is ruled out first.
  if (size > 0 && req_width <= 0 && req_height <= 0 && !stbi_is_16_bit_from_memory(bytes, size))
    if (auto decoded = decode_image(bytes, static_cast<size_t>(size))) t = std::move(*decoded);
  if (!t) return tinygltf::LoadImageData(image, index, err, warn, req_width, req_height, bytes, size, user);
  image->width = t->width;
  image->height = t->height;
  image->component = 4;
  image->bits = 8;
  image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  image->image = std::move(t->rgba);
  return true;
}

// tinygltf walks its JSON recursively: documents nested too deeply are refused before it
// sees them. A .glb's JSON is its first chunk.
Status check_nesting(const fs::path& file, bool binary) {
  std::ifstream in(file, std::ios::binary);
  std::string text;
  if (binary) {
    // 12 bytes of file header, then the first chunk's length at offset 12 and its type at 16.
    char header[20] = {};
    // An unreadable or unfamiliar header passes here and is left to the loader to report.
    if (!in.read(header, sizeof header) || std::memcmp(header + 16, "JSON", 4) != 0) return {};
    uint32_t length = 0;
    std::memcpy(&length, header + 12, 4);
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) return {};
    // The stated length is capped by what the file holds, so a false 4 GB does not get allocated.
    // The subtraction cannot go below zero because 20 bytes have just been read.
    text.resize(std::min<size_t>(length, static_cast<size_t>(size) - sizeof header));
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
  } else {
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  }
  if (json_too_deep_at(text) == std::string::npos) return {};
  return Error{"the JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
}

}  // namespace

// Runs the stages in order: extension, existence, JSON depth, tinygltf, conversion, validation. A
// failed stage comes back as an Error that begins with the file name, and problems thrown while
// loading or converting are caught here.
Result<ModelData> read_gltf(const fs::path& file) {
  const bool binary = has_extension(file, ".glb");
  if (!binary && !has_extension(file, ".gltf"))
    return Error{file.string() + ": not a glTF file (expected .glb or .gltf)"};
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return Error{file.string() + ": no such file"};
  if (auto nesting = check_nesting(file, binary); !nesting) return Error{file.string() + ": " + nesting.error()};
  Sandbox sandbox{fs::weakly_canonical(file, ec).parent_path()};
  tinygltf::TinyGLTF loader;
  // The loader keeps a plain pointer to sandbox, which therefore has to live until loading is
  // done.
  loader.SetFsCallbacks({&sandbox_exists, &expand_plain, &sandbox_read, &tinygltf::WriteWholeFile, &sandbox});
  loader.SetImageLoader(&load_image, nullptr);
  try {
    tinygltf::Model g;
    std::string err, warn;
    const bool ok = binary ? loader.LoadBinaryFromFile(&g, &err, &warn, file.string())
                           : loader.LoadASCIIFromFile(&g, &err, &warn, file.string());
    if (!ok) {
      while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
      // The JSON library's tag ("[json.exception.parse_error.101] ") means nothing to a user.
      if (size_t tag = err.find("[json.exception."); tag != std::string::npos && err.find("] ", tag) != std::string::npos)
        err.erase(tag, err.find("] ", tag) + 2 - tag);
      return Error{file.string() + ": " + (err.empty() ? "cannot be read as glTF" : err)};
    }
    ModelData data = Converter(g).convert();
    if (auto valid = data.validate(); !valid) return Error{file.string() + ": " + valid.error()};
    return data;
  } catch (const BadModel& b) {
    // BadModel does not derive from std::exception, so it needs its own handler.
    return Error{file.string() + ": " + b.what};
  } catch (const std::exception& e) {
    return Error{file.string() + ": cannot be read (" + e.what() + ")"};
  }
}

}  // namespace engine

// Material files: a shader name and named properties in JSON.
#include "engine/json_file.h"
#include "engine/reflect.h"
#include "engine/render/render.h"

namespace engine {

namespace {

// Reads one optional group of named values through the codec of V; an absent group is no error.
// Entries read before a bad one stay in out, so the caller has to drop the whole material on
// failure.
template <class V>
std::string read_group(const Json& j, const char* group, std::map<std::string, V>& out) {
  if (!j.contains(group)) return {};
  const Json& g = j[group];
  if (!g.is_object()) return std::string(group) + ": expected an object of named values";
  LoadContext none;
  for (auto it = g.begin(); it != g.end(); ++it) {
    V v{};
    std::string err = Codec<V>::from_json(v, it.value(), none);
    if (!err.empty()) return std::string(group) + "." + it.key() + ": " + err;
    out[it.key()] = v;
  }
  return {};
}

std::string read_matrices(const Json& j, std::map<std::string, Mat4>& out) {
  if (!j.contains("matrices")) return {};
  const Json& g = j["matrices"];
  if (!g.is_object()) return "matrices: expected an object of named matrices";
  for (auto it = g.begin(); it != g.end(); ++it) {
    Mat4 m;
    float rows[16];
    std::string err = floats_from_json(rows, 16, it.value());
    if (!err.empty()) return "matrices." + it.key() + ": " + err + " (16 numbers, row by row)";
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) m.at(r, c) = rows[r * 4 + c];
    // Stored only once all 16 numbers are read. Element 6 of the list, counted from 0, has gone to
    // row 1, column 2.
    out[it.key()] = m;
  }
  return {};
}

}  // namespace

Result<std::shared_ptr<Material>> load_material_file(const std::filesystem::path& file, AssetStore& assets) {
  const std::string where = file.filename().string() + ": ";
  auto parsed = read_json_file(file);
  // Cuts the full path and two separator characters from the front of the message, since where
  // already names the file. This relies on read_json_file starting its errors that way.
  if (!parsed) return Error{where + parsed.error().substr(file.string().size() + 2)};
  const Json& j = *parsed;
  if (!j.is_object()) return Error{where + "not a JSON object"};
  auto m = std::make_shared<Material>();
  if (j.contains("shader")) {
    if (!j["shader"].is_string()) return Error{where + "shader: expected a name"};
    m->shader = j["shader"].get<std::string>();
  }
  std::string err = read_group(j, "colors", m->colors);
  // Each group is read only while err is empty, so the first problem is the one reported.
  if (err.empty()) err = read_group(j, "floats", m->floats);
  if (err.empty()) err = read_group(j, "vectors", m->vectors);
  if (err.empty()) err = read_matrices(j, m->matrices);
  if (err.empty() && j.contains("textures")) {
    const Json& t = j["textures"];
    if (!t.is_object()) err = "textures: expected an object of asset paths";
    // The test of err comes first, so the loop is skipped when textures is not an object.
    for (auto it = t.begin(); err.empty() && it != t.end(); ++it) {
      if (!it.value().is_string()) {
        err = "textures." + it.key() + ": expected an asset path";
        break;
      }
      auto tex = assets.load<Texture>(it.value().get<std::string>());
      if (!tex) err = "textures." + it.key() + ": " + tex.error();
      else m->textures[it.key()] = *tex;
    }
  }
  if (!err.empty()) return Error{where + err};
  return m;
}

void register_material_loader(AssetStore& assets) {
  // Captures the store by reference, so a material's textures are loaded through the same store as
  // the material; the store has to outlive the loader.
  assets.register_loader<Material>([&assets](const std::filesystem::path& f) { return load_material_file(f, assets); });
}

}  // namespace engine

// Models decoded at build time: ModelData in a flat binary form, kept under the hash of the
// glTF file it came from (see decoded_store.h). Loading a known model maps its entry and copies
// the arrays out (the images' pixels stay in the mapping) instead of parsing its JSON and
// converting its accessors; any other file is read by read_gltf. An entry is checked as it is
// read and validated like a parsed model.
#include <cstring>
#include <optional>

#include "../decoded_store.h"
#include "engine/model/model.h"
#include "engine/render/render.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// An entry opens with these eight bytes and the format number, which decode compares before it
// reads anything else. Nothing further in an entry describes its layout, so a change to the order
// of the fields, or to a struct written as raw bytes, needs a new kFormat to keep older entries
// from being read by the new rules.
constexpr char kMagic[8] = {'D', 'I', 'N', 'O', 'M', 'O', 'D', 'L'};
constexpr uint32_t kFormat = 1;

// Appends to one buffer, each value as it lies in memory, with no tags, padding or alignment
// between values. Reader must therefore ask for the same types in the same order.
class Writer {
 public:
  std::vector<uint8_t> bytes;
  void raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  template <class T>
  void value(const T& v) {
    // The bytes are copied as they stand; a std::string, say, would leave its internal pointer in
    // the entry instead of its text.
    static_assert(std::is_trivially_copyable_v<T>);
    raw(&v, sizeof v);
  }
  // Widened to 64 bits whatever size_t is, as Reader::count expects. The text "abc" takes 11
  // bytes: eight for the count 3, then three characters.
  void count(size_t n) { value(static_cast<uint64_t>(n)); }
  void text(const std::string& s) {
    count(s.size());
    raw(s.data(), s.size());
  }
  template <class T>
  void list(const std::vector<T>& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    count(v.size());
    raw(v.data(), v.size() * sizeof(T));
  }
  void list(const Bytes& v) {
    count(v.size());
    raw(v.data(), v.size());
  }
};

// Every read checks what is left; a short or damaged entry reads as none.
class Reader {
 public:
  // file_ is declared before p_ and end_ and so is initialised first; the pointers come from the
  // member, since the parameter has been moved from by then.
  explicit Reader(std::shared_ptr<const MappedFile> file)
      : file_(std::move(file)), p_(file_->data()), end_(file_->data() + file_->size()) {}
  bool ok() const { return ok_; }
  bool at_end() const { return p_ == end_; }
  // Failure sticks: a read that does not fit clears ok_, leaves out and p_ alone, and makes later
  // reads fail too. Callers can run through a whole record and test ok() once at the end.
  void raw(void* out, size_t n) {
    if (!ok_ || static_cast<size_t>(end_ - p_) < n) {
      ok_ = false;
      return;
    }
    if (n == 0) return;  // an empty list's storage may be null
    std::memcpy(out, p_, n);
    p_ += n;
  }
  template <class T>
  T value() {
    T v{};
    raw(&v, sizeof v);
    return v;
  }
  size_t count(size_t item_size) {
    const uint64_t n = value<uint64_t>();
    // Divides what is left instead of multiplying the count, which could overflow. With 40 bytes
    // left and items of 12, 40 / 12 = 3, so a count of 4 fails before any caller allocates for it.
    if (!ok_ || (item_size > 0 && n > static_cast<uint64_t>(end_ - p_) / item_size)) {
      ok_ = false;
      return 0;
    }
    return static_cast<size_t>(n);
  }
  std::string text() {
    std::string s(count(1), '\0');
    raw(s.data(), s.size());
    return s;
  }
  template <class T>
  void list(std::vector<T>& v) {
    v.resize(count(sizeof(T)));
    raw(v.data(), v.size() * sizeof(T));
  }
  // Bytes stay in the mapped file.
  void list(Bytes& v) {
    // The view points into the mapping, so it is given file_ along with the address. After a
    // failed count v keeps what it held.
    const size_t n = count(1);
    if (!ok_) return;
    v = Bytes::view(file_, p_, n);
    p_ += n;
  }

 private:
  std::shared_ptr<const MappedFile> file_;
  const uint8_t* p_;
  const uint8_t* end_;
  bool ok_ = true;
};

void write_mesh(Writer& w, const Mesh& m) {
  w.text(m.asset_name);
  w.list(m.positions);
  w.list(m.normals);
  w.list(m.uvs);
  w.list(m.joints);
  w.list(m.weights);
  w.list(m.indices);
  w.list(m.submeshes);
  w.value(m.bounds_min);
  w.value(m.bounds_max);
}

// Takes the fields in the order write_mesh puts them. It does not test ok(): after a failed read
// the rest come out empty or zero, and decode turns the whole entry down at its end.
std::shared_ptr<Mesh> read_mesh(Reader& r) {
  auto m = std::make_shared<Mesh>();
  m->asset_name = r.text();
  r.list(m->positions);
  r.list(m->normals);
  r.list(m->uvs);
  r.list(m->joints);
  r.list(m->weights);
  r.list(m->indices);
  r.list(m->submeshes);
  m->bounds_min = r.value<Vec3>();
  m->bounds_max = r.value<Vec3>();
  return m;
}

// Six sections, each led by its count: nodes, meshes, skins, materials, images, animations. decode
// mirrors this line by line, so the two must change together.
std::vector<uint8_t> encode(const ModelData& d) {
  Writer w;
  w.raw(kMagic, sizeof kMagic);
  w.value(kFormat);
  w.count(d.nodes.size());
  for (const ModelNode& n : d.nodes) {
    w.text(n.name);
    w.value(n.parent);
    w.value(n.translation);
    w.value(n.rotation);
    w.value(n.scale);
    w.value(n.mesh);
    w.value(n.skin);
  }
  w.count(d.meshes.size());
  for (const ModelMesh& m : d.meshes) {
    w.text(m.name);
    // One byte tells whether mesh data follows, as the pointer may be null. The materials are
    // written either way.
    w.value(static_cast<uint8_t>(m.mesh != nullptr));
    if (m.mesh) write_mesh(w, *m.mesh);
    w.list(m.materials);
  }
  w.count(d.skins.size());
  for (const ModelSkin& s : d.skins) {
    w.text(s.name);
    w.list(s.joints);
    w.list(s.inverse_bind);
    w.value(s.skeleton);
  }
  w.count(d.materials.size());
  for (const ModelMaterial& m : d.materials) {
    w.text(m.name);
    w.value(m.base_color);
    w.value(m.texture);
  }
  w.count(d.images.size());
  for (const ModelImage& i : d.images) {
    w.text(i.name);
    w.value(static_cast<uint8_t>(i.texture != nullptr));
    // An image without a texture ends at its zero flag; decode skips to the next image at the same
    // point.
    if (!i.texture) continue;
    w.text(i.texture->asset_name);
    w.value(i.texture->width);
    w.value(i.texture->height);
    w.list(i.texture->rgba);
  }
  w.count(d.animations.size());
  for (const ModelAnimation& a : d.animations) {
    w.text(a.name);
    w.count(a.channels.size());
    for (const ModelChannel& c : a.channels) {
      w.value(c.node);
      w.value(c.property);
      w.value(c.interpolation);
      w.list(c.times);
      w.list(c.values);
    }
  }
  // bytes is a member of a local, not a local itself, so without the move the whole buffer would
  // be copied.
  return std::move(w.bytes);
}

std::optional<ModelData> decode(std::shared_ptr<const MappedFile> entry) {
  // Must come before the Reader, whose constructor dereferences the file.
  if (!entry) return std::nullopt;
  Reader r(std::move(entry));
  char magic[sizeof kMagic];
  r.raw(magic, sizeof magic);
  // ok() is tested first because a failed read leaves magic uninitialised.
  if (!r.ok() || std::memcmp(magic, kMagic, sizeof kMagic) != 0 || r.value<uint32_t>() != kFormat) return std::nullopt;
  std::optional<ModelData> d(std::in_place);
  // Records of varying length pass 1 as their size: each takes at least one byte, so a count above
  // the bytes left cannot be real.
  d->nodes.resize(r.count(1));
  for (ModelNode& n : d->nodes) {
    n.name = r.text();
    n.parent = r.value<int>();
    n.translation = r.value<Vec3>();
    n.rotation = r.value<Quat>();
    n.scale = r.value<Vec3>();
    n.mesh = r.value<int>();
    n.skin = r.value<int>();
  }
  d->meshes.resize(r.count(1));
  for (ModelMesh& m : d->meshes) {
    m.name = r.text();
    if (r.value<uint8_t>()) m.mesh = read_mesh(r);
    r.list(m.materials);
  }
  d->skins.resize(r.count(1));
  for (ModelSkin& s : d->skins) {
    s.name = r.text();
    r.list(s.joints);
    r.list(s.inverse_bind);
    s.skeleton = r.value<int>();
  }
  d->materials.resize(r.count(1));
  for (ModelMaterial& m : d->materials) {
    m.name = r.text();
    m.base_color = r.value<Color>();
    m.texture = r.value<int>();
  }
  d->images.resize(r.count(1));
  for (ModelImage& i : d->images) {
    i.name = r.text();
    if (!r.value<uint8_t>()) continue;
    auto t = std::make_shared<Texture>();
    t->asset_name = r.text();
    t->width = r.value<int>();
    t->height = r.value<int>();
    r.list(t->rgba);
    i.texture = std::move(t);
  }
  d->animations.resize(r.count(1));
  for (ModelAnimation& a : d->animations) {
    a.name = r.text();
    a.channels.resize(r.count(1));
    for (ModelChannel& c : a.channels) {
      c.node = r.value<int>();
      c.property = r.value<CurveProperty>();
      c.interpolation = r.value<Interpolation>();
      r.list(c.times);
      r.list(c.values);
      // The bytes may hold any number, so values past Scale or Step are refused. An enumerator
      // added after either would be refused too until this test is widened.
      if (static_cast<uint8_t>(c.property) > static_cast<uint8_t>(CurveProperty::Scale) ||
          static_cast<uint8_t>(c.interpolation) > static_cast<uint8_t>(Interpolation::Step))
        return std::nullopt;
    }
  }
  // Bytes left over mean the entry and this reader disagree on the layout. validate runs last, on
  // a completely read model; up to here indices such as parent and mesh have not been checked.
  if (!r.ok() || !r.at_end() || !d->validate()) return std::nullopt;
  return d;
}

}  // namespace

// Tries the indexed entry, then an entry named after the file's contents in each folder, then the
// parser. An entry that does not decode counts as a miss and the search goes on.
Result<ModelData> read_model(const fs::path& file) {
  if (const auto entry = decoded::indexed_entry(file))
    if (auto d = decode(MappedFile::open(*entry))) return std::move(*d);
  std::vector<uint8_t> source;
  // Stays empty when the file cannot be read; read_gltf then still supplies the result, and
  // nothing is stored.
  std::string name;
  if (decoded::read_file(file, source)) {
    name = decoded::entry_name(source.data(), source.size(), ".model");
    for (const fs::path& folder : decoded::folders())
      if (auto d = decode(MappedFile::open(folder / name))) return std::move(*d);
  }
  auto d = read_gltf(file);
  // Only a successful parse is kept, and only where keep_folder names a place. The outcome of the
  // write is not looked at.
  if (d && !name.empty())
    if (const fs::path keep = decoded::keep_folder(); !keep.empty()) decoded::write_entry(keep / name, encode(*d));
  return d;
}

}  // namespace engine

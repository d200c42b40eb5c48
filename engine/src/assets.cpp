/*
 * Turns relative asset names into files under a list of root folders, loads them through a loader
 * picked by type, and caches each result. A request tries the cache first, then needs a loader,
 * then a resolved file, so a cached asset is returned without touching the disk. The cache holds
 * one reference to each asset, and releasing unused assets relies on that count.
 */
#include "engine/assets.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdio>
#include <system_error>

#include "decoded_store.h"

namespace engine {

namespace fs = std::filesystem;

std::shared_ptr<Texture> Texture::solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  auto t = std::make_shared<Texture>();
  t->width = w;
  t->height = h;
  // Widening before the multiplication keeps large sizes from overflowing int.
  t->rgba.resize(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < t->rgba.size(); i += 4) {
    t->rgba[i] = r;
    t->rgba[i + 1] = g;
    t->rgba[i + 2] = b;
    t->rgba[i + 3] = a;
  }
  return t;
}

// The root is stored in canonical form because resolve() compares it, part by part, with canonical
// candidates. If that fails, the path is kept as given.
void AssetStore::add_root(fs::path root) {
  std::error_code ec;
  fs::path canon = fs::weakly_canonical(root, ec);
  roots_.push_back(ec ? root : canon);
  if (fs::is_directory(roots_.back() / "decoded", ec)) add_decoded_image_folder(roots_.back() / "decoded");
}

// Rejects a ".." part anywhere, even in "a/../b", which would stay inside the root. The embedded
// NUL check matters because C file functions would stop reading the path there.
static bool unsafe_relative(const std::string& rel) {
  if (rel.empty() || rel.find('\0') != std::string::npos) return true;
  fs::path p(rel);
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return true;
  for (const auto& part : p)
    if (part == "..") return true;
  return false;
}

// Compares whole path parts, not characters: for root /a/b, the file /a/bc/x fails at "b" against
// "bc", though the strings share a prefix.
static bool inside(const fs::path& root, const fs::path& file) {
  auto r = root.begin(), f = file.begin();
  for (; r != root.end(); ++r, ++f)
    if (f == file.end() || *r != *f) return false;
  return true;
}

Result<fs::path> AssetStore::resolve(const std::string& rel) const {
  if (unsafe_relative(rel)) return Error{rel + ": asset paths must be relative and stay inside the asset root"};
  // Searches backwards, so a file in a root added later hides one of the same name in an earlier
  // root.
  for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) {
    std::error_code ec;
    fs::path candidate = fs::weakly_canonical(*it / rel, ec);
    if (ec || !inside(*it, candidate)) continue;  // a link that leads outside the root
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return Error{rel + ": no such asset"};
}

void AssetStore::put(const std::string& rel, std::type_index type, std::shared_ptr<Asset> a) {
  cache_[{type, rel}] = std::move(a);
}

Result<std::shared_ptr<Asset>> AssetStore::load_any(std::type_index type, const std::string& rel) {
  // The type is part of the key, so one path loaded as two types gives two separate entries.
  auto key = std::make_pair(type, rel);
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  auto loader = loaders_.find(type);
  if (loader == loaders_.end()) {
    if (type == std::type_index(typeid(Texture))) {
      // Registered only when a texture is first requested without a loader, so one registered
      // earlier stays in use.
      register_loader<Texture>(load_texture_file);
      loader = loaders_.find(type);
    } else {
      return Error{rel + ": no loader for this kind of asset"};
    }
  }
  auto file = resolve(rel);
  if (!file) return Error{file.error()};
  auto loaded = loader->second(*file);
  if (!loaded || !*loaded) {
    // Loaders name the file by its full path; the asset path already names it.
    std::string why = loaded.error();
    const std::string full = file->string() + ": ";
    if (why.rfind(full, 0) == 0) why.erase(0, full.size());
    return Error{rel + ": " + (why.empty() ? "cannot be read" : why)};
  }
  std::shared_ptr<Asset> a = std::move(*loaded);
  a->asset_name = rel;
  // Only successes reach the cache; after a failure the next request tries the file again.
  cache_[key] = a;
  return a;
}

size_t AssetStore::release_unused() {
  // Dropping an asset can leave the assets it held (a controller's clips) unreferenced: repeat.
  size_t n = 0;
  for (bool dropped = true; dropped;) {
    dropped = false;
    for (auto it = cache_.begin(); it != cache_.end();) {
      // A count of one means only the cache still holds the asset.
      if (it->second.use_count() == 1) {
        it = cache_.erase(it);
        ++n;
        dropped = true;
      } else {
        ++it;
      }
    }
  }
  return n;
}

Result<std::shared_ptr<Texture>> load_texture_file(const fs::path& file) {
  // An already decoded image, when found, skips both reading and decoding.
  if (auto t = decoded::indexed_image(file)) return t;
  std::vector<uint8_t> bytes;
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return Error{"not a PNG, JPEG or BMP image"};
  std::error_code ec;
  // The size is only a hint for reserving memory; the loop below reads until the stream ends,
  // whatever the size said.
  if (const auto size = fs::file_size(file, ec); !ec) bytes.reserve(static_cast<size_t>(size));
  uint8_t chunk[1 << 16];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  // Must be read before fclose, after which the stream can't be queried.
  const bool failed = std::ferror(in);
  std::fclose(in);
  if (failed) return Error{"not a readable image (read error)"};
  return decode_image(bytes.data(), bytes.size());
}

Status write_png(const fs::path& file, int w, int h, const uint8_t* rgba) {
  if (w <= 0 || h <= 0 || !rgba) return Error{"empty image"};
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  // The last argument is the row stride, so rows must be tightly packed at four bytes per pixel.
  if (!stbi_write_png(file.c_str(), w, h, 4, rgba, w * 4)) return Error{file.string() + ": cannot write PNG"};
  return {};
}

}  // namespace engine

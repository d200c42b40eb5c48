// Assets addressed by relative paths below one or more asset roots.
// Later roots are searched first, so a user's folder can replace any built asset by name.
// A path never leaves its root: absolute paths and ".." components are refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/bytes.h"
#include "engine/result.h"

namespace engine {

struct Asset {
  std::string asset_name;  // the relative path it was loaded from, or a given name
  virtual ~Asset() = default;
};

// An RGBA8 image on the CPU; the renderer uploads it and keeps its own handle.
struct Texture : Asset {
  int width = 0, height = 0;
  Bytes rgba;                 // width * height * 4, top row first; a decoded entry's own bytes when mapped
  uint32_t version = 0;       // bump after changing the pixels
  uintptr_t device_handle = 0;  // owned by the renderer backend
  bool render_target = false;
  static std::shared_ptr<Texture> solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
};

// Decoded audio, interleaved float samples.
struct AudioClip : Asset {
  int channels = 1;
  int sample_rate = 44100;
  std::vector<float> samples;
  float length_seconds() const {
    return sample_rate > 0 && channels > 0 ? static_cast<float>(samples.size()) / channels / sample_rate : 0.0f;
  }
};

class AssetStore {
 public:
  template <class T>
  static constexpr bool is_asset = std::is_base_of_v<Asset, T>;

  void add_root(std::filesystem::path root);
  const std::vector<std::filesystem::path>& roots() const { return roots_; }

  // Full path of an existing file for a relative asset path, or the reason there is none.
  Result<std::filesystem::path> resolve(const std::string& rel) const;

  // Reads one file: the asset, or what is wrong with the file.
  template <class T>
  using Loader = std::function<Result<std::shared_ptr<T>>(const std::filesystem::path& file)>;

  template <class T>
  void register_loader(Loader<T> loader) {
    loaders_[std::type_index(typeid(T))] = [loader](const std::filesystem::path& f) -> Result<std::shared_ptr<Asset>> {
      auto a = loader(f);
      if (!a) return Error{a.error()};
      return std::shared_ptr<Asset>(std::move(*a));
    };
  }

  // Loads (or returns the cached) asset, never null; or why it cannot.
  template <class T>
  Result<std::shared_ptr<T>> load(const std::string& rel) {
    auto a = load_any(std::type_index(typeid(T)), rel);
    if (!a) return Error{a.error()};
    auto t = std::dynamic_pointer_cast<T>(*a);
    if (!t) return Error{rel + ": asset has another type"};
    return t;
  }
  // Makes an asset available under a name without a file (generated in memory).
  void put(const std::string& rel, std::type_index type, std::shared_ptr<Asset> a);
  template <class T>
  void put(const std::string& rel, std::shared_ptr<T> a) {
    a->asset_name = rel;
    put(rel, std::type_index(typeid(T)), std::move(a));
  }

  // Drops cached assets that nothing else holds.
  size_t release_unused();
  size_t cached() const { return cache_.size(); }

 private:
  Result<std::shared_ptr<Asset>> load_any(std::type_index type, const std::string& rel);
  std::vector<std::filesystem::path> roots_;
  std::map<std::type_index, std::function<Result<std::shared_ptr<Asset>>(const std::filesystem::path&)>> loaders_;
  std::map<std::pair<std::type_index, std::string>, std::shared_ptr<Asset>> cache_;
};

// Loads PNG, JPEG or BMP into a Texture (stb_image); other files are refused. Registered by default.
Result<std::shared_ptr<Texture>> load_texture_file(const std::filesystem::path& file);

// ---- decoded images ----
// The build decodes its images once and keeps the pixels in a "decoded" folder of the asset
// root, each under the hash of the encoded bytes it came from. An image whose bytes have an
// entry loads by mapping its pixels; any other image (a user's own) is decoded as before. The
// entries are found by content, so an image that was edited or replaced never meets old pixels.
// The folder's index finds the entry of a file the build decoded without reading the file,
// while the file keeps the size and the modification and change times it had then.

// RGBA pixels of encoded PNG, JPEG or BMP bytes (a file's or a glTF buffer's): from a decoded
// folder when one holds them, else decoded.
Result<std::shared_ptr<Texture>> decode_image(const uint8_t* bytes, size_t size);
// Where decode_image looks; AssetStore::add_root adds "<root>/decoded" when it exists.
void add_decoded_image_folder(const std::filesystem::path& folder);
// The build step: while set, every image decode_image has to decode is also kept in `folder`.
void keep_decoded_images_in(const std::filesystem::path& folder);
// The build step, after decoding: writes the index of `folder` ("<root>/decoded") for those of
// `sources` (image and glTF files below the root) that have an entry. Files changed while or
// just before it runs are left out; they are found by their bytes.
Status write_decoded_index(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& sources);

// Writes RGBA pixels as a PNG.
Status write_png(const std::filesystem::path& file, int w, int h, const uint8_t* rgba);

}  // namespace engine

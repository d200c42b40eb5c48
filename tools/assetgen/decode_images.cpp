// decode_images ASSET_DIR: decodes every image and model the runtime loads from the generated
// asset set (PNG files, glTF models and the images inside them) once, into ASSET_DIR/decoded,
// so that loading them maps pixels and copies arrays instead of decoding and parsing, and an
// index that finds each file's entry without reading the file. The coloring pages are left
// out: they are large, and the runtime reads them only when printing and recognising pages.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/model/model.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: decode_images ASSET_DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  const fs::path out = root / "decoded";
  std::error_code ec;
  fs::remove_all(out, ec);  // entries of images that are gone
  fs::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "decode_images: %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  engine::keep_decoded_images_in(out);
  int images = 0, failures = 0;
  std::vector<fs::path> decoded;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    if (it->is_directory() && (p == out || p.filename() == "pages")) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    const std::string ext = p.extension().string();
    std::string error;
    bool ok = true;
    if (ext == ".png") {
      auto t = engine::load_texture_file(p);
      ok = t.ok();
      error = t.error();
    } else if (ext == ".glb" || ext == ".gltf") {
      auto m = engine::read_model(p);
      ok = m.ok();
      if (!ok) error = m.error();
    } else {
      continue;
    }
    ++images;
    if (ok) decoded.push_back(p);
    if (!ok) {
      ++failures;
      std::fprintf(stderr, "decode_images: %s: %s\n", p.c_str(), error.c_str());
    }
  }
  if (ec) {
    std::fprintf(stderr, "decode_images: %s: %s\n", root.c_str(), ec.message().c_str());
    return 1;
  }
  engine::keep_decoded_images_in({});
  if (auto index = engine::write_decoded_index(out, decoded); !index) {
    std::fprintf(stderr, "decode_images: %s\n", index.error().c_str());
    return 1;
  }
  std::printf("decode_images: %d files -> %s\n", images, out.c_str());
  return failures == 0 ? 0 : 1;
}

/*
 * Sends JSON through the text writer with a final newline, and leaves images to the engine's PNG
 * writer.
 */
#include "files.h"

#include <fstream>

#include "engine/assets.h"

namespace assetgen {

namespace fs = std::filesystem;

engine::Status write_text(const fs::path& file, const std::string& text) {
  std::error_code ec;
  // A folder that cannot be made raises nothing here; the stream then fails to open and the check
  // below reports it.
  fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary);
  out << text;
  if (!out) return engine::Error{file.string() + ": cannot write"};
  return {};
}

engine::Status write_json(const fs::path& file, const nlohmann::json& j, int indent) {
  return write_text(file, j.dump(indent) + "\n");
}

engine::Status write_image(const fs::path& file, const Image& img) {
  return engine::write_png(file, img.width, img.height, img.rgba.data());
}

}  // namespace assetgen

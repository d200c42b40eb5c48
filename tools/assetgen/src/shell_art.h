// The shell's artwork: title art in both languages, button faces, cards, the banner, page
// dots, the button icons, flags, the four help pictures and the AR placeholder picture.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/result.h"
#include "page.h"

namespace assetgen {

struct ShellTexture {
  std::string path;  // below the asset root
  std::function<Image()> make;
};

// Every texture of the shell. The help pictures show the coloring page of `page_prefix`, read
// from `<root>/pages/` when it has been generated (else a plain sheet stands in).
std::vector<ShellTexture> shell_textures(const std::filesystem::path& root, const std::string& page_prefix = "steg");

engine::Status write_shell_art(const std::filesystem::path& root);

}  // namespace assetgen

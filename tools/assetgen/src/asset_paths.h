// Where each generated asset lives below the asset root (relative paths, "/" separated).
#pragma once

#include <cctype>
#include <string>

namespace assetgen {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold.
inline std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The prefix keeps its case in model() and is lowered in the other paths built from it: "Rap"
// gives "models/Rap.glb" but "controllers/rap.json". Indices count from 0.
struct AssetPaths {
  std::string prefix;  // "Rap"
  std::string class_name;

  std::string model() const { return "models/" + prefix + ".glb"; }
  std::string controller() const { return "controllers/" + lower(prefix) + ".json"; }
  // The index becomes a letter: 0 is A, 1 is B.
  std::string skin(int i) const { return "textures/" + lower(prefix) + "_skin" + static_cast<char>('A' + i) + ".png"; }
  // Pads to two digits: 3 gives eye03, 12 gives eye12.
  static std::string eye(int i) { return "textures/eyes/eye" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png"; }
  std::string sound(const std::string& field) const { return "sounds/" + lower(prefix) + "/" + field + ".wav"; }
  std::string page() const { return "pages/" + lower(prefix) + ".png"; }
  std::string page_info() const { return "pages/" + lower(prefix) + ".json"; }
  // File numbers start at 1, so demo(0) ends in _demo1.
  std::string demo(int i) const { return "pages/" + lower(prefix) + "_demo" + std::to_string(i + 1) + ".png"; }
  std::string prefab() const { return "prefabs/" + class_name + ".json"; }
  std::string lookup() const { return "textures/" + lower(prefix) + "_lookup.png"; }
  std::string coloring_material() const { return "materials/" + lower(prefix) + "_coloring.json"; }
};

}  // namespace assetgen

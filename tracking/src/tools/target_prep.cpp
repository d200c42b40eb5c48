// Build step after the asset generator: the recognition data of every generated page,
// written beside its image as pages/<name>.track.
#include <filesystem>
#include <iostream>
#include <string>

#include "tracking/targets.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 3 || std::string(argv[1]) != "--assets") {
    std::cerr << "usage: target_prep --assets DIR\n";
    return 2;
  }
  const fs::path root = argv[2];
  const auto names = tracking::generated_page_names({root});
  if (names.empty()) {
    std::cerr << "target_prep: no pages/*.json under " << root << "\n";
    return 1;
  }
  int failed = 0;
  for (const std::string& name : names) {
    const fs::path image = root / "pages" / (name + ".png");
    const fs::path out = root / "pages" / (name + ".track");
    if (auto st = tracking::write_target_data(image, out); !st) {
      std::cerr << "target_prep: " << st.error() << "\n";
      ++failed;
    }
  }
  return failed ? 1 : 0;
}

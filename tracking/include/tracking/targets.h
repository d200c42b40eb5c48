// The target set: every image the tracker can recognise, with what recognition and tracking
// need of it, and a trackability rating.
//
// Generated pages come from the asset roots (pages/<name>.json naming the page image, and the
// recognition data precomputed at build time beside it, pages/<name>.track). User targets are
// the PNG/JPEG files of a targets folder; their recognition data is computed at start-up and
// kept in a cache folder. A target that cannot be read or is too plain to track is left out
// with a message naming the file and its rating; the others still load.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/result.h"
#include "tracking/pipeline.h"

namespace tracking {

// How well an image can be recognised and tracked, 0 (not at all) to 5.
struct TargetRating {
  int score = 0;
  int features = 0;      // distinct keypoints found again across tilted and scaled views
  float spread = 0;      // fraction of the page's cells (8 x 6) that hold some of them
  float repetition = 0;  // fraction of them that look like another place on the page
  int feature_score = 0, spread_score = 0, repetition_score = 0;
  std::vector<std::string> reasons;  // one line per aspect, the weakest first
  std::string summary() const;       // "4/5: 820 features, spread over 78 % of the page, 6 % repeated"
};

// The lowest rating a target needs to be loaded.
constexpr int kMinTrackableScore = 2;

struct Target {
  std::string name;  // the image's file name without extension
  std::filesystem::path file;
  int width = 0, height = 0;
  TargetRating rating;
  double aspect() const { return height > 0 ? static_cast<double>(width) / height : 1.0; }
};

struct TargetLoadOptions {
  std::vector<std::filesystem::path> asset_roots;  // later roots replace earlier files of the same name
  bool generated_pages = true;
  std::optional<std::filesystem::path> user_folder;
  std::filesystem::path cache_folder;  // for user targets' recognition data; empty: none kept
};

class TargetSet {
 public:
  struct Model;  // the recognition and tracking data of one target (inside tracking/src)

  TargetSet();
  ~TargetSet();
  TargetSet(TargetSet&&) noexcept;
  TargetSet& operator=(TargetSet&&) noexcept;

  // Loads every target it can; `messages` receives one line per target left out or rebuilt.
  static TargetSet load(const TargetLoadOptions& options, std::vector<std::string>& messages);
  // One image as a target; rated and trained now (or taken from `cache_folder`). Images rated
  // below `min_score` are refused with the reason.
  engine::Status add_image(const std::filesystem::path& file, const std::filesystem::path& cache_folder = {},
                           int min_score = kMinTrackableScore);

  size_t size() const;
  bool empty() const { return size() == 0; }
  const Target& operator[](size_t i) const;
  std::optional<size_t> find(const std::string& name) const;
  const Model& model(size_t i) const;

 private:
  engine::Status add(std::shared_ptr<const Model> m);
  std::vector<std::shared_ptr<const Model>> models_;
};

// Rates an image as a target (trains recognition on it to do so).
TargetRating rate_image(const RgbaImage& image);

// Names of the generated pages under the asset roots (pages/<name>.json), sorted.
std::vector<std::string> generated_page_names(const std::vector<std::filesystem::path>& roots);
// The file for a relative asset path, searching later roots first.
std::optional<std::filesystem::path> resolve_asset(const std::vector<std::filesystem::path>& roots,
                                                   const std::string& rel);
// $XDG_CACHE_HOME/dinoar/targets, else ~/.cache/dinoar/targets.
std::filesystem::path default_target_cache();

// Writes the recognition data of a target image to `out` (the build-time step for generated
// pages); the file records the image it was made from and is ignored when the image changes.
engine::Status write_target_data(const std::filesystem::path& image, const std::filesystem::path& out);

}  // namespace tracking

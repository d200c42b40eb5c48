/*
 * Turns page images into the models that camera frames are matched against, and keeps the slow
 * part of that work on disk. An image is hashed, reduced to gray and then either paired with
 * stored recognition data carrying the same hash or trained afresh; tracking levels are rebuilt
 * from the gray image on every load. TargetSet collects the finished models under unique names,
 * generated pages first and the user's own images after them. Problems with single images become
 * messages or error results, so one bad file does not end a load. Writer and reader of the stored
 * data must agree field by field, with kTrainingVersion telling older files apart.
 */
#include "tracking/targets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "cv_util.h"
#include "binary_features.h"
#include "model.h"
#include "tracking/images.h"

namespace tracking {

namespace fs = std::filesystem;

namespace {

// Eight characters without a terminating null, so it has to be written and compared by length, not
// as a C string.
constexpr char kMagic[8] = {'D', 'N', 'T', 'R', 'A', 'C', 'K', '1'};
// Bumped whenever training changes, so stale files are rebuilt instead of used.
constexpr uint32_t kTrainingVersion = 3;
// An upper limit per level; a level with little texture yields fewer points.
constexpr int kTrackPointsPerLevel = 160;
constexpr int kTrackEdgeMargin = 6;  // level pixels kept clear of the target's edge

// Copies the object's bytes as they lie in memory, so it suits only plain values without pointers,
// and the file takes the byte order of the machine. Callers cast to fixed-width integers first to
// keep the layout independent of the size of int.
template <class T>
void put(std::ostream& o, const T& v) {
  o.write(reinterpret_cast<const char*>(&v), sizeof v);
}
template <class T>
bool get(std::istream& i, T& v) {
  return static_cast<bool>(i.read(reinterpret_cast<char*>(&v), sizeof v));
}

void put_string(std::ostream& o, const std::string& s) {
  put(o, static_cast<uint32_t>(s.size()));
  o.write(s.data(), static_cast<std::streamsize>(s.size()));
}
// The length is checked before the resize, so a damaged count cannot ask for a huge allocation:
// 4096 is accepted, 4097 fails.
bool get_string(std::istream& i, std::string& s) {
  uint32_t n = 0;
  if (!get(i, n) || n > 4096) return false;
  s.resize(n);
  return static_cast<bool>(i.read(s.data(), n));
}

std::string stem_of(const fs::path& p) { return p.stem().string(); }

// Upper bound for the point count and also for cluster values when a file is read back.
constexpr uint32_t kMaxStoredPoints = 1000000;
constexpr uint32_t kPointRecordBytes = 3 * 4 + kDescriptorBytes;  // x, y, cluster, descriptor

// Measures by seeking to the end, then restores the read position so that parsing can go on. A
// stream that cannot report its position gives 0, which the caller takes as truncated.
uint64_t bytes_left(std::istream& in) {
  const auto at = in.tellg();
  in.seekg(0, std::ios::end);
  const auto end = in.tellg();
  in.seekg(at);
  return at >= 0 && end >= at ? static_cast<uint64_t>(end - at) : 0;
}

// Guards against files whose header is right but whose numbers are damaged. Scores must lie in 0
// to 5 and both fractions in 0 to 1; the isfinite test also turns away NaN.
bool plausible(const TargetRating& r) {
  for (int s : {r.score, r.feature_score, r.spread_score, r.repetition_score})
    if (s < 0 || s > 5) return false;
  auto fraction = [](float f) { return std::isfinite(f) && f >= 0 && f <= 1; };
  return r.features >= 0 && fraction(r.spread) && fraction(r.repetition);
}

// The hash is part of the name, so an edited image looks for a new file and never picks up the old
// one: name "map" with hash 255 gives "map-ff.track".
std::string cache_name(const std::string& name, uint64_t hash) {
  std::ostringstream s;
  s << name << "-" << std::hex << hash << ".track";
  return s.str();
}

}  // namespace

std::string TargetRating::summary() const {
  std::ostringstream s;
  s << score << "/5: " << features << " features, spread over " << std::lround(spread * 100) << " % of the page, "
    << std::lround(repetition * 100) << " % repeated";
  return s.str();
}

// Width and height go in ahead of the pixels, byte by byte from the lowest, so a 2 by 8 and a 4 by
// 4 image with the same pixel bytes still hash differently. Any change to the constants or the
// order makes every stored file look as if it came from another image.
uint64_t image_hash(const RgbaImage& img) {
  uint64_t h = 1469598103934665603ULL;
  auto mix = [&](uint8_t b) { h = (h ^ b) * 1099511628211ULL; };
  for (int v : {img.width, img.height})
    for (int i = 0; i < 4; ++i) mix(static_cast<uint8_t>(v >> (8 * i)));
  for (uint8_t b : img.rgba) mix(b);
  return h;
}

// Training, rating and tracking levels all start from this gray image. Camera frames go through
// the same cvu::max_gray in PageTracker::process, so a change on one side has to be made on the
// other.
cv::Mat recognition_gray(const RgbaImage& img) { return cvu::max_gray(img); }

// Builds an image pyramid from large to small, with corner points picked separately on each level.
// At least one level results, because the size test comes after the push.
std::vector<TargetSet::Model::Level> tracking_levels(const cv::Mat& gray) {
  std::vector<TargetSet::Model::Level> levels;
  // Camera frames show pages at most a few hundred pixels wide on the resolution they are
  // tracked on, so very large targets start at a level near 1000 pixels.
  cv::Mat cur = gray;
  // Both sides must be large for a halving: 3000 by 2000 goes to 1500 by 1000 and then 750 by 500,
  // while a 2000 by 500 strip stays as it is.
  while (cur.cols > 1200 && cur.rows > 600) {
    cv::Mat next;
    cv::resize(cur, next, cv::Size(cur.cols / 2, cur.rows / 2), 0, 0, cv::INTER_AREA);
    cur = next;
  }
  while (true) {
    TargetSet::Model::Level l;
    // Shares pixels with cur rather than copying them. That works because cur is later pointed at
    // a new image and never drawn into.
    l.gray = cur;
    // Taken from the real sizes instead of assuming powers of two, since halving drops odd pixels:
    // 1001 columns become 500, a factor of 2.002. The two axes can therefore differ slightly.
    l.sx = static_cast<double>(gray.cols) / cur.cols;
    l.sy = static_cast<double>(gray.rows) / cur.rows;
    std::vector<cv::Point2f> pts;
    // Spreads the points over the level by tying their spacing to its area. 1000 by 800 pixels
    // divided by 400 is 2000, whose root gives about 45 pixels; below 3600 pixels of area the
    // floor of 3 takes over.
    const double min_distance = std::max(3.0, std::sqrt(static_cast<double>(cur.cols) * cur.rows / (kTrackPointsPerLevel * 2.5)));
    cv::Mat mask = cv::Mat::zeros(cur.size(), CV_8UC1);
    const cv::Rect inner(kTrackEdgeMargin, kTrackEdgeMargin, cur.cols - 2 * kTrackEdgeMargin, cur.rows - 2 * kTrackEdgeMargin);
    // A level 12 pixels or less in either direction has no interior. The mask then stays zero and
    // the level gets no points, where an empty or negative rectangle could not be used.
    if (inner.width > 0 && inner.height > 0) mask(inner).setTo(255);
    cv::goodFeaturesToTrack(cur, pts, kTrackPointsPerLevel, 0.02, min_distance, mask, 5);
    for (cv::Point2f& p : pts) p = cvu::to_corner(p);
    l.points = std::move(pts);
    levels.push_back(std::move(l));
    // Tested on the level just stored, so the last one may be below the limit: 750 by 500 is
    // followed by 375 by 250, 187 by 125 and finally 93 by 62.
    if (cur.cols < 160 || cur.rows < 120) break;
    cv::Mat next;
    cv::resize(cur, next, cv::Size(cur.cols / 2, cur.rows / 2), 0, 0, cv::INTER_AREA);
    cur = next;
  }
  return levels;
}

// The order of the put calls is the file format, and read_recognition repeats it exactly. Any
// change here needs the same change there and a new kTrainingVersion.
engine::Status write_recognition(const std::string& file, const RecognitionData& d, uint64_t hash, int w, int h) {
  std::ofstream o(file, std::ios::binary | std::ios::trunc);
  if (!o) return engine::Error{file + ": cannot be written"};
  o.write(kMagic, sizeof kMagic);
  put(o, kTrainingVersion);
  put(o, hash);
  put(o, static_cast<int32_t>(w));
  put(o, static_cast<int32_t>(h));
  const TargetRating& r = d.rating;
  for (int v : {r.score, r.features, r.feature_score, r.spread_score, r.repetition_score}) put(o, static_cast<int32_t>(v));
  put(o, r.spread);
  put(o, r.repetition);
  put(o, static_cast<uint32_t>(r.reasons.size()));
  for (const std::string& s : r.reasons) put_string(o, s);
  put(o, static_cast<uint32_t>(d.points.size()));
  // Relies on cluster and descriptors having one entry or row for each point, in the same order.
  for (size_t i = 0; i < d.points.size(); ++i) {
    put(o, d.points[i].x);
    put(o, d.points[i].y);
    put(o, static_cast<int32_t>(d.cluster[i]));
    o.write(reinterpret_cast<const char*>(d.descriptors.ptr(static_cast<int>(i))), kDescriptorBytes);
  }
  // Stream errors stick, so this one test covers the writes above that have already failed.
  if (!o) return engine::Error{file + ": write failed"};
  return {};
}

// Checks each part before relying on it and returns an error for a missing, outdated, foreign or
// damaged file alike. Callers here do not tell these apart: make_model tries its next file or
// trains, and write_target_data rebuilds.
engine::Result<RecognitionData> read_recognition(const std::string& file, uint64_t hash, int w, int h) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return engine::Error{file + ": missing"};
  char magic[8];
  uint32_t version = 0;
  uint64_t file_hash = 0;
  int32_t fw = 0, fh = 0;
  if (!in.read(magic, 8) || std::memcmp(magic, kMagic, 8) != 0 || !get(in, version) || version != kTrainingVersion)
    return engine::Error{file + ": not recognition data of this version"};
  // The size is compared as well as the hash because the range test for points below is built from
  // w and h.
  if (!get(in, file_hash) || !get(in, fw) || !get(in, fh) || file_hash != hash || fw != w || fh != h)
    return engine::Error{file + ": made from another image"};
  RecognitionData d;
  TargetRating& r = d.rating;
  int32_t v[5];
  for (int32_t& x : v)
    if (!get(in, x)) return engine::Error{file + ": truncated"};
  r.score = v[0], r.features = v[1], r.feature_score = v[2], r.spread_score = v[3], r.repetition_score = v[4];
  uint32_t n = 0;
  // The count of reasons is limited to 16 before the vector is sized from it.
  if (!get(in, r.spread) || !get(in, r.repetition) || !get(in, n) || n > 16) return engine::Error{file + ": truncated"};
  if (!plausible(r)) return engine::Error{file + ": damaged rating"};
  r.reasons.resize(n);
  for (std::string& s : r.reasons)
    if (!get_string(in, s)) return engine::Error{file + ": truncated"};
  // Compares the count with what the rest of the file can hold before allocating. Dividing the
  // bytes left, instead of multiplying the count, keeps a damaged count from overflowing the test.
  if (!get(in, n) || n > kMaxStoredPoints || n > bytes_left(in) / kPointRecordBytes) return engine::Error{file + ": truncated"};
  d.points.resize(n);
  d.cluster.resize(n);
  d.descriptors = cv::Mat(static_cast<int>(n), kDescriptorBytes, CV_8UC1);
  // Points lie on the page (a page's size around it allowed); clusters are small counts.
  const cv::Rect2f around(-static_cast<float>(w), -static_cast<float>(h), 3.0f * w, 3.0f * h);
  for (uint32_t i = 0; i < n; ++i) {
    int32_t c = 0;
    if (!get(in, d.points[i].x) || !get(in, d.points[i].y) || !get(in, c) ||
        !in.read(reinterpret_cast<char*>(d.descriptors.ptr(static_cast<int>(i))), kDescriptorBytes))
      return engine::Error{file + ": truncated"};
    const cv::Point2f& p = d.points[i];
    // For an 800 by 600 page, x may run from -800 up to but not including 1600 and y from -600 up
    // to 1200. One bad point rejects the whole file.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !around.contains(p) || c < 0 || c >= static_cast<int32_t>(kMaxStoredPoints))
      return engine::Error{file + ": damaged point " + std::to_string(i)};
    d.cluster[i] = c;
  }
  return d;
}

namespace {

// Tries data_files in order and takes the first that reads without error; training runs only when
// none does. The result is then stored at write_to, unless that path is empty. A failed write
// costs a message, if the caller wants messages, and the model is used all the same.
std::shared_ptr<TargetSet::Model> make_model(const RgbaImage& img, const std::string& name, const fs::path& file,
                                             const std::vector<fs::path>& data_files, const fs::path& write_to,
                                             std::vector<std::string>* messages) {
  auto m = std::make_shared<TargetSet::Model>();
  m->info.name = name;
  m->info.file = file;
  m->info.width = img.width;
  m->info.height = img.height;
  m->image_hash = image_hash(img);
  const cv::Mat gray = recognition_gray(img);
  bool have = false;
  for (const fs::path& f : data_files) {
    auto d = read_recognition(f.string(), m->image_hash, img.width, img.height);
    if (d) {
      m->recognition = std::move(*d);
      have = true;
      break;
    }
  }
  if (!have) {
    m->recognition = train_recognition(gray);
    if (!write_to.empty()) {
      std::error_code ec;
      // The error code is not looked at, because a folder that could not be made shows up as a
      // failed write just below.
      fs::create_directories(write_to.parent_path(), ec);
      auto st = write_recognition(write_to.string(), m->recognition, m->image_hash, img.width, img.height);
      if (!st && messages) messages->push_back("target cache: " + st.error());
    }
  }
  // Copied into the info so that code holding only a Target can see the rating.
  m->info.rating = m->recognition.rating;
  m->levels = tracking_levels(gray);
  return m;
}

std::string rejection(const fs::path& file, const TargetRating& r) {
  std::string s = file.string() + ": too little texture to track, rating " + r.summary();
  if (!r.reasons.empty()) s += " (" + r.reasons.front() + ")";
  return s;
}

}  // namespace

TargetSet::TargetSet() = default;
TargetSet::~TargetSet() = default;
TargetSet::TargetSet(TargetSet&&) noexcept = default;
TargetSet& TargetSet::operator=(TargetSet&&) noexcept = default;

size_t TargetSet::size() const { return models_.size(); }
// Both accessors go through at(), so an index past the end throws std::out_of_range.
const Target& TargetSet::operator[](size_t i) const { return models_.at(i)->info; }
const TargetSet::Model& TargetSet::model(size_t i) const { return *models_.at(i); }

// Returns the first match, which is the only one, since add() refuses a name already present.
std::optional<size_t> TargetSet::find(const std::string& name) const {
  for (size_t i = 0; i < models_.size(); ++i)
    if (models_[i]->info.name == name) return i;
  return std::nullopt;
}

// Indices follow the order of adding, and they are what tracks and candidates store as their
// target.
engine::Status TargetSet::add(std::shared_ptr<const Model> m) {
  if (find(m->info.name)) return engine::Error{m->info.file.string() + ": a target named \"" + m->info.name + "\" is already loaded"};
  models_.push_back(std::move(m));
  return {};
}

// With an empty cache folder nothing is read or written. The rating is tested after make_model has
// stored its data, so a rejected image need not be trained again next time. No message list is
// passed, so a failed cache write goes unreported here.
engine::Status TargetSet::add_image(const fs::path& file, const fs::path& cache_folder, int min_score) {
  auto img = load_image(file);
  if (!img) return engine::Error{img.error()};
  const std::string name = stem_of(file);
  const uint64_t hash = image_hash(*img);
  const fs::path cached = cache_folder.empty() ? fs::path() : cache_folder / cache_name(name, hash);
  auto m = make_model(*img, name, file, cached.empty() ? std::vector<fs::path>{} : std::vector<fs::path>{cached}, cached, nullptr);
  if (m->info.rating.score < min_score) return engine::Error{rejection(file, m->info.rating)};
  return add(std::move(m));
}

// Order matters: generated pages are in the set before the user folder is walked, which lets a
// user's image replace one of them by name.
TargetSet TargetSet::load(const TargetLoadOptions& opt, std::vector<std::string>& messages) {
  TargetSet set;
  if (opt.generated_pages)
    for (const std::string& name : generated_page_names(opt.asset_roots)) {
      std::string image_rel = "pages/" + name + ".png";
      if (auto info = resolve_asset(opt.asset_roots, "pages/" + name + ".json")) {
        std::ifstream in(*info);
        // With exceptions switched off, broken JSON gives a discarded value that is not an object,
        // so the default image path stays in force.
        const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
        if (j.is_object() && j.contains("image") && j["image"].is_string()) image_rel = j["image"].get<std::string>();
      }
      const auto file = resolve_asset(opt.asset_roots, image_rel);
      if (!file) {
        messages.push_back(image_rel + ": page image not found under the asset roots");
        continue;
      }
      auto img = load_image(*file);
      if (!img) {
        messages.push_back(img.error());
        continue;
      }
      // Built data beside the image; a replaced image falls back to the user cache.
      std::vector<fs::path> data;
      fs::path beside = *file;
      beside.replace_extension(".track");
      data.push_back(beside);
      const uint64_t hash = image_hash(*img);
      fs::path cached;
      // The cache path is tried after the file beside the image and is the only one written to.
      // Without a cache folder it stays empty and nothing is stored.
      if (!opt.cache_folder.empty()) data.push_back(cached = opt.cache_folder / cache_name(name, hash));
      auto m = make_model(*img, name, *file, data, cached, &messages);
      if (m->info.rating.score < kMinTrackableScore) {
        messages.push_back(rejection(*file, m->info.rating));
        continue;
      }
      if (auto st = set.add(std::move(m)); !st) messages.push_back(st.error());
    }
  if (opt.user_folder) {
    std::error_code ec;
    if (!fs::is_directory(*opt.user_folder, ec)) {
      messages.push_back(opt.user_folder->string() + ": targets folder not found");
    } else {
      std::vector<fs::path> files;
      for (const auto& e : fs::directory_iterator(*opt.user_folder, ec))
        if (e.is_regular_file() && is_image_file(e.path())) files.push_back(e.path());
      // Directory order is unspecified. Sorting makes target indices repeatable and settles which
      // of two files with the same stem comes last and so replaces the other.
      std::sort(files.begin(), files.end());
      for (const fs::path& f : files) {
        const std::string name = stem_of(f);
        if (auto existing = set.find(name)) {
          // A user's image of a page's name stands in for the generated page.
          set.models_.erase(set.models_.begin() + static_cast<long>(*existing));
        }
        if (auto st = set.add_image(f, opt.cache_folder); !st) messages.push_back(st.error());
      }
    }
  }
  return set;
}

// Runs the full training and keeps only the rating, so it costs as much as preparing a target.
TargetRating rate_image(const RgbaImage& image) { return train_recognition(recognition_gray(image)).rating; }

std::vector<std::string> generated_page_names(const std::vector<fs::path>& roots) {
  std::vector<std::string> names;
  for (const fs::path& root : roots) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root / "pages", ec)) {
      if (!e.is_regular_file() || e.path().extension() != ".json") continue;
      const std::string n = stem_of(e.path());
      if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Searches from the last root to the first, so later roots override earlier ones. Absolute paths
// are refused because joining one would discard the root, and ".." because it could climb out of
// it; the path may come from a page's JSON. Only whole parts count, so "a..b" is a valid name.
std::optional<fs::path> resolve_asset(const std::vector<fs::path>& roots, const std::string& rel) {
  const fs::path r(rel);
  if (r.is_absolute()) return std::nullopt;
  for (const auto& part : r)
    if (part == "..") return std::nullopt;
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
    std::error_code ec;
    const fs::path f = *it / r;
    if (fs::is_regular_file(f, ec)) return f;
  }
  return std::nullopt;
}

// A relative XDG_CACHE_HOME is ignored, as an empty one is. HOME comes next, and /tmp stands in
// when that is unset or empty.
fs::path default_target_cache() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && *cache && fs::path(cache).is_absolute()) return fs::path(cache) / "dinoar" / "targets";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".cache" / "dinoar" / "targets";
}

// Trains only if the file at out does not match the image, which keeps repeated builds quick. The
// rating is not tested here; TargetSet::load does that when it uses the data.
engine::Status write_target_data(const fs::path& image, const fs::path& out) {
  auto img = load_image(image);
  if (!img) return engine::Error{img.error()};
  const uint64_t hash = image_hash(*img);
  if (read_recognition(out.string(), hash, img->width, img->height)) return {};  // up to date
  const RecognitionData d = train_recognition(recognition_gray(*img));
  return write_recognition(out.string(), d, hash, img->width, img->height);
}

}  // namespace tracking

#include "recognise.h"

#include <algorithm>
#include <map>
#include <optional>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "cv_util.h"
#include "binary_features.h"

namespace tracking {

namespace {

constexpr int kFrameFeatures = 800;
constexpr int kFrameLevels = 5;
constexpr float kFrameScaleFactor = 1.3f;
constexpr int kFastThreshold = 8;
constexpr int kMaxDistance = 72;       // of 256 bits
constexpr double kRatio = 0.85;        // nearest against the nearest other place
constexpr int kMinMatches = 8;
constexpr int kMinRansacInliers = 9;
constexpr double kRansacPixels = 6;
constexpr int kRansacIterations = 600;
constexpr size_t kBestPairs = 80;          // of a target's pairs, the best sampled by RANSAC first
constexpr size_t kAllPairs = 400;
constexpr int kMaxCandidates = 6;      // targets verified per run

// RANSAC on the best-matching pairs (where inliers are dense, so few samples do) and on all of
// them; the model more pairs agree with wins, refitted by least squares on those pairs.
std::optional<cv::Matx33d> robust_homography(const std::vector<cv::Point2f>& src, const std::vector<cv::Point2f>& dst,
                                             const Target& target, cv::Size frame) {
  std::optional<cv::Matx33d> best;
  std::vector<cv::Point2f> best_src, best_dst;
  for (size_t n : {std::min(src.size(), kBestPairs), std::min(src.size(), kAllPairs)}) {
    const std::vector<cv::Point2f> s(src.begin(), src.begin() + static_cast<long>(n)),
        d(dst.begin(), dst.begin() + static_cast<long>(n));
    std::vector<uint8_t> inl;
    const cv::Mat fit = cv::findHomography(s, d, cv::RANSAC, kRansacPixels, inl, kRansacIterations, 0.995);
    if (fit.empty() || !plausible_quad(quad_of(cv::Matx33d(fit), target), frame)) continue;
    const cv::Matx33d h(fit);
    std::vector<cv::Point2f> si, di;
    for (size_t i = 0; i < src.size(); ++i) {
      const cv::Point2f e = cvu::apply(h, src[i]) - dst[i];
      if (e.dot(e) <= kRansacPixels * kRansacPixels) si.push_back(src[i]), di.push_back(dst[i]);
    }
    if (si.size() > best_src.size()) best = h, best_src = std::move(si), best_dst = std::move(di);
    if (n == src.size()) break;
  }
  if (!best || static_cast<int>(best_src.size()) < kMinRansacInliers) return std::nullopt;
  const cv::Mat refit = cv::findHomography(best_src, best_dst, 0);
  if (!refit.empty() && plausible_quad(quad_of(cv::Matx33d(refit), target), frame)) return cv::Matx33d(refit);
  return best;
}

}  // namespace

void FeatureIndex::build(const TargetSet& set) {
  std::vector<size_t> all(set.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  build(set, all);
}

void FeatureIndex::build(const TargetSet& set, const std::vector<size_t>& only) {
  descriptors = cv::Mat(0, kDescriptorBytes, CV_8UC1);
  target.clear(), cluster.clear(), points.clear(), ranges.clear(), range_target.clear();
  int cluster_base = 0;
  for (size_t t : only) {
    const RecognitionData& r = set.model(t).recognition;
    if (r.descriptors.empty()) continue;
    ranges.push_back({descriptors.rows, descriptors.rows + r.descriptors.rows});
    range_target.push_back(t);
    descriptors.push_back(r.descriptors);
    int top = 0;
    for (size_t i = 0; i < r.points.size(); ++i) {
      target.push_back(static_cast<int>(t));
      cluster.push_back(cluster_base + r.cluster[i]);
      points.push_back(r.points[i]);
      top = std::max(top, r.cluster[i] + 1);
    }
    cluster_base += top;
  }
}

namespace {

std::vector<Candidate> recognise_here(const TargetSet& set, const FeatureIndex& index, const FramePyramid& frame,
                                      const std::vector<std::vector<cv::Point2f>>& known) {
  std::vector<Candidate> out;
  if (index.descriptors.empty()) return out;
  cv::Mat norm;
  normalise_contrast(frame.full, norm);
  cv::Mat mask(frame.full.size(), CV_8UC1, cv::Scalar(255));
  for (const auto& q : known) {
    std::vector<cv::Point> poly;
    for (int i : {0, 2, 3, 1}) poly.emplace_back(cvRound(q[i].x), cvRound(q[i].y));
    cv::fillConvexPoly(mask, poly, 0);
  }
  static thread_local cv::Ptr<cv::ORB> orb = make_orb(kFrameFeatures, kFrameLevels, kFrameScaleFactor, kFastThreshold);
  std::vector<cv::KeyPoint> kps;
  cv::Mat desc;
  orb->detectAndCompute(norm, mask, kps, desc);
  if (kps.empty()) return out;
  // Each target on its own: the nearest place and the runner-up among its other places.
  const std::vector<NearestPair> nn = match_nearest(desc, index.descriptors, index.cluster, index.ranges);
  const size_t nr = index.ranges.size();
  struct Pair {
    int distance;
    cv::Point2f target, frame;
  };
  std::map<int, std::vector<Pair>> pairs_of;
  for (size_t i = 0; i < kps.size(); ++i)
    for (size_t r = 0; r < nr; ++r) {
      const NearestPair& n = nn[i * nr + r];
      if (n.row < 0 || n.distance > kMaxDistance || n.distance >= kRatio * n.other) continue;
      pairs_of[static_cast<int>(index.range_target[r])].push_back({n.distance, index.points[n.row], cvu::to_corner(kps[i].pt)});
    }
  // Best first; one pair per frame keypoint and target.
  std::map<int, std::pair<std::vector<cv::Point2f>, std::vector<cv::Point2f>>> by_target;
  for (auto& [t, pairs] : pairs_of) {
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.distance < b.distance; });
    auto& [src, dst] = by_target[t];
    for (const Pair& p : pairs) src.push_back(p.target), dst.push_back(p.frame);
  }
  std::vector<std::pair<size_t, int>> ranked;
  for (const auto& [t, pairs] : by_target)
    if (static_cast<int>(pairs.first.size()) >= kMinMatches) ranked.emplace_back(pairs.first.size(), t);
  std::sort(ranked.begin(), ranked.end(), std::greater<>());
  if (ranked.size() > kMaxCandidates) ranked.resize(kMaxCandidates);

  for (const auto& [count, t] : ranked) {
    const auto& [src, dst] = by_target[t];
    const std::optional<cv::Matx33d> h = robust_homography(src, dst, set[static_cast<size_t>(t)], frame.full.size());
    if (!h) continue;
    const TargetSet::Model& m = set.model(static_cast<size_t>(t));
    Candidate c;
    c.target = static_cast<size_t>(t);
    if (!align(m, frame, *h, 2, c.alignment, kAccept)) continue;
    // Refine once more from the aligned pose: the first guess may be a few pixels off.
    Alignment again;
    if (align(m, frame, c.alignment.h, 1, again, kAccept)) c.alignment = again;
    const std::vector<cv::Point2f> q = quad_of(c.alignment.h, m.info);
    bool clash = false;
    for (const auto& k : known) clash = clash || overlap(q, k) > 0.3;
    for (Candidate& o : out)
      if (overlap(q, quad_of(o.alignment.h, set[o.target])) > 0.3) {
        clash = true;
        if (o.alignment.inliers < c.alignment.inliers) o = c;
      }
    if (!clash) out.push_back(c);
  }
  return out;
}

}  // namespace

std::vector<Candidate> recognise(const TargetSet& set, const FeatureIndex& index, const FramePyramid& frame,
                                 const std::vector<std::vector<cv::Point2f>>& known, int width) {
  if (frame.full.cols <= width) return recognise_here(set, index, frame, known);
  // Wide frames are searched at a camera-like size (the sizes training looked at), and what is
  // found there is aligned again at full size.
  const double scale = static_cast<double>(width) / frame.full.cols;
  FramePyramid small;
  cv::Mat s;
  cv::resize(frame.full, s, cv::Size(width, std::max(1, static_cast<int>(std::lround(frame.full.rows * scale)))), 0, 0,
             cv::INTER_AREA);
  small.build(s);
  const double sx = static_cast<double>(s.cols) / frame.full.cols, sy = static_cast<double>(s.rows) / frame.full.rows;
  std::vector<std::vector<cv::Point2f>> known_small = known;
  for (auto& q : known_small)
    for (cv::Point2f& p : q) p = {static_cast<float>(p.x * sx), static_cast<float>(p.y * sy)};
  std::vector<Candidate> out;
  for (Candidate c : recognise_here(set, index, small, known_small)) {
    const cv::Matx33d up = cv::Matx33d(1 / sx, 0, 0, 0, 1 / sy, 0, 0, 0, 1) * c.alignment.h;
    if (!align(set.model(c.target), frame, up, 1, c.alignment, kAccept)) continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace tracking

#include "recognise.h"

#include <algorithm>
#include <array>
#include <cmath>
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
constexpr int kMinRansacInliers = 7;
constexpr double kRansacPixels = 6;
constexpr size_t kBestPairs = 80;          // of a target's pairs, the best sampled by RANSAC first
constexpr size_t kAllPairs = 400;
constexpr size_t kMaxCandidates = 10;  // targets verified per run, view and ranking
constexpr int kNeighbours = 12;        // frame neighbours a local sample draws from
constexpr double kLoosePixels = 12;    // a similarity's agreement before its refit
constexpr double kClusterRadius = 0.18;  // of the frame width: the spot candidates are ranked by

double turn(cv::Point2f a, cv::Point2f b, cv::Point2f c) {
  return static_cast<double>(b.x - a.x) * (c.y - a.y) - static_cast<double>(b.y - a.y) * (c.x - a.x);
}

// Four pairs a page seen from its front can produce: every three points of the target turn
// the same way in the frame and none of them lie on one line.
bool usable_sample(const cv::Point2f* s, const cv::Point2f* d) {
  constexpr int kTriples[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
  for (const auto& t : kTriples) {
    const double a = turn(s[t[0]], s[t[1]], s[t[2]]), b = turn(d[t[0]], d[t[1]], d[t[2]]);
    if (std::fabs(a) < 1e-3 || std::fabs(b) < 1e-3 || (a > 0) != (b > 0)) return false;
  }
  return true;
}

int count_agreeing(const cv::Matx33d& h, const std::vector<cv::Point2f>& src, const std::vector<cv::Point2f>& dst,
                   size_t n, int enough_to_stop, double pixels = kRansacPixels, std::vector<uint8_t>* mask = nullptr) {
  const double t2 = pixels * pixels;
  int count = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = h(2, 0) * src[i].x + h(2, 1) * src[i].y + h(2, 2);
    const double ex = (h(0, 0) * src[i].x + h(0, 1) * src[i].y + h(0, 2)) / w - dst[i].x;
    const double ey = (h(1, 0) * src[i].x + h(1, 1) * src[i].y + h(1, 2)) / w - dst[i].y;
    const bool in = w > 0 && ex * ex + ey * ey <= t2;
    count += in;
    if (mask) (*mask)[i] = in;
    // Not even every remaining pair would beat the best so far.
    if (!mask && count + static_cast<int>(n - i - 1) < enough_to_stop) return -1;
  }
  return count;
}

// The similarity (turn, scale, shift) taking a0 to b0 and a1 to b1, as a homography.
std::optional<cv::Matx33d> similarity(cv::Point2f a0, cv::Point2f a1, cv::Point2f b0, cv::Point2f b1) {
  const double ax = a1.x - a0.x, ay = a1.y - a0.y, bx = b1.x - b0.x, by = b1.y - b0.y;
  const double n = ax * ax + ay * ay;
  if (n < 1e-6 || bx * bx + by * by < 4) return std::nullopt;
  // b - b0 = (c + i s) (a - a0) in complex numbers.
  const double c = (bx * ax + by * ay) / n, s = (by * ax - bx * ay) / n;
  return cv::Matx33d(c, -s, b0.x - (c * a0.x - s * a0.y), s, c, b0.y - (s * a0.x + c * a0.y), 0, 0, 1);
}

// For every pair, the pairs nearest to it in the frame (itself excluded), nearest first.
std::vector<std::array<int, kNeighbours>> frame_neighbours(const std::vector<cv::Point2f>& dst, size_t n) {
  std::vector<std::array<int, kNeighbours>> out(n);
  std::vector<std::pair<float, int>> d(n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      const cv::Point2f v = dst[j] - dst[i];
      d[j] = {j == i ? 1e30f : v.dot(v), static_cast<int>(j)};
    }
    const size_t k = std::min<size_t>(kNeighbours, n - 1);
    std::partial_sort(d.begin(), d.begin() + static_cast<long>(k), d.end());
    for (size_t m = 0; m < kNeighbours; ++m) out[i][m] = d[m % k].second;
  }
  return out;
}

}  // namespace

// RANSAC over a target's pairs, best first. Every round draws four pairs from the
// best-matching ones (where right pairs are dense) or from all, in turn, and a sample of pairs
// near each other in the frame (a page's right pairs lie together, chance pairs all over the
// frame): four, or two for a similarity whose pairs within a looser distance are refitted as
// a homography (a small page left with one right pair in ten rarely gives four at once). Fits
// are exact and cheap, so many targets can be tried in one search; the winner is refitted by
// least squares on the pairs that agree with it.
std::optional<cv::Matx33d> robust_homography(const std::vector<cv::Point2f>& src_all, const std::vector<cv::Point2f>& dst_all,
                                             const Target& target, cv::Size frame, int samples) {
  const size_t n = std::min(src_all.size(), kAllPairs);
  if (n < 4) return std::nullopt;
  const std::vector<cv::Point2f> src(src_all.begin(), src_all.begin() + static_cast<long>(n)),
      dst(dst_all.begin(), dst_all.begin() + static_cast<long>(n));
  const std::vector<std::array<int, kNeighbours>> near = frame_neighbours(dst, n);
  cv::RNG rng(0x9e3779b9u + static_cast<uint64_t>(n));
  std::optional<cv::Matx33d> best;
  int best_count = kMinRansacInliers - 1;
  int best_loose = kMinRansacInliers - 1;
  std::vector<uint8_t> mask(n);
  auto consider = [&](const cv::Matx33d& h, int count) {
    if (count <= best_count || !plausible_quad(quad_of(h, target), frame, target.aspect())) return false;
    best = h, best_count = count;
    return true;
  };
  int iterations = samples;
  // A four-point fit; after a new best, enough samples for a 99.5 % chance of one all-right
  // sample at its share of right pairs.
  auto try_four = [&](const int* idx, int it) {
    const cv::Point2f s[4] = {src[idx[0]], src[idx[1]], src[idx[2]], src[idx[3]]};
    const cv::Point2f d[4] = {dst[idx[0]], dst[idx[1]], dst[idx[2]], dst[idx[3]]};
    if (!usable_sample(s, d)) return;
    const cv::Matx33d h(cv::getPerspectiveTransform(s, d));
    if (!consider(h, count_agreeing(h, src, dst, n, best_count + 1))) return;
    const double all_right = std::min(std::pow(static_cast<double>(best_count) / n, 4), 0.999999);
    if (all_right > 1e-9)
      iterations = std::min(iterations, it + 1 + static_cast<int>(std::ceil(std::log(0.005) / std::log1p(-all_right))));
  };
  // A similarity from two pairs; the pairs agreeing with it loosely are refitted as a homography.
  auto try_two = [&](int a, int b) {
    const std::optional<cv::Matx33d> h = similarity(src[a], src[b], dst[a], dst[b]);
    if (!h) return;
    const int loose = count_agreeing(*h, src, dst, n, best_loose + 1, kLoosePixels);
    if (loose <= best_loose) return;
    best_loose = loose;
    count_agreeing(*h, src, dst, n, 0, kLoosePixels, &mask);
    std::vector<cv::Point2f> si, di;
    for (size_t i = 0; i < n; ++i)
      if (mask[i]) si.push_back(src[i]), di.push_back(dst[i]);
    const cv::Mat refit = cv::findHomography(si, di, cv::RANSAC, kRansacPixels, cv::noArray(), 200, 0.99);
    if (refit.empty()) return;
    const cv::Matx33d hr(refit);
    consider(hr, count_agreeing(hr, src, dst, n, 0));
  };
  cv::RNG local_rng(0x85ebca6bu + static_cast<uint64_t>(n));
  for (int it = 0; it < iterations; ++it) {
    int idx[4];
    const int pool = static_cast<int>(it % 2 ? n : std::min(n, kBestPairs));
    for (int k = 0; k < 4; ++k) {
      do idx[k] = rng.uniform(0, pool);
      while (std::find(idx, idx + k, idx[k]) != idx + k);
    }
    try_four(idx, it);
    // And one sample of pairs near each other: four, or two for a similarity, in turn.
    const int size = it % 2 ? 2 : 4;
    idx[0] = local_rng.uniform(0, static_cast<int>(n));
    for (int k = 1; k < size; ++k) {
      do idx[k] = near[idx[0]][local_rng.uniform(0, kNeighbours)];
      while (std::find(idx, idx + k, idx[k]) != idx + k);
    }
    if (size == 4) try_four(idx, it);
    else try_two(idx[0], idx[1]);
  }
  if (!best) return std::nullopt;
  count_agreeing(*best, src, dst, n, 0, kRansacPixels, &mask);
  std::vector<cv::Point2f> si, di;
  for (size_t i = 0; i < n; ++i)
    if (mask[i]) si.push_back(src[i]), di.push_back(dst[i]);
  const cv::Mat refit = cv::findHomography(si, di, 0);
  if (!refit.empty() && plausible_quad(quad_of(cv::Matx33d(refit), target), frame, target.aspect())) return cv::Matx33d(refit);
  return best;
}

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

// The most points within `radius` of one of them (itself included).
int densest(const std::vector<cv::Point2f>& pts, float radius) {
  const float r2 = radius * radius;
  int most = 0;
  for (const cv::Point2f& a : pts) {
    int k = 0;
    for (const cv::Point2f& b : pts) k += (a - b).dot(a - b) <= r2;
    most = std::max(most, k);
  }
  return most;
}

// Matches one view's features against every target and verifies the best-supported targets;
// what is found is added to `out` unless it lies on a known or already found page.
void search_view(const TargetSet& set, const FeatureIndex& index, const FramePyramid& frame,
                 const std::vector<std::vector<cv::Point2f>>& known, const std::vector<cv::KeyPoint>& kps, const cv::Mat& desc,
                 std::vector<Candidate>& out, int samples) {
  if (kps.empty()) return;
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
  // The targets with the most pairs, and those with the densest spot of pairs: a page's right
  // pairs lie together in the frame, while chance pairs of every target scatter over it, so a
  // small page's target may have fewer pairs than several others and still stand out there.
  std::vector<std::pair<int, int>> by_count, by_density;
  const float radius = static_cast<float>(kClusterRadius * frame.full.cols);
  for (const auto& [t, pairs] : by_target) {
    if (static_cast<int>(pairs.first.size()) < kMinMatches) continue;
    by_count.emplace_back(static_cast<int>(pairs.first.size()), t);
    by_density.emplace_back(densest(pairs.second, radius), t);
  }
  std::vector<int> ranked;
  for (auto* list : {&by_count, &by_density}) {
    std::stable_sort(list->begin(), list->end(), std::greater<>());
    for (size_t i = 0; i < list->size() && i < kMaxCandidates; ++i)
      if (std::find(ranked.begin(), ranked.end(), (*list)[i].second) == ranked.end()) ranked.push_back((*list)[i].second);
  }

  for (const int t : ranked) {
    const auto& [src, dst] = by_target[t];
    const std::optional<cv::Matx33d> h = robust_homography(src, dst, set[static_cast<size_t>(t)], frame.full.size(), samples);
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
}

cv::Mat search_mask(cv::Size size, const std::vector<std::vector<cv::Point2f>>& known, const TargetSet& set,
                    const std::vector<Candidate>& found, double sy) {
  cv::Mat mask(size, CV_8UC1, cv::Scalar(255));
  auto hide = [&](const std::vector<cv::Point2f>& q) {
    std::vector<cv::Point> poly;
    for (int i : {0, 2, 3, 1}) poly.emplace_back(cvRound(q[i].x), cvRound(q[i].y * sy));
    cv::fillConvexPoly(mask, poly, 0);
  };
  for (const auto& q : known) hide(q);
  for (const Candidate& c : found) hide(quad_of(c.alignment.h, set[c.target]));
  return mask;
}

std::vector<Candidate> recognise_here(const TargetSet& set, const FeatureIndex& index, const FramePyramid& frame,
                                      const std::vector<std::vector<cv::Point2f>>& known, int samples) {
  std::vector<Candidate> out;
  if (index.descriptors.empty()) return out;
  static thread_local cv::Ptr<cv::ORB> orb = make_orb(kFrameFeatures, kFrameLevels, kFrameScaleFactor, kFastThreshold);
  {
    cv::Mat norm, desc;
    normalise_contrast(frame.full, norm);
    std::vector<cv::KeyPoint> kps;
    orb->detectAndCompute(norm, search_mask(frame.full.size(), known, set, out, 1), kps, desc);
    search_view(set, index, frame, known, kps, desc, out, samples);
  }
  {
    // A page tilted steeply away from the camera is squeezed along the image's vertical (the
    // camera looks down at the table); the frame stretched to twice its height shows it nearly
    // as a moderately tilted page, whose features training knows far better. Searched on its
    // own, so its features add no chance matches to the first search, and outside what that found.
    cv::Mat tall, norm, desc;
    cv::resize(frame.full, tall, cv::Size(frame.full.cols, frame.full.rows * 2), 0, 0, cv::INTER_LINEAR);
    normalise_contrast(tall, norm);
    std::vector<cv::KeyPoint> kps;
    orb->detectAndCompute(norm, search_mask(tall.size(), known, set, out, 2), kps, desc);
    for (cv::KeyPoint& k : kps) k.pt.y = (k.pt.y + 0.5f) * 0.5f - 0.5f;
    search_view(set, index, frame, known, kps, desc, out, samples);
  }
  return out;
}

}  // namespace

std::vector<Candidate> recognise(const TargetSet& set, const FeatureIndex& index, const FramePyramid& frame,
                                 const std::vector<std::vector<cv::Point2f>>& known, int width, int samples) {
  if (frame.full.cols <= width) return recognise_here(set, index, frame, known, samples);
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
  for (Candidate c : recognise_here(set, index, small, known_small, samples)) {
    const cv::Matx33d up = cv::Matx33d(1 / sx, 0, 0, 0, 1 / sy, 0, 0, 0, 1) * c.alignment.h;
    if (!align(set.model(c.target), frame, up, 1, c.alignment, kAccept)) continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace tracking

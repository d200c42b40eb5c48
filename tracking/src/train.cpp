// Training recognition on one target: the target is seen at a few sizes and tilts, features
// are taken from every view and mapped back onto the target; places found again in several
// views are kept, each with the descriptors of its frontal and tilted looks.
#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "cv_util.h"
#include "binary_features.h"
#include "model.h"

namespace tracking {

namespace {

constexpr double kPi = 3.14159265358979323846;

// width_px fixes the camera distance, so it is the width seen at zero tilt; tilted views keep that
// distance.
struct View {
  double width_px;  // the target's width on screen
  double tilt;      // degrees
  double axis;      // direction of the tilt axis in the target plane, degrees
  int tilt_group;   // 0 frontal, 1 moderate, 2 steep
};

// On-screen sizes (recognition's frame pyramid fills the gaps between them) and tilts.
constexpr double kViewWidths[] = {150, 250, 420};
// Seven looks at each of the three widths make 21 views.
constexpr struct {
  double tilt, axis;
  int group;
} kTilts[] = {{0, 0, 0}, {45, 0, 1}, {45, 90, 1}, {65, 0, 2}, {65, 45, 2}, {65, 90, 2}, {65, 135, 2}};
constexpr int kFeaturesPerView = 450;
constexpr int kPlacesPerSize = 120;
constexpr int kGridX = 8, kGridY = 6;

struct Sample {
  cv::Point2f at;  // target pixels
  int size_index;
  int view;
  int group;
  float response;
  int row;  // in the descriptors of all samples
};

// at is the position of the strongest sample and does not move as others join. samples holds
// indices into the sample list, one per view at most and strongest first, so views equals its
// length and samples.front() is the best look.
struct Place {
  cv::Point2f at;
  int size_index;
  std::vector<int> samples;
  int views = 0;
  float response = 0;
};

// The homography from target pixels to a view's pixels, and the view's size.
cv::Matx33d view_homography(const cv::Size& target, const View& v, cv::Size& out_size) {
  const double f = 700;
  PagePose pose;
  const double a = v.axis * kPi / 180;
  pose.rotation = engine::Quat::angle_axis(static_cast<float>(v.tilt),
                                           engine::Vec3{static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), 0});
  // The page is one unit wide, so at distance f / width it spans width pixels: 700 / 250 = 2.8
  // units for the 250 pixel view.
  pose.position = {0, 0, static_cast<float>(f / v.width_px)};
  Intrinsics k;
  k.fx = k.fy = f;
  const cv::Matx33d h = cvu::to_cv(homography_from_pose(pose, k, target.width, target.height));
  // The extent of a tilted page is known only once its corners are projected, so the box comes
  // first and the homography is then shifted to put it inside the margin. A 200 by 140 box gives a
  // 248 by 188 view.
  std::vector<cv::Point2f> quad = {cvu::apply(h, {0, 0}), cvu::apply(h, {0, static_cast<float>(target.height)}),
                                   cvu::apply(h, {static_cast<float>(target.width), 0}),
                                   cvu::apply(h, {static_cast<float>(target.width), static_cast<float>(target.height)})};
  float x0 = quad[0].x, y0 = quad[0].y, x1 = x0, y1 = y0;
  for (const cv::Point2f& p : quad) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  const cv::Rect2f box(x0, y0, x1 - x0, y1 - y0);
  const int margin = 24;
  out_size = cv::Size(static_cast<int>(std::ceil(box.width)) + 2 * margin, static_cast<int>(std::ceil(box.height)) + 2 * margin);
  return cvu::translation(margin - box.x, margin - box.y) * h;
}

// View pixels per target pixel near p: the square root of the area that a one-pixel square maps
// to. Scales of 0.5 across and 0.125 down give sqrt(0.0625) = 0.25.
double local_scale(const cv::Matx33d& h, cv::Point2f p) {
  const cv::Point2f a = cvu::apply(h, p), bx = cvu::apply(h, p + cv::Point2f(1, 0)), by = cvu::apply(h, p + cv::Point2f(0, 1));
  const cv::Point2f dx = bx - a, dy = by - a;
  return std::sqrt(std::fabs(dx.x * dy.y - dx.y * dy.x));
}

// The target as the camera would see it in one view (gray background, a little soft).
cv::Mat render_view(const std::vector<cv::Mat>& pyramid, const cv::Matx33d& h, cv::Size size) {
  const cv::Point2f centre(pyramid[0].cols * 0.5f, pyramid[0].rows * 0.5f);
  // Shrinking the full image in one step would alias, so the warp starts from the level with the
  // largest power-of-two reduction not above the shrink at the centre. A 1600 pixel target seen
  // 250 wide shrinks 6.4 times: level 2 covers 4 and the warp the remaining 1.6.
  const double minify = 1.0 / std::max(1e-9, local_scale(h, centre));
  size_t li = 0;
  double s = 1;
  while (li + 1 < pyramid.size() && s * 2 <= minify) ++li, s *= 2;
  // Taken from the real sizes because pyrDown rounds odd ones up: 1131 rows become 566, a ratio of
  // 1.998 and not 2.
  const double sx = static_cast<double>(pyramid[0].cols) / pyramid[li].cols;
  const double sy = static_cast<double>(pyramid[0].rows) / pyramid[li].rows;
  const cv::Matx33d m = cvu::corners_to_centres(h * cv::Matx33d(sx, 0, 0, 0, sy, 0, 0, 0, 1));
  cv::Mat view;
  cv::warpPerspective(pyramid[li], view, m, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(96));
  cv::GaussianBlur(view, view, cv::Size(0, 0), 0.7);
  return view;
}

// Row-major cell index, 0 to 47. The clamp matters on the right and lower edges, which training
// accepts: x equal to the width computes column 8 and is put in column 7.
int cell_of(cv::Point2f p, cv::Size target) {
  const int cx = std::clamp(static_cast<int>(p.x / target.width * kGridX), 0, kGridX - 1);
  const int cy = std::clamp(static_cast<int>(p.y / target.height * kGridY), 0, kGridY - 1);
  return cy * kGridX + cx;
}

int descriptor_distance(const cv::Mat& d, int a, int b) { return static_cast<int>(cv::norm(d.row(a), d.row(b), cv::NORM_HAMMING)); }

int score_features(int n) { return n >= 300 ? 5 : n >= 160 ? 4 : n >= 80 ? 3 : n >= 40 ? 2 : n >= 15 ? 1 : 0; }
// Of the 48 cells, 17 filled ones (0.354) reach score 3, while 16 (0.333) stay at 2.
int score_spread(float s) { return s >= 0.7f ? 5 : s >= 0.5f ? 4 : s >= 0.35f ? 3 : s >= 0.2f ? 2 : s >= 0.1f ? 1 : 0; }
// Here a smaller share is better, unlike the two scores above.
int score_repetition(float r) { return r <= 0.1f ? 5 : r <= 0.2f ? 4 : r <= 0.35f ? 3 : r <= 0.5f ? 2 : r <= 0.7f ? 1 : 0; }

// Expects places already seen in at least two views. The lowest of the three scores becomes the
// total, so plenty of features cannot make up for a repeated pattern. With no usable place,
// repetition is set to 1 and all three scores are 0.
TargetRating rate(const std::vector<Place>& all, const cv::Mat& descriptors, const std::vector<Sample>& samples,
                  cv::Size target) {
  // The image's own content: the outline of the sheet against the background does not count.
  const float rim = 0.025f * std::max(target.width, target.height);
  std::vector<Place> stable;
  for (const Place& p : all)
    if (p.at.x > rim && p.at.y > rim && p.at.x < target.width - rim && p.at.y < target.height - rim) stable.push_back(p);
  TargetRating r;
  r.features = static_cast<int>(stable.size());
  std::vector<bool> cells(kGridX * kGridY, false);
  for (const Place& p : stable) cells[cell_of(p.at, target)] = true;
  r.spread = static_cast<float>(std::count(cells.begin(), cells.end(), true)) / cells.size();
  // A place is repeated when another place of the same size has a nearly equal descriptor.
  constexpr int kAlike = 30;  // bits of 256; unrelated places differ in about half of them
  int repeated = 0;
  for (size_t i = 0; i < stable.size(); ++i) {
    const int a = samples[stable[i].samples.front()].row;
    // Places closer than 6 % of the width, 96 pixels on a 1600 wide target, are not compared,
    // since overlapping patches can look alike without any repeated pattern.
    const float far = 0.06f * target.width;
    for (size_t j = 0; j < stable.size(); ++j) {
      if (j == i || stable[j].size_index != stable[i].size_index) continue;
      const cv::Point2f d = stable[j].at - stable[i].at;
      if (d.dot(d) < far * far) continue;
      if (descriptor_distance(descriptors, a, samples[stable[j].samples.front()].row) <= kAlike) {
        ++repeated;
        break;
      }
    }
  }
  r.repetition = stable.empty() ? 1.0f : static_cast<float>(repeated) / stable.size();
  r.feature_score = score_features(r.features);
  r.spread_score = score_spread(r.spread);
  r.repetition_score = score_repetition(r.repetition);
  r.score = std::min({r.feature_score, r.spread_score, r.repetition_score});
  std::vector<std::pair<int, std::string>> lines;
  {
    std::ostringstream s;
    s << "features " << r.feature_score << "/5: " << r.features << " places found again across sizes and tilts"
      << (r.feature_score < 3 ? " (too little detail: add drawing, texture or text)" : "");
    lines.emplace_back(r.feature_score, s.str());
  }
  {
    std::ostringstream s;
    s << "spread " << r.spread_score << "/5: features in " << std::lround(r.spread * 100) << " % of the page"
      << (r.spread_score < 3 ? " (large plain areas: tracking weakens when the detailed part is hidden)" : "");
    lines.emplace_back(r.spread_score, s.str());
  }
  {
    std::ostringstream s;
    s << "repetition " << r.repetition_score << "/5: " << std::lround(r.repetition * 100) << " % of them look like another place"
      << (r.repetition_score < 3 ? " (repeated patterns confuse matching)" : "");
    lines.emplace_back(r.repetition_score, s.str());
  }
  // Weakest measure first, so the first reason explains the total; equal scores keep the order
  // features, spread, repetition.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& l : lines) r.reasons.push_back(std::move(l.second));
  return r;
}

}  // namespace

// Renders the views and collects their keypoints, groups these into places, rates the places and
// then picks those to store. In the result, points, descriptors and cluster run in parallel, with
// at most 3 sizes * 120 places * 3 tilt groups = 1080 entries.
RecognitionData train_recognition(const cv::Mat& gray) {
  const cv::Size target = gray.size();
  std::vector<cv::Mat> pyramid{gray};
  // Halving stops once either side is below 64 pixels: 1600 by 1131 gives six levels, the last 50
  // by 36.
  while (pyramid.back().cols >= 64 && pyramid.back().rows >= 64) {
    cv::Mat next;
    cv::pyrDown(pyramid.back(), next);
    pyramid.push_back(next);
  }
  cv::Ptr<cv::ORB> orb = make_orb(kFeaturesPerView, 2, 1.3f, 10);
  std::vector<Sample> samples;
  cv::Mat all_descriptors;
  int view_id = 0;
  for (int si = 0; si < static_cast<int>(std::size(kViewWidths)); ++si)
    for (const auto& t : kTilts) {
      const View v{kViewWidths[si], t.tilt, t.axis, t.group};
      cv::Size size;
      const cv::Matx33d h = view_homography(target, v, size);
      cv::Mat img = render_view(pyramid, h, size), norm;
      normalise_contrast(img, norm);
      std::vector<cv::KeyPoint> kps;
      cv::Mat desc;
      orb->detectAndCompute(norm, cv::noArray(), kps, desc);
      const cv::Matx33d back = h.inv();
      for (size_t i = 0; i < kps.size(); ++i) {
        const cv::Point2f at = cvu::apply(back, cvu::to_corner(kps[i].pt));
        if (at.x < 0 || at.y < 0 || at.x > target.width || at.y > target.height) continue;
        // The row count is read before the descriptor is appended, so it is the index of the row
        // added next.
        samples.push_back({at, si, view_id, t.group, kps[i].response, all_descriptors.rows});
        all_descriptors.push_back(desc.row(static_cast<int>(i)));
      }
      ++view_id;
    }

  // Places: samples of one size whose target positions agree within a few view pixels.
  std::vector<int> order(samples.size());
  std::iota(order.begin(), order.end(), 0);
  // Strongest first, so each place is founded by its clearest sample; the stable sort keeps ties
  // in view order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return samples[a].response > samples[b].response; });
  std::vector<Place> places;
  // With the size in the key, samples of different sizes never share a place.
  std::map<std::tuple<int, int, int>, std::vector<int>> grid;  // (size, gx, gy) -> places
  for (int idx : order) {
    const Sample& s = samples[idx];
    // Three view pixels in target pixels: on a 1600 wide target, 32 at width 150 and about 11.4 at
    // width 420. Grid cells have the same side, so any place within the radius lies in the 3 by 3
    // block around the sample's cell.
    const double radius = 3.0 * target.width / kViewWidths[s.size_index];
    const int gx = static_cast<int>(s.at.x / radius), gy = static_cast<int>(s.at.y / radius);
    int found = -1;
    double best = radius * radius;
    for (int dy = -1; dy <= 1 && found < 0; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        auto it = grid.find({s.size_index, gx + dx, gy + dy});
        if (it == grid.end()) continue;
        for (int p : it->second) {
          const cv::Point2f d = places[p].at - s.at;
          if (d.dot(d) < best) best = d.dot(d), found = p;
        }
      }
    if (found < 0) {
      found = static_cast<int>(places.size());
      places.push_back({s.at, s.size_index, {}, 0, 0});
      grid[{s.size_index, gx, gy}].push_back(found);
    }
    // The reference is taken after the push_back above, which may move the vector's elements.
    Place& p = places[found];
    const bool new_view = std::none_of(p.samples.begin(), p.samples.end(), [&](int o) { return samples[o].view == s.view; });
    // A second sample from the same view is dropped, so neighbouring keypoints of one picture do
    // not pass for a repeated find.
    if (!new_view) continue;
    p.samples.push_back(idx);
    p.views += 1;
    p.response += s.response;
  }
  std::vector<Place> stable;
  for (const Place& p : places)
    if (p.views >= 2) stable.push_back(p);

  RecognitionData out;
  out.rating = rate(stable, all_descriptors, samples, target);

  // Keep the most repeatable places of each size, spread over the page; one descriptor per
  // tilt group each.
  std::stable_sort(stable.begin(), stable.end(), [](const Place& a, const Place& b) {
    return a.views != b.views ? a.views > b.views : a.response > b.response;
  });
  int cluster = 0;
  for (int si = 0; si < static_cast<int>(std::size(kViewWidths)); ++si) {
    std::vector<const Place*> chosen;
    std::vector<int> per_cell(kGridX * kGridY, 0);
    // The cap is max(2, 240 / 48) = 5 places per cell. The first pass keeps to it, so one detailed
    // corner cannot use up the 120 places; the second fills what is left from any cell, best
    // ranked first.
    const int cap = std::max(2, 2 * kPlacesPerSize / (kGridX * kGridY));
    for (int pass = 0; pass < 2; ++pass)
      for (const Place& p : stable) {
        if (p.size_index != si || static_cast<int>(chosen.size()) >= kPlacesPerSize) continue;
        const int c = cell_of(p.at, target);
        // Compared by address: stable must not be changed or reordered while chosen points into
        // it.
        const bool taken = std::find(chosen.begin(), chosen.end(), &p) != chosen.end();
        if (taken || (pass == 0 && per_cell[c] >= cap)) continue;
        ++per_cell[c];
        chosen.push_back(&p);
      }
    for (const Place* p : chosen) {
      // Each tilt group gives its strongest sample, stored with that sample's own position and not
      // the place's. A group in which the place was not seen adds nothing, so a cluster has one to
      // three rows.
      for (int g = 0; g < 3; ++g) {
        int best = -1;
        for (int s : p->samples)
          if (samples[s].group == g && (best < 0 || samples[s].response > samples[best].response)) best = s;
        if (best < 0) continue;
        out.points.push_back(samples[best].at);
        out.descriptors.push_back(all_descriptors.row(samples[best].row));
        out.cluster.push_back(cluster);
      }
      ++cluster;
    }
  }
  // When nothing was kept, the matrix still has the descriptor width and type, with zero rows.
  if (out.descriptors.empty()) out.descriptors = cv::Mat(0, kDescriptorBytes, CV_8UC1);
  return out;
}

}  // namespace tracking

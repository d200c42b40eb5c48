#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <cmath>
#include <opencv2/core.hpp>

#include "../../src/align.h"
#include "../../src/binary_features.h"
#include "../../src/cv_util.h"
#include "../../src/recognise.h"

namespace tracking {
namespace {

TEST(DescriptorMatching, EveryBitCountGivesTheBruteForceAnswer) {
  cv::RNG rng(5);
  cv::Mat train(301, 32, CV_8UC1), query(40, 32, CV_8UC1);
  rng.fill(train, cv::RNG::UNIFORM, 0, 256);
  rng.fill(query, cv::RNG::UNIFORM, 0, 256);
  // A few queries close to known rows.
  for (int q = 0; q < 10; ++q) {
    train.row(q * 17).copyTo(query.row(q));
    query.at<uint8_t>(q, q) ^= 0x5a;
  }
  std::vector<int> cluster(train.rows);
  for (int i = 0; i < train.rows; ++i) cluster[i] = i / 3;  // three rows per place
  const std::vector<RowRange> ranges = {{0, 100}, {100, 101}, {101, 301}, {200, 200}};

  std::vector<NearestPair> want(static_cast<size_t>(query.rows) * ranges.size());
  for (int q = 0; q < query.rows; ++q)
    for (size_t r = 0; r < ranges.size(); ++r) {
      NearestPair& w = want[q * ranges.size() + r];
      for (int j = ranges[r].begin; j < ranges[r].end; ++j) {
        const int d = static_cast<int>(cv::norm(query.row(q), train.row(j), cv::NORM_HAMMING));
        if (d < w.distance) w.distance = d, w.row = j;
      }
      for (int j = ranges[r].begin; j < ranges[r].end; ++j) {
        if (w.row >= 0 && cluster[j] == cluster[w.row]) continue;
        w.other = std::min(w.other, static_cast<int>(cv::norm(query.row(q), train.row(j), cv::NORM_HAMMING)));
      }
    }
  for (BitCount how : {BitCount::Plain, BitCount::Popcnt, BitCount::Avx2, BitCount::Best}) {
    if (!bit_count_available(how)) continue;
    const auto got = match_nearest(query, train, cluster, ranges, how);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(how) << " entry " << i);
      EXPECT_EQ(got[i].distance, want[i].distance);
      EXPECT_EQ(got[i].other, want[i].other);
      if (want[i].row >= 0) EXPECT_EQ(cv::norm(train.row(got[i].row), train.row(want[i].row), cv::NORM_HAMMING), 0);
      else EXPECT_EQ(got[i].row, -1);
    }
  }
  EXPECT_EQ(match_nearest(query, train, cluster, ranges)[0].distance, 4);  // one byte changed by 0x5a
}

// Pairs as a search makes them: a few right ones where the page lies in the frame, the rest
// chance pairs anywhere in it, in no useful order.
struct PairSet {
  std::vector<cv::Point2f> target, frame;
};
PairSet pairs_for(const cv::Matx33d& h, const Target& page, cv::Size frame, int right, int chance, uint64_t seed) {
  cv::RNG rng(seed);
  PairSet p;
  const int step = right > 0 ? (right + chance) / right : 0;
  for (int i = 0; i < right + chance; ++i) {
    const cv::Point2f t(rng.uniform(0.f, static_cast<float>(page.width)), rng.uniform(0.f, static_cast<float>(page.height)));
    const bool is_right = step > 0 && i % step == 0 && i / step < right;
    p.target.push_back(t);
    p.frame.push_back(is_right ? cvu::apply(h, t) + cv::Point2f(static_cast<float>(rng.gaussian(0.7)), static_cast<float>(rng.gaussian(0.7)))
                               : cv::Point2f(rng.uniform(0.f, static_cast<float>(frame.width)), rng.uniform(0.f, static_cast<float>(frame.height))));
  }
  return p;
}

double corner_error(const cv::Matx33d& a, const cv::Matx33d& b, const Target& page) {
  double worst = 0;
  for (cv::Point2f c : {cv::Point2f(0, 0), cv::Point2f(0, page.height), cv::Point2f(page.width, 0), cv::Point2f(page.width, page.height)})
    worst = std::max(worst, static_cast<double>(cv::norm(cvu::apply(a, c) - cvu::apply(b, c))));
  return worst;
}

// A small page seen a little in perspective with one right pair in ten or eleven, a page
// across the frame with one in seven: the fit finds each within the live search's samples,
// close enough for alignment to take over (it searches a dozen pixels around the guess).
TEST(PageHomography, FoundWithOneRightPairInTen) {
  Target page;
  page.width = 1600, page.height = 1131;
  const cv::Size frame(640, 480);
  struct Case {
    const char* what;
    std::vector<cv::Point2f> corners;  // C0, C1, C2, C3 in the frame
    int right, chance;
  };
  const Case cases[] = {
      {"small page in a corner", {{60, 300}, {64, 410}, {215, 296}, {222, 414}}, 10, 90},
      {"small page, heavily colored", {{380, 90}, {376, 205}, {540, 96}, {536, 200}}, 8, 80},
      {"page across the frame", {{40, 30}, {60, 450}, {600, 40}, {585, 440}}, 16, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<cv::Point2f> from = {{0, 0}, {0, 1131}, {1600, 0}, {1600, 1131}};
    const cv::Matx33d truth(cv::getPerspectiveTransform(from, c.corners));
    for (uint64_t seed = 1; seed <= 5; ++seed) {
      SCOPED_TRACE(seed);
      const PairSet p = pairs_for(truth, page, frame, c.right, c.chance, seed);
      const auto h = robust_homography(p.target, p.frame, page, frame, kLiveRansacSamples);
      ASSERT_TRUE(h.has_value());
      EXPECT_LT(corner_error(*h, truth, page), 10.0);
    }
  }
  // Chance pairs alone agree on nothing.
  for (uint64_t seed = 1; seed <= 5; ++seed) {
    const PairSet p = pairs_for(cv::Matx33d::eye(), page, frame, 0, 150, seed);
    EXPECT_FALSE(robust_homography(p.target, p.frame, page, frame, kLiveRansacSamples).has_value()) << seed;
  }
}

// Every view of a page up to 75 degrees of tilt, about any axis and turned in the image, is a
// page; a page folded into a sliver along a border, one seen edge-on, or mirrored is not
// (recognition found such slivers along the visible border strip of a page nearly all hidden).
TEST(PageQuad, ViewsOfAPageAreAcceptedSliversAreNot) {
  const cv::Size frame(640, 480);
  const double aspect = 1600.0 / 1131.0;
  const Intrinsics k = Intrinsics::from_vertical_fov(frame.width, frame.height, 45);
  auto quad = [](const Corners& c) {
    std::vector<cv::Point2f> q;
    for (const engine::Vec2& p : c) q.emplace_back(p.x, p.y);
    return q;
  };
  for (float tilt : {0.f, 45.f, 65.f, 75.f})
    for (float axis : {0.f, 45.f, 90.f, 135.f})
      for (float roll : {0.f, 30.f, 90.f}) {
        SCOPED_TRACE(testing::Message() << "tilt " << tilt << " about " << axis << ", turned " << roll);
        const float a = axis * 3.14159265f / 180;
        PagePose pose;
        pose.rotation = engine::Quat::angle_axis(tilt, {std::cos(a), std::sin(a), 0}) * engine::Quat::angle_axis(roll, {0, 0, 1});
        pose.position = {0.1f, -0.05f, static_cast<float>(k.fx / 300)};
        EXPECT_TRUE(plausible_quad(quad(project_page(pose, k, aspect)), frame, aspect));
      }
  const std::vector<std::vector<cv::Point2f>> not_pages = {
      {{102, 127}, {198, 132}, {558, 108}, {302, 128}},  // folded along a border strip
      {{-160, 117}, {458, 82}, {169, 90}, {380, 84}},
      {{100, 200}, {100, 206}, {560, 200}, {560, 206}},  // edge-on, tilted about its top edge
      {{300, 40}, {300, 440}, {306, 40}, {306, 440}},    // edge-on about its side
      {{560, 100}, {560, 400}, {100, 100}, {100, 400}},  // mirrored
  };
  for (const auto& q : not_pages) EXPECT_FALSE(plausible_quad(q, frame, aspect)) << q[0] << " " << q[3];
}

}  // namespace
}  // namespace tracking

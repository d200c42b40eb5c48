#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "../../src/binary_features.h"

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

}  // namespace
}  // namespace tracking

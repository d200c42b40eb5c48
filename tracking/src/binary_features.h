// The binary features both training and recognition use.
#pragma once

#include <opencv2/features2d.hpp>
#include <vector>

namespace tracking {

constexpr int kDescriptorBytes = 32;
constexpr int kOrbPatch = 31;

cv::Ptr<cv::ORB> make_orb(int max_features, int levels, float scale_factor, int fast_threshold);

// Contrast normalisation applied to every image before features are taken.
void normalise_contrast(const cv::Mat& gray, cv::Mat& out);

// For every query row and every range of train rows (one range per target): the nearest row
// of the range, its distance, and the distance of the nearest row of the range that belongs
// to another place (cluster ids per train row).
struct NearestPair {
  int row = -1;
  int distance = 257;  // 257: no row
  int other = 257;
};
struct RowRange {
  int begin = 0, end = 0;
};
// The instructions bits are counted with; Best picks the fastest the processor has.
enum class BitCount { Best, Plain, Popcnt, Avx2 };
bool bit_count_available(BitCount b);
// Result index: query * ranges.size() + range.
std::vector<NearestPair> match_nearest(const cv::Mat& query, const cv::Mat& train, const std::vector<int>& cluster,
                                       const std::vector<RowRange>& ranges, BitCount how = BitCount::Best);

}  // namespace tracking

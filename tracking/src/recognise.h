// Recognition: which targets a frame shows, found from scratch.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "align.h"
#include "binary_features.h"
#include "model.h"

namespace tracking {

// Every target's descriptors in one matrix, with the target and place of each row.
struct FeatureIndex {
  cv::Mat descriptors;
  std::vector<int> target;
  std::vector<int> cluster;  // unique across targets
  std::vector<cv::Point2f> points;
  std::vector<RowRange> ranges;       // rows of each target in the index
  std::vector<size_t> range_target;   // the target of each range
  void build(const TargetSet& set);
  void build(const TargetSet& set, const std::vector<size_t>& only);
};

struct Candidate {
  size_t target = 0;
  Alignment alignment;
};

// Searches the frame outside the `known` quadrilaterals (pages already tracked). Frames wider
// than `width` are searched at that width and what is found is aligned again at full size.
constexpr int kRecognitionWidth = 720;
std::vector<Candidate> recognise(const TargetSet& set, const FeatureIndex& index, const FramePyramid& frame,
                                 const std::vector<std::vector<cv::Point2f>>& known, int width = kRecognitionWidth);

}  // namespace tracking

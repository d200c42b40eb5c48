// Recognition: which targets a frame shows, found from scratch.
#pragma once

#include <opencv2/core.hpp>
#include <optional>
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

// The homography from a target's pairs (target pixels, frame pixels; best-matching first) that
// most pairs agree with, if enough do and the page it puts in the frame is plausible.
std::optional<cv::Matx33d> robust_homography(const std::vector<cv::Point2f>& src, const std::vector<cv::Point2f>& dst,
                                             const Target& target, cv::Size frame, int samples);

struct Candidate {
  size_t target = 0;
  Alignment alignment;
};

// Searches the frame outside the `known` quadrilaterals (pages already tracked). Frames wider
// than `width` are searched at that width and what is found is aligned again at full size.
// `samples` caps the RANSAC samples per target and view: the live tracker keeps it small and
// tries again on the next frame; a single still image gets one chance, so it samples longer
// (a heavily colored page may leave only one right pair in seven).
constexpr int kRecognitionWidth = 720;
constexpr int kLiveRansacSamples = 600;
constexpr int kStillRansacSamples = 6000;
std::vector<Candidate> recognise(const TargetSet& set, const FeatureIndex& index, const FramePyramid& frame,
                                 const std::vector<std::vector<cv::Point2f>>& known, int width = kRecognitionWidth,
                                 int samples = kLiveRansacSamples);

}  // namespace tracking

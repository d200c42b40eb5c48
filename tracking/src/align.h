// Aligning a target with a frame from a guessed homography: the target is warped into the
// frame where the guess puts it, Lucas-Kanade finds where its corners really are, RANSAC
// fits the homography.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "model.h"

namespace tracking {

// The max-of-channels gray of a frame at full and half resolution.
struct FramePyramid {
  cv::Mat full, half;
  double half_sx = 2, half_sy = 2;  // full pixels per half pixel (odd sizes make them differ from 2)
  void build(const cv::Mat& gray);
};

struct Alignment {
  cv::Matx33d h;     // target pixels -> frame pixels (corner convention)
  int tried = 0;     // points sent to Lucas-Kanade
  int inliers = 0;   // points that agree with h
};

// How much agreement an alignment needs: keeping a page that is tracked asks less than
// taking a new find.
struct Agreement {
  int min_inliers = 10;
  double min_share = 0.35;  // of the points tried
};
constexpr Agreement kKeep{10, 0.35};
constexpr Agreement kAccept{18, 0.45};

// `search_levels`: pyramid levels Lucas-Kanade searches over (more for poorer guesses).
bool align(const TargetSet::Model& m, const FramePyramid& f, const cv::Matx33d& guess, int search_levels, Alignment& out,
           Agreement need = kKeep);

std::vector<cv::Point2f> quad_of(const cv::Matx33d& h, const Target& t);  // C0, C1, C2, C3
// A quadrilateral a page of the aspect ratio (width / height) can project to: finite, convex,
// not mirrored, not tiny, not seen nearly edge-on.
bool plausible_quad(const std::vector<cv::Point2f>& q, cv::Size frame, double aspect);
double overlap(const std::vector<cv::Point2f>& a, const std::vector<cv::Point2f>& b);  // intersection over union

}  // namespace tracking

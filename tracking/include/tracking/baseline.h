// The textbook per-frame page detector, kept to measure the page tracker against: ORB
// features (1000) of every frame matched by brute force against every target's ORB features,
// Lowe's ratio test, a RANSAC homography per target.
#pragma once

#include <memory>
#include <vector>

#include "tracking/pipeline.h"
#include "tracking/targets.h"

namespace tracking {

class OrbBaseline {
 public:
  explicit OrbBaseline(const TargetSet& targets, int features = 1000);
  ~OrbBaseline();
  OrbBaseline(const OrbBaseline&) = delete;
  OrbBaseline& operator=(const OrbBaseline&) = delete;

  struct Found {
    size_t target = 0;
    Corners corners{};
    int inliers = 0;
  };
  std::vector<Found> detect(const RgbaImage& frame) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tracking

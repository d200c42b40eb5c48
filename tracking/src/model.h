// What recognition and tracking keep of one target (OpenCV types; inside tracking/src only).
#pragma once

#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "tracking/targets.h"

namespace tracking {

// The binary features recognition matches frames against, and the rating they give.
struct RecognitionData {
  std::vector<cv::Point2f> points;  // target pixels (corner convention), one per descriptor row
  cv::Mat descriptors;              // CV_8UC1, 32 bytes per row
  std::vector<int> cluster;         // rows of one place on the page share a cluster id
  TargetRating rating;
};

struct TargetSet::Model {
  Target info;
  uint64_t image_hash = 0;
  // Max-of-channels gray pyramid of the target: level 0 full size, then halves.
  struct Level {
    cv::Mat gray;
    double sx = 1, sy = 1;            // target pixels per level pixel
    std::vector<cv::Point2f> points;  // corners worth tracking, level pixels (corner convention)
  };
  std::vector<Level> levels;
  RecognitionData recognition;
};

uint64_t image_hash(const RgbaImage& img);
cv::Mat recognition_gray(const RgbaImage& img);  // the gray recognition and tracking work on

// Trains recognition on a target's gray image: views at several sizes and tilts.
RecognitionData train_recognition(const cv::Mat& gray);

// The pyramid and tracking points of a target (cheap; done at load).
std::vector<TargetSet::Model::Level> tracking_levels(const cv::Mat& gray);

// Reads/writes recognition data; reading fails when the file was made from another image.
engine::Status write_recognition(const std::string& file, const RecognitionData& d, uint64_t hash, int w, int h);
engine::Result<RecognitionData> read_recognition(const std::string& file, uint64_t hash, int w, int h);

}  // namespace tracking

// OpenCV glue shared by the tracking sources: image wrapping, the max-of-channels gray and
// homographies between the pipeline's pixel-corner convention and OpenCV's pixel centres.
#pragma once

#include <opencv2/core.hpp>

#include "tracking/geometry.h"
#include "tracking/pipeline.h"

namespace tracking::cvu {

// A CV_8UC4 view of the image's pixels (no copy).
cv::Mat view(const RgbaImage& img);
RgbaImage to_rgba(const cv::Mat& m);  // from CV_8UC1, CV_8UC3 (RGB) or CV_8UC4 (RGBA)

// Per pixel the brightest of R, G and B: crayon color stays light, black line art stays dark.
void max_gray(const cv::Mat& rgba, cv::Mat& gray);
cv::Mat max_gray(const RgbaImage& img);

cv::Matx33d to_cv(const Homography& h);
Homography from_cv(const cv::Matx33d& m);
// Homographies between pixel corners (pipeline) and pixel centres (OpenCV's warps, keypoints).
cv::Matx33d corners_to_centres(const cv::Matx33d& h);
inline cv::Point2f to_centre(cv::Point2f p) { return {p.x - 0.5f, p.y - 0.5f}; }
inline cv::Point2f to_corner(cv::Point2f p) { return {p.x + 0.5f, p.y + 0.5f}; }
cv::Matx33d scaling(double s);
cv::Matx33d translation(double x, double y);
cv::Point2f apply(const cv::Matx33d& h, cv::Point2f p);

}  // namespace tracking::cvu

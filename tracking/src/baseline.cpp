/*
 * Finds known flat targets in a frame by matching ORB features and fitting a homography to the
 * matches. The constructor extracts each target's keypoints and descriptors once; detect extracts
 * the frame's once and then takes the targets in turn, dropping a target at the first test it
 * fails. Both lists in Impl are indexed by target number, which is also how detect gets back to
 * the target set. The set is held by pointer and must outlive this object.
 */
#include "tracking/baseline.h"

#include <algorithm>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "align.h"
#include "cv_util.h"
#include "model.h"
#include "tracking/images.h"

namespace tracking {

namespace {

constexpr double kRatio = 0.75;
constexpr double kRansacPixels = 3;
constexpr int kMinInliers = 12;

cv::Mat luma(const RgbaImage& img) {
  cv::Mat g;
  cv::cvtColor(cvu::view(img), g, cv::COLOR_RGBA2GRAY);
  return g;
}

}  // namespace

struct OrbBaseline::Impl {
  const TargetSet* targets = nullptr;
  cv::Ptr<cv::ORB> orb;
  std::vector<std::vector<cv::KeyPoint>> keypoints;
  std::vector<cv::Mat> descriptors;
};

OrbBaseline::OrbBaseline(const TargetSet& targets, int features) : impl_(std::make_unique<Impl>()) {
  impl_->targets = &targets;
  impl_->orb = cv::ORB::create(features);
  for (size_t i = 0; i < targets.size(); ++i) {
    // The target as a plain luma image at its own size, the way the textbook pipeline takes it.
    const TargetSet::Model& m = targets.model(i);
    // When the image file cannot be loaded, the gray of the model's first level stands in; its
    // size may differ from the target's, which the scaling below makes up for.
    auto img = load_image(m.info.file);
    const cv::Mat gray = img ? luma(*img) : m.levels.front().gray;
    std::vector<cv::KeyPoint> kp;
    cv::Mat d;
    impl_->orb->detectAndCompute(gray, cv::noArray(), kp, d);
    // Keypoints in target pixels of the full image.
    const double sx = static_cast<double>(m.info.width) / gray.cols, sy = static_cast<double>(m.info.height) / gray.rows;
    // The half pixel turns OpenCV's pixel centres into corner coordinates before scaling: with sx
    // = 2, x = 10 becomes 21, not 20.
    for (cv::KeyPoint& k : kp) k.pt = {static_cast<float>((k.pt.x + 0.5) * sx), static_cast<float>((k.pt.y + 0.5) * sy)};
    // Pushed even when no keypoint was found, so that the index stays the target's number.
    impl_->keypoints.push_back(std::move(kp));
    impl_->descriptors.push_back(d);
  }
}

OrbBaseline::~OrbBaseline() = default;

std::vector<OrbBaseline::Found> OrbBaseline::detect(const RgbaImage& frame) const {
  std::vector<Found> out;
  const cv::Mat gray = luma(frame);
  std::vector<cv::KeyPoint> kp;
  cv::Mat d;
  impl_->orb->detectAndCompute(gray, cv::noArray(), kp, d);
  if (d.empty()) return out;
  cv::BFMatcher matcher(cv::NORM_HAMMING);
  for (size_t t = 0; t < impl_->descriptors.size(); ++t) {
    // The ratio test needs a nearest and a second nearest row.
    if (impl_->descriptors[t].rows < 2) continue;
    std::vector<std::vector<cv::DMatch>> knn;
    matcher.knnMatch(d, impl_->descriptors[t], knn, 2);
    std::vector<cv::Point2f> src, dst;
    // Ratio test: distances 30 and 50 pass, as 30 < 37.5, while 40 and 50 are too close to tell
    // apart.
    for (const auto& m : knn)
      if (m.size() == 2 && m[0].distance < kRatio * m[1].distance) {
        src.push_back(impl_->keypoints[t][static_cast<size_t>(m[0].trainIdx)].pt);
        dst.push_back(cvu::to_corner(kp[static_cast<size_t>(m[0].queryIdx)].pt));
      }
    if (src.size() < static_cast<size_t>(kMinInliers)) continue;
    std::vector<uint8_t> inl;
    // Maps target pixels to frame pixels, so the RANSAC tolerance is measured in the frame.
    const cv::Mat h = cv::findHomography(src, dst, cv::RANSAC, kRansacPixels, inl);
    const int inliers = static_cast<int>(std::count(inl.begin(), inl.end(), 1));
    if (h.empty() || inliers < kMinInliers) continue;
    const Target& target = (*impl_->targets)[t];
    if (!plausible_quad(quad_of(cv::Matx33d(h), target), gray.size(), target.aspect())) continue;
    Found f;
    f.target = t;
    f.corners = page_corners(cvu::from_cv(cv::Matx33d(h)), target.width, target.height);
    f.inliers = inliers;
    out.push_back(f);
  }
  return out;
}

}  // namespace tracking

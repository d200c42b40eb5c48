/*
 * Converts images and homographies between the pipeline's own types and OpenCV's. view shares the
 * pixels while to_rgba and max_gray produce new ones, and the matrix helpers compose right to
 * left, acting on column vectors.
 */
#include "cv_util.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

namespace tracking::cvu {

cv::Mat view(const RgbaImage& img) {
  if (img.width <= 0 || img.height <= 0) return {};
  // Shares the image's memory, so the image must outlive the view, and writing to the view would
  // change a const image.
  return cv::Mat(img.height, img.width, CV_8UC4, const_cast<uint8_t*>(img.rgba.data()));
}

RgbaImage to_rgba(const cv::Mat& m) {
  RgbaImage out;
  out.width = m.cols;
  out.height = m.rows;
  out.rgba.resize(static_cast<size_t>(m.cols) * m.rows * 4);
  // Wraps out's buffer. Size and type already match what the calls below produce, so they write
  // into it without reallocating.
  cv::Mat dst(m.rows, m.cols, CV_8UC4, out.rgba.data());
  if (m.type() == CV_8UC4) m.copyTo(dst);
  else if (m.type() == CV_8UC3) cv::cvtColor(m, dst, cv::COLOR_RGB2RGBA);
  else if (m.type() == CV_8UC1) cv::cvtColor(m, dst, cv::COLOR_GRAY2RGBA);
  else throw std::invalid_argument("to_rgba: unsupported image type");
  return out;
}

void max_gray(const cv::Mat& rgba, cv::Mat& gray) {
  gray.create(rgba.rows, rgba.cols, CV_8UC1);
  for (int y = 0; y < rgba.rows; ++y) {
    // Row pointers are fetched anew because rows may be padded.
    const uint8_t* s = rgba.ptr<uint8_t>(y);
    uint8_t* d = gray.ptr<uint8_t>(y);
    // Alpha is ignored.
    for (int x = 0; x < rgba.cols; ++x, s += 4) d[x] = std::max(s[0], std::max(s[1], s[2]));
  }
}

cv::Mat max_gray(const RgbaImage& img) {
  cv::Mat g;
  max_gray(view(img), g);
  return g;
}

cv::Matx33d to_cv(const Homography& h) {
  return cv::Matx33d(h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8]);
}

Homography from_cv(const cv::Matx33d& m) {
  Homography h;
  // Scales so that the last entry is 1, which needs val[8] to be nonzero.
  for (int i = 0; i < 9; ++i) h[i] = m.val[i] / m.val[8];
  return h;
}

cv::Matx33d scaling(double s) { return cv::Matx33d(s, 0, 0, 0, s, 0, 0, 0, 1); }
cv::Matx33d translation(double x, double y) { return cv::Matx33d(1, 0, x, 0, 1, y, 0, 0, 1); }

// Read from the right: centre to corner, h, corner to centre. With a scaling by 2, centre 0 goes
// to 0.5, then 1, then 0.5.
cv::Matx33d corners_to_centres(const cv::Matx33d& h) { return translation(-0.5, -0.5) * h * translation(0.5, 0.5); }

cv::Point2f apply(const cv::Matx33d& h, cv::Point2f p) {
  // Zero for points the homography sends to infinity; callers must keep away from those.
  const double w = h(2, 0) * p.x + h(2, 1) * p.y + h(2, 2);
  return {static_cast<float>((h(0, 0) * p.x + h(0, 1) * p.y + h(0, 2)) / w),
          static_cast<float>((h(1, 0) * p.x + h(1, 1) * p.y + h(1, 2)) / w)};
}

}  // namespace tracking::cvu

#include "align.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "cv_util.h"

namespace tracking {

namespace {

constexpr int kWindow = 15;           // Lucas-Kanade window, pixels
constexpr int kMaxPoints = 64;        // per page and frame
constexpr int kLargePage = 400;       // pages wider than this are tracked on the half-size frame
constexpr int kGainCell = 16;         // cells of the light correction, pixels
constexpr double kRansacPixels = 1.5; // at the level tracked on
constexpr int kMinPoints = 10;
constexpr double kMinPageWidth = 48;  // pixels, of a frontal page of the same area
constexpr int kPatch = 11;                 // correlation check around every tracked point
constexpr double kMinCorrelation = 0.6;
constexpr double kMaxSqueeze = 4.5;        // side ratio against the page's: about 77 degrees of tilt
constexpr double kMinCornerSine = 0.25;    // a page's corners seen up to about 80 degrees of tilt

// Frame pixels per target pixel around p (the geometric mean over directions).
double local_scale(const cv::Matx33d& h, cv::Point2f p) {
  const cv::Point2f a = cvu::apply(h, p), bx = cvu::apply(h, p + cv::Point2f(1, 0)), by = cvu::apply(h, p + cv::Point2f(0, 1));
  const cv::Point2f dx = bx - a, dy = by - a;
  return std::sqrt(std::fabs(dx.x * dy.y - dx.y * dy.x));
}

// Scales the warped target, cell by cell, to the frame's light on the page.
void match_light(cv::Mat& warped, const cv::Mat& frame, const cv::Mat& mask) {
  const int gw = (warped.cols + kGainCell - 1) / kGainCell, gh = (warped.rows + kGainCell - 1) / kGainCell;
  // Cell sums of both images and of the mask, by exact box averaging over whole cells.
  auto cell_means = [&](const cv::Mat& img) {
    cv::Mat masked, padded, means;
    cv::bitwise_and(img, mask, masked);
    cv::copyMakeBorder(masked, padded, 0, gh * kGainCell - img.rows, 0, gw * kGainCell - img.cols, cv::BORDER_CONSTANT, 0);
    cv::Mat f;
    padded.convertTo(f, CV_32F);
    cv::resize(f, means, cv::Size(gw, gh), 0, 0, cv::INTER_AREA);
    return means;
  };
  const cv::Mat sw = cell_means(warped), sf = cell_means(frame), n = cell_means(mask);
  const double tw = cv::sum(sw)[0], tf = cv::sum(sf)[0];
  if (tw <= 0) return;
  const float global = static_cast<float>(tf / tw);
  cv::Mat gain(gh, gw, CV_32FC1, cv::Scalar(global));
  cv::Mat known(gh, gw, CV_8UC1, cv::Scalar(0));
  for (int cy = 0; cy < gh; ++cy)
    for (int cx = 0; cx < gw; ++cx) {
      // Means over the whole cell: the share of the cell on the page is n / 255.
      const float share = n.at<float>(cy, cx) / 255.0f, w = sw.at<float>(cy, cx);
      if (share >= 0.2f && w > share * 8.0f) {
        gain.at<float>(cy, cx) = sf.at<float>(cy, cx) / w;
        known.at<uint8_t>(cy, cx) = 1;
      }
    }
  // Cells the page hardly touches take their known neighbours' mean.
  for (int pass = 0; pass < 3; ++pass) {
    cv::Mat next = gain.clone(), next_known = known.clone();
    for (int cy = 0; cy < gh; ++cy)
      for (int cx = 0; cx < gw; ++cx) {
        if (known.at<uint8_t>(cy, cx)) continue;
        double s = 0;
        int k = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int x = cx + dx, y = cy + dy;
            if (x < 0 || y < 0 || x >= gw || y >= gh || !known.at<uint8_t>(y, x)) continue;
            s += gain.at<float>(y, x), ++k;
          }
        if (k) next.at<float>(cy, cx) = static_cast<float>(s / k), next_known.at<uint8_t>(cy, cx) = 1;
      }
    gain = next, known = next_known;
  }
  // Cell centres sit at (c + 0.5) * kGainCell: a linear upscale to the padded size lines them up.
  cv::Mat full, lit;
  cv::resize(gain, full, cv::Size(gw * kGainCell, gh * kGainCell), 0, 0, cv::INTER_LINEAR);
  warped.convertTo(lit, CV_32F);
  cv::multiply(lit, full(cv::Rect(0, 0, warped.cols, warped.rows)), lit);
  lit.convertTo(lit, CV_8U);
  lit.copyTo(warped, mask);
}

// Zero-mean normalised correlation of the patches around a in img_a and b in img_b (sub-pixel);
// -1 when either patch is flat, so a point on a plain occluder never counts as a match.
double patch_correlation(const cv::Mat& img_a, cv::Point2f a, const cv::Mat& img_b, cv::Point2f b) {
  cv::Mat pa, pb;
  cv::getRectSubPix(img_a, cv::Size(kPatch, kPatch), a, pa, CV_32F);
  cv::getRectSubPix(img_b, cv::Size(kPatch, kPatch), b, pb, CV_32F);
  cv::Scalar ma, sa, mb, sb;
  cv::meanStdDev(pa, ma, sa);
  cv::meanStdDev(pb, mb, sb);
  if (sa[0] < 2.0 || sb[0] < 2.0) return -1;
  pa -= ma[0];
  pb -= mb[0];
  return pa.dot(pb) / (kPatch * kPatch * sa[0] * sb[0]);
}

double cross(cv::Point2f o, cv::Point2f a, cv::Point2f b) {
  return static_cast<double>(a.x - o.x) * (b.y - o.y) - static_cast<double>(a.y - o.y) * (b.x - o.x);
}

}  // namespace

void FramePyramid::build(const cv::Mat& gray) {
  full = gray;
  // Two-by-two means keep half-size pixel corners on full-size ones (a Gaussian pyramid step
  // would move them by half a pixel).
  cv::resize(gray, half, cv::Size(std::max(1, gray.cols / 2), std::max(1, gray.rows / 2)), 0, 0, cv::INTER_AREA);
  half_sx = static_cast<double>(gray.cols) / half.cols;
  half_sy = static_cast<double>(gray.rows) / half.rows;
}

std::vector<cv::Point2f> quad_of(const cv::Matx33d& h, const Target& t) {
  const float w = static_cast<float>(t.width), ht = static_cast<float>(t.height);
  return {cvu::apply(h, {0, 0}), cvu::apply(h, {0, ht}), cvu::apply(h, {w, 0}), cvu::apply(h, {w, ht})};
}

bool plausible_quad(const std::vector<cv::Point2f>& q, cv::Size frame, double aspect) {
  for (const cv::Point2f& p : q)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > 4.0 * frame.width + 1000 ||
        std::fabs(p.y) > 4.0 * frame.height + 1000)
      return false;
  // Around the page: C0 (top left), C2 (top right), C3 (bottom right), C1 (bottom left);
  // clockwise on screen, so every turn is positive when the page is not mirrored.
  const cv::Point2f ring[4] = {q[0], q[2], q[3], q[1]};
  double area = 0;
  for (int i = 0; i < 4; ++i) {
    const cv::Point2f a = ring[i], b = ring[(i + 1) % 4], c = ring[(i + 2) % 4];
    // Every corner turns, and by a sane angle (a page folded into a sliver turns by almost none).
    if (cross(a, b, c) <= kMinCornerSine * cv::norm(b - a) * cv::norm(c - b)) return false;
    area += static_cast<double>(ring[i].x) * ring[(i + 1) % 4].y - static_cast<double>(ring[(i + 1) % 4].x) * ring[i].y;
  }
  if (area * 0.5 < 300) return false;
  // Opposite edges of a page seen in perspective stay within a sane length ratio.
  auto len = [](cv::Point2f a, cv::Point2f b) { return std::hypot(a.x - b.x, a.y - b.y); };
  const double top = len(q[0], q[2]), bottom = len(q[1], q[3]), left = len(q[0], q[1]), right = len(q[2], q[3]);
  if (std::max(top, bottom) > 6 * std::min(top, bottom) || std::max(left, right) > 6 * std::min(left, right)) return false;
  // Nor is a page seen nearly edge-on: its sides keep a sane ratio to the page's own (a
  // sliver along a hidden page's visible border is no view of another page).
  const double squeeze = (left + right) * aspect / (top + bottom);
  return squeeze > 1 / kMaxSqueeze && squeeze < kMaxSqueeze;
}

double overlap(const std::vector<cv::Point2f>& a, const std::vector<cv::Point2f>& b) {
  const std::vector<cv::Point2f> pa = {a[0], a[2], a[3], a[1]}, pb = {b[0], b[2], b[3], b[1]};
  std::vector<cv::Point2f> inter;
  const double i = cv::intersectConvexConvex(pa, pb, inter, true);
  const double u = cv::contourArea(pa) + cv::contourArea(pb) - i;
  return u > 0 ? i / u : 0;
}

bool align(const TargetSet::Model& m, const FramePyramid& f, const cv::Matx33d& guess, int search_levels, Alignment& out,
           Agreement need) {
  const std::vector<cv::Point2f> quad = quad_of(guess, m.info);
  if (!plausible_quad(quad, f.full.size(), m.info.aspect())) return false;
  // The width of a frontal page of the same area decides the resolution to track on.
  const std::vector<cv::Point2f> ring = {quad[0], quad[2], quad[3], quad[1]};
  const double width = std::sqrt(cv::contourArea(ring) * m.info.aspect());
  if (width < kMinPageWidth) return false;
  const int k = width > kLargePage && !f.half.empty() ? 1 : 0;
  const cv::Mat& img = k ? f.half : f.full;
  const double kx = k ? f.half_sx : 1.0, ky = k ? f.half_sy : 1.0;  // full pixels per tracked pixel
  const cv::Matx33d hk = cv::Matx33d(1 / kx, 0, 0, 0, 1 / ky, 0, 0, 0, 1) * guess;

  // The target level whose pixels are closest to the frame's (on average over directions:
  // steep views shrink the page along the tilt only).
  const double s = local_scale(hk, {m.info.width * 0.5f, m.info.height * 0.5f});
  size_t li = 0;
  double best = 1e30;
  for (size_t i = 0; i < m.levels.size(); ++i) {
    const double d = std::fabs(std::log2(s * m.levels[i].sx));
    if (d < best) best = d, li = i;
  }
  const TargetSet::Model::Level& lv = m.levels[li];
  const cv::Matx33d hkl = hk * cv::Matx33d(lv.sx, 0, 0, 0, lv.sy, 0, 0, 0, 1);

  std::vector<cv::Point2f> qk;
  for (const cv::Point2f& p : quad) qk.emplace_back(static_cast<float>(p.x / kx), static_cast<float>(p.y / ky));
  const int margin = kWindow + (4 << std::max(0, search_levels));
  cv::Rect roi = cv::boundingRect(qk);
  roi.x -= margin, roi.y -= margin, roi.width += 2 * margin, roi.height += 2 * margin;
  roi &= cv::Rect(0, 0, img.cols, img.rows);
  if (roi.width < 2 * kWindow || roi.height < 2 * kWindow) return false;
  const cv::Matx33d to_roi = cvu::translation(-roi.x, -roi.y) * hkl;

  cv::Mat frame_roi = img(roi);
  cv::Mat warped = frame_roi.clone();
  cv::warpPerspective(lv.gray, warped, cvu::corners_to_centres(to_roi), roi.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
  cv::Mat mask = cv::Mat::zeros(roi.size(), CV_8UC1);
  {
    std::vector<cv::Point> poly;
    for (int i : {0, 2, 3, 1}) poly.emplace_back(cvRound((qk[i].x - roi.x - 0.5) * 16), cvRound((qk[i].y - roi.y - 0.5) * 16));
    cv::fillConvexPoly(mask, poly, 255, cv::LINE_8, 4);
  }
  match_light(warped, frame_roi, mask);
  // A light blur on both sides: crayon strokes, sensor noise and compression blocks are finer
  // than anything Lucas-Kanade should follow.
  cv::Mat frame_smooth;
  cv::GaussianBlur(warped, warped, cv::Size(5, 5), 1.0);
  cv::GaussianBlur(frame_roi, frame_smooth, cv::Size(5, 5), 1.0);

  // Points whose window lies inside the region, evenly thinned.
  std::vector<cv::Point2f> from, target_pts;
  const float lo = kWindow * 0.5f + 1;
  std::vector<cv::Point2f> inside;
  std::vector<cv::Point2f> inside_target;
  for (const cv::Point2f& p : lv.points) {
    const cv::Point2f q = cvu::apply(to_roi, p);
    if (q.x < lo || q.y < lo || q.x > roi.width - lo || q.y > roi.height - lo) continue;
    inside.push_back(cvu::to_centre(q));
    inside_target.emplace_back(static_cast<float>(p.x * lv.sx), static_cast<float>(p.y * lv.sy));
  }
  const size_t step = std::max<size_t>(1, (inside.size() + kMaxPoints - 1) / kMaxPoints);
  for (size_t i = 0; i < inside.size(); i += step) from.push_back(inside[i]), target_pts.push_back(inside_target[i]);
  if (static_cast<int>(from.size()) < kMinPoints) return false;

  std::vector<cv::Point2f> to;
  std::vector<uint8_t> status;
  std::vector<float> err;
  cv::calcOpticalFlowPyrLK(warped, frame_smooth, from, to, status, err, cv::Size(kWindow, kWindow), search_levels,
                           cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03), 0, 1e-4);
  std::vector<cv::Point2f> src, dst;

  for (size_t i = 0; i < from.size(); ++i) {
    if (!status[i] || patch_correlation(warped, from[i], frame_smooth, to[i]) < kMinCorrelation) continue;
    const cv::Point2f c = cvu::to_corner(to[i]);
    src.push_back(target_pts[i]);
    dst.emplace_back(static_cast<float>((c.x + roi.x) * kx), static_cast<float>((c.y + roi.y) * ky));
  }
  out.tried = static_cast<int>(from.size());
  if (static_cast<int>(src.size()) < std::max(kMinPoints, need.min_inliers)) return false;
  std::vector<uint8_t> inl;
  cv::Mat h = cv::findHomography(src, dst, cv::RANSAC, kRansacPixels * kx, inl, 500, 0.995);
  if (h.empty()) return false;
  out.inliers = static_cast<int>(std::count(inl.begin(), inl.end(), 1));
  if (out.inliers < need.min_inliers || out.inliers < need.min_share * out.tried) return false;
  out.h = cv::Matx33d(h);
  return plausible_quad(quad_of(out.h, m.info), f.full.size(), m.info.aspect());
}

}  // namespace tracking

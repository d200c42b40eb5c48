// Webcam, video, folder and single-image sources on OpenCV; calibration files; the factory.
#include "tracking/sources.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>  // the IMREAD_ flags; decoding goes through cv_io.h
#include <opencv2/imgproc.hpp>
#include <vector>

#include "calibration_xml.h"
#include "cv_io.h"
#include "image_file.h"
#include "tracking/synthetic.h"

namespace tracking {

namespace fs = std::filesystem;
using engine::Error;

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 127 are where char is signed.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Goes by the extension alone, in any letter case: "Page.JPG" passes. Whether the content decodes
// shows only when the file is read.
bool is_image_file(const fs::path& p) {
  static const char* kExtensions[] = {".png", ".jpg", ".jpeg", ".bmp"};
  std::string ext = lower(p.extension().string());
  return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char* e) { return ext == e; });
}

// Takes one to three decimal digits, so 0 to 999. The length limit also keeps std::stoi from
// throwing on a number too large for int. On failure `out` is left as it was.
bool parse_index(const std::string& s, int& out) {
  if (s.empty() || s.size() > 3 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  out = std::stoi(s);
  return true;
}

// The frames of every OpenCV-backed source: BGR pixels in, RGBA with intrinsics out, the
// image undistorted when the calibration has distortion.
class OpenCvSource : public CameraSource {
 public:
  explicit OpenCvSource(SourceOptions options) : options_(std::move(options)) {}

  // The fixed path of a frame: the subclass's grab() supplies pixels and time, the intrinsics are
  // derived from the size it delivered, and only then can distortion be removed. A failed grab
  // uses up no index, so delivered frames are numbered without gaps from 0.
  std::optional<CameraFrame> next() override {
    cv::Mat bgr;
    double time = 0;
    if (!grab(bgr, time)) return std::nullopt;
    CameraFrame f;
    f.index = index_++;
    f.time = time;
    f.intrinsics = intrinsics_for(bgr.cols, bgr.rows, options_.calibration, options_.fov_degrees);
    if (!f.intrinsics.distortion.empty()) bgr = undistort(bgr, f.intrinsics);
    f.image.width = bgr.cols;
    f.image.height = bgr.rows;
    f.image.rgba.resize(static_cast<size_t>(bgr.cols) * bgr.rows * 4);
    // Wraps the frame's own buffer instead of allocating. Its size and type already match what
    // cvtColor produces, so the conversion writes straight into f.image.rgba; the resize above
    // must therefore come first.
    cv::Mat rgba(bgr.rows, bgr.cols, CV_8UC4, f.image.rgba.data());
    if (bgr.channels() == 1) cv::cvtColor(bgr, rgba, cv::COLOR_GRAY2RGBA);
    else if (bgr.channels() == 4) cv::cvtColor(bgr, rgba, cv::COLOR_BGRA2RGBA);
    else cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    return f;
  }

 protected:
  // The next image (1, 3 or 4 channels, BGR order) and its time in seconds; false at the end,
  // with last_error_ set.
  virtual bool grab(cv::Mat& bgr, double& time) = 0;
  void log(const std::string& line) const {
    if (options_.log) options_.log(line);
  }
  SourceOptions options_;

 private:
  // Remaps to the same camera matrix without distortion; the maps are kept per image size.
  cv::Mat undistort(const cv::Mat& in, Intrinsics& k) {
    // The size is enough of a key: the other inputs of the maps come from the source's options,
    // which stay the same from frame to frame.
    if (map_size_ != in.size()) {
      // Our centre counts from the image corner, so cx = 320 in a 640 pixel wide image becomes
      // 319.5 here.
      cv::Matx33d K(k.fx, 0, k.cx - 0.5, 0, k.fy, k.cy - 0.5, 0, 0, 1);  // OpenCV's pixel-centre coordinates
      // K is passed a second time as the output camera matrix, so the focal lengths and centre in
      // `k` still describe the remapped image.
      cv::initUndistortRectifyMap(K, k.distortion, cv::noArray(), K, in.size(), CV_16SC2, map1_, map2_);
      map_size_ = in.size();
    }
    cv::Mat out;
    // Output pixels whose source position lies outside the input turn black.
    cv::remap(in, out, map1_, map2_, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    // The pixels no longer have the distortion, so the intrinsics sent along must not claim it, or
    // a user of the frame would correct it twice.
    k.distortion.clear();
    return out;
  }

  long index_ = 0;
  cv::Size map_size_;
  cv::Mat map1_, map2_;
};

// open() must have succeeded before next() is called, since grab() uses capture_ without checking
// it; open_source() keeps that order.
class WebcamSource : public OpenCvSource {
 public:
  WebcamSource(int index, SourceOptions options) : OpenCvSource(std::move(options)), index_(index) {}

  engine::Status open() {
    const auto& io = cv_io();
    if (!io) return Error{describe() + ": " + io.error()};
    capture_ = (*io)->open_camera(index_, options_.width, options_.height);
    if (!capture_) return Error{describe() + ": cannot be opened (no V4L2 camera with that index)"};
    // Frame times count from here, after the device has opened, so a slow opening does not shift
    // them.
    start_ = std::chrono::steady_clock::now();
    return {};
  }
  std::string describe() const override { return "webcam " + std::to_string(index_); }

 protected:
  bool grab(cv::Mat& bgr, double& time) override {
    if (!capture_->read(bgr) || bgr.empty()) {
      last_error_ = describe() + ": stopped delivering frames";
      return false;
    }
    // Read after the frame has arrived, so this is the time of delivery. The steady clock keeps
    // times from jumping when the system clock is set.
    time = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return true;
  }

 private:
  // The device number; the base class counts frames in a private member of the same name.
  int index_;
  std::unique_ptr<CvCapture> capture_;
  std::chrono::steady_clock::time_point start_;
};

class VideoSource : public OpenCvSource {
 public:
  VideoSource(fs::path file, SourceOptions options) : OpenCvSource(std::move(options)), file_(std::move(file)) {}

  engine::Status open() {
    const auto& io = cv_io();
    if (!io) return Error{file_.string() + ": " + io.error()};
    capture_ = (*io)->open_video(file_.string());
    if (!capture_) return Error{file_.string() + ": cannot be opened as a video"};
    double fps = capture_->fps();
    // grab() divides by this rate, so a reported rate that is zero, negative, not finite, or 1000
    // and above is replaced by the one in the options.
    fps_ = std::isfinite(fps) && fps > 0 && fps < 1000 ? fps : options_.fps;
    return {};
  }
  std::string describe() const override { return "video " + file_.string(); }

 protected:
  bool grab(cv::Mat& bgr, double& time) override {
    if (!capture_->read(bgr) || bgr.empty()) {
      // The count tells a file that never gave a picture from one that was played to its end.
      last_error_ = describe() + (frames_ == 0 ? ": no frame could be decoded" : ": end of the video");
      return false;
    }
    // Time follows the frame number, not the clock: at 25 fps the frame counted as 50 is at 2 s,
    // however fast frames are read.
    time = frames_++ / fps_;
    return true;
  }

 private:
  fs::path file_;
  std::unique_ptr<CvCapture> capture_;
  double fps_ = 30;
  long frames_ = 0;
};

// Images of a folder in name order, or one image file; unreadable files are skipped with a log line.
class ImageSequenceSource : public OpenCvSource {
 public:
  ImageSequenceSource(std::vector<fs::path> files, std::string what, SourceOptions options)
      : OpenCvSource(std::move(options)), files_(std::move(files)), what_(std::move(what)) {}
  std::string describe() const override { return what_; }

 protected:
  // One call may go through several files until one decodes. Time advances with delivered images
  // only, so a skipped file leaves no gap in it.
  bool grab(cv::Mat& bgr, double& time) override {
    while (next_ < files_.size()) {
      const fs::path& file = files_[next_++];
      auto image = read_image_file(file, cv::IMREAD_COLOR);
      if (image) {
        bgr = *image;
        time = delivered_++ / options_.fps;
        return true;
      }
      log(what_ + ": " + image.error() + "; skipped");
    }
    last_error_ = what_ + (delivered_ == 0 ? ": none of its images could be read" : ": end of the images");
    return false;
  }

 private:
  std::vector<fs::path> files_;
  std::string what_;
  size_t next_ = 0;
  long delivered_ = 0;
};

std::vector<fs::path> images_in(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception. Subfolders are not entered.
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.is_regular_file(ec) && is_image_file(entry.path())) files.push_back(entry.path());
  // Directory order is unspecified, so the names are sorted. They compare as text: page10.png
  // comes before page2.png.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  return files;
}

// A matrix of at most `max_values` numbers, empty when the file has none of that name. OpenCV
// sizes the matrix from its rows and cols before reading the data, so those are checked first
// (a damaged count would allocate gigabytes), and the data must hold exactly that many values.
engine::Result<cv::Mat> read_matrix(const cv::FileStorage& fs, const std::string& name, int max_values) {
  const cv::FileNode node = fs[name];
  // A missing matrix is no error here; load_calibration() insists on the camera matrix and lets
  // the distortion be absent.
  if (node.empty()) return cv::Mat();
  const Error not_matrix{name + " is not a matrix of numbers (rows, cols, dt and data)"};
  if (!node.isMap()) return not_matrix;
  const cv::FileNode rows = node["rows"], cols = node["cols"], dt = node["dt"], data = node["data"];
  if (!rows.isInt() || !cols.isInt() || !dt.isString() || !data.isSeq()) return not_matrix;
  const int r = static_cast<int>(rows), c = static_cast<int>(cols);
  const std::string type = static_cast<std::string>(dt);
  // A single letter means one number per element. A type such as "2f" has two per element, which
  // would break the count of rows times cols checked below.
  if (type.size() != 1 || std::string("ucwsifd").find(type[0]) == std::string::npos) return not_matrix;
  // Each side is bounded before the product is formed, so r * c cannot overflow: with a limit of
  // 14 it reaches 196 at most.
  if (r < 1 || c < 1 || r > max_values || c > max_values || r * c > max_values)
    return Error{name + " has " + std::to_string(r) + " x " + std::to_string(c) + " values, more than it can hold"};
  if (data.size() != static_cast<size_t>(r) * c)
    return Error{name + " says " + std::to_string(r) + " x " + std::to_string(c) + " values but holds " +
                 std::to_string(data.size())};
  cv::Mat m;
  node >> m;
  return m;
}

// Calibration files hold a few numbers; anything much larger is not one.
constexpr uintmax_t kMaxCalibrationBytes = 1 << 20;

// OpenCV's readers walk the text as C strings: a zero byte inside (or other control bytes)
// sends them past their buffers.
bool plain_text(const std::string& text) {
  // Bytes from 0x80 up pass, so UTF-8 text is accepted. Without the cast they would be negative
  // where char is signed, and fail the comparison with 0x20.
  return std::all_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
  });
}

// Needs a CV_64F matrix, as at<double> reads the memory as doubles whatever the type; callers
// convert first.
bool all_finite(const cv::Mat& m) {
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c)
      if (!std::isfinite(m.at<double>(r, c))) return false;
  return true;
}

engine::Result<std::unique_ptr<CameraSource>> make_synthetic_source(const SourceOptions& o) {
  auto scene = demo_scene(o.asset_roots, 4, o.seed);
  if (!scene) return Error{"synthetic camera: " + scene.error()};
  return std::unique_ptr<CameraSource>(std::make_unique<SyntheticCamera>(std::move(*scene)));
}

}  // namespace

// The fixed words are tested before the file system, so a folder called "auto" has to be given as
// "./auto". Webcams are not probed here, only the spelling is checked.
engine::Result<SourceChoice> parse_source_choice(const std::string& choice) {
  SourceChoice s;
  if (choice == "synthetic") return s;
  if (choice == "auto") {
    s.kind = SourceChoice::Kind::Auto;
    return s;
  }
  if (choice == "webcam" || choice.rfind("webcam:", 0) == 0) {
    s.kind = SourceChoice::Kind::Webcam;
    // Anything longer than six characters here starts with "webcam:", and position 7 is just past
    // the colon: "webcam:2" gives "2". A bare "webcam:" gives an empty string, which parse_index
    // refuses.
    if (choice.size() > 6 && !parse_index(choice.substr(7), s.webcam_index))
      return Error{"\"" + choice + "\": expected webcam or webcam:N with N a device index"};
    return s;
  }
  if (choice.empty()) return Error{"empty camera source (expected synthetic, webcam[:N], a video file or a folder of images)"};
  s.path = choice;
  std::error_code ec;
  // With the error code, a path that cannot be examined ends in the error below instead of
  // throwing. A regular file without an image extension counts as a video until opening it says
  // otherwise.
  if (fs::is_directory(s.path, ec)) s.kind = SourceChoice::Kind::Folder;
  else if (fs::is_regular_file(s.path, ec)) s.kind = is_image_file(s.path) ? SourceChoice::Kind::Image : SourceChoice::Kind::Video;
  else return Error{choice + ": no such file or folder (expected synthetic, webcam[:N], a video file or a folder of images)"};
  return s;
}

// Works in stages that each protect the next: size and text checks before parsing, matrix shapes
// before values, and conversion to double before elements are read. Image size and distortion are
// optional; a size left at 0 makes intrinsics_for() use the numbers unscaled.
engine::Result<Intrinsics> load_calibration(const fs::path& file) {
  const std::string name = file.string();
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return Error{name + ": no such calibration file"};
  // On failure file_size returns the largest uintmax_t, so a file whose size cannot be read is
  // refused here too.
  if (fs::file_size(file, ec) > kMaxCalibrationBytes) return Error{name + ": too large for a calibration file"};
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) return Error{name + ": cannot be read"};
  if (!plain_text(text)) return Error{name + ": not a text file (a calibration file is YAML, XML or JSON)"};
  // The format is named, so OpenCV's own XML parser never runs.
  int format = cv::FileStorage::FORMAT_YAML;
  // The first non-blank character decides: '{' is JSON, '<' is XML and gets rewritten as YAML,
  // anything else is tried as YAML.
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && text[first] == '{') format = cv::FileStorage::FORMAT_JSON;
  if (first != std::string::npos && text[first] == '<') {
    auto yaml = calibration_xml_as_yaml(text);
    if (!yaml) return Error{name + ": not a valid OpenCV calibration file (" + yaml.error() + ")"};
    text = std::move(*yaml);
  }
  cv::FileStorage fs;
  try {
    // MEMORY makes open() take the string as the content itself, not as a file name.
    if (!fs.open(text, cv::FileStorage::READ | cv::FileStorage::MEMORY | format))
      return Error{name + ": cannot be read as an OpenCV calibration file"};
  } catch (const std::exception&) {  // OpenCV's, and the standard library's it passes on
    return Error{name + ": not a valid OpenCV calibration file (YAML, XML or JSON)"};
  }
  cv::Mat k, d;
  int width = 0, height = 0;
  try {
    auto km = read_matrix(fs, "camera_matrix", 9);
    if (!km) return Error{name + ": " + km.error()};
    auto dm = read_matrix(fs, "distortion_coefficients", 14);
    if (!dm) return Error{name + ": " + dm.error()};
    k = *km, d = *dm;
    if (!fs["image_width"].empty()) fs["image_width"] >> width;
    if (!fs["image_height"].empty()) fs["image_height"] >> height;
  } catch (const std::exception&) {
    return Error{name + ": camera_matrix or distortion_coefficients is not a matrix"};
  }
  if (k.empty()) return Error{name + ": no camera_matrix"};
  if (k.rows != 3 || k.cols != 3) return Error{name + ": camera_matrix must be 3x3"};
  // The file may store integers or floats, while the checks below read doubles.
  k.convertTo(k, CV_64F);
  // Finiteness has to be tested as well, because NaN <= 0 is false and a NaN focal length would
  // pass the other two conditions.
  if (!all_finite(k) || k.at<double>(0, 0) <= 0 || k.at<double>(1, 1) <= 0)
    return Error{name + ": camera_matrix needs positive focal lengths fx and fy"};
  if (width < 0 || height < 0) return Error{name + ": image_width and image_height must not be negative"};
  Intrinsics out;
  out.width = width;
  out.height = height;
  out.fx = k.at<double>(0, 0);
  out.fy = k.at<double>(1, 1);
  // OpenCV puts integer coordinates at pixel centres; ours count from the top-left corner.
  out.cx = k.at<double>(0, 2) + 0.5;
  // A centre row of 239.5 in the file becomes 240; undistort() takes the half pixel off again for
  // OpenCV.
  out.cy = k.at<double>(1, 2) + 0.5;
  if (!d.empty()) {
    d.convertTo(d, CV_64F);
    size_t n = d.total();
    // One row or one column will do, but the count must be one that OpenCV's distortion model
    // knows.
    if ((d.rows != 1 && d.cols != 1) || (n != 4 && n != 5 && n != 8 && n != 12 && n != 14))
      return Error{name + ": distortion_coefficients must hold 4, 5, 8, 12 or 14 values"};
    if (!all_finite(d)) return Error{name + ": distortion_coefficients must be finite"};
    out.distortion.assign(d.begin<double>(), d.end<double>());
    // All zeros means no distortion, and an empty list lets next() skip the remap.
    if (std::all_of(out.distortion.begin(), out.distortion.end(), [](double v) { return v == 0; })) out.distortion.clear();
  }
  return out;
}

// Fits a calibration to the size actually delivered. One made at 1280x720 with fx = 1000 and cx =
// 640 gives fx = 500 and cx = 320 for 640x360. Plain scaling suffices for the centre because it
// counts from the image corner. The distortion coefficients stay as they are, since they apply to
// coordinates already divided by the focal length.
Intrinsics intrinsics_for(int width, int height, const std::optional<Intrinsics>& calibration, double fov_degrees) {
  if (!calibration) return Intrinsics::from_vertical_fov(width, height, fov_degrees);
  Intrinsics k = *calibration;
  if (k.width > 0 && k.height > 0 && (k.width != width || k.height != height)) {
    double sx = static_cast<double>(width) / k.width, sy = static_cast<double>(height) / k.height;
    k.fx *= sx;
    k.cx *= sx;
    k.fy *= sy;
    k.cy *= sy;
  }
  k.width = width;
  k.height = height;
  return k;
}

engine::Result<std::unique_ptr<CameraSource>> open_source(const SourceChoice& choice, const SourceOptions& options) {
  using Kind = SourceChoice::Kind;
  switch (choice.kind) {
    case Kind::Synthetic:
      return make_synthetic_source(options);
    case Kind::Auto: {
      // A webcam that fails to open is only logged in this case; the caller gets an error only if
      // the synthetic camera fails as well.
      auto webcam = open_source(SourceChoice{Kind::Webcam, choice.webcam_index, {}}, options);
      if (webcam) return webcam;
      if (options.log) options.log(webcam.error() + "; using the synthetic camera");
      return make_synthetic_source(options);
    }
    case Kind::Webcam: {
      auto cam = std::make_unique<WebcamSource>(choice.webcam_index, options);
      // Opened before it is handed out, so a failure reaches the caller as an error here and not
      // as a source without a capture.
      if (auto st = cam->open(); !st) return Error{st.error()};
      return std::unique_ptr<CameraSource>(std::move(cam));
    }
    case Kind::Video: {
      auto video = std::make_unique<VideoSource>(choice.path, options);
      if (auto st = video->open(); !st) return Error{st.error()};
      return std::unique_ptr<CameraSource>(std::move(video));
    }
    case Kind::Folder: {
      auto files = images_in(choice.path);
      // Only an empty list fails at this point; images that do not decode come to light later, in
      // grab().
      if (files.empty()) return Error{choice.path.string() + ": no images (.png, .jpg, .jpeg, .bmp) in the folder"};
      return std::unique_ptr<CameraSource>(
          std::make_unique<ImageSequenceSource>(std::move(files), "folder " + choice.path.string(), options));
    }
    // A sequence of one file: the first frame is the image, and the next call reports the end.
    case Kind::Image:
      return std::unique_ptr<CameraSource>(
          std::make_unique<ImageSequenceSource>(std::vector<fs::path>{choice.path}, "image " + choice.path.string(), options));
  }
  // Reached only when `kind` holds a value that none of the cases names.
  return Error{"unknown camera source"};
}

engine::Result<std::unique_ptr<CameraSource>> open_source(const std::string& choice, const SourceOptions& options) {
  auto parsed = parse_source_choice(choice);
  if (!parsed) return Error{parsed.error()};
  return open_source(*parsed, options);
}

}  // namespace tracking

// libdinoar_cv_io.so: OpenCV's image codecs and video capture behind the CvIo interface.
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "cv_io.h"

namespace tracking {

namespace {

class Capture : public CvCapture {
 public:
  bool read(cv::Mat& frame) override { return capture.read(frame); }
  double fps() override { return capture.get(cv::CAP_PROP_FPS); }
  cv::VideoCapture capture;
};

class Io final : public CvIo {
 public:
  int version() const override { return kCvIoVersion; }

  cv::Mat decode(const std::vector<uint8_t>& bytes, int imread_flags) const override {
    try {
      return cv::imdecode(bytes, imread_flags);
    } catch (const cv::Exception&) {
      return {};
    }
  }

  std::string write(const std::string& file, const cv::Mat& image) const override {
    try {
      return cv::imwrite(file, image) ? std::string() : file + ": cannot be written";
    } catch (const cv::Exception& e) {
      return file + ": " + e.what();
    }
  }

  cv::Mat through_jpeg(const cv::Mat& bgr, int quality) const override {
    std::vector<uint8_t> buf;
    cv::imencode(".jpg", bgr, buf, {cv::IMWRITE_JPEG_QUALITY, quality});
    return cv::imdecode(buf, cv::IMREAD_COLOR);
  }

  std::unique_ptr<CvCapture> open_camera(int index, int width, int height) const override {
    auto c = std::make_unique<Capture>();
    if (!c->capture.open(index, cv::CAP_V4L2)) return nullptr;
    c->capture.set(cv::CAP_PROP_FRAME_WIDTH, width);
    c->capture.set(cv::CAP_PROP_FRAME_HEIGHT, height);
    return c;
  }

  std::unique_ptr<CvCapture> open_video(const std::string& file) const override {
    // FFmpeg reads the common formats, OpenCV's own reader its MJPEG files; other backends
    // (GStreamer) are not tried: they take long to refuse a file and keep what they loaded.
    auto c = std::make_unique<Capture>();
    for (int backend : {cv::CAP_FFMPEG, cv::CAP_OPENCV_MJPEG})
      if (c->capture.open(file, backend) && c->capture.isOpened()) return c;
    return nullptr;
  }
};

}  // namespace

}  // namespace tracking

extern "C" __attribute__((visibility("default"))) const tracking::CvIo* dinoar_cv_io() {
  static const tracking::Io io;
  return &io;
}

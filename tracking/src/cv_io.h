// OpenCV's image codecs and video capture, in a module of their own (libdinoar_cv_io.so) that
// the tracking layer loads on first use. Those two OpenCV modules bring some 200 shared
// libraries (GDAL, FFmpeg, GStreamer) whose loading would cost every start of the program,
// the viewer's and the creature scenes' too, that never read an image file or a camera.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "engine/result.h"

namespace tracking {

// Bumped whenever the classes below change, so a module of another build is refused.
constexpr int kCvIoVersion = 1;
constexpr const char* kCvIoModule = "libdinoar_cv_io.so";

// An opened camera or video file.
class CvCapture {
 public:
  virtual ~CvCapture() = default;
  // The next frame (BGR, or as the backend gives it); false when none came.
  virtual bool read(cv::Mat& frame) = 0;
  // The file's frame rate; 0 when it does not say.
  virtual double fps() = 0;
};

class CvIo {
 public:
  virtual int version() const = 0;
  // cv::imdecode; an empty matrix when the data is damaged.
  virtual cv::Mat decode(const std::vector<uint8_t>& bytes, int imread_flags) const = 0;
  // cv::imwrite; empty when written, else why not.
  virtual std::string write(const std::string& file, const cv::Mat& image) const = 0;
  // The image through a JPEG of this quality and back (1, 3 channels).
  virtual cv::Mat through_jpeg(const cv::Mat& bgr, int quality) const = 0;
  // A V4L2 camera asked for this frame size; null when it cannot be opened.
  virtual std::unique_ptr<CvCapture> open_camera(int index, int width, int height) const = 0;
  // A video file through FFmpeg or OpenCV's own MJPEG reader; null when neither opens it.
  virtual std::unique_ptr<CvCapture> open_video(const std::string& file) const = 0;

 protected:
  ~CvIo() = default;
};

// The module, loaded on the first call from beside the running program (or from the build
// folder it was built in); the reason when it cannot be.
const engine::Result<const CvIo*>& cv_io();
// The module from the first of these folders that holds one that loads.
engine::Result<const CvIo*> load_cv_io(const std::vector<std::filesystem::path>& folders);

}  // namespace tracking

#include "tracking/images.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "cv_util.h"

namespace tracking {

namespace fs = std::filesystem;

bool is_image_file(const fs::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

engine::Result<RgbaImage> load_image(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return engine::Error{file.string() + ": cannot be opened"};
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return engine::Error{file.string() + ": empty file"};
  cv::Mat decoded;
  try {
    decoded = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception&) {
    decoded.release();
  }
  if (decoded.empty()) return engine::Error{file.string() + ": not a readable PNG or JPEG image"};
  if (decoded.depth() != CV_8U) {
    cv::Mat eight;
    decoded.convertTo(eight, CV_8U, decoded.depth() == CV_16U ? 1.0 / 257.0 : 1.0);
    decoded = eight;
  }
  cv::Mat rgba;
  switch (decoded.channels()) {
    case 1: cv::cvtColor(decoded, rgba, cv::COLOR_GRAY2RGBA); break;
    case 3: cv::cvtColor(decoded, rgba, cv::COLOR_BGR2RGBA); break;
    case 4: cv::cvtColor(decoded, rgba, cv::COLOR_BGRA2RGBA); break;
    default: return engine::Error{file.string() + ": unsupported channel count"};
  }
  return cvu::to_rgba(rgba);
}

engine::Status save_image(const fs::path& file, const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0) return engine::Error{file.string() + ": empty image"};
  cv::Mat bgra;
  cv::cvtColor(cvu::view(image), bgra, cv::COLOR_RGBA2BGRA);
  try {
    if (!cv::imwrite(file.string(), bgra)) return engine::Error{file.string() + ": cannot be written"};
  } catch (const cv::Exception& e) {
    return engine::Error{file.string() + ": " + e.what()};
  }
  return {};
}

}  // namespace tracking

// Image files as OpenCV decodes them, limited to the formats and sizes the tracking layer
// takes: the header is read first, so a damaged or hostile file never reaches a decoder it
// was not meant for and never makes one allocate gigabytes.
#pragma once

#include <filesystem>
#include <opencv2/core.hpp>

#include "engine/result.h"

namespace tracking {

// Larger than any camera frame or page photo: a header claiming more is damage.
constexpr int kMaxImageSide = 16384;
constexpr long long kMaxImagePixels = 48LL * 1024 * 1024;
// Files above this size are not read at all (a page photo is a few megabytes).
constexpr long long kMaxImageFileBytes = 256LL * 1024 * 1024;

struct ImageHeader {
  enum class Format { Png, Jpeg, Bmp } format;
  int width = 0, height = 0;
};

// The format and size an image file's header declares; an error for anything else.
engine::Result<ImageHeader> read_image_header(const uint8_t* bytes, size_t size);

// A regular file of PNG, JPEG or BMP decoded to 8 bits per channel: 1, 3 or 4 channels in
// OpenCV's BGR(A) order (`imread_flags` as for cv::imdecode). The error names the file.
engine::Result<cv::Mat> read_image_file(const std::filesystem::path& file, int imread_flags);

}  // namespace tracking

// Camera frames and target images as the tracking layer reads them: PNG, JPEG or BMP, the
// header read and its size checked first. What decodes must match what the header declared.
#include <opencv2/imgcodecs.hpp>

#include "../tracking/src/image_file.h"
#include "fuzz_support.h"
#include "tracking/images.h"

namespace {

bool declared(const tracking::ImageHeader& h, int w, int rows) {
  return (w == h.width && rows == h.height) || (w == h.height && rows == h.width);  // turned by its orientation tag
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto header = tracking::read_image_header(data, size);
  const auto file = fuzz::as_file("camera/frame.png", data, size);
  const auto frame = tracking::read_image_file(file, cv::IMREAD_COLOR);
  if (frame && (!header || !declared(*header, frame->cols, frame->rows) || frame->channels() != 3)) __builtin_trap();
  if (!frame && frame.error().empty()) __builtin_trap();
  const auto image = tracking::load_image(file);
  if (image && (!header || image->width != header->width || image->height != header->height ||
                image->rgba.size() != static_cast<size_t>(image->width) * image->height * 4))
    __builtin_trap();
  if (!image && image.error().empty()) __builtin_trap();
  return 0;
}

// Camera calibration files (OpenCV's YAML, XML or JSON with camera_matrix and
// distortion_coefficients), then a frame undistorted with what was read.
#include <cmath>

#include "fuzz_support.h"
#include "tracking/sources.h"

namespace {

const std::filesystem::path& still_frame() {
  static const std::filesystem::path file = [] {
    const auto f = fuzz::scratch() / "frames" / "still.png";
    std::filesystem::create_directories(f.parent_path());
    std::vector<uint8_t> px(32 * 24 * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 7);
    if (!engine::write_png(f, 32, 24, px.data())) __builtin_trap();
    return f;
  }();
  return file;
}

bool finite(const tracking::Intrinsics& k) {
  for (double v : {k.fx, k.fy, k.cx, k.cy})
    if (!std::isfinite(v)) return false;
  for (double v : k.distortion)
    if (!std::isfinite(v)) return false;
  return k.fx > 0 && k.fy > 0 && k.width >= 0 && k.height >= 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The name's extension is one the calibration option is given with; the content decides the format.
  static const char* kNames[] = {"calibration/camera.yml", "calibration/camera.xml", "calibration/camera.json"};
  const auto file = fuzz::as_file(kNames[size % 3], data, size);
  const auto k = tracking::load_calibration(file);
  if (!k) {
    if (k.error().empty()) __builtin_trap();
    return 0;
  }
  if (!finite(*k)) __builtin_trap();
  tracking::SourceOptions o;
  o.calibration = *k;
  auto source = tracking::open_source(still_frame().string(), o);
  if (!source) __builtin_trap();
  const auto frame = (*source)->next();
  if (!frame || frame->image.rgba.size() != 32u * 24 * 4) __builtin_trap();
  return 0;
}

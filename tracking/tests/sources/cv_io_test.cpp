// The OpenCV codecs module: loaded from the folders named only, refused with a message that
// names it when missing, damaged or of another build, and doing what OpenCV does once loaded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>

#include "../../src/cv_io.h"

namespace tracking {
namespace {

namespace fs = std::filesystem;

TEST(CvIo, AMissingOrDamagedModuleIsAMessageNamingIt) {
  const fs::path empty = fs::temp_directory_path() / ("dinoar_cv_io_" + std::to_string(::getpid()));
  const fs::path damaged = empty / "damaged";
  fs::create_directories(damaged);
  std::ofstream(damaged / kCvIoModule) << "not a shared library";
  for (const auto& folders : {std::vector<fs::path>{}, {empty}, {damaged}}) {
    auto io = load_cv_io(folders);
    ASSERT_FALSE(io);
    EXPECT_NE(io.error().find(kCvIoModule), std::string::npos) << io.error();
  }
  EXPECT_NE(load_cv_io({damaged}).error().find("damaged"), std::string::npos) << "the loader's reason is kept";
  fs::remove_all(empty);
}

TEST(CvIo, TheBuiltModuleDecodesWhatOpenCvEncodes) {
  const auto& io = cv_io();
  ASSERT_TRUE(io) << io.error();
  cv::Mat image(9, 13, CV_8UC3);
  for (int y = 0; y < image.rows; ++y)
    for (int x = 0; x < image.cols; ++x) image.at<cv::Vec3b>(y, x) = cv::Vec3b(x * 19, y * 23, 77);
  std::vector<uint8_t> png;
  ASSERT_TRUE(cv::imencode(".png", image, png));
  cv::Mat back = (*io)->decode(png, cv::IMREAD_COLOR);
  ASSERT_EQ(back.size(), image.size());
  EXPECT_EQ(cv::norm(back, image, cv::NORM_INF), 0);
  png.resize(png.size() / 3);
  EXPECT_TRUE((*io)->decode(png, cv::IMREAD_COLOR).empty()) << "damaged data is an empty image, not an exception";
  EXPECT_EQ((*io)->through_jpeg(image, 90).size(), image.size());
  EXPECT_FALSE((*io)->open_video("/nonexistent/video.avi"));
}

}  // namespace
}  // namespace tracking

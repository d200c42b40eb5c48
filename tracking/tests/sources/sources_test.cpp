// Camera sources: source choices, image folders in name order, video files, a missing webcam,
// calibration files and undistortion.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "engine/assets.h"
#include "tracking/sources.h"

namespace tracking {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    // The process id separates parallel runs and the test name separates tests within one process.
    // It has to be built inside a running test, because current_test_info() is null outside one.
    path = fs::temp_directory_path() / ("dinoar_sources_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path write(const std::string& name, const std::string& text) const {
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the path is handed out.
    std::ofstream(path / name) << text;
    return path / name;
  }
};

void write_solid_png(const fs::path& file, int w, int h, uint8_t red) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 255);
  for (size_t i = 0; i < px.size(); i += 4) px[i] = red;
  auto written = engine::write_png(file, w, h, px.data());
  // A failed ASSERT returns from this helper only; the calling test carries on and fails again
  // where it needs the file.
  ASSERT_TRUE(written) << written.error();
}

TEST(SourceChoice, NamesEveryKindOfSource) {
  TempDir dir;
  write_solid_png(dir.path / "still.png", 4, 4, 1);
  auto video = dir.write("clip.avi", "not really a video");
  using Kind = SourceChoice::Kind;
  struct Case {
    std::string choice;
    bool ok;
    Kind kind;
    int index;
  };
  // Paths are sorted by what is on disk: the folder, the image and the video exist, while the
  // missing file is refused. The clip holds plain text and still counts as a video, so choosing a
  // source does not check that it can be decoded. The kind and index in rows with ok false are
  // placeholders that are not compared.
  const Case cases[] = {
      {"synthetic", true, Kind::Synthetic, 0},
      {"auto", true, Kind::Auto, 0},
      {"webcam", true, Kind::Webcam, 0},
      {"webcam:2", true, Kind::Webcam, 2},
      {"webcam:", false, Kind::Webcam, 0},
      {"webcam:two", false, Kind::Webcam, 0},
      {"webcam:-1", false, Kind::Webcam, 0},
      {"", false, Kind::Synthetic, 0},
      {dir.path.string(), true, Kind::Folder, 0},
      {(dir.path / "still.png").string(), true, Kind::Image, 0},
      {video.string(), true, Kind::Video, 0},
      {(dir.path / "missing.mp4").string(), false, Kind::Video, 0},
  };
  for (const Case& c : cases) {
    auto s = parse_source_choice(c.choice);
    EXPECT_EQ(s.ok(), c.ok) << "\"" << c.choice << "\": " << s.error();
    if (!s.ok()) {
      EXPECT_FALSE(s.error().empty());
      // A failed parse has no kind or index to compare, so only its message is checked.
      continue;
    }
    EXPECT_EQ(s->kind, c.kind) << c.choice;
    EXPECT_EQ(s->webcam_index, c.index) << c.choice;
  }
  EXPECT_NE(parse_source_choice((dir.path / "missing.mp4").string()).error().find("no such file or folder"), std::string::npos);
}

TEST(FolderSource, ImagesInNameOrderSkippingWhatCannotBeRead) {
  TempDir dir;
  // The files are written out of order, each with its own red level, so the reds that come back
  // show which file each frame came from. Digits sort before letters, which puts 10.png first.
  write_solid_png(dir.path / "b.png", 32, 24, 30);
  write_solid_png(dir.path / "a.png", 32, 24, 20);
  write_solid_png(dir.path / "10.png", 32, 24, 10);
  cv::imwrite((dir.path / "c.jpg").string(), cv::Mat(24, 32, CV_8UC3, cv::Scalar(255, 255, 40)));  // BGR: red 40
  dir.write("broken.png", "this is no image");
  dir.write("notes.txt", "ignored");
  std::vector<std::string> logged;
  SourceOptions o;
  o.fov_degrees = 50;
  // The callback refers to the vector above, which is declared before the source and so outlives
  // it.
  o.log = [&](const std::string& l) { logged.push_back(l); };
  auto source = open_source(dir.path.string(), o);
  ASSERT_TRUE(source) << source.error();
  std::vector<int> reds;
  std::vector<double> times;
  while (auto f = (*source)->next()) {
    ASSERT_EQ(f->image.width, 32);
    ASSERT_EQ(f->image.height, 24);
    ASSERT_EQ(f->image.rgba.size(), 32u * 24 * 4);
    EXPECT_EQ(f->image.rgba[3], 255);
    EXPECT_NEAR(f->intrinsics.vertical_fov_degrees(), 50, 1e-9);
    // The index counts the frames delivered, so the skipped file leaves no gap: c.jpg is the fifth
    // image by name but has index 3.
    EXPECT_EQ(f->index, static_cast<long>(reds.size()));
    reds.push_back(f->image.rgba[0]);
    times.push_back(f->time);
  }
  ASSERT_EQ(reds.size(), 4u);  // 10.png, a.png, b.png, (broken.png skipped), c.jpg
  EXPECT_EQ(reds[0], 10);
  EXPECT_EQ(reds[1], 20);
  EXPECT_EQ(reds[2], 30);
  EXPECT_NEAR(reds[3], 40, 3);  // JPEG
  // Time also follows delivered frames at 30 a second, so the fourth frame is at 3 / 30 = 0.1 s.
  EXPECT_NEAR(times[3], 3 / 30.0, 1e-9);
  // Exactly one line: the unreadable image is reported, while the text file is passed over in
  // silence.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("broken.png: not a readable image"), std::string::npos) << logged[0];
  EXPECT_NE((*source)->last_error().find("end of the images"), std::string::npos);
}

TEST(FolderSource, EmptyFolderIsAnErrorNamingIt) {
  TempDir dir;
  dir.write("readme.txt", "no images here");
  auto source = open_source(dir.path.string(), {});
  ASSERT_FALSE(source);
  EXPECT_NE(source.error().find(dir.path.string()), std::string::npos);
  EXPECT_NE(source.error().find("no images"), std::string::npos);
}

TEST(VideoSource, FramesInOrderWithTheirTimes) {
  TempDir dir;
  fs::path file = dir.path / "clip.avi";
  {
    // The inner block destroys the writer, which finishes the file, before the source opens it.
    cv::VideoWriter writer(file.string(), cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25,
                           cv::Size(64, 48));
    ASSERT_TRUE(writer.isOpened());
    // The reds are 30, 70, 110, 150, 190 and 230. Steps of 40 are far wider than the tolerance of
    // 6 below, so a dropped or repeated frame cannot pass as its neighbour despite the lossy
    // codec.
    for (int i = 0; i < 6; ++i) writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar(0, 0, 30 + 40 * i)));
  }
  auto source = open_source(file.string(), {});
  ASSERT_TRUE(source) << source.error();
  int n = 0;
  while (auto f = (*source)->next()) {
    EXPECT_EQ(f->image.width, 64);
    // This is the red byte of the middle pixel, x 32 and y 24, in rows of 64 pixels with 4 bytes
    // each.
    EXPECT_NEAR(f->image.rgba[(24 * 64 + 32) * 4], 30 + 40 * n, 6) << "frame " << n;
    EXPECT_NEAR(f->time, n / 25.0, 1e-6);
    ++n;
  }
  EXPECT_EQ(n, 6);
  EXPECT_NE((*source)->last_error().find("end of the video"), std::string::npos);
}

TEST(VideoSource, FileThatIsNoVideoIsAnError) {
  TempDir dir;
  auto file = dir.write("clip.mp4", "plain text, not a video");
  auto source = open_source(file.string(), {});
  if (source) {
    EXPECT_FALSE((*source)->next());  // some backends open anything and fail on the first read
    EXPECT_FALSE((*source)->last_error().empty());
  } else {
    EXPECT_NE(source.error().find("clip.mp4"), std::string::npos);
  }
}

TEST(WebcamSource, MissingCameraIsAnErrorNamingIt) {
  // The test needs a machine without a camera 63, hence the high index.
  auto source = open_source("webcam:63", {});
  ASSERT_FALSE(source);
  EXPECT_NE(source.error().find("webcam 63"), std::string::npos) << source.error();
}

// The focal lengths differ and the principal point is off centre, so swapped axes or values
// guessed from the image size would show up in the checks.
const char* kCalibration = R"(%YAML:1.0
---
image_width: 1280
image_height: 960
camera_matrix: !!opencv-matrix
   rows: 3
   cols: 3
   dt: d
   data: [ 1000., 0., 650., 0., 1010., 470., 0., 0., 1. ]
distortion_coefficients: !!opencv-matrix
   rows: 5
   cols: 1
   dt: d
   data: [ -0.2, 0.05, 0.001, -0.002, 0. ]
)";

TEST(Calibration, ReadsOpenCvYamlAndScalesToTheFrameSize) {
  TempDir dir;
  auto k = load_calibration(dir.write("cam.yml", kCalibration));
  ASSERT_TRUE(k) << k.error();
  EXPECT_EQ(k->width, 1280);
  EXPECT_EQ(k->height, 960);
  EXPECT_DOUBLE_EQ(k->fx, 1000);
  EXPECT_DOUBLE_EQ(k->fy, 1010);
  EXPECT_DOUBLE_EQ(k->cx, 650.5);  // OpenCV's pixel-centre origin moved to the corner
  EXPECT_DOUBLE_EQ(k->cy, 470.5);
  EXPECT_EQ(k->distortion, (std::vector<double>{-0.2, 0.05, 0.001, -0.002, 0}));
  // The frame is half the calibrated size each way, so the values halve: fx 1000 becomes 500 and
  // cx 650.5 becomes 325.25. The half-pixel shift has to come before the scaling; halving 650
  // first and then adding 0.5 would give 325.5.
  Intrinsics half = intrinsics_for(640, 480, *k, 60);
  EXPECT_DOUBLE_EQ(half.fx, 500);
  EXPECT_DOUBLE_EQ(half.fy, 505);
  EXPECT_DOUBLE_EQ(half.cx, 325.25);
  EXPECT_DOUBLE_EQ(half.cy, 235.25);
  EXPECT_EQ(half.width, 640);
  // Without a calibration the last argument, the field of view in degrees, decides the focal
  // length.
  Intrinsics plain = intrinsics_for(640, 480, std::nullopt, 60);
  EXPECT_NEAR(plain.vertical_fov_degrees(), 60, 1e-9);
}

TEST(Calibration, XmlWithoutSizeOrDistortion) {
  TempDir dir;
  auto k = load_calibration(dir.write("cam.xml", R"(<?xml version="1.0"?>
<opencv_storage>
<camera_matrix type_id="opencv-matrix"><rows>3</rows><cols>3</cols><dt>d</dt>
  <data>600. 0. 320. 0. 600. 240. 0. 0. 1.</data></camera_matrix>
</opencv_storage>
)"));
  ASSERT_TRUE(k) << k.error();
  // Zero width stands for a calibration that names no image size, which the last check of this
  // test relies on.
  EXPECT_EQ(k->width, 0);
  EXPECT_TRUE(k->distortion.empty());
  EXPECT_DOUBLE_EQ(intrinsics_for(800, 600, *k, 60).fx, 600);  // no size given: taken as it is
}

TEST(Calibration, BadFilesSayWhatIsWrong) {
  TempDir dir;
  // The row and column counts are independent of the data, so a matrix can claim more values than
  // it holds.
  auto matrix = [](const std::string& name, int rows, int cols, const std::string& data) {
    return name + ": !!opencv-matrix\n   rows: " + std::to_string(rows) + "\n   cols: " + std::to_string(cols) +
           "\n   dt: d\n   data: [ " + data + " ]\n";
  };
  // A valid camera matrix, so that the rows using it fail for what follows it and not for the
  // matrix.
  const std::string k = matrix("camera_matrix", 3, 3, "500., 0., 320., 0., 500., 240., 0., 0., 1.");
  struct Case {
    std::string text, message;
  };
  // The XML texts are also saved with a .yml name, so the reader has to tell the format from the
  // content. The text with a zero byte is given its length, 28, because a plain C string would end
  // at that byte, and its literal is split so that the digits after \0 are not read as part of the
  // escape. The oversized comment is 2 << 20 characters, 2 MiB.
  const Case cases[] = {
      {"%YAML:1.0\ncamera_matrix: [unclosed\n  : : :\n", "not a valid OpenCV calibration file"},
      {"%YAML:1.0\nimage_width: 640\n", "no camera_matrix"},
      {"%YAML:1.0\n" + matrix("camera_matrix", 2, 3, "1., 0., 0., 0., 1., 0."), "must be 3x3"},
      {"%YAML:1.0\n" + matrix("camera_matrix", 3, 3, "-500., 0., 320., 0., 500., 240., 0., 0., 1."), "positive focal"},
      {"%YAML:1.0\n" + k + matrix("distortion_coefficients", 3, 1, "0.1, 0.2, 0.3"), "4, 5, 8, 12 or 14"},
      {"%YAML:1.0\ncamera_matrix: 12\n", "camera_matrix is not a matrix of numbers"},
      // Counts are checked before OpenCV sizes a matrix by them.
      {"%YAML:1.0\ncamera_matrix: !!opencv-matrix\n   rows: =\n   cols: 3\n   dt: d\n   data: [ 1. ]\n",
       "camera_matrix is not a matrix of numbers"},
      {"%YAML:1.0\n" + matrix("camera_matrix", 100000000, 100000, "1."), "has 100000000 x 100000 values, more than"},
      {"%YAML:1.0\n" + matrix("camera_matrix", 3, 3, "500., 0., 320., 0., 500."), "says 3 x 3 values but holds 5"},
      {"%YAML:1.0\n" + k + matrix("distortion_coefficients", 1, 15, std::string(14 * 4, ' ') + "0."),
       "distortion_coefficients has 1 x 15 values"},
      {"%YAML:1.0\n" + k + "comment: \"" + std::string(2 << 20, 'x') + "\"\n", "too large for a calibration file"},
      // XML is read by a reader of this layer's own; OpenCV's fails on damaged files.
      {"<?xml version=", "not a valid OpenCV calibration file (XML: declaration not closed)"},
      {"<?xml version=\"1.0\"?>\n<opencv_storage>\n<camera_matrix type_id=\"opencv-matrix\"><rows>3</rows>",
       "(XML: <camera_matrix> has no end tag)"},
      {"<?xml version=\"1.0\"?><storage><image_width>640</image_width></storage>", "not <opencv_storage>"},
      {"<opencv_storage><camera_matrix><rows>3</rows><cols>3</cols><dt>d</dt><data>1 0 0 0 1 0 0 0 x</data>"
       "</camera_matrix></opencv_storage>",
       "(XML: camera_matrix is not a matrix of numbers"},
      {"<opencv_storage><image_width>640</image_width><image_width>480</image_width></opencv_storage>",
       "image_width given twice"},
      {"<opencv_storage><a><b><c><d>1</d></c></b></a></opencv_storage>", "nested too deep"},
      {std::string("%YAML:1.0\nimage_width: 6\0" "40\n", 28), "not a text file"},
      {"", "calibration"},
  };
  int i = 0;
  for (const Case& c : cases) {
    // A number per case keeps the names apart, so a message naming the file can only mean this
    // case.
    auto file = dir.write("bad" + std::to_string(i++) + ".yml", c.text);
    auto r = load_calibration(file);
    ASSERT_FALSE(r) << c.text;
    EXPECT_NE(r.error().find(c.message), std::string::npos) << r.error();
    EXPECT_NE(r.error().find(file.string()), std::string::npos) << r.error();
  }
  auto missing = load_calibration(dir.path / "none.yml");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("no such calibration file"), std::string::npos);
}

// A dot drawn where a barrel-distorting lens images an ideal point comes out of the source at
// the ideal point, and the frame's intrinsics carry no distortion. OpenCV's drawing and
// projection count from pixel centres: its point x is our x + 0.5.
TEST(Calibration, DistortedFramesAreUndistorted) {
  TempDir dir;
  const cv::Matx33d K(500, 0, 320, 0, 500, 240, 0, 0, 1);
  const std::vector<double> D{-0.3, 0.08, 0, 0, 0};
  const cv::Point2d ideal(560, 400);
  // The ideal pixel becomes a ray at depth 1: (560 - 320) / 500 = 0.48 and (400 - 240) / 500 =
  // 0.32. Projecting it with the distortion gives the place where the lens would image it.
  std::vector<cv::Point3d> ray{{(ideal.x - 320) / 500, (ideal.y - 240) / 500, 1}};
  std::vector<cv::Point2d> imaged;
  cv::projectPoints(ray, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, D, imaged);
  // Here r squared is 0.3328, so the radial factor is 1 - 0.3 * 0.3328 + 0.08 * 0.1108, about
  // 0.909. The point lands near (538.2, 385.4), some 26 pixels from the ideal one, so a source
  // that skipped undistortion would fail clearly.
  ASSERT_GT(cv::norm(imaged[0] - ideal), 10);  // the lens moves it visibly
  cv::Mat img(480, 640, CV_8UC3, cv::Scalar(0, 0, 0));
  // The last argument gives 4 fractional bits, so the centre and the radius are in sixteenths of a
  // pixel: the dot is 4 pixels in radius and placed with subpixel precision.
  cv::circle(img, cv::Point(cvRound(imaged[0].x * 16), cvRound(imaged[0].y * 16)), 4 * 16, cv::Scalar(255, 255, 255),
             cv::FILLED, cv::LINE_AA, 4);
  cv::imwrite((dir.path / "frame.png").string(), img);
  Intrinsics calib;
  calib.width = 640;
  calib.height = 480;
  calib.fx = calib.fy = 500;
  // The same centre as in K, 320, moved by half a pixel because these intrinsics count from the
  // image corner. The calibrated size equals the frame's, so no scaling takes part.
  calib.cx = 320.5;
  calib.cy = 240.5;
  calib.distortion = D;
  SourceOptions o;
  o.calibration = calib;
  auto source = open_source((dir.path / "frame.png").string(), o);
  ASSERT_TRUE(source) << source.error();
  auto f = (*source)->next();
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->intrinsics.distortion.empty());
  EXPECT_DOUBLE_EQ(f->intrinsics.fx, 500);
  // The brightness-weighted centroid of the red channel finds the dot; black pixels add nothing.
  // It should come out at (560.5, 400.5).
  double sx = 0, sy = 0, sw = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      double v = f->image.rgba[(static_cast<size_t>(y) * 640 + x) * 4];
      sx += v * (x + 0.5);
      sy += v * (y + 0.5);
      sw += v;
    }
  ASSERT_GT(sw, 0);
  EXPECT_NEAR(sx / sw, ideal.x + 0.5, 0.2);
  EXPECT_NEAR(sy / sw, ideal.y + 0.5, 0.2);
}

}  // namespace
}  // namespace tracking

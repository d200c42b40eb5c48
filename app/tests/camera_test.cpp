// The camera options of the command line, and sim runs through the synthetic camera: the same
// pictures, pages and poses for the same seed (the pages move, so a run that ignored the
// frames' order or dropped frames would differ).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime.h"
#include "sim.h"
#include "track.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct CameraSim : testing::Test {
  fs::path dir = fs::temp_directory_path() / ("dinoar_camera_" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  // A camera with the camera-image renderer and one image-target object per generated page.
  std::vector<std::string> pages;
  std::string write_scene() {
    for (const auto& entry : fs::directory_iterator(default_asset_root() / "pages"))
      if (entry.path().extension() == ".json") pages.push_back(entry.path().stem().string());
    std::sort(pages.begin(), pages.end());
    Json objects = Json::array({{{"id", 1}, {"name", "Camera"}, {"tag", "MainCamera"},
                                 {"components", {{{"type", "Camera"}}, {{"type", "CameraImageRenderer"}}}}}});
    int id = 10;
    for (const std::string& p : pages)
      objects.push_back({{"id", id++}, {"name", "Page " + p},
                         {"components", {{{"type", "ImageTargetController"}, {"target", p}}}}});
    std::ofstream(dir / "pages.json") << Json{{"name", "Pages"}, {"objects", objects}}.dump();
    return (dir / "pages.json").string();
  }

  std::string run(std::vector<std::string> args) {
    auto opt = parse_sim_args(args);
    EXPECT_TRUE(opt) << opt.error();
    if (!opt) return {};
    std::ostringstream out, err;
    EXPECT_EQ(run_sim(*opt, out, err), 0) << err.str();
    return out.str();
  }
};

TEST_F(CameraSim, SyntheticCameraRunsAreTheSameForTheSameSeed) {
  const std::string scene = write_scene();
  ASSERT_FALSE(pages.empty());
  auto args = [&](const std::string& seed) {
    std::vector<std::string> a{scene, "--frames", "8", "--camera", "synthetic", "--seed", seed};
    for (const std::string& p : pages) {
      a.insert(a.end(), {"--trace", "Page " + p + ":ImageTargetController.tracked"});
      a.insert(a.end(), {"--trace", "Page " + p + ":position"});
    }
    return a;
  };
  const std::string first = run(args("5")), again = run(args("5"));
  EXPECT_EQ(first, again);
  std::istringstream lines(first);
  std::string last;
  for (std::string l; std::getline(lines, l);) last = l;
  int tracked = 0;
  const Json final_frame = Json::parse(last);
  for (const auto& [key, value] : final_frame.items())
    if (key.find(".tracked") != std::string::npos && value == true) ++tracked;
  EXPECT_GE(tracked, 1) << last;
}

TEST(CameraOptions, BadCamerasAreRefusedOnTheCommandLine) {
  const fs::path bad = fs::temp_directory_path() / ("dinoar_bad_calibration_" + std::to_string(::getpid()) + ".yml");
  std::ofstream(bad) << "%YAML:1.0\nimage_width: 640\n";
  struct Case {
    std::vector<std::string> camera;
    std::string message;  // empty: accepted
  };
  const Case cases[] = {
      {{"--camera", "synthetic", "--fov", "40"}, ""},
      {{"--camera", "/no/such/video.mp4"}, "no such file or folder"},
      {{"--camera", "webcam:x"}, "webcam:N"},
      {{"--camera"}, "--camera needs a value"},
      {{"--fov", "0"}, "--fov: expected degrees"},
      {{"--calibration", bad.string()}, "no camera_matrix"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"scene.json", "--frames", "1"};
    args.insert(args.end(), c.camera.begin(), c.camera.end());
    auto opt = parse_sim_args(args);
    if (c.message.empty()) {
      ASSERT_TRUE(opt) << opt.error();
      ASSERT_TRUE(opt->camera);
      EXPECT_EQ(opt->camera->source, "synthetic");
      EXPECT_EQ(opt->camera->fov_degrees, 40);
    } else {
      EXPECT_FALSE(opt) << c.camera[0];
      EXPECT_NE(opt.error().find(c.message), std::string::npos) << opt.error();
    }
  }
  auto plain = parse_sim_args({"scene.json", "--frames", "1"});
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->camera);  // no camera unless asked for
  fs::remove(bad);
}

// `dinoar track --source auto` on a machine without a webcam tracks the synthetic camera's demo
// pages, found under the same asset roots as `--source synthetic` finds them.
TEST(TrackCommand, AutoWithoutAWebcamTracksTheSyntheticCamera) {
  std::ostringstream out, err;
  ASSERT_EQ(run_track({"--source", "auto", "--frames", "3"}, out, err), 0) << err.str();
  std::istringstream lines(out.str());
  int frames = 0;
  for (std::string l; std::getline(lines, l); ++frames) {
    const Json j = Json::parse(l);
    EXPECT_EQ(j["frame"], frames);
    EXPECT_TRUE(j["pages"].is_array());
  }
  EXPECT_EQ(frames, 3) << err.str();
}

}  // namespace
}  // namespace app

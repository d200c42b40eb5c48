/*
 * Drives the track command inside the test process through its modes: a source followed frame by
 * frame, one image searched for in another, and the rating of a page. The helpers capture both
 * streams and parse the output, one JSON value per line for a source and a single one for an image
 * pair. The exit codes are part of what is checked: 0 for a finished run, 1 for a file or folder
 * that cannot be used and 2 for bad arguments. The image tests read built assets from disk, while
 * the synthetic sources need a named condition and page.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "track.h"

namespace app {
namespace {

// Both strings are replaced on each call, including failed ones, so a test can reuse them without
// finding text from an earlier run.
int run(const std::vector<std::string>& args, std::string& out, std::string& err) {
  std::ostringstream o, e;
  const int code = run_track(args, o, e);
  out = o.str(), err = e.str();
  return code;
}

std::vector<nlohmann::json> lines(const std::string& text) {
  std::vector<nlohmann::json> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(nlohmann::json::parse(l));
  return v;
}

TEST(TrackCommand, OneJsonLinePerFrameWithCornersRotationAndPosition) {
  std::string out, err;
  ASSERT_EQ(run({"--source", "synthetic:tilt30:rex:1", "--frames", "6"}, out, err), 0) << err;
  const auto frames = lines(out);
  ASSERT_EQ(frames.size(), 6u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i]["frame"], i);
    EXPECT_TRUE(frames[i]["ms"].is_number());
    EXPECT_TRUE(frames[i]["pages"].is_array());
  }
  EXPECT_TRUE(frames[0]["pages"].empty());  // a cold start: recognition has not reported yet
  // The last frame is used because recognition needs some frames to report. This source shows one
  // page, so exactly one entry is expected.
  const auto& page = frames.back()["pages"];
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0]["target"], "rex");
  ASSERT_EQ(page[0]["corners"].size(), 4u);
  for (const auto& c : page[0]["corners"]) EXPECT_EQ(c.size(), 2u);
  // C0 top-left, C1 bottom-left, C2 top-right, C3 bottom-right.
  EXPECT_LT(page[0]["corners"][0][1].get<double>(), page[0]["corners"][1][1].get<double>());
  // C0 and C2 are the two top corners, so x must grow from one to the other; with the check above
  // this rules out a mirrored or rotated corner order.
  EXPECT_LT(page[0]["corners"][0][0].get<double>(), page[0]["corners"][2][0].get<double>());
  ASSERT_EQ(page[0]["rotation"].size(), 4u);
  ASSERT_EQ(page[0]["position"].size(), 3u);
  EXPECT_GT(page[0]["position"][2].get<double>(), 0);
}

TEST(TrackCommand, OneImageInAnother) {
  // Without DINOAR_ASSETS the path is relative, so the test must then start in the folder that
  // holds build.
  const std::string assets = std::getenv("DINOAR_ASSETS") ? std::getenv("DINOAR_ASSETS") : "build/debug/assets";
  std::string out, err;
  ASSERT_EQ(run({"--target", assets + "/pages/steg.png", "--in", assets + "/pages/steg_demo2.png"}, out, err), 0) << err;
  const auto j = nlohmann::json::parse(out);
  ASSERT_TRUE(j["found"].get<bool>());
  // The colored version is the same page: the homography is the identity, up to a pixel.
  ASSERT_EQ(j["homography"].size(), 3u);
  // A homography is defined up to a scale, and the output fixes it by making the last element 1.
  EXPECT_NEAR(j["homography"][2][2].get<double>(), 1.0, 1e-9);
  // The order is the one used for tracked pages: top-left, bottom-left, top-right, bottom-right.
  // The page is 1600 by 1131 pixels, and each coordinate may be off by 1.5.
  const double want[4][2] = {{0, 0}, {0, 1131}, {1600, 0}, {1600, 1131}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(j["corners"][i][0].get<double>(), want[i][0], 1.5) << "corner " << i;
    EXPECT_NEAR(j["corners"][i][1].get<double>(), want[i][1], 1.5) << "corner " << i;
  }

  // An image without the page is a valid answer and not an error: the command still ends with 0
  // and reports found as false.
  ASSERT_EQ(run({"--target", assets + "/pages/steg.png", "--in", assets + "/textures/eyes/eye00.png"}, out, err), 0) << err;
  EXPECT_FALSE(nlohmann::json::parse(out)["found"].get<bool>());
}

TEST(TrackCommand, RatingAndMistakes) {
  const std::string assets = std::getenv("DINOAR_ASSETS") ? std::getenv("DINOAR_ASSETS") : "build/debug/assets";
  std::string out, err;
  ASSERT_EQ(run({"--rate", assets + "/pages/anky.png"}, out, err), 0) << err;
  EXPECT_NE(out.find("trackability 5/5"), std::string::npos) << out;
  EXPECT_NE(out.find("spread"), std::string::npos);
  // A file that cannot be read ends with 1 and is named in the message. The mistakes below, such
  // as an option without its value or --target without --in, end with 2.
  EXPECT_EQ(run({"--rate", "/nonexistent.png"}, out, err), 1);
  EXPECT_NE(err.find("/nonexistent.png"), std::string::npos);
  EXPECT_EQ(run({"--frames"}, out, err), 2);
  EXPECT_EQ(run({"--bogus"}, out, err), 2);
  EXPECT_EQ(run({"--target", "a.png"}, out, err), 2);
  EXPECT_EQ(run({"--source", "synthetic:nosuchcondition"}, out, err), 2);
  EXPECT_EQ(run({"--eval", "--conditions", "nosuch"}, out, err), 2);
  EXPECT_EQ(run({"--help"}, out, err), 0);
  EXPECT_NE(out.find("--eval"), std::string::npos);
}

// --save-frames makes its folder (and the folders above it) and fails before tracking when a
// file stands where the folder should be.
TEST(TrackCommand, SaveFramesMakesItsFolder) {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path() / ("dinoar_save_frames_" + std::to_string(::getpid()));
  fs::remove_all(base);
  // Neither of these two levels exists, nor does base, so the command has to make three folders in
  // a row.
  const fs::path folder = base / "new" / "frames";
  std::string out, err;
  ASSERT_EQ(run({"--source", "synthetic:frontal:rex:0", "--frames", "2", "--save-frames", folder.string()}, out, err), 0)
      << err;
  // The file number starts at 0 and is padded to five digits, so sorting by name keeps the frames
  // in order.
  EXPECT_TRUE(fs::is_regular_file(folder / "frame00000.png"));
  EXPECT_TRUE(fs::is_regular_file(folder / "frame00001.png"));

  const fs::path in_the_way = base / "a_file";
  // base exists by now because the run above made it; a file stream would not create the folder.
  // The stream closes at the end of the statement, leaving a plain file in the way.
  std::ofstream(in_the_way) << "x";
  EXPECT_EQ(run({"--source", "synthetic:frontal:rex:0", "--frames", "2", "--save-frames", in_the_way.string()}, out, err), 1);
  EXPECT_NE(err.find(in_the_way.string() + ": cannot make the folder"), std::string::npos) << err;
  EXPECT_TRUE(out.empty()) << "no frame is tracked before the folder exists";
  // An empty folder name is a mistake in the arguments and gives 2, unlike the blocked path above,
  // which gives 1.
  EXPECT_EQ(run({"--source", "synthetic:frontal:rex:0", "--frames", "2", "--save-frames", ""}, out, err), 2);
  EXPECT_NE(err.find("--save-frames needs a folder name"), std::string::npos) << err;
  fs::remove_all(base);
}

}  // namespace
}  // namespace app

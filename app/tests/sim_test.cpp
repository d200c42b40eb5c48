#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim.h"

using namespace app;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::vector<Json> lines_of(const std::string& text) {
  std::vector<Json> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(Json::parse(l));
  return out;
}

struct SimTest : testing::Test {
  fs::path dir = fs::temp_directory_path() / ("dinoar_sim_" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return (dir / name).string();
  }
  int run(const std::vector<std::string>& args, std::string& out, std::string& err) {
    std::string perr;
    auto opt = parse_sim_args(args, perr);
    if (!opt) {
      err = perr;
      return 2;
    }
    std::ostringstream o, e;
    int rc = run_sim(*opt, o, e);
    out = o.str();
    err = e.str();
    return rc;
  }
};

}  // namespace

TEST_F(SimTest, TracesAnObjectMovedByItsComponentFrameByFrame) {
  std::string out, err;
  ASSERT_EQ(run({"scenes/example.json", "--frames", "5", "--trace", "Box:position", "--trace", "Box:Mover.spin"}, out, err), 0)
      << err;
  auto lines = lines_of(out);
  ASSERT_EQ(lines.size(), 5u);
  for (int f = 0; f < 5; ++f) {
    EXPECT_EQ(lines[f]["frame"], f);
    // one physics step of 0.02 s per frame at 1 unit/s along X
    EXPECT_NEAR(lines[f]["Box:position"][0].get<float>(), 0.02f * (f + 1), 1e-5);
    EXPECT_NEAR(lines[f]["Box:position"][2].get<float>(), 0.01f * (f + 1), 1e-5);
    EXPECT_EQ(lines[f]["Box:Mover.spin"], 90);
  }
}

TEST_F(SimTest, ScriptSetsFieldsAndHoldsKeysBeforeTheirFrame) {
  std::string script = write("in.json", R"([
    {"frame": 2, "set": {"Box:Mover.velocity": [0, 0, 0]}}
  ])");
  std::string out, err;
  ASSERT_EQ(run({"scenes/example.json", "--frames", "4", "--input", script, "--trace", "Box:position"}, out, err), 0) << err;
  auto lines = lines_of(out);
  EXPECT_NEAR(lines[1]["Box:position"][0].get<float>(), 0.04f, 1e-5);
  EXPECT_NEAR(lines[3]["Box:position"][0].get<float>(), 0.04f, 1e-5);
}

TEST_F(SimTest, BadNamesAreErrorsAtStart) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"scenes/example.json", "--frames", "1", "--trace", "Nobody:position"}, "no object \"Nobody\""},
      {{"scenes/example.json", "--frames", "1", "--trace", "Box:Mover.nope"}, "has no field \"nope\""},
      {{"scenes/example.json", "--frames", "1", "--trace", "Box:Nope.x"}, "has no component \"Nope\""},
      {{"scenes/example.json", "--frames", "1", "--trace", "Box:size"}, "unknown field \"size\""},
      {{"NoSuchScene", "--frames", "1"}, "neither a scene file nor a scene of the list"},
      {{"scenes/example.json"}, "--frames N is required"},
      {{"scenes/example.json", "--frames", "x"}, "not a number"},
      {{"scenes/example.json", "--frames", "5", "--screenshot", "5:x.png"}, "frame is outside 0..4"},
  };
  for (auto& c : cases) {
    std::string out, err;
    EXPECT_EQ(run(c.args, out, err), 2);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_TRUE(out.empty());
  }
  std::string bad = write("bad.json", R"([{"frame": 0, "hold": ["NotAKey"]}])");
  std::string out, err;
  EXPECT_EQ(run({"scenes/example.json", "--frames", "1", "--input", bad}, out, err), 2);
  EXPECT_NE(err.find("unknown key \"NotAKey\""), std::string::npos) << err;
}

TEST_F(SimTest, EventsReportSceneLoadsAndLogLines) {
  std::string out, err;
  ASSERT_EQ(run({"Example", "--frames", "1", "--events"}, out, err), 0) << err;
  auto lines = lines_of(out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0]["event"], "scene");
  EXPECT_EQ(lines[0]["name"], "Example");
}

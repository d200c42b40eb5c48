/*
 * Runs whole simulations inside the test process and checks the JSON lines they print. Arguments
 * go through parse_sim_args to run_sim, and the fixture gives back the exit code with the captured
 * output and errors. Scenes and input scripts are written to a temporary folder, or come from the
 * example scene. A small component registered at program start gives the scripts a button, a
 * slider and a scene load to act on, and its fields are what the traces read. Script steps take
 * effect before their frame, and a trace line shows the state after it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/gui/gui.h"
#include "engine/reflect.h"
#include "sim.h"

using namespace app;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A button that counts clicks, a slider, and a scene load asked for through a field.
class Switcher : public engine::Component {
 public:
  // label tells the old scene's object from the new one's in a trace. load holds the path of a
  // scene to open, and empty means no request.
  std::string label, load;
  int clicks = 0;
  float value = 0.5f;
  // Hands the request on once: load is cleared after the call, or the same scene would be asked
  // for again in the next update. The clearing touches this component after load_scene_file
  // returns, so it relies on the old scene living until later in the frame.
  void update() override {
    if (load.empty()) return;
    engine().load_scene_file(load);
    load.clear();
  }
  void on_gui() override {
    // The rectangles are x, y, width and height, counted from the top-left. The button covers x
    // 100 to 300 and y 100 to 140, the slider the same x and y 300 to 320; the clicking script
    // depends on these numbers.
    auto* gui = engine().system<engine::Gui>();
    if (gui->button({100, 100, 200, 40}, "Go")) ++clicks;
    // The slider keeps no value of its own here: it is given the current one and returns the new
    // one, so the result must be stored back each time.
    value = gui->horizontal_slider({100, 300, 200, 20}, value, 0, 1);
  }
};

// The initializer runs before main, so the type is known by the time a test loads a scene naming
// it. The tests that need it check this flag first.
const bool registered = [] {
  // These strings are the names that scenes, --trace and the scripts' "set" use, so renaming one
  // means changing those texts too.
  engine::TypeBuilder<Switcher>("Switcher")
      .field("label", &Switcher::label)
      .field("load", &Switcher::load)
      .field("clicks", &Switcher::clicks)
      .field("value", &Switcher::value)
      .add();
  return true;
}();

// Parses each line by itself and keeps their order, so without --events the index is the frame
// number. A line that is not JSON throws and fails the test.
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
  // Joins parsing and running as the command line does. Refused arguments give 2 and the parser's
  // message in err, so the tests need not know which of the two stages found a mistake; out is not
  // touched in that case.
  int run(const std::vector<std::string>& args, std::string& out, std::string& err) {
    auto opt = parse_sim_args(args);
    if (!opt) {
      err = opt.error();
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
  // Frame f is traced after its step, so the first line already shows movement: X is 0.02 at frame
  // 0 and 0.10 at frame 4.
  for (int f = 0; f < 5; ++f) {
    EXPECT_EQ(lines[f]["frame"], f);
    // one physics step of 0.02 s per frame at 1 unit/s along X
    EXPECT_NEAR(lines[f]["Box:position"][0].get<float>(), 0.02f * (f + 1), 1e-5);
    // Z moves at half the speed of X, 0.01 a frame, so mixed-up axes would show.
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
  // Frames 0 and 1 move the box by 0.02 each, giving 0.04. The velocity is zeroed before frame 2
  // moves it, so frame 3 still reads 0.04; a step applied after its frame would give 0.06.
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
  // Fresh strings for each case keep one message from satisfying the next. The last case asks for
  // frame 5 of a run of 5, whose frames are 0 to 4.
  for (auto& c : cases) {
    std::string out, err;
    EXPECT_EQ(run(c.args, out, err), 2);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // Nothing may be printed before the mistake is found, so no frame line has to be taken back.
    EXPECT_TRUE(out.empty());
  }
  // The key name sits in a script file and not in the arguments, so this case needs a file written
  // first.
  std::string bad = write("bad.json", R"([{"frame": 0, "hold": ["NotAKey"]}])");
  std::string out, err;
  EXPECT_EQ(run({"scenes/example.json", "--frames", "1", "--input", bad}, out, err), 2);
  EXPECT_NE(err.find("unknown key \"NotAKey\""), std::string::npos) << err;
}

TEST_F(SimTest, EventsReportSceneLoadsAndLogLines) {
  std::string out, err;
  // Here the scene is given by its name in the scene list, while the other tests give a file path.
  ASSERT_EQ(run({"Example", "--frames", "1", "--events"}, out, err), 0) << err;
  auto lines = lines_of(out);
  // At least two lines: the scene event, which comes first, and the line of the single frame. Log
  // lines may add more, so the count is not exact.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0]["event"], "scene");
  EXPECT_EQ(lines[0]["name"], "Example");
}

// After a scene load the traced names are looked up again: an object of the new scene is read,
// one missing there traces null (and nothing reads the freed objects of the old scene).
TEST_F(SimTest, TracedNamesAreResolvedAgainAfterASceneLoad) {
  ASSERT_TRUE(registered);
  const std::string next = write("next.json", R"({"objects": [{"name": "Keep", "components": [{"type": "Switcher", "label": "new"}]}]})");
  const std::string first = write("first.json", R"({"objects": [
      {"name": "Keep", "components": [{"type": "Switcher", "label": "old"}]},
      {"name": "Gone", "components": [{"type": "Mover", "spin": 5}]}]})");
  // The path is pasted into the JSON text without escaping, so it must hold no quotes or
  // backslashes. The file it names is written above.
  const std::string script = write("in.json", R"([{"frame": 2, "set": {"Keep:Switcher.load": ")" + next + R"("}}])");
  std::string out, err;
  ASSERT_EQ(run({first, "--frames", "5", "--input", script, "--trace", "Keep:Switcher.label", "--trace", "Gone:active",
                 "--trace", "Gone:Mover.spin", "--trace", "Gone:position"},
                out, err),
            0)
      << err;
  auto lines = lines_of(out);
  ASSERT_EQ(lines.size(), 5u);
  // The load is requested in frame 2, yet that frame still traces the old scene. The swap shows
  // from frame 3 on.
  for (int f : {0, 1, 2}) {
    EXPECT_EQ(lines[f]["Keep:Switcher.label"], "old") << f;
    EXPECT_EQ(lines[f]["Gone:active"], true) << f;
    EXPECT_EQ(lines[f]["Gone:Mover.spin"], 5) << f;
  }
  for (int f : {3, 4}) {
    EXPECT_EQ(lines[f]["Keep:Switcher.label"], "new") << f;
    EXPECT_TRUE(lines[f]["Gone:active"].is_null()) << f;
    EXPECT_TRUE(lines[f]["Gone:Mover.spin"].is_null()) << f;
    EXPECT_TRUE(lines[f]["Gone:position"].is_null()) << f;
  }
}

// Scripted clicks as a person makes them, alike in a headless run and in a drawing run: the
// click comes with the release over the pressed button, and a slider dragged past an end stays
// at that end.
TEST_F(SimTest, ScriptedClicksAndDragsAreAlikeHeadlessAndDrawn) {
  ASSERT_TRUE(registered);
  const std::string scene = write("panel.json", R"({"objects": [{"name": "Panel", "components": [{"type": "Switcher"}]}]})");
  // Pointer positions count from the bottom-left of a 1280 x 720 screen.
  const std::string script = write("in.json", R"([
      {"frame": 1, "mouse": {"x": 200, "y": 600, "buttons": [0]}},
      {"frame": 3, "mouse": {"buttons": []}},
      {"frame": 4, "mouse": {"x": 200, "y": 600, "buttons": [0]}},
      {"frame": 5, "mouse": {"x": 900, "y": 100}},
      {"frame": 6, "mouse": {"buttons": []}},
      {"frame": 7, "mouse": {"x": 250, "y": 410, "buttons": [0]}},
      {"frame": 8, "mouse": {"x": 1200, "y": 300}},
      {"frame": 9, "mouse": {"x": 1200, "y": 600}},
      {"frame": 10, "mouse": {"x": -40}},
      {"frame": 11, "mouse": {"buttons": []}},
      {"frame": 12, "mouse": {"x": 1200}}
  ])");
  // One count per frame. The press at frame 1 is released at frame 3 in the same place, which
  // makes one click. The press at frame 4 moves to (900, 100) and is released there, so the count
  // stays at 1. A pointer y of 600 is 120 from the top, inside the button. A step that leaves out
  // x, y or buttons keeps the earlier ones.
  const std::vector<int> clicks = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  std::vector<std::string> args{scene, "--frames", "13", "--input", script, "--trace", "Panel:Switcher.clicks",
                                "--trace", "Panel:Switcher.value"};
  std::string out, err;
  ASSERT_EQ(run(args, out, err), 0) << err;
  const auto headless = lines_of(out);
  // Asking for a screenshot is what makes the second run draw. The headless lines are parsed
  // above, before run() overwrites out.
  args.insert(args.end(), {"--screenshot", "12:" + (dir / "panel.png").string()});
  const int drawn_rc = run(args, out, err);
  // Both the code and the message must match before the test is skipped, so another failure that
  // ends with 3 still counts as one.
  if (drawn_rc == 3 && err.find("no drawing renderer") != std::string::npos) GTEST_SKIP() << err;
  ASSERT_EQ(drawn_rc, 0) << err;
  const auto drawn = lines_of(out);
  ASSERT_EQ(headless.size(), 13u);
  ASSERT_EQ(drawn.size(), 13u);
  for (size_t f = 0; f < 13; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(headless[f]["Panel:Switcher.clicks"], clicks[f]);
    EXPECT_EQ(drawn[f]["Panel:Switcher.clicks"], clicks[f]);
  }
  // The drag starts at frame 7 on the slider, whose right end is x 300. At x 1200 the value is
  // held at 1, also when the pointer leaves its row, and x -40 takes it to 0. The button is up
  // from frame 11, so the move back to 1200 at frame 12 changes nothing.
  for (const auto* run : {&headless, &drawn}) {
    EXPECT_FLOAT_EQ((*run)[6]["Panel:Switcher.value"].get<float>(), 0.5f) << "pressed on the button, moved away: the slider is left alone";
    EXPECT_FLOAT_EQ((*run)[8]["Panel:Switcher.value"].get<float>(), 1.0f) << "dragged past the right end";
    EXPECT_FLOAT_EQ((*run)[9]["Panel:Switcher.value"].get<float>(), 1.0f) << "and away from the slider";
    EXPECT_FLOAT_EQ((*run)[10]["Panel:Switcher.value"].get<float>(), 0.0f) << "past the left end";
    EXPECT_FLOAT_EQ((*run)[12]["Panel:Switcher.value"].get<float>(), 0.0f) << "released: it stays";
  }
}

// The banner: its two positions, the eased slide per physics step, timers, GetInstance; its
// voice; the toggles switching their objects when their collider is pressed through the runtime.
#include "engine/physics/physics.h"
#include "engine_bullet/bullet.h"
#include "shell/alert.h"
#include "shell/speech.h"
#include "shell_fixture.h"

namespace shell::testing {
namespace {

using engine::Vec2;

// The children take id + 1 and id + 2, so banners in one scene need ids at least three apart.
// Without a text the banner has no children at all.
Json banner(int id, const std::string& name, Vec2 at, bool with_text = true, Json extra = Json::object()) {
  Json children = Json::array();
  if (with_text)
    children.push_back(obj(id + 1, "Box", {{{"type", "RectTransform"}}},
                           {{"children", {obj(id + 2, "Message", {{{"type", "RectTransform"}}, {{"type", "Text"}}})}}}));
  Json o = obj(id, name, {{{"type", "RectTransform"}, {"anchored_position", {at.x, at.y}}}, {{"type", "Alert"}}}, extra);
  o["children"] = children;
  return o;
}

// `alert` and `rect` point into the loaded scene, so a test that starts another scene must fetch
// the banner again before using them.
struct AlertTest : ShellTest {
  Alert* alert = nullptr;
  engine::RectTransform* rect = nullptr;
  void load(Json objects) {
    // "Other" is empty, which gives the tests a scene without a banner to change to.
    scenes({{"Lector", scene_of({obj(1, "Canvas", {{{"type", "Canvas"}}}, {{"children", objects}})})}, {"Other", scene_of(Json::array())}});
    start("Lector");
    alert = Alert::GetInstance(*engine);
    rect = alert ? alert->_transform : nullptr;
  }
  Vec2 at() const { return rect->anchored_position; }
  std::string message() const { return alert->_text ? alert->_text->text : ""; }
};

TEST_F(AlertTest, RestsAtItsScenePositionUntilAskedAndKnowsWhereItShows) {
  load({banner(10, "Banner", {40, 50})});
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->_hiddenPosition, (Vec2{40, 50}));
  // The shown place lies 100 units below the scene position with x kept: 50 - 100 = -50.
  EXPECT_EQ(alert->_shownPosition, (Vec2{40, -50}));
  EXPECT_EQ(alert->_currentStatus, Alert::Status::IDLE);
  EXPECT_EQ(alert->_text, component<engine::Text>("Canvas/Banner/Box/Message")) << "the first text below the banner";
  // Moved by hand, so that an IDLE banner pulling itself back to either stored position would be
  // noticed.
  rect->anchored_position = {7, 8};  // IDLE does not move it
  frames(20);
  EXPECT_EQ(at(), (Vec2{7, 8}));
}

TEST_F(AlertTest, SlidesAFixedShareOfTheWayPerPhysicsStepAndStaysWithoutATimer) {
  load({banner(10, "Banner", {0, 0})});
  alert->ShowAlert("¡Apunta la cámara!", 0);
  EXPECT_EQ(message(), "¡Apunta la cámara!");
  EXPECT_EQ(alert->_currentStatus, Alert::Status::SHOWN);
  frames(1);  // one step of 0.02 s: 20 % of the way
  EXPECT_FLOAT_EQ(at().y, -20);
  // The second step covers 20 % of what is left, not of the whole way: 80 * 0.2 = 16, so -20
  // becomes -36. The distance left shrinks by a factor of 0.8 per step, which is why the end
  // position is compared with a tolerance.
  frames(1);
  EXPECT_FLOAT_EQ(at().y, -36);
  frames(600);  // 12 s: still shown
  EXPECT_EQ(alert->_currentStatus, Alert::Status::SHOWN);
  EXPECT_NEAR(at().y, -100, 1e-3);
}

// A step of 0.02 s covers 20 % of the way, so 0.1 s covers all of it. By the same rate 0.2 s would
// cover twice the way and end at -200, so the share has to stop at the whole.
TEST_F(AlertTest, PhysicsStepsOfATenthOfASecondOrLongerJumpToTheTarget) {
  for (float step : {0.1f, 0.2f}) {
    SCOPED_TRACE(step);
    reset();
    // Set after reset() and before the scene loads, so that the banner lives with this step length
    // from its first frame.
    engine->time().fixed_delta_time = step;
    load({banner(10, "Banner", {0, 0})});
    alert->ShowAlert("x", 0);
    frames(1, step);
    EXPECT_EQ(at(), (Vec2{0, -100}));
  }
}

TEST_F(AlertTest, EachTimerHidesTheBannerAndTheFirstToEndWins) {
  load({banner(10, "Banner", {0, 0})});
  alert->ShowAlert("first", 2);
  // The first timer runs from 0 to 2 s, the second from 1 s to 4 s. The checks fall at 1.9 s,
  // still shown, and 2.1 s, hidden by the first timer although the second message is up.
  frames(50);  // 1 s
  alert->ShowAlert("second", 3);
  frames(45);
  EXPECT_EQ(alert->_currentStatus, Alert::Status::SHOWN);
  frames(10);  // past 2 s: the first timer ends
  EXPECT_EQ(alert->_currentStatus, Alert::Status::HIDDEN);
  EXPECT_EQ(message(), "second");
  // Runs on to 5.1 s, past the end of the second timer, which finds the banner hidden and must
  // leave it so.
  frames(150);
  EXPECT_NEAR(at().y, 0, 1e-3) << "back at its scene position";
  EXPECT_EQ(alert->_currentStatus, Alert::Status::HIDDEN) << "never IDLE again";
}

// The hidden position is the one the banner had in the scene, so sliding towards it from there
// moves nothing.
TEST_F(AlertTest, HidingBeforeShowingLeavesItWhereItIs) {
  load({banner(10, "Banner", {3, 4})});
  alert->HiddeAlert();
  EXPECT_EQ(alert->_currentStatus, Alert::Status::HIDDEN);
  frames(30);
  EXPECT_EQ(at(), (Vec2{3, 4}));
}

TEST_F(AlertTest, GetInstanceFindsTheFirstActiveBannerOfTheLoadedScene) {
  // The inactive banner stands first in the scene, so finding "Second" shows that it was passed
  // over and that order decides among the rest.
  load({banner(10, "Off", {0, 0}, true, {{"active", false}}), banner(20, "Second", {0, 0}), banner(30, "Third", {0, 0})});
  EXPECT_EQ(&alert->game_object(), object("Canvas/Second"));
  start("Other");
  EXPECT_EQ(Alert::GetInstance(*engine), nullptr);
}

TEST_F(AlertTest, WithoutATextItStillSlidesAndSaysOnceWhatIsMissing) {
  load({banner(10, "Banner", {0, 0}, /*with_text=*/false)});
  EXPECT_EQ(log_lines_with("Lector: Canvas/Banner/Alert/_text").size(), 1u);
  alert->ShowAlert("nobody reads this", 1);
  // 2 s, well past the timer of 1 s: the timer must work although there is no text to fill.
  frames(100);
  EXPECT_EQ(alert->_currentStatus, Alert::Status::HIDDEN);
  // A pending timer ends with its scene.
  alert = nullptr;
  start("Lector");
  Alert::GetInstance(*engine)->ShowAlert("x", 2);
  start("Other");
  // Runs 4 s, past the 2 s timer whose banner left with its scene. Nothing is compared; the frames
  // only have to pass without the timer touching the old banner.
  frames(200);
}

// ---- the banner's voice ----

struct AlertVoiceTest : AlertTest {
  // The clips are stored under the names that the scene's _clips list uses before the scene is
  // loaded, so no sound files are needed.
  void SetUp() override {
    AlertTest::SetUp();
    for (const char* clip : {"sounds/camera.wav", "sounds/saved.wav", "sounds/saved_big.wav"}) {
      auto c = std::make_shared<engine::AudioClip>();
      c->samples.assign(100, 0.1f);
      engine->assets().put<engine::AudioClip>(clip, c);
    }
    Json voice = {{"type", "AlertVoice"},
                  {"_texts", {"No camera", "Saved: ", "Saved: big"}},
                  {"_clips", {"sounds/camera.wav", "sounds/saved.wav", "sounds/saved_big.wav"}}};
    Json b = banner(10, "Banner", {0, 0});
    // say() looks for the AudioSource on the voice's own object, and AlertVoice looks for the
    // Alert there too, so all three share the banner.
    b["components"].push_back({{"type", "AudioSource"}});
    b["components"].push_back(voice);
    load({b});
  }
  // The clips said since the last call.
  std::vector<std::string> said() {
    std::vector<std::string> out;
    for (const auto& p : audio->played) out.push_back(p.clip);
    audio->played.clear();
    return out;
  }
  using Said = std::vector<std::string>;
};

TEST_F(AlertVoiceTest, SaysTheMessageAsItSlidesInAndMessagesWithANameByTheirFixedPart) {
  ASSERT_NE(alert, nullptr);
  struct Case {
    const char* message;
    Said said;
  };
  for (const Case& c : {Case{"No camera", {"sounds/camera.wav"}},
                        Case{"Saved: dinoar-20250101-101500.png", {"sounds/saved.wav"}},
                        Case{"Saved: big-picture.png", {"sounds/saved_big.wav"}},  // the longest fixed part
                        Case{"No camera at all", {"sounds/camera.wav"}},
                        Case{"Something else", {}},
                        Case{"Saved:", {}}}) {  // shorter than every text
    SCOPED_TRACE(c.message);
    // AlertVoice polls in update(), so it needs frames with the banner hidden before the next
    // message counts as newly shown. Calling said() then empties the record for this case.
    alert->HiddeAlert();
    frames(2);
    said();
    alert->ShowAlert(c.message, 0);
    frames(3);
    EXPECT_EQ(said(), c.said);
  }
}

TEST_F(AlertVoiceTest, SaysEachMessageOnceWhileShownAndAgainAfterAnotherOrAHide) {
  ASSERT_NE(alert, nullptr);
  alert->ShowAlert("No camera", 0);
  frames(3);
  // Status and text are the same as in the last update, so neither condition for speaking holds.
  alert->ShowAlert("No camera", 0);
  frames(3);
  EXPECT_EQ(said(), Said{"sounds/camera.wav"}) << "the same message shown again is not said again";
  alert->ShowAlert("Saved: a.png", 0);
  frames(1);
  // The two messages share the clip of "Saved: " but differ as whole strings, and the whole string
  // is what is compared.
  alert->ShowAlert("Saved: b.png", 0);
  frames(1);
  EXPECT_EQ(said(), (Said{"sounds/saved.wav", "sounds/saved.wav"})) << "each new message while shown";
  alert->HiddeAlert();
  frames(3);
  EXPECT_EQ(said(), Said{});
  // The text equals the last one remembered; only the hidden frames in between make it speak
  // again.
  alert->ShowAlert("Saved: b.png", 0);
  frames(1);
  EXPECT_EQ(said(), Said{"sounds/saved.wav"}) << "shown again after hiding";
}

// ---- toggles, pressed through the physics world's pointer press ----

struct ToggleTest : ShellTest {
  void SetUp() override {
    ShellTest::SetUp();
    engine->add_system(engine::bullet::make_bullet_world());
  }
  // Objects "A".."E" (A and C active, B and D hidden, E as given) and a pressable box carrying `type`.
  void load(const std::string& type, int fields, bool e_shown = true) {
    Json toggle = {{"type", type}};
    const char* names[] = {"Object", "Object1", "Object2", "Object3", "Object4"};
    Json objects = {obj(1, "Camera", {{{"type", "Camera"}}}, {{"tag", "MainCamera"}, {"position", {0, 0, -10}}}),
                    obj(2, "Switch", {{{"type", "BoxCollider"}, {"size", {2, 2, 2}}}})};
    // Ids 10 to 14 belong to A to E and 20 to 24 to their children. Only the first `fields`
    // objects are linked to the toggle; the others exist but stay unknown to it.
    for (int i = 0; i < 5; ++i) {
      Json child = obj(10 + i, std::string(1, static_cast<char>('A' + i)), Json::array(),
                       {{"active", i == 4 ? e_shown : i % 2 == 0}});
      child["children"] = {obj(20 + i, "Child", Json::array())};
      objects.push_back(child);
      if (i < fields) toggle[names[i]] = {{"ref", 10 + i}};
    }
    // Index 1 is the "Switch" object, so it has to stay second in the list above.
    objects[1]["components"].push_back(toggle);
    scenes({{"Room", scene_of(objects)}});
    start("Room");
  }
  void press_switch() {
    auto* cam = component<engine::Camera>("Camera");
    // The switch stands at the world's origin; projecting that point gives the pixel to click
    // whatever the screen's size.
    engine::Vec3 p = cam->world_to_screen_point(*engine, {0, 0, 0});
    click({p.x, p.y});
  }
  std::string shown() {
    std::string s;
    for (char c : std::string("ABCDE")) s += object(std::string(1, c))->active_self() ? c : '.';
    return s;
  }
};

TEST_F(ToggleTest, APressSwitchesTheObjectsAsTheTogglesTableSaysAndAgainChangesNothing) {
  struct Case {
    const char* type;
    int fields;
    bool e_shown;
    const char* after;  // A-E shown after a press ('.' hidden); E is no field of Togglelight3
  };
  // In all rows A and B end hidden and C and D shown. The types differ in E: Togglelight3 leaves
  // it as it was, Togglelight4 hides it and Togglelight5 shows it.
  for (const Case c : {Case{"Togglelight3", 4, true, "..CDE"}, Case{"Togglelight3", 4, false, "..CD."},
                       Case{"Togglelight4", 5, true, "..CD."}, Case{"Togglelight4", 5, false, "..CD."},
                       Case{"Togglelight5", 5, true, "..CDE"}, Case{"Togglelight5", 5, false, "..CDE"}}) {
    SCOPED_TRACE(std::string(c.type) + (c.e_shown ? " E shown" : " E hidden"));
    reset();
    // Added again after reset(), as SetUp does, because the presses need a physics world to find
    // the collider.
    engine->add_system(engine::bullet::make_bullet_world());
    load(c.type, c.fields, c.e_shown);
    EXPECT_EQ(shown(), c.e_shown ? "A.C.E" : "A.C..");
    frames(2);
    EXPECT_EQ(shown(), c.e_shown ? "A.C.E" : "A.C..") << "nothing without a press";
    press_switch();
    EXPECT_EQ(shown(), c.after);
    EXPECT_FALSE(object("A/Child")->active_in_hierarchy()) << "children are hidden with their object";
    press_switch();
    EXPECT_EQ(shown(), c.after) << "a second press repeats the same settings";
    frames(100);
    EXPECT_EQ(shown(), c.after) << "never switched back by themselves";
  }
}

TEST_F(ToggleTest, AMissingObjectIsSkippedAndTheOthersSwitch) {
  load("Togglelight4", 2);  // only Object and Object1 set
  press_switch();
  // A is switched off and B was hidden already. C, D and E are not linked and keep their starting
  // state, so C and E remain.
  EXPECT_EQ(shown(), "..C.E");
}

}  // namespace
}  // namespace shell::testing

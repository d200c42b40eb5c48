// Splash timers, loading screen, fade to the next scene, scene buttons, back key, quit and
// web-link buttons, keep-awake: through the headless engine and the retained UI.
#include "engine/anim/animator.h"
#include "shell/scene_flow.h"
#include "shell_fixture.h"

namespace shell::testing {
namespace {

using engine::Vec2;

Json empty_scene() { return scene_of(Json::array()); }

// A full-screen button that calls `method` on the component `type` of its own object.
Json button(int id, const std::string& type, const std::string& method, Json fields = Json::object(),
            const std::string& argument = "") {
  Json comp = fields;
  comp["type"] = type;
  // The anchors span the whole parent with no extra size, so a click at the centre lands on the
  // button. Its click entry refers back to its own id, which must therefore be unique in the
  // scene.
  return obj(id, "Button",
             {{{"type", "RectTransform"}, {"anchor_min", {0, 0}}, {"anchor_max", {1, 1}}, {"size_delta", {0, 0}}},
              {{"type", "Image"}},
              {{"type", "Button"},
               {"on_click", {{{"target", {{"ref", id}}}, {"component", type}, {"method", method}, {"argument", argument}}}}},
              comp});
}
// Takes id 1 for itself, so the child needs another; callers pass 2 and reach the button as
// Canvas/Button.
Json canvas_with(Json child) {
  return obj(1, "Canvas", {{{"type", "Canvas"}}}, {{"children", {std::move(child)}}});
}

using FlowTest = ShellTest;

TEST_F(FlowTest, SplashTimersLoadTheirSceneAfterTheirWaitAndIgnoreTouches) {
  struct Case {
    const char* component;
    const char* loads;
    float seconds;
  };
  for (const Case c : {Case{"SplashController", "MainMenu", 5.0f}, Case{"WaitForSecondsExample1", "MainMenu", 5.0f},
                       Case{"AsyncSceneLoader", "Lector", 3.0f}}) {
    SCOPED_TRACE(c.component);
    reset();
    scenes({{"Splash", scene_of({obj(1, "Timer", {{{"type", c.component}}})})},
            {"MainMenu", empty_scene()},
            {"Lector", empty_scene()}});
    start("Splash");
    const float t0 = engine->time().time;
    float asked_at = -1;
    // 400 frames of 0.02 s make 8 s, more than the longest wait of 5 s; a timer that does not fire
    // therefore ends the loop and fails the next assertion instead of hanging.
    for (int f = 0; f < 400 && engine->active_scene_name() == "Splash"; ++f) {
      // A touch now and then: the timers do not hurry.
      engine->input().set_mouse_button(0, f % 20 == 0);
      engine->frame(0.02f);
      if (engine->scene_load_pending() && asked_at < 0) asked_at = engine->time().time;
    }
    ASSERT_EQ(engine->active_scene_name(), c.loads);
    // The load is asked in the first frame whose time has reached the wait (it completes in
    // the next frame's start).
    EXPECT_NEAR(asked_at - t0, c.seconds, 0.021f);
    EXPECT_GE(asked_at - t0, c.seconds - 1e-4f);
    EXPECT_EQ(scene_events(), (std::vector<std::string>{"Splash", c.loads}));
  }
}

TEST_F(FlowTest, WaitForSecondsExampleLogsStartAndFinishTimes) {
  scenes({{"Splash", scene_of({obj(1, "Timer", {{{"type", "WaitForSecondsExample1"}}})})}, {"MainMenu", empty_scene()}});
  start("Splash");
  // Steps of 0.25 s are exact in binary, so twenty of them add up to exactly 5 and the log shows
  // "5" without stray digits. Steps of 0.02 s would gather rounding.
  frames_until_scene("MainMenu", 300, 0.25f);
  auto started = log_lines_with("Started Coroutine at timestamp : ");
  auto finished = log_lines_with("Finished Coroutine at timestamp : ");
  ASSERT_EQ(started.size(), 1u);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(started[0], "Started Coroutine at timestamp : 0");
  EXPECT_EQ(finished[0], "Finished Coroutine at timestamp : 5");
}

TEST_F(FlowTest, ATimerEndsWithItsScene) {
  scenes({{"Splash", scene_of({obj(1, "Timer", {{{"type", "SplashController"}}}),
                              obj(2, "Go", {{{"type", "ButtonChangeScene"}, {"_sceneName", 1}}})})},
          {"MainMenu", empty_scene()},
          {"Lector", empty_scene()}});
  start("Splash");
  frames(100);  // 2 s
  component<ButtonChangeScene>("Go")->ChangeScene();
  // Two seconds had passed, so the splash's own load would have come about 3 s into these 8.
  // MainMenu missing from the events shows that the timer was dropped with its scene.
  frames(400);  // well past the splash's 5 s
  EXPECT_EQ(scene_events(), (std::vector<std::string>{"Splash", "Lector"}));
}

TEST_F(FlowTest, LoadingScreenAsksForLectorOnceInItsFirstFrame) {
  scenes({{"AR-2-Loading", scene_of({obj(1, "Loader", {{{"type", "LoadingScreen"}}})})}, {"Lector", empty_scene()}});
  start("AR-2-Loading");
  EXPECT_EQ(engine->platform().background_loading_priority(), engine::Platform::LoadingPriority::Low);
  // The flag guards the request: it is set once the scene has started and cleared in the first
  // update, which asks for the scene, so later frames do not ask again.
  EXPECT_TRUE(component<LoadingScreen>("Loader")->mChangeLevel);
  frames(1);
  EXPECT_FALSE(component<LoadingScreen>("Loader")->mChangeLevel);
  EXPECT_TRUE(engine->scene_load_pending());
  frames(5);
  EXPECT_EQ(scene_events(), (std::vector<std::string>{"AR-2-Loading", "Lector"}));

  // Without a "Lector" in the build the request fails once, naming who asked; no retry.
  scenes({{"AR-2-Loading", scene_of({obj(1, "Loader", {{{"type", "LoadingScreen"}}})})}});
  start("AR-2-Loading");
  frames(10);
  auto lines = log_lines_with("\"Lector\" is not in the scene list");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "AR-2-Loading: Loader/LoadingScreen: scene \"Lector\" is not in the scene list; staying in \"AR-2-Loading\"");
}

// The fade overlay: an animator whose trigger "FadeOut" plays a clip that ends with OnFadeComplete.
struct LevelChangerTest : ShellTest {
  void SetUp() override {
    ShellTest::SetUp();
    // Element 3 of the colour is its alpha, which goes from clear to opaque in 0.5 s. The event
    // sits at the time of the last key, so the next scene is asked for only once the overlay is
    // fully dark.
    write("clips/fade_out.json", Json{{"length", 0.5},
                                      {"curves", {{{"path", ""}, {"component", "Image"}, {"field", "color"}, {"element", 3},
                                                   {"keys", {{0, 0}, {0.5, 1}}}}}},
                                      {"events", {{{"time", 0.5}, {"function", "OnFadeComplete"}}}}});
    // Clear has no clip and leaves the overlay alone until the trigger fires. FadeOut does not
    // loop, so its end event comes once per run.
    write("controllers/fade.json", Json{{"parameters", {{{"name", "FadeOut"}, {"type", "trigger"}}}},
                                        {"states", {{{"name", "Clear"}, {"length", 1.0}},
                                                    {{"name", "FadeOut"}, {"clip", "clips/fade_out.json"}, {"loop", false}}}},
                                        {"transitions", {{{"from", "*"}, {"to", "FadeOut"},
                                                          {"conditions", {{{"param", "FadeOut"}, {"op", "trigger"}}}}}}}});
  }
  // Image, Animator and LevelChanger share object 2, so the clip's colour curve and its
  // OnFadeComplete event find their components on the animator's own object.
  Json fading_scene() {
    return scene_of({obj(1, "Canvas", {{{"type", "Canvas"}}},
                         {{"children", {obj(2, "Fade", {{{"type", "RectTransform"}},
                                                        {{"type", "Image"}, {"color", {0, 0, 0, 0}}, {"raycast_target", false}},
                                                        {{"type", "Animator"}, {"controller", "controllers/fade.json"}},
                                                        {{"type", "LevelChanger"}, {"animator", {{"ref", 2}}}}})}}})});
  }
  void press() {
    engine->input().set_mouse_button(0, true);
    frames(1);
    engine->input().set_mouse_button(0, false);
    frames(1);
  }
};

TEST_F(LevelChangerTest, APressFadesOutAndTheFadesEndLoadsTheNextSceneInBuildOrder) {
  scenes({{"Splash", fading_scene()}, {"MainMenu", empty_scene()}, {"Lector", empty_scene()}});
  start("Splash");
  frames(3);
  EXPECT_EQ(scene_events().size(), 1u) << "no press, no fade";
  press();
  EXPECT_EQ(component<LevelChanger>("Canvas/Fade")->levelToLoad, 1);
  frames(10);
  // A little over 0.2 s of the 0.5 s fade has run, so alpha stands near 0.4; the bound of 0.2
  // leaves room for a late start.
  EXPECT_GT(component<engine::Image>("Canvas/Fade")->color.a, 0.2f) << "the overlay darkens";
  press();  // a second press during the fade asks for the same scene again
  frames(30);
  EXPECT_EQ(scene_events(), (std::vector<std::string>{"Splash", "MainMenu"}));
}

TEST_F(LevelChangerTest, InTheLastSceneTheFadeAsksForAnIndexPastTheEnd) {
  scenes({{"Splash", empty_scene()}, {"Lector", fading_scene()}});
  start("Lector");
  press();
  frames(40);
  EXPECT_EQ(engine->active_scene_name(), "Lector");
  // Lector is index 1 of two scenes, so the next one is 2. The request is refused with a single
  // log line and the scene stays.
  EXPECT_EQ(log_lines_with("scene index 2 is not in the scene list").size(), 1u);
}

TEST_F(FlowTest, SceneButtonLoadsItsSceneAndThenReleasesWhatNothingReferences) {
  // A picture that only the first scene uses: after the move it leaves the asset store.
  engine::Texture red;
  red.width = red.height = 2;
  std::vector<uint8_t> px(16, 200);
  fs::create_directories(root / "textures");
  auto written = engine::write_png(root / "textures/only_here.png", 2, 2, px.data());
  ASSERT_TRUE(written) << written.error();
  struct Case {
    int value;
    const char* loads;  // nullptr: nothing
  };
  // The values follow the button's own numbering, not the build order: 1 means Lector, though
  // Lector stands at index 2 of the list below. 7 and -1 lie outside that numbering and must leave
  // the scene alone.
  for (const Case c : {Case{0, "Splash"}, Case{1, "Lector"}, Case{2, "MainMenu"}, Case{7, nullptr}, Case{-1, nullptr}}) {
    SCOPED_TRACE(c.value);
    events.clear();
    scenes({{"Start", scene_of({obj(1, "Canvas", {{{"type", "Canvas"}}},
                                    {{"children", {button(2, "ButtonChangeScene", "ChangeScene", {{"_sceneName", c.value}})}}}),
                                obj(3, "Picture", {{{"type", "RectTransform"}}, {{"type", "Image"}, {"sprite", "textures/only_here.png"}}})})},
            {"Splash", empty_scene()},
            {"Lector", empty_scene()},
            {"MainMenu", empty_scene()}});
    start("Start");
    // A weak pointer watches the picture without holding it; a shared one would count as a use,
    // and the picture would not expire with its scene.
    std::weak_ptr<engine::Texture> picture = component<engine::Image>("Picture")->sprite;
    // Something loaded and no longer held: released even when no scene is loaded.
    { auto kept = engine->assets().load<engine::Texture>("textures/only_here.png"); }
    { auto dropped = engine->assets().load<engine::AnimationClip>("clips/none.json"); }
    frames(1);
    click(centre_of("Canvas/Button"));
    frames(2);
    if (c.loads) {
      EXPECT_EQ(scene_events(), (std::vector<std::string>{"Start", c.loads}));
      EXPECT_TRUE(picture.expired()) << "the old scene's picture is released with it";
    } else {
      EXPECT_EQ(scene_events(), (std::vector<std::string>{"Start"}));
      EXPECT_EQ(log_lines_with("Start: Canvas/Button/ButtonChangeScene/_sceneName: " + std::to_string(c.value) +
                               " names no scene").size(), 1u);
      EXPECT_FALSE(picture.expired()) << "still shown";
    }
    picture.reset();
  }
}

TEST_F(FlowTest, ReleasingUnusedAssetsDropsChainsOfThem) {
  // A controller holds its clip: dropping the controller leaves the clip unheld too.
  write("clips/c.json", Json{{"length", 1.0}, {"curves", Json::array()}});
  write("controllers/k.json", Json{{"states", {{{"name", "S"}, {"clip", "clips/c.json"}}}}});
  std::weak_ptr<engine::AnimationClip> clip;
  {
    // `k` and its hold on the controller end with this block, leaving only the cache to hold it;
    // the clip is watched through a weak pointer taken from the first state.
    auto k = engine->assets().load<engine::AnimatorController>("controllers/k.json");
    ASSERT_TRUE(k) << k.error();
    clip = (*k)->states[0].clip;
  }
  // Both go in one call. The clip becomes unheld only after the controller is dropped, so a single
  // pass that met the clip first would return 1.
  EXPECT_EQ(engine->unload_unused_assets(), 2u);
  EXPECT_TRUE(clip.expired());
  EXPECT_EQ(engine->assets().cached(), 0u);
}

TEST_F(FlowTest, BackKeyQuitsOnReleaseOnlyWhereAboutScreenIs) {
  scenes({{"Menu", scene_of({obj(1, "About", {{{"type", "AboutScreen"}}})})}, {"Other", empty_scene()}, {"AR-2-Loading", empty_scene()}});
  start("Menu");
  engine->input().set_key(engine::Key::Escape, true);
  frames(5);
  EXPECT_FALSE(engine->platform().quit_requested()) << "held, not released";
  engine->input().set_key(engine::Key::Escape, false);
  frames(1);
  EXPECT_TRUE(engine->platform().quit_requested());
  EXPECT_EQ(count_events("quit"), 1u);

  // A fresh start keeps the earlier quit request out of this check, which repeats the same key
  // sequence in a scene without AboutScreen.
  reset();
  scenes({{"Other", empty_scene()}});
  start("Other");
  engine->input().set_key(engine::Key::Escape, true);
  frames(1);
  engine->input().set_key(engine::Key::Escape, false);
  frames(1);
  EXPECT_FALSE(engine->platform().quit_requested());

  reset();
  scenes({{"Menu", scene_of({obj(1, "About", {{{"type", "AboutScreen"}}})})}, {"AR-2-Loading", empty_scene()}});
  start("Menu");
  component<AboutScreen>("About")->OnStartAR();
  // One frame is enough, since a requested load completes at the start of the next frame.
  // AR-2-Loading is an empty scene here, so nothing moves on to Lector.
  frames(1);
  EXPECT_EQ(engine->active_scene_name(), "AR-2-Loading");
}

TEST_F(FlowTest, QuitButtonsQuitWhenClicked) {
  for (auto [type, method] : {std::pair{"ApplicationQuit", "Quit"}, std::pair{"ExitApplication", "clickButton"}}) {
    SCOPED_TRACE(type);
    reset();
    scenes({{"Menu", scene_of({canvas_with(button(2, type, method))})}});
    start("Menu");
    click(centre_of("Canvas/Button"));
    EXPECT_TRUE(engine->platform().quit_requested());
    EXPECT_EQ(count_events("quit"), 1u);
  }
}

TEST_F(FlowTest, WebLinkOpensItsAddressThroughThePlatformAndNeverAnythingElse) {
  struct Case {
    std::string url;
    bool opened;
  };
  // The fourth address is opened although it holds characters a shell would act on, because it is
  // handed over as a single argument. The last one, with its spaces, is refused, as are the file:
  // scheme and an empty address.
  for (const Case& c : {Case{"https://example.org/dinosaurs", true}, Case{"", false}, Case{"file:///etc/passwd", false},
                        Case{"https://a.org/$(id)`id`;|&>x", true}, Case{"https://a.org/ x; rm -rf ~", false}}) {
    SCOPED_TRACE(c.url);
    reset();
    scenes({{"Menu", scene_of({canvas_with(button(2, "OpenURL", "OpenURLClick", {{"_url", c.url}}))})}});
    start("Menu");
    click(centre_of("Canvas/Button"));
    // The click is recorded as a "url" event even when the address is refused, so the event alone
    // does not tell the outcome; last_url and the log do.
    ASSERT_EQ(count_events("url"), 1u);
    auto* platform = dynamic_cast<engine::headless::HeadlessPlatform*>(&engine->platform());
    ASSERT_NE(platform, nullptr);
    // The address reaches the opener as one argument or not at all.
    EXPECT_EQ(platform->last_url, c.opened ? c.url : "");
    EXPECT_EQ(log_lines_with("open_url refused").size(), c.opened ? 0u : 1u);
  }
}

TEST_F(FlowTest, KeepAwakeLastsBeyondItsScene) {
  scenes({{"Splash", scene_of({obj(1, "Camera", {{{"type", "NoLockCameraController"}}})})}, {"MainMenu", empty_scene()}});
  // Rules out a starting value of -1, which would let the checks below pass without the component.
  EXPECT_NE(engine->platform().sleep_timeout(), -1);
  start("Splash");
  EXPECT_EQ(engine->platform().sleep_timeout(), -1);
  // There is no reset between the two scenes: the setting lives in the platform, not in the scene,
  // and nothing puts it back when the camera's scene goes.
  start("MainMenu");
  EXPECT_EQ(engine->platform().sleep_timeout(), -1);
}

}  // namespace
}  // namespace shell::testing

// The app's road through the real scenes and assets, as `dinoar run` and `dinoar sim` run it:
// "Splash", "MainMenu" at 5 s, the language chosen and kept, the help pages, the lamp, the
// loading scene and "Lector" with its banner; and what every scene of the app must offer a
// small child on a landscape or portrait screen.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "coloring/camera_watch.h"
#include "coloring/snapshot.h"
#include "engine/gui/gui.h"
#include "engine/gui/ui.h"
#include "engine/json_file.h"
#include "engine/render/render.h"
#include "runtime.h"
#include "shell/alert.h"
#include "shell/lector_status.h"
#include "shell/panel_help.h"
#include "sim.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const std::vector<std::string> kAppScenes = {"Splash", "MainMenu", "AR-2-Loading", "Lector"};

fs::path temp_file(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("app_road_" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir / name;
}

// ---- the scripted road through `dinoar sim` ----

TEST(AppRoad, TheScriptedRoadVisitsEverySceneAndKeepsTheLanguage) {
  const fs::path prefs = temp_file("prefs.json");
  fs::remove(prefs);
  auto opt = app::parse_sim_args({"Splash", "--frames", "900", "--events", "--input", "scenes/app_road_input.json",
                                  "--prefs", prefs.string()});
  ASSERT_TRUE(opt) << opt.error();
  std::ostringstream out, err;
  ASSERT_EQ(app::run_sim(*opt, out, err), 0) << err.str();
  std::vector<std::pair<std::string, long>> scenes;
  std::vector<std::string> sounds;
  std::map<long, double> time_after;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    Json j = Json::parse(line);
    if (!j.contains("event")) time_after[j["frame"].get<long>()] = j["time"].get<double>();
    else if (j["event"] == "scene") scenes.push_back({j["name"], j["frame"]});
    else if (j["event"] == "sound") sounds.push_back(j["clip"]);
  }
  std::vector<std::string> names;
  for (auto& [n, f] : scenes) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"Splash", "MainMenu", "MainMenu", "MainMenu", "AR-2-Loading", "Lector"}))
      << "the first reload follows \"Español\", the second \"English\"";
  ASSERT_GE(scenes.size(), 2u);
  // "MainMenu" is the scene of the first frame that starts at 5 s.
  EXPECT_NEAR(time_after[scenes[1].second - 1], 5.0, 1e-3);
  const std::vector<std::string> spoken = {"sounds/shell/language_prompt.wav", "sounds/shell/help1_es.wav",
                                           "sounds/shell/help2_es.wav",        "sounds/shell/help3_es.wav",
                                           "sounds/shell/help4_es.wav",        "sounds/shell/language_prompt.wav",
                                           "sounds/shell/point_camera_en.wav"};
  EXPECT_EQ(sounds, spoken) << "the prompt, each help page as it turns into view, the banner in English";
  auto stored = engine::read_json_file(prefs);
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ((*stored)["Language"], "English");
  fs::remove_all(prefs.parent_path());
}

// ---- the road step by step through the runtime ----

class AppScenes : public ::testing::Test {
 protected:
  void start(int width = 1280, int height = 720, fs::path prefs = {}) {
    app::RuntimeOptions ro;
    ro.display = display;
    ro.width = width;
    ro.height = height;
    ro.prefs_file = std::move(prefs);
    e = app::make_engine(ro);
    e->set_event_sink([this](const Json& ev) { events.push_back(ev); });
    auto list = app::load_scene_list(*e, "scenes/app_scenes.json");
    ASSERT_TRUE(list) << list.error();
  }
  void open(const std::string& scene) {
    ASSERT_TRUE(e->load_scene(scene));
    auto loaded = e->load_scene_now();
    ASSERT_TRUE(loaded) << loaded.error();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) e->frame(0.02f);
  }
  engine::GameObject* find(const std::string& path) { return e->scene()->find(path); }
  template <class T>
  T* get(const std::string& path) {
    engine::GameObject* o = find(path);
    return o ? o->get_component<T>() : nullptr;
  }
  void press_at(engine::Vec2 pixel) {
    e->input().set_mouse_position(pixel);
    e->input().set_mouse_button(0, true);
    frames(2);
    e->input().set_mouse_button(0, false);
    frames(2);
  }
  // Clicks a UI object at the centre of its rectangle, as a finger would.
  void tap(const std::string& path) {
    auto* rt = get<engine::RectTransform>(path);
    ASSERT_NE(rt, nullptr) << path;
    engine::Rect r = rt->screen_rect(*e);
    press_at({r.x + r.w / 2, e->platform().screen_height() - (r.y + r.h / 2)});
  }
  // A horizontal drag of `dx` pixels across the screen's middle, released after the turn.
  void swipe(float dx) {
    const float y = e->platform().screen_height() / 2.0f, x = e->platform().screen_width() / 2.0f + 200;
    e->input().set_mouse_position({x, y});
    e->input().set_mouse_button(0, true);
    frames(1);
    e->input().set_mouse_position({x + dx, y});
    frames(3);
    e->input().set_mouse_button(0, false);
    frames(80);
  }
  std::string text(const std::string& path) { return get<engine::Text>(path)->text; }
  std::vector<std::string> logs() {
    std::vector<std::string> out;
    for (auto& ev : events)
      if (ev["event"] == "log") out.push_back(ev["text"]);
    return out;
  }

  app::Display display = app::Display::Headless;
  std::unique_ptr<engine::Engine> e;
  std::vector<Json> events;
};

TEST_F(AppScenes, FromTheMenuThroughHelpLampAndLanguageToTheBannerInLector) {
  const fs::path prefs = temp_file("road_prefs.json");
  fs::remove(prefs);
  start(1280, 720, prefs);
  open("Splash");
  frames(251);
  ASSERT_EQ(e->active_scene_name(), "MainMenu");
  ASSERT_TRUE(find("Overlays/LanguagePanel")->active_in_hierarchy()) << "first run: the language panel asks";
  EXPECT_EQ(text("Canvas/PlayButton/Label"), "¡Jugar!");
  tap("Overlays/LanguagePanel/SpanishButton");
  frames(2);
  EXPECT_FALSE(find("Overlays/LanguagePanel")->active_in_hierarchy());

  // Help: four pages turned by swipes, each dot lit in turn, then closed.
  tap("Canvas/HelpButton");
  auto* help = get<shell::PanelHelp>("Overlays/HelpScreen");
  ASSERT_TRUE(find("Overlays/HelpScreen")->active_in_hierarchy());
  EXPECT_EQ(get<engine::RectTransform>("Overlays/HelpScreen/Pages")->anchored_position, (engine::Vec2{0, 0}))
      << "the strip starts where the first page shows";
  for (int page = 1; page < 4; ++page) {
    swipe(-300);
    EXPECT_EQ(help->_currentIndicator, page);
  }
  swipe(-300);
  EXPECT_EQ(help->_currentIndicator, 3) << "the last page stays";
  EXPECT_EQ(get<engine::RectTransform>("Overlays/HelpScreen/Pages")->anchored_position, (engine::Vec2{-3 * 1600.0f, 0}));
  swipe(300);
  EXPECT_EQ(help->_currentIndicator, 2);
  tap("Overlays/HelpScreen/CloseButton");
  EXPECT_FALSE(find("Overlays/HelpScreen")->active_in_hierarchy());

  // The lamp: a press on its bulb lights it, a press on the lit bulb puts it out.
  auto* cam = engine::Camera::main(*e);
  auto bulb_pixel = [&](const std::string& path) {
    engine::Vec3 p = cam->world_to_screen_point(*e, find(path)->transform_point({0, 1.9f, 0}));
    return engine::Vec2{p.x, p.y};
  };
  ASSERT_FALSE(find("Lamp/BulbOn")->active_in_hierarchy());
  press_at(bulb_pixel("Lamp/BulbOff"));
  EXPECT_TRUE(find("Lamp/BulbOn")->active_in_hierarchy());
  EXPECT_TRUE(find("Lamp/Glow")->active_in_hierarchy());
  EXPECT_FALSE(find("Lamp/BulbOff")->active_in_hierarchy());
  press_at(bulb_pixel("Lamp/BulbOn"));
  EXPECT_TRUE(find("Lamp/BulbOff")->active_in_hierarchy());
  EXPECT_FALSE(find("Lamp/Glow")->active_in_hierarchy());

  // The language button: English, kept in the preferences file, shown after the reload.
  tap("Canvas/LanguageButton");
  ASSERT_TRUE(find("Overlays/LanguagePanel")->active_in_hierarchy());
  tap("Overlays/LanguagePanel/EnglishButton");
  frames(2);
  EXPECT_EQ(text("Canvas/PlayButton/Label"), "Play!");
  EXPECT_EQ(get<engine::Image>("Canvas/Title")->sprite->asset_name, "textures/shell/title_en.png");
  EXPECT_EQ((*engine::read_json_file(prefs))["Language"], "English");

  // On to the AR scene through the loading scene; the banner slides down into view.
  tap("Canvas/PlayButton");
  frames(2);
  ASSERT_EQ(e->active_scene_name(), "Lector");
  auto* banner = shell::Alert::GetInstance(*e);
  ASSERT_NE(banner, nullptr);
  frames(60);
  EXPECT_EQ(banner->_text->text, "Point the camera at a coloring page");
  EXPECT_NEAR(banner->_transform->anchored_position.y, banner->_hiddenPosition.y - 100, 0.5);
  std::vector<std::string> names;
  for (auto& ev : events)
    if (ev["event"] == "scene") names.push_back(ev["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Splash", "MainMenu", "MainMenu", "MainMenu", "AR-2-Loading", "Lector"}));

  // Back to the menu, still in English: the next run starts in English too.
  tap("Canvas/BackButton");
  frames(2);
  EXPECT_EQ(e->active_scene_name(), "MainMenu");
  start(1280, 720, prefs);
  open("MainMenu");
  EXPECT_EQ(text("Canvas/PlayButton/Label"), "Play!");
  EXPECT_FALSE(find("Overlays/LanguagePanel")->active_in_hierarchy());
  e.reset();
  fs::remove_all(prefs.parent_path());
}

// The help screen and the language panel lie over the lamp: a tap on them never reaches the
// bulb behind, in either orientation; once they are closed the bulb takes the tap again.
TEST_F(AppScenes, OverlaysKeepTapsFromTheLampBehindThem) {
  for (auto [w, h] : {std::pair{1280, 720}, std::pair{720, 1280}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    start(w, h);
    e->prefs().set_string("Language", "English");
    open("MainMenu");
    frames(2);
    auto* cam = engine::Camera::main(*e);
    engine::Vec3 p = cam->world_to_screen_point(*e, find("Lamp/BulbOff")->transform_point({0, 1.9f, 0}));
    const engine::Vec2 bulb{p.x, p.y};
    ASSERT_TRUE(p.x > 0 && p.x < w && p.y > 0 && p.y < h && p.z > 0) << "the bulb is on the screen";
    auto lamp_stays_off = [&](const char* overlay) {
      SCOPED_TRACE(overlay);
      ASSERT_TRUE(find(overlay)->active_in_hierarchy());
      press_at(bulb);
      EXPECT_FALSE(find("Lamp/BulbOn")->active_in_hierarchy()) << "the tap stayed on the overlay";
      EXPECT_TRUE(find("Lamp/BulbOff")->active_in_hierarchy());
    };
    tap("Canvas/HelpButton");
    lamp_stays_off("Overlays/HelpScreen");
    tap("Overlays/HelpScreen/CloseButton");
    tap("Canvas/LanguageButton");
    lamp_stays_off("Overlays/LanguagePanel");
    tap("Overlays/LanguagePanel/EnglishButton");
    frames(2);
    ASSERT_FALSE(find("Overlays/LanguagePanel")->active_in_hierarchy());
    press_at(bulb);
    EXPECT_TRUE(find("Lamp/BulbOn")->active_in_hierarchy()) << "nothing lies over the bulb now";
  }
}

// Every message the AR scene's banner can show is also said, in the chosen language, for
// children who cannot read yet: the page hint, the stopped camera, the snapshot saved (its
// fixed part: the file name is not said) and the snapshot failed.
TEST_F(AppScenes, EveryBannerMessageOfLectorIsSaidInTheChosenLanguage) {
  for (const std::string lang : {"Spanish", "English"}) {
    SCOPED_TRACE(lang);
    const bool english = lang == "English";
    start();
    e->prefs().set_string("Language", lang);
    open("Lector");
    frames(3);  // the page hint has slid in
    auto pick = [&](const std::string& es, const std::string& en) { return english ? en : es; };
    auto* hint = get<shell::LectorStatus>("PageStatus");
    auto* camera = get<coloring::CameraWatch>("CameraStatus");
    auto* snapshot = get<coloring::Snapshot>("Main Camera");
    ASSERT_TRUE(hint && camera && snapshot);
    const std::vector<std::string> messages = {
        pick(hint->_textSpanish, hint->_textEnglish), pick(camera->_textSpanish, camera->_textEnglish),
        pick(snapshot->_savedSpanish, snapshot->_savedEnglish) + "dinoar-20250101-101500.png",
        pick(snapshot->_failedSpanish, snapshot->_failedEnglish)};
    auto* banner = shell::Alert::GetInstance(*e);
    ASSERT_NE(banner, nullptr);
    std::set<std::string> clips;
    for (const std::string& message : messages) {
      SCOPED_TRACE(message);
      banner->HiddeAlert();
      frames(3);
      events.clear();
      banner->ShowAlert(message, 0);
      frames(3);
      std::vector<std::string> said;
      for (auto& ev : events)
        if (ev["event"] == "sound") said.push_back(ev["clip"]);
      ASSERT_EQ(said.size(), 1u) << "one spoken line";
      EXPECT_TRUE(said[0].ends_with(english ? "_en.wav" : "_es.wav")) << said[0];
      auto clip = e->assets().load<engine::AudioClip>(said[0]);
      ASSERT_TRUE(clip) << clip.error();
      EXPECT_GT((*clip)->length_seconds(), 0.5f) << said[0];
      clips.insert(said[0]);
    }
    EXPECT_EQ(clips.size(), messages.size()) << "each message has a line of its own";
  }
}

// The menu's 3D decoration on screens of every common shape: the sun and the clouds lie wholly
// on the screen and under no button or title; the creature and the lamp stand well inside it,
// and the lamp's bulb under no button.
TEST_F(AppScenes, TheMenuDecorationSitsInsideTheViewOnEveryScreenShape) {
  const std::vector<std::string> sky = {"Sun", "Cloud1", "Cloud2", "Cloud3"}, ground = {"DinoStage", "Lamp"};
  for (auto [w, h] : {std::pair{1280, 720}, std::pair{720, 1280}, std::pair{1920, 1080}, std::pair{1024, 768},
                      std::pair{1080, 2400}, std::pair{2400, 1080}, std::pair{768, 1024}}) {
    start(w, h);
    e->prefs().set_string("Language", "English");
    open("MainMenu");
    frames(3);
    auto* cam = engine::Camera::main(*e);
    std::vector<engine::Rect> ui;  // the title and the buttons, GUI pixels (top-left origin)
    for (engine::GameObject* o : find("Canvas")->children())
      if (o->get_component<engine::Image>()) ui.push_back(o->get_component<engine::RectTransform>()->screen_rect(*e));
    auto on_screen = [&](const std::string& name) {
      // The screen rectangle (GUI pixels) of the object's drawn parts.
      float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
      for (auto* r : find(name)->get_components_in_children<engine::Renderer>()) {
        engine::Vec3 mn, mx;
        r->world_bounds(mn, mx);
        for (int k = 0; k < 8; ++k) {
          engine::Vec3 p = cam->world_to_screen_point(*e, {k & 1 ? mx.x : mn.x, k & 2 ? mx.y : mn.y, k & 4 ? mx.z : mn.z});
          x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
          y0 = std::min(y0, h - p.y), y1 = std::max(y1, h - p.y);
        }
      }
      return engine::Rect{x0, y0, x1 - x0, y1 - y0};
    };
    // A tap on the lamp's bulb reaches the bulb, not a button over it.
    const engine::Vec3 bulb = cam->world_to_screen_point(*e, find("Lamp/BulbOff")->transform_point({0, 1.9f, 0}));
    for (const engine::Rect& u : ui)
      EXPECT_FALSE(u.contains({bulb.x, h - bulb.y})) << "the bulb under the UI rectangle at " << u.x << ", " << u.y << " at "
                                                      << w << "x" << h;
    for (const std::string& name : ground) {
      // A skinned creature's bounds are generous: its box's middle lies well inside the screen.
      SCOPED_TRACE(name + " at " + std::to_string(w) + "x" + std::to_string(h));
      const engine::Rect r = on_screen(name);
      EXPECT_TRUE(r.x + r.w / 2 > 0.1f * w && r.x + r.w / 2 < 0.9f * w) << r.x << " + " << r.w;
      EXPECT_TRUE(r.y + r.h / 2 > 0.1f * h && r.y + r.h / 2 < 0.9f * h) << r.y << " + " << r.h;
    }
    for (const std::string& name : sky) {
      SCOPED_TRACE(name + " at " + std::to_string(w) + "x" + std::to_string(h));
      const engine::Rect r = on_screen(name);
      ASSERT_GT(r.w, 0) << "drawn";
      EXPECT_GE(r.x, 0);
      EXPECT_GE(r.y, 0);
      EXPECT_LE(r.x + r.w, w);
      EXPECT_LE(r.y + r.h, h);
      for (const engine::Rect& u : ui) {
        const bool apart = r.x + r.w <= u.x || u.x + u.w <= r.x || r.y + r.h <= u.y || u.y + u.h <= r.y;
        EXPECT_TRUE(apart) << "under the UI rectangle at " << u.x << ", " << u.y << " (" << u.w << " x " << u.h << ")";
      }
    }
  }
}

// Every scene in both orientations, at 16:9, 20:9 and 4:3: it loads with nothing missing, every
// button is at least 48 pixels high at 720p, shows an icon and a text, and lies on the screen.
TEST_F(AppScenes, EveryButtonIsBigEnoughHasAnIconAndATextAndFitsTheScreen) {
  for (const std::string& scene : kAppScenes) {
    start();
    e->prefs().set_string("Language", "Spanish");
    open(scene);
    frames(3);
    for (const std::string& line : logs()) ADD_FAILURE() << scene << " logged: " << line;
    // The layout follows the screen's size from one moment to the next.
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{720, 1280}, std::pair{2400, 1080}, std::pair{1080, 2400},
                        std::pair{1024, 768}, std::pair{768, 1024}}) {
      SCOPED_TRACE(scene + " at " + std::to_string(w) + "x" + std::to_string(h));
      e->platform().set_screen_size(w, h);
      size_t buttons = 0;
      e->scene()->for_each_object([&](engine::GameObject& o) {
        auto* button = o.get_component<engine::Button>();
        if (!button) return;
        ++buttons;
        SCOPED_TRACE(o.path());
        engine::Rect r = o.get_component<engine::RectTransform>()->screen_rect(*e);
        EXPECT_GE(std::min(r.h, r.w), 48.0f * std::min(w, h) / 720.0f);
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.x + r.w, w);
        EXPECT_LE(r.y + r.h, h);
        bool icon = false, label = false;
        for (auto* img : o.get_components_in_children<engine::Image>())
          icon = icon || (&img->game_object() != &o && img->sprite);
        for (auto* t : o.get_components_in_children<engine::Text>()) label = label || !t->text.empty();
        EXPECT_TRUE(icon) << "an icon";
        EXPECT_TRUE(label) << "a text";
      });
      if (scene == "MainMenu") {
        EXPECT_GE(buttons, 9u);
      } else if (scene == "Lector") {
        EXPECT_GE(buttons, 1u);
      }
    }
  }
}

// What a child sees at once on a screen of every common shape: the buttons of the scene, of
// the help screen and of the language panel lie apart, and the AR scene's banner, slid into
// view, lies over none of its buttons.
TEST_F(AppScenes, ButtonsSeenTogetherLieApartAndTheBannerCoversNone) {
  auto overlap = [](const engine::Rect& a, const engine::Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  };
  // The shown buttons under `root`, by path, with their screen rectangles.
  auto buttons_under = [&](const engine::GameObject& root) {
    std::vector<std::pair<std::string, engine::Rect>> out;
    for (auto* b : root.get_components_in_children<engine::Button>(false))
      out.push_back({b->game_object().path(), b->game_object().get_component<engine::RectTransform>()->screen_rect(*e)});
    return out;
  };
  auto expect_apart = [&](const std::vector<std::pair<std::string, engine::Rect>>& buttons) {
    for (size_t i = 0; i < buttons.size(); ++i)
      for (size_t j = i + 1; j < buttons.size(); ++j)
        EXPECT_FALSE(overlap(buttons[i].second, buttons[j].second)) << buttons[i].first << " and " << buttons[j].first;
  };
  const std::vector<std::pair<int, int>> shapes = {{1280, 720}, {720, 1280}, {2400, 1080}, {1080, 2400}, {1024, 768}, {768, 1024}};
  for (const std::string& scene : kAppScenes) {
    start();
    e->prefs().set_string("Language", "Spanish");
    open(scene);
    frames(60);  // the banner has slid in
    if (e->active_scene_name() != scene) continue;  // the loading scene went on to the AR scene
    std::vector<engine::GameObject*> layers;
    for (engine::GameObject* root : e->scene()->roots())
      if (root->get_component<engine::Canvas>() && root->name != "Overlays") layers.push_back(root);
    if (engine::GameObject* overlays = find("Overlays"))
      for (engine::GameObject* overlay : overlays->children()) layers.push_back(overlay);
    for (auto [w, h] : shapes) {
      SCOPED_TRACE(scene + " at " + std::to_string(w) + "x" + std::to_string(h));
      e->platform().set_screen_size(w, h);
      for (engine::GameObject* layer : layers) {
        SCOPED_TRACE(layer->name);
        const bool was_active = layer->active_self();
        layer->set_active(true);
        expect_apart(buttons_under(*layer));
        layer->set_active(was_active);
      }
      if (shell::Alert* banner = shell::Alert::GetInstance(*e)) {
        ASSERT_EQ(banner->_currentStatus, shell::Alert::Status::SHOWN);
        const engine::Rect shown = banner->_transform->screen_rect(*e);
        for (auto& [path, rect] : buttons_under(*find("Canvas"))) EXPECT_FALSE(overlap(shown, rect)) << "the banner over " << path;
      }
    }
  }
}

// Nothing a scene draws is cut at the screen's edge, on screens of every common shape: each
// image and text lies wholly on the screen or wholly off it (the help pages waiting on their
// strip), with the help screen and the language panel open and the AR scene's banner shown.
TEST_F(AppScenes, NothingIsCutAtTheScreensEdge) {
  const std::vector<std::pair<int, int>> shapes = {{1280, 720}, {720, 1280}, {2400, 1080}, {1080, 2400}, {1024, 768}, {768, 1024}};
  for (const std::string& scene : kAppScenes) {
    start();
    e->prefs().set_string("Language", "Spanish");
    open(scene);
    frames(60);  // the banner has slid in
    if (e->active_scene_name() != scene) continue;  // the loading scene went on to the AR scene
    for (const char* overlay : {"Overlays/HelpScreen", "Overlays/LanguagePanel"})
      if (engine::GameObject* o = find(overlay)) o->set_active(true);
    for (auto [w, h] : shapes) {
      SCOPED_TRACE(scene + " at " + std::to_string(w) + "x" + std::to_string(h));
      e->platform().set_screen_size(w, h);
      const float sw = static_cast<float>(w), sh = static_cast<float>(h), slack = 0.5f;
      for (const engine::UiDrawItem& item : e->system<engine::UiSystem>()->draw_list()) {
        const engine::Rect& r = item.rect;
        const bool inside = r.x >= -slack && r.y >= -slack && r.x + r.w <= sw + slack && r.y + r.h <= sh + slack;
        const bool outside = r.x >= sw || r.y >= sh || r.x + r.w <= 0 || r.y + r.h <= 0;
        const std::string what = item.kind == engine::UiDrawItem::Kind::Text ? "the text \"" + item.text + "\""
                                 : item.texture                               ? item.texture->asset_name
                                                                              : "a plain rectangle";
        EXPECT_TRUE(inside || outside) << what << " at " << r.x << ", " << r.y << " (" << r.w << "x" << r.h << ")";
      }
    }
  }
}

// Every text of every scene, in both languages, on screens of every common shape, fits its
// rectangle as the GUI draws it (its font, its wrapped lines), so none is cut at an edge: the
// overlays' texts, the help pages' captions and each message of the AR scene's banner too.
TEST_F(AppScenes, EveryTextFitsItsRectangleAsDrawn) {
  display = app::Display::Offscreen;
  const std::vector<std::pair<int, int>> shapes = {{1280, 720}, {720, 1280}, {2400, 1080}, {1080, 2400}, {1024, 768}, {768, 1024}};
  for (const char* lang : {"Spanish", "English"}) {
    for (const std::string& scene : kAppScenes) {
      start();
      const engine::Gui* gui = e->system<engine::Gui>();
      if (!gui || !gui->ui_text_size("A", 20, 100)) GTEST_SKIP() << "no GUI that draws texts (no offscreen GL)";
      e->prefs().set_string("Language", lang);
      open(scene);
      for (const char* overlay : {"Overlays/HelpScreen", "Overlays/LanguagePanel"})
        if (engine::GameObject* o = find(overlay)) o->set_active(true);
      frames(2);
      // The banner's texts in turn (the AR scene), else the scene as it is.
      std::vector<std::string> messages = {""};
      if (auto* hint = get<shell::LectorStatus>("PageStatus")) {
        const bool english = std::string(lang) == "English";
        auto* camera = get<coloring::CameraWatch>("CameraStatus");
        auto* snapshot = get<coloring::Snapshot>("Main Camera");
        ASSERT_TRUE(camera && snapshot);
        messages = {english ? hint->_textEnglish : hint->_textSpanish, english ? camera->_textEnglish : camera->_textSpanish,
                    (english ? snapshot->_savedEnglish : snapshot->_savedSpanish) + "dinoar-20250101-101500.png",
                    english ? snapshot->_failedEnglish : snapshot->_failedSpanish};
      }
      for (const std::string& message : messages) {
        if (!message.empty()) shell::Alert::GetInstance(*e)->_text->text = message;
        for (auto [w, h] : shapes) {
          SCOPED_TRACE(std::string(lang) + " " + scene + " at " + std::to_string(w) + "x" + std::to_string(h));
          e->platform().set_screen_size(w, h);
          for (const engine::UiDrawItem& item : e->system<engine::UiSystem>()->draw_list()) {
            if (item.kind != engine::UiDrawItem::Kind::Text || item.text.empty()) continue;
            const engine::Vec2 size = *gui->ui_text_size(item.text, item.font_size, item.rect.w);
            EXPECT_LE(size.x, item.rect.w + 0.5f) << "\"" << item.text << "\" is wider than its rectangle";
            EXPECT_LE(size.y, item.rect.h + 0.5f) << "\"" << item.text << "\" has more lines than its rectangle holds";
          }
        }
      }
    }
  }
}

TEST_F(AppScenes, SpanishTextsUseTheSpanishLettersAndEnglishOnesAreComplete) {
  std::string spanish, english;
  for (const char* lang : {"Spanish", "English"}) {
    for (const std::string& scene : kAppScenes) {
      start();
      e->prefs().set_string("Language", lang);
      open(scene);
      // The overlays wake (and pick their language) when they are first shown.
      for (const char* overlay : {"Overlays/HelpScreen", "Overlays/LanguagePanel"})
        if (engine::GameObject* o = find(overlay)) o->set_active(true);
      e->scene()->for_each_object([&](engine::GameObject& o) {
        for (auto* t : o.get_components<engine::Text>()) (std::string(lang) == "Spanish" ? spanish : english) += t->text + "\n";
      });
    }
  }
  for (const char* letter : {"á", "é", "í", "ó", "ú", "ñ", "¿", "¡"}) EXPECT_NE(spanish.find(letter), std::string::npos) << letter;
  for (const char* word : {"Play!", "Help", "Language", "Quit", "Print a coloring page", "Freeze"})
    EXPECT_NE(english.find(word), std::string::npos) << word;
  EXPECT_EQ(english.find("Jugar"), std::string::npos);
}

}  // namespace

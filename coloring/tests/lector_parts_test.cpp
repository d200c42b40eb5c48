// The AR scene's small parts: what stands on a page shows while the page is tracked, the
// snapshot goes to the pictures folder, the banner tells when the camera sends nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "coloring/banner.h"
#include "coloring/camera_watch.h"
#include "coloring/interactable_while_tracked.h"
#include "coloring/show_with_page.h"
#include "coloring/snapshot.h"
#include "engine/reflect.h"
#include "tracking/tracking_system.h"
#include "fixture.h"

using namespace coloring;
using namespace coloring::testing;
namespace fs = std::filesystem;

namespace {

// The scene's banner as other subsystems reach it: a component of type "Alert" with the
// reflected ShowAlert and HiddeAlert.
class FakeBanner : public engine::Component {
 public:
  // Messages in order of arrival, so a test can check both the wording and how often the banner
  // was asked for.
  std::vector<std::string> shown;
  int hidden = 0;
  void ShowAlert(const std::string& m) { shown.push_back(m); }
  void HiddeAlert() { ++hidden; }
};

// Binds the type name "Alert" to this fake, so code that finds the banner by that name and calls
// its reflected methods ends up in the recorder above.
void register_fake_banner() {
  engine::TypeBuilder<FakeBanner>("Alert")
      .method("ShowAlert", &FakeBanner::ShowAlert)
      .method("HiddeAlert", &FakeBanner::HiddeAlert)
      .add();
}

// The coloring scene plus a recording banner; `banner` only points at the component, which the
// scene's object owns.
struct LectorParts : ColoringFixture {
  FakeBanner* banner = nullptr;
  void SetUp() override {
    // The base goes first because it creates the scene the banner is placed in; the type must also
    // be registered before the registry can create it by name.
    ColoringFixture::SetUp();
    register_fake_banner();
    auto b = engine::TypeRegistry::global().create("Alert");
    banner = static_cast<FakeBanner*>(scene->create_object("Banner")->add_component(std::move(b)));
  }
};

TEST_F(LectorParts, WhatStandsOnAPageShowsOnlyWhileThePageIsTracked) {
  load_target();
  engine::GameObject* stage = scene->create_object("Stage", page);
  engine::GameObject* creature = scene->create_object("Creature", stage);
  // The component sits on the parent while the checks read the child's own flag, so hiding has to
  // reach the objects below the stage.
  stage->add_component<ShowWithPage>();
  frame();
  EXPECT_FALSE(creature->active_self());
  target->set_tracked(true);
  // No frame runs between the tracking change and the check: the switch has to happen inside
  // set_tracked.
  EXPECT_TRUE(creature->active_self());
  creature->local_position = {0.2f, 0, 0.1f};
  target->set_tracked(false);
  EXPECT_FALSE(creature->active_self());
  target->set_tracked(true);
  EXPECT_TRUE(creature->active_self());
  EXPECT_EQ(creature->local_position, engine::Vec3(0.2f, 0, 0.1f));  // back where it was
}

TEST_F(LectorParts, OnePageLostLeavesTheFreezeButtonToThePagesStillInView) {
  load_target();
  auto* other = scene->create_object("Other page")->add_component<tracking::ImageTargetController>();
  other->set_loaded({"anky", 1600, 1131});
  scene->create_object("Model", &other->game_object())->add_component<engine::MeshRenderer>()->materials = {
      std::make_shared<engine::Material>()};
  Coloring3D* first = add_coloring();
  add_coloring(scene->find("Other page/Model"));
  button->game_object().add_component<InteractableWhileTracked>();
  // Starts locked, so a later true can only come from a component that unlocked it.
  button->interactable = false;
  frame();
  EXPECT_FALSE(button->interactable) << "no page found yet";
  target->set_tracked(true);
  other->set_tracked(true);
  frame();
  EXPECT_TRUE(button->interactable);
  target->set_tracked(false);  // its Coloring3D locks the button...
  frame();
  EXPECT_TRUE(button->interactable) << "...the other page is still in view";
  // The first page is out of view by now, yet the click still has to freeze its Coloring3D.
  button->click();
  EXPECT_EQ(first->freezed, std::optional<bool>(true));
  other->set_tracked(false);
  frame();
  EXPECT_FALSE(button->interactable);
}

// One button, two pages: a page found while the other is frozen freezes with this frame's
// colors, so the label says "Thaw" for both and one click thaws both.
TEST_F(LectorParts, APageFoundWhileTheOtherIsFrozenJoinsIt) {
  load_target();
  auto* other = scene->create_object("Other page")->add_component<tracking::ImageTargetController>();
  other->set_loaded({"anky", 1600, 1131});
  auto* other_renderer = scene->create_object("Model", &other->game_object())->add_component<engine::MeshRenderer>();
  other_renderer->materials = {std::make_shared<engine::Material>()};
  Coloring3D* first = add_coloring();
  Coloring3D* second = add_coloring(scene->find("Other page/Model"));
  // 8 x 6 pixels of 4 bytes, all 90: the freeze then has 192 known bytes to copy.
  camera_renderer->replace_texture(camera_image(8, 6, 90));
  target->set_tracked(true);
  frame();
  button->click();
  ASSERT_EQ(first->freezed, std::optional<bool>(true));

  // Again without a frame in between: the second page has to take over the frozen state, the label
  // and a texture within this call.
  other->set_tracked(true);
  EXPECT_EQ(second->freezed, std::optional<bool>(true));
  EXPECT_EQ(label->text, "Thaw");
  ASSERT_TRUE(second->freezedTexture);
  // The camera texture has not changed since the click, so the pixels must match even if the
  // second page takes its own copy now.
  EXPECT_EQ(second->freezedTexture->rgba, first->freezedTexture->rgba);
  EXPECT_EQ(other_renderer->materials[0]->matrices.count("_UvPints"), 1u) << "its one live frame placed the page";
  frame();

  // A single click has to reach both pages, and thawing must also let go of both frozen textures.
  button->click();
  EXPECT_EQ(first->freezed, std::optional<bool>(false));
  EXPECT_EQ(second->freezed, std::optional<bool>(false));
  EXPECT_EQ(label->text, "Freeze");
  EXPECT_FALSE(first->freezedTexture);
  EXPECT_FALSE(second->freezedTexture);
}

// A page found while the other is live starts live, as a lone page does.
TEST_F(LectorParts, APageFoundWhileTheOtherIsLiveStartsLive) {
  load_target();
  auto* other = scene->create_object("Other page")->add_component<tracking::ImageTargetController>();
  other->set_loaded({"anky", 1600, 1131});
  scene->create_object("Model", &other->game_object())->add_component<engine::MeshRenderer>()->materials = {
      std::make_shared<engine::Material>()};
  add_coloring();
  Coloring3D* second = add_coloring(scene->find("Other page/Model"));
  target->set_tracked(true);
  frame();
  // Two clicks take the first page through frozen and back, so a freeze left over from the earlier
  // click would show as the second page starting frozen.
  button->click();
  button->click();  // frozen and thawed again
  other->set_tracked(true);
  EXPECT_EQ(second->freezed, std::optional<bool>(false));
  EXPECT_EQ(label->text, "Freeze");
}

// ---- the pictures folder ----

struct UserDirsCase {
  const char* what;
  const char* line;  // in user-dirs.dirs; nullptr: no file
  // "Bilder" is looked for as home/Bilder, while "/srv/photos" is compared as it stands.
  const char* expected;  // below HOME, or absolute when it starts with '/'
};

TEST(PicturesFolder, FollowsUserDirsWhereItNamesAFolderElsePictures) {
  // The process id keeps test processes running at the same time out of each other's folders.
  const fs::path home = fs::temp_directory_path() / ("coloring_home_" + std::to_string(getpid()));
  const fs::path config = home / "config";
  fs::create_directories(config);
  // The 1 replaces values already set, so the folder lookup sees the temporary home and not the
  // settings of the user running the tests.
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const UserDirsCase cases[] = {
      {"no file", nullptr, "Pictures"},
      {"below home", "XDG_PICTURES_DIR=\"$HOME/Bilder\"", "Bilder"},
      {"home itself", "XDG_PICTURES_DIR=\"$HOME\"", ""},
      {"absolute", "XDG_PICTURES_DIR=\"/srv/photos\"", "/srv/photos"},
      {"relative, not allowed", "XDG_PICTURES_DIR=\"photos\"", "Pictures"},
      {"other entries only", "XDG_MUSIC_DIR=\"$HOME/Music\"", "Pictures"},
  };
  for (const UserDirsCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's file; the case without a line depends on there being none.
    fs::remove(config / "user-dirs.dirs");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // folder is looked up. The leading # line checks that comments are skipped.
    if (c.line) std::ofstream(config / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n" << c.line << "\n";
    const fs::path want = c.expected[0] == '/' ? fs::path(c.expected) : (*c.expected ? home / c.expected : home);
    // Only the normalized spelling is compared, so /srv/photos need not exist on the machine.
    EXPECT_EQ(pictures_folder().lexically_normal(), want.lexically_normal());
  }
  // A name already taken gets a number.
  const fs::path first = free_picture_name(home);
  // The name counts as taken only once a file exists under it, hence the write between the two
  // calls.
  std::ofstream(first) << "x";
  const fs::path second = free_picture_name(home);
  EXPECT_NE(first, second);
  EXPECT_EQ(second.extension(), ".png");
  // rfind with start position 0 can match only at the beginning, which makes this a prefix check.
  EXPECT_EQ(second.filename().string().rfind("dinoar-", 0), 0u);
  fs::remove_all(home);
}

TEST_F(LectorParts, ASnapshotThatCannotBeWrittenSaysSoInTheChosenLanguage) {
  const fs::path home = fs::temp_directory_path() / ("coloring_snap_" + std::to_string(getpid()));
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  engine.prefs().set_string("Language", "English");
  Snapshot* shot = camera_object->add_component<Snapshot>();
  shot->TakeSnapshot();
  frame();  // the headless renderer draws nothing: there is no picture to write
  ASSERT_EQ(banner->shown.size(), 1u);
  EXPECT_EQ(banner->shown[0], "The photo could not be saved");
  EXPECT_TRUE(shot->last_picture().empty());
  // The newest log entry has to name the object and the component that failed.
  EXPECT_NE(engine.log().recent().back().find("Main Camera: Snapshot:"), std::string::npos);
  // Each frame advances the engine by 1/30 s, so 150 of them make 5 s of engine time without any
  // real waiting.
  for (int i = 0; i < 150; ++i) frame();  // five seconds: the banner goes again
  EXPECT_EQ(banner->hidden, 1);
  frame();
  EXPECT_EQ(banner->shown.size(), 1u);  // once per click
  fs::remove_all(home);
}

TEST_F(LectorParts, ACameraThatFailsGetsTheBannerInTheChosenLanguage) {
  engine.prefs().set_string("Language", "English");
  // Added before any tracking system exists, so the watch has to cope with finding none and pick
  // up the one added later.
  CameraWatch* watch = scene->create_object("CameraStatus")->add_component<CameraWatch>();
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(banner->shown.empty()) << "without a tracking system no camera was asked for";
  // The first factory stands for opening the camera and returns an error; the engine owns the
  // system, and `ts` is kept only to read its status.
  auto* ts = static_cast<tracking::TrackingSystem*>(engine.add_system(std::make_unique<tracking::TrackingSystem>(
      [](const tracking::ThreadLog&) -> engine::Result<std::unique_ptr<tracking::CameraSource>> {
        return engine::Error{"/dev/video9: no such device"};
      },
      [](const tracking::ThreadLog&) { return tracking::Tracker{}; })));
  // The capture thread reports the failure; the app keeps drawing frames meanwhile.
  for (int i = 0; i < 400 && ts->status() != tracking::CameraStatus::Stopped; ++i) {
    // The status changes on another thread, so the loop polls: up to 400 rounds of 5 ms, about 2
    // s, before the assertion below reports a failure.
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The status may turn to Stopped after the loop's last frame, so the watch gets one more frame
  // to notice it.
  frame();
  ASSERT_EQ(ts->status(), tracking::CameraStatus::Stopped);
  ASSERT_EQ(banner->shown.size(), 1u);
  EXPECT_EQ(banner->shown[0], "The camera sends no pictures");
  EXPECT_TRUE(watch->telling());
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(banner->shown.size(), 1u);  // said once
}

TEST_F(LectorParts, TextsFollowTheLanguagePreference) {
  // Only "English" selects the second text; an unknown name such as "Klingon" falls back to the
  // first, just as "Spanish" does.
  for (auto [stored, expected] : {std::pair{"English", "photo"}, {"Spanish", "foto"}, {"", "foto"}, {"Klingon", "foto"}}) {
    engine.prefs().set_string("Language", stored);
    EXPECT_EQ(in_language(engine, "foto", "photo"), expected) << stored;
  }
}

}  // namespace

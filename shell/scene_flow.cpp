/*
 * Scene changes start in three ways here: coroutines launched when a component wakes or is first
 * enabled, input and flag checks in update(), and handlers exposed by name in the registration at
 * the end. Scene loads go through load_scene, which also receives a field_place built from the
 * requesting component. The fade is the one change spread over several calls: a press stores
 * levelToLoad and fires the animator's trigger, and OnFadeComplete later loads the stored index.
 * Flags set in on_enable keep a component that is switched off and on from repeating its
 * first-time work.
 */
#include "shell/scene_flow.h"

#include <sstream>

#include "engine/engine.h"
#include "engine/reflect.h"
#include "shell/report.h"

namespace shell {

namespace {

constexpr float kSplashSeconds = 5.0f;
constexpr float kLoaderSeconds = 3.0f;
constexpr const char* kFadeTrigger = "FadeOut";

// Default stream formatting keeps six significant digits and drops trailing zeros: 5.0 gives "5"
// and 12.3456789 gives "12.3457".
std::string seconds_text(double s) {
  std::ostringstream out;
  out << s;
  return out.str();
}

}  // namespace

// ---- splash timers ----

void SplashController::awake() { start_routine(ChangeSceneSplash(ScenesNames::MainMenu)); }

// The name is taken by value so that the coroutine owns a copy across the wait. A reference would
// point at the temporary string made in awake(), which is gone by then.
engine::Routine SplashController::ChangeSceneSplash(std::string sceneName) {
  co_await engine::wait_seconds(kSplashSeconds);
  engine().load_scene(sceneName, field_place(*this, ""));
}

void WaitForSecondsExample1::on_enable() {
  // on_enable can run again. Without the flag, re-enabling would start another coroutine and
  // request another load.
  if (started_) return;
  started_ = true;
  start_routine(ExampleCoroutine());
}

engine::Routine WaitForSecondsExample1::ExampleCoroutine() {
  engine().log().line("Started Coroutine at timestamp : " + seconds_text(engine().time().time));
  co_await engine::wait_seconds(kSplashSeconds);
  engine().load_scene(ScenesNames::MainMenu, field_place(*this, ""));
  // Runs after the load request, so it relies on load_scene returning with this component still
  // alive.
  engine().log().line("Finished Coroutine at timestamp : " + seconds_text(engine().time().time));
}

void AsyncSceneLoader::awake() { start_routine(changeSceneSplash(ScenesNames::LECTOR)); }

engine::Routine AsyncSceneLoader::changeSceneSplash(std::string sceneName) {
  co_await engine::wait_seconds(kLoaderSeconds);
  engine().load_scene(sceneName, field_place(*this, ""));
}

// ---- loading screen ----

void LoadingScreen::on_enable() {
  if (enabled_once_) return;
  enabled_once_ = true;
  engine().platform().set_background_loading_priority(engine::Platform::LoadingPriority::Low);
  mChangeLevel = true;
}

void LoadingScreen::update() {
  if (!mChangeLevel) return;
  LoadNextSceneAsync();
  // Clearing the flag makes this a single request; left set, each further frame would request the
  // load again.
  mChangeLevel = false;
}

void LoadingScreen::LoadNextSceneAsync() { engine().load_scene(ScenesNames::LECTOR, field_place(*this, "")); }

// ---- fade to the next scene ----

void LevelChanger::update() {
  if (engine().input().button_down("Fire1")) FadeToNextLevel();
}

void LevelChanger::FadeToNextLevel() { FadeToLevel(engine().active_scene_index() + 1); }

void LevelChanger::FadeToLevel(int levelIndex) {
  // Stored before the checks because OnFadeComplete takes no argument and reads the index from
  // here. Another press during the fade stores the same value, since the active scene has not
  // changed yet.
  levelToLoad = levelIndex;
  if (!animator) return;  // a reference that was not found is named by the scene loader
  if (!animator->has_parameter(engine::name_hash(kFadeTrigger))) {
    report(*this, "animator", std::string("the fade animator has no trigger \"") + kFadeTrigger + "\"");
    return;
  }
  animator->set_trigger(kFadeTrigger);
}

void LevelChanger::OnFadeComplete() { engine().load_scene(levelToLoad, field_place(*this, "levelToLoad")); }

// ---- buttons ----

void ButtonChangeScene::ChangeScene() {
  switch (_sceneName) {
    case SceneNameEnum::Splash: engine().load_scene(ScenesNames::SPLASH, field_place(*this, "_sceneName")); break;
    case SceneNameEnum::Lector: engine().load_scene(ScenesNames::LECTOR, field_place(*this, "_sceneName")); break;
    case SceneNameEnum::MainMenu: engine().load_scene(ScenesNames::MainMenu, field_place(*this, "_sceneName")); break;
    // Reached when _sceneName holds a number outside the enum, for example 7. The unload after the
    // switch still runs in that case.
    default:
      report(*this, "_sceneName", std::to_string(static_cast<int>(_sceneName)) + " names no scene; nothing is loaded");
      break;
  }
  engine().unload_unused_assets();
}

void AboutScreen::update() {
  if (engine().input().key_up(engine::Key::Escape)) engine().quit();
}

void AboutScreen::OnStartAR() { engine().load_scene(kArLoadingScene, field_place(*this, "")); }

void ApplicationQuit::Quit() { engine().quit(); }

void ExitApplication::clickButton() { engine().quit(); }

void OpenURL::OpenURLClick() { engine().open_url(_url); }

void NoLockCameraController::on_enable() {
  if (enabled_once_) return;
  enabled_once_ = true;
  engine().platform().set_sleep_timeout(-1);
}

// These strings are the type, field and method names that scene data uses, so renaming one breaks
// the scenes that mention it.
void register_scene_flow_types(engine::TypeRegistry& reg) {
  using engine::TypeBuilder;
  TypeBuilder<SplashController>("SplashController").add(reg);
  TypeBuilder<WaitForSecondsExample1>("WaitForSecondsExample1").add(reg);
  TypeBuilder<AsyncSceneLoader>("AsyncSceneLoader").add(reg);
  TypeBuilder<LoadingScreen>("LoadingScreen")
      .read_only("mChangeLevel", &LoadingScreen::mChangeLevel)
      .method("LoadNextSceneAsync", &LoadingScreen::LoadNextSceneAsync)
      .add(reg);
  TypeBuilder<LevelChanger>("LevelChanger")
      .lenient_field("animator", &LevelChanger::animator)
      .field("levelToLoad", &LevelChanger::levelToLoad)
      .method("FadeToNextLevel", &LevelChanger::FadeToNextLevel)
      .method("FadeToLevel", &LevelChanger::FadeToLevel)
      .method("OnFadeComplete", &LevelChanger::OnFadeComplete)
      .add(reg);
  TypeBuilder<ButtonChangeScene>("ButtonChangeScene")
      .field("_sceneName", &ButtonChangeScene::_sceneName)
      .method("ChangeScene", &ButtonChangeScene::ChangeScene)
      .add(reg);
  TypeBuilder<AboutScreen>("AboutScreen").method("OnStartAR", &AboutScreen::OnStartAR).add(reg);
  TypeBuilder<ApplicationQuit>("ApplicationQuit").method("Quit", &ApplicationQuit::Quit).add(reg);
  TypeBuilder<ExitApplication>("ExitApplication").method("clickButton", &ExitApplication::clickButton).add(reg);
  TypeBuilder<OpenURL>("OpenURL").field("_url", &OpenURL::_url).method("OpenURLClick", &OpenURL::OpenURLClick).add(reg);
  TypeBuilder<NoLockCameraController>("NoLockCameraController").add(reg);
}

}  // namespace shell

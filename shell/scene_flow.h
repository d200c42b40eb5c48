// Moves between the app's scenes: splash timers, loading screens, the fade to the next scene,
// scene buttons, quit buttons, web links, the back key and the keep-awake switch.
#pragma once

#include <cstdint>
#include <string>

#include "engine/anim/animator.h"
#include "engine/component.h"

namespace engine {
class TypeRegistry;
}

namespace shell {

// The names of the app's own scenes.
struct ScenesNames {
  static constexpr const char* SPLASH = "Splash";
  static constexpr const char* LECTOR = "Lector";
  static constexpr const char* MainMenu = "MainMenu";
};

enum class SceneNameEnum : int32_t { Splash = 0, Lector = 1, MainMenu = 2 };

// The scene "AboutScreen" opens: the loading scene in front of "Lector".
inline constexpr const char* kArLoadingScene = "AR-2-Loading";

// Waits 5 s from its creation, then loads "MainMenu".
class SplashController : public engine::Component {
 public:
  void awake() override;
  engine::Routine ChangeSceneSplash(std::string sceneName);
};

// Logs, waits 5 s from its first enabling, loads "MainMenu", logs again.
class WaitForSecondsExample1 : public engine::Component {
 public:
  void on_enable() override;

 private:
  engine::Routine ExampleCoroutine();
  bool started_ = false;
};

// Waits 3 s from its creation, then loads "Lector".
class AsyncSceneLoader : public engine::Component {
 public:
  void awake() override;
  engine::Routine changeSceneSplash(std::string sceneName);
};

// Requests the load of "Lector" once, in its first frame.
class LoadingScreen : public engine::Component {
 public:
  bool mChangeLevel = true;
  void on_enable() override;
  void update() override;
  void LoadNextSceneAsync();

 private:
  bool enabled_once_ = false;
};

// A press anywhere fades the screen out (the overlay's animator, trigger "FadeOut"); the fade's
// end event `OnFadeComplete` loads the next scene in build order.
class LevelChanger : public engine::Component {
 public:
  engine::Animator* animator = nullptr;
  int32_t levelToLoad = 0;

  void update() override;
  void FadeToNextLevel();
  void FadeToLevel(int levelIndex);
  void OnFadeComplete();
};

// A button's way to another scene; afterwards the assets nothing references are released.
class ButtonChangeScene : public engine::Component {
 public:
  SceneNameEnum _sceneName = SceneNameEnum::Splash;
  void ChangeScene();
};

// The back key (Escape) quits on release; `OnStartAR` opens the AR loading scene.
class AboutScreen : public engine::Component {
 public:
  void update() override;
  void OnStartAR();
};

class ApplicationQuit : public engine::Component {
 public:
  void Quit();
};

class ExitApplication : public engine::Component {
 public:
  void clickButton();
};

// Opens `_url` with the system's handler for web addresses.
class OpenURL : public engine::Component {
 public:
  std::string _url;
  void OpenURLClick();
};

// Keeps the display from dimming or locking from its first enabling on.
class NoLockCameraController : public engine::Component {
 public:
  void on_enable() override;

 private:
  bool enabled_once_ = false;
};

void register_scene_flow_types(engine::TypeRegistry& registry);

}  // namespace shell

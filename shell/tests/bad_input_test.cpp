// Scenes that name a scene, sprite, text object or clip that is not there: the scene still
// loads, the component does what it would do without it (mostly nothing), and one log line
// names the scene, the object and the field.
#include "shell/scene_flow.h"
#include "shell_fixture.h"

namespace shell::testing {
namespace {

// `act` is for cases whose missing piece matters only once something is used, such as a pressed
// button. It runs after the scene has had two frames.
struct BadInputCase {
  const char* what;
  Json objects;
  const char* place;  // the start of the log line's place
  std::function<void(ShellTest&)> act = nullptr;
};

Json canvas(Json children) { return obj(1, "Canvas", {{{"type", "Canvas"}}}, {{"children", std::move(children)}}); }
// The RectTransform goes in front of the given components, so each case lists only what it is
// about.
Json ui(int id, const std::string& name, Json components) {
  components.insert(components.begin(), Json{{"type", "RectTransform"}});
  return obj(id, name, std::move(components));
}

using BadInputTest = ShellTest;

TEST_F(BadInputTest, AMissingSceneSpriteTextOrClipIsOneLineNamingSceneObjectAndField) {
  // The two forms of place tell the cases apart. "scenes/Menu.json:" stands for an asset or
  // reference that the scene data names but that does not exist, such as ref 77. "Menu:" stands
  // for something found missing by a component or a scene change in the running scene.
  const std::vector<BadInputCase> cases = {
      {"scene", {obj(2, "Go", {{{"type", "ButtonChangeScene"}, {"_sceneName", 1}}})}, "Menu: Go/ButtonChangeScene/_sceneName",
       [](ShellTest& t) { t.component<ButtonChangeScene>("Go")->ChangeScene(); }},
      {"scene by name", {obj(2, "Loader", {{{"type", "LoadingScreen"}}})}, "Menu: Loader/LoadingScreen"},
      {"sprite", {canvas({ui(2, "Logo", {{{"type", "Image"}}, {{"type", "ImageChangeLanguage"}, {"_spriteSpanish", "textures/gone.png"}}})})},
       "scenes/Menu.json: Canvas/Logo/ImageChangeLanguage/_spriteSpanish"},
      {"text object", {canvas({ui(2, "Title", {{{"type", "TextChangeLanguage"}, {"_textSpanish", "Hola"}}})})},
       "Menu: Canvas/Title/TextChangeLanguage/textUI"},
      {"banner text", {canvas({ui(2, "Banner", {{{"type", "Alert"}}})})}, "Menu: Canvas/Banner/Alert/_text"},
      {"page dot", {canvas({ui(2, "Help", {{{"type", "PanelHelp"}, {"_imageIndicator", {{{"ref", 3}}, {{"ref", 77}}}},
                                            {"_contePanelHelp", {{"ref", 2}}}}}), ui(3, "Dot", {{{"type", "Image"}}})})},
       "scenes/Menu.json: Canvas/Help/PanelHelp/_imageIndicator"},
      {"help clip", {obj(2, "Help", {{{"type", "AudioSource"}}, {{"type", "HelpSpeaker"}, {"_clipsSpanish", {"sounds/gone.wav"}}}})},
       "scenes/Menu.json: Help/HelpSpeaker/_clipsSpanish"},
      {"banner clip", {canvas({ui(2, "Banner", {{{"type", "Text"}}, {{"type", "Alert"}}, {{"type", "AlertVoice"}, {"_texts", {"Hola"}},
                                                                                        {"_clips", {"sounds/gone.wav"}}}})})},
       "scenes/Menu.json: Canvas/Banner/AlertVoice/_clips"},
      {"ray clip", {obj(2, "Ray", {{{"type", "LineRenderer"}}, {{"type", "ClipPlayer"}}, {{"type", "RayBehavior"}}})},
       "Menu: Ray/RayBehavior/Anim"},
      {"fade animator", {obj(2, "Fade", {{{"type", "LevelChanger"}, {"animator", {{"ref", 40}}}}})},
       "scenes/Menu.json: Fade/LevelChanger/animator",
       [](ShellTest& t) {
         // The press makes LevelChanger try to fade with a null animator. It must return without a
         // message of its own, or the count below would be two.
         t.engine->input().set_mouse_button(0, true);
         t.frames(1);
       }},
  };
  for (const BadInputCase& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    // "Lector" is left out on purpose: the button's value 1 and LoadingScreen both ask for it.
    // "MainMenu" exists but must not become active.
    scenes({{"Menu", scene_of(c.objects)}, {"MainMenu", scene_of(Json::array())}});
    start("Menu");
    frames(2);
    if (c.act) c.act(*this);
    frames(10);
    EXPECT_EQ(engine->active_scene_name(), "Menu");
    auto lines = log_lines_with(c.place);
    EXPECT_EQ(lines.size(), 1u);
    // Counts log lines of any kind after at least twelve frames, so a component that complained in
    // each frame would be caught here.
    EXPECT_EQ(count_events("log"), 1u) << "and nothing else";
  }
}

}  // namespace
}  // namespace shell::testing

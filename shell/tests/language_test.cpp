// Language switching: the stored choice, texts and images picked at creation, the first-run
// panel, the reload, the preferences file across runs, and bad scene data.
#include "engine/prefs.h"
#include "shell/language.h"
#include "shell_fixture.h"

namespace shell::testing {
namespace {

// A canvas with a text, an image and the language panel; the button object carries the
// language button's component.
Json language_scene(bool reset = false) {
  // The title starts as "?" and the logo without a sprite, so whatever the tests read later was
  // put there by the language components. The button sits below the panel, and the tests reach it
  // even when the panel is hidden.
  return scene_of({obj(1, "Canvas", {{{"type", "Canvas"}}},
                       {{"children",
                         {obj(2, "Title", {{{"type", "RectTransform"}}, {{"type", "Text"}, {"text", "?"}},
                                           {{"type", "TextChangeLanguage"}, {"_textSpanish", "¡Hola, niños! ¿Jugamos?"},
                                            {"_textEnglish", "Hello, kids! Shall we play?"}}}),
                          obj(3, "Logo", {{{"type", "RectTransform"}}, {{"type", "Image"}},
                                          {{"type", "ImageChangeLanguage"}, {"_spriteSpanish", "textures/es.png"},
                                           {"_spriteEnglish", "textures/en.png"}}}),
                          obj(4, "Panel", {{{"type", "RectTransform"}}, {{"type", "PanelChangeLanguage"}, {"_resetLanguage", reset}}},
                              {{"children", {obj(5, "English", {{{"type", "ButtonChangeLanguage"}}})}}})}}})});
}

struct LanguageTest : ShellTest {
  void SetUp() override {
    ShellTest::SetUp();
    // 16 bytes are 2 x 2 pixels of four channels, all at 255. The pictures are real files because
    // the sprites are loaded by path from the asset root.
    std::vector<uint8_t> px(16, 255);
    fs::create_directories(root / "textures");
    for (const char* file : {"textures/es.png", "textures/en.png"}) {
      auto written = engine::write_png(root / file, 2, 2, px.data());
      ASSERT_TRUE(written) << written.error();
    }
  }
  std::string title() { return component<engine::Text>("Canvas/Title")->text; }
  // An absent sprite reads as an empty name, so a comparison with a file name fails cleanly
  // instead of following a null pointer.
  std::string logo() {
    auto& s = component<engine::Image>("Canvas/Logo")->sprite;
    return s ? s->asset_name : "";
  }
  bool panel_shown() { return object("Canvas/Panel")->active_self(); }
  ButtonChangeLanguage* button() { return component<ButtonChangeLanguage>("Canvas/Panel/English"); }
};

TEST_F(LanguageTest, SetLanguageStoresEnglishForAnythingButTheExactSpanishName) {
  scenes({{"Menu", language_scene()}});
  start("Menu");
  // The comparison is exact: other capitals, the accented word and a leading blank all fall to
  // English. An empty name does too, so SetLanguage cannot be used to return to "nothing chosen".
  const std::pair<std::string, std::string> cases[] = {{"English", "English"}, {"Spanish", "Spanish"},
                                                       {"english", "English"}, {"", "English"},
                                                       {"SPANISH", "English"}, {"Español", "English"},
                                                       {" Spanish", "English"}};
  for (const auto& [given, stored] : cases) {
    button()->SetLanguage(given);
    EXPECT_EQ(engine->prefs().get_string("Language"), stored) << "\"" << given << "\"";
    EXPECT_EQ(button()->LoadLanguage(), stored);
  }
}

TEST_F(LanguageTest, WithNothingStoredTextsAndImagesShowSpanishAndThePanelAsks) {
  scenes({{"Menu", language_scene()}});
  start("Menu");
  // An empty result means that no choice is stored. The panel relies on telling this apart from
  // Spanish, even though the texts look the same in both cases.
  EXPECT_EQ(button()->LoadLanguage(), "");
  EXPECT_EQ(title(), "¡Hola, niños! ¿Jugamos?");
  EXPECT_EQ(logo(), "textures/es.png");
  EXPECT_TRUE(panel_shown());
}

// Reading leans the other way from writing. SetLanguage("english") stores "English", but a raw
// "english" already in the preferences is shown as Spanish, because only the exact name "English"
// selects the English versions.
TEST_F(LanguageTest, StoredChoiceDecidesAtCreationAndOddValuesShowSpanish) {
  struct Case {
    const char* stored;
    const char* text;
    const char* image;
  };
  for (const Case c : {Case{"English", "Hello, kids! Shall we play?", "textures/en.png"},
                       Case{"Spanish", "¡Hola, niños! ¿Jugamos?", "textures/es.png"},
                       Case{"english", "¡Hola, niños! ¿Jugamos?", "textures/es.png"},
                       Case{"Klingon", "¡Hola, niños! ¿Jugamos?", "textures/es.png"}}) {
    SCOPED_TRACE(c.stored);
    reset();
    scenes({{"Menu", language_scene()}});
    // Written straight to the preferences, since SetLanguage would turn the odd values into
    // "English". It has to happen before start(), as the components read the choice when they are
    // created.
    engine->prefs().set_string("Language", c.stored);
    start("Menu");
    EXPECT_EQ(title(), c.text);
    EXPECT_EQ(logo(), c.image);
    EXPECT_FALSE(panel_shown()) << "a stored value, even an odd one, hides the panel";
  }
}

TEST_F(LanguageTest, ChangingTheLanguageShowsAfterTheReloadNotBefore) {
  // The reloaded scene starts its timers again: the splash timer runs from the reload.
  Json scene = language_scene();
  // The timer waits 5 s and then loads "MainMenu", which shows from outside whether the reload
  // really created the components anew.
  scene["objects"].push_back(obj(9, "Timer", {{{"type", "SplashController"}}}));
  scenes({{"Menu", scene}, {"MainMenu", scene_of(Json::array())}});
  start("Menu");
  frames(150);  // 3 s into the first run of the scene
  button()->SetLanguage("English");
  EXPECT_EQ(title(), "¡Hola, niños! ¿Jugamos?") << "components apply the language only when created";
  button()->LoadScene();
  frames(1);
  EXPECT_EQ(log_lines_with("Menu").front(), "Menu");
  EXPECT_EQ(scene_events(), (std::vector<std::string>{"Menu", "Menu"}));
  EXPECT_EQ(title(), "Hello, kids! Shall we play?");
  EXPECT_EQ(logo(), "textures/en.png");
  EXPECT_FALSE(panel_shown());
  // A timer left over from the first run would have fired at 5 s, about 2 s after the reload, and
  // changed the scene by now. The 60 frames that follow bring the new timer to 5.2 s, past its
  // end.
  frames(200);  // 4 s after the reload, 7 s after the first load
  EXPECT_EQ(engine->active_scene_name(), "Menu");
  frames(60);
  EXPECT_EQ(engine->active_scene_name(), "MainMenu");

  // Spanish chosen: Spanish texts, the panel stays hidden from then on.
  start("Menu");
  // "English" is still stored from above, so this also covers replacing one choice with the other.
  button()->SetLanguage("Spanish");
  button()->LoadScene();
  frames(1);
  EXPECT_EQ(title(), "¡Hola, niños! ¿Jugamos?");
  EXPECT_FALSE(panel_shown());
}

TEST_F(LanguageTest, AResettingPanelErasesTheChoiceEachTimeAndNeverHides) {
  scenes({{"Menu", language_scene(/*reset=*/true)}});
  engine->prefs().set_string("Language", "English");
  // An unrelated key, there to show that the panel clears the whole store and not just the
  // language.
  engine->prefs().set_string("Other", "x");
  start("Menu");
  EXPECT_TRUE(panel_shown());
  EXPECT_FALSE(engine->prefs().has_key("Other")) << "every preference goes";
  // The new choice is stored, but the reload creates the panel again and that erases it. The panel
  // is therefore shown once more and the stored language is empty.
  button()->SetLanguage("English");
  button()->LoadScene();
  frames(1);
  EXPECT_TRUE(panel_shown());
  EXPECT_EQ(engine->prefs().get_string("Language"), "");
}

TEST_F(LanguageTest, MissingTextImageOrSpriteDoesNothingAndSaysWhereOnce) {
  // "Bare" carries both language components but neither a Text nor an Image for them to change.
  // "Logo" has its Image, but its Spanish picture does not exist.
  scenes({{"Menu", scene_of({obj(1, "Canvas", {{{"type", "Canvas"}}},
                                 {{"children",
                                   {obj(2, "Bare", {{{"type", "RectTransform"}}, {{"type", "TextChangeLanguage"}, {"_textSpanish", "a"}},
                                                    {{"type", "ImageChangeLanguage"}}}),
                                    obj(3, "Logo", {{{"type", "RectTransform"}}, {{"type", "Image"}},
                                                    {{"type", "ImageChangeLanguage"}, {"_spriteSpanish", "textures/missing.png"},
                                                     {"_spriteEnglish", "textures/en.png"}}})}}})})}});
  start("Menu");
  EXPECT_EQ(log_lines_with("Bare/TextChangeLanguage/textUI").size(), 1u);
  EXPECT_EQ(log_lines_with("Bare/ImageChangeLanguage/imageUI").size(), 1u);
  auto missing = log_lines_with("textures/missing.png");
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_NE(missing[0].find("scenes/Menu.json: Canvas/Logo/ImageChangeLanguage/_spriteSpanish"), std::string::npos) << missing[0];
  // No language is stored, so Spanish applies. The English picture exists and must not be used in
  // its place.
  EXPECT_EQ(component<engine::Image>("Canvas/Logo")->sprite, nullptr) << "the missing Spanish sprite shows nothing";
  frames(5);
}

TEST_F(LanguageTest, TheChoiceLivesInThePreferencesFileAcrossRuns) {
  const fs::path file = root / "config/dinoar/prefs.json";
  scenes({{"Menu", language_scene()}});
  // The preferences are replaced before the scene starts, so the components read this file from
  // their creation on.
  engine->set_prefs(std::make_unique<engine::Prefs>(file));
  start("Menu");
  button()->SetLanguage("English");
  // Checked while the first engine is still alive, so a store that wrote only on destruction would
  // fail here.
  ASSERT_TRUE(fs::exists(file)) << "written at once, not at exit";

  // The next run.
  engine = nullptr;
  // The first engine is destroyed before this one is built, so the choice can reach the second run
  // only through the file. The UI system and the preferences must be set up again, because the new
  // engine has neither from this test's first run.
  engine::EngineConfig cfg;
  cfg.asset_roots = {root};
  engine = std::make_unique<engine::Engine>(cfg);
  engine->add_system(std::make_unique<engine::UiSystem>());
  engine->set_prefs(std::make_unique<engine::Prefs>(file));
  scenes({{"Menu", language_scene()}});
  start("Menu");
  EXPECT_EQ(title(), "Hello, kids! Shall we play?");
  EXPECT_FALSE(panel_shown());
}

TEST_F(LanguageTest, ADamagedPreferencesFileMeansNoChoiceAndIsReplacedOnTheNextWrite) {
  const fs::path file = root / "prefs.json";
  write("prefs.json", std::string("{\"Language\": \"Eng"));  // cut short
  std::vector<std::string> logged;
  // The callback collects the messages of the preferences themselves, so the single complaint
  // about the damaged file can be counted.
  engine->set_prefs(std::make_unique<engine::Prefs>(file, [&](const std::string& l) { logged.push_back(l); }));
  scenes({{"Menu", language_scene()}});
  start("Menu");
  EXPECT_TRUE(panel_shown());
  EXPECT_EQ(title(), "¡Hola, niños! ¿Jugamos?");
  EXPECT_EQ(logged.size(), 1u);
  fs::path aside = file;
  // Appending to a path adds no separator, so the name becomes "prefs.json.damaged" in the same
  // folder.
  aside += ".damaged";
  EXPECT_TRUE(fs::exists(aside)) << "the old file is kept beside";
  button()->SetLanguage("Spanish");
  // A second object reads the file afresh, which proves that the choice reached the disk and not
  // just the memory of the first.
  engine::Prefs reread(file);
  EXPECT_EQ(reread.get_string("Language"), "Spanish");
}

}  // namespace
}  // namespace shell::testing

/*
 * Stores the chosen language by name in the preferences and picks Spanish or English content from
 * it. Images and texts read the choice once, in awake, so SetLanguage alone changes nothing
 * already on screen; LoadScene must follow it to create the components again. When reading,
 * anything but the exact English name, an absent choice included, selects Spanish.
 */
#include "shell/language.h"

#include "engine/engine.h"
#include "engine/reflect.h"
#include "shell/report.h"

namespace shell {

const char* language_name(Language l) { return l == Language::English ? "English" : "Spanish"; }

std::string stored_language(engine::Engine& e) { return e.prefs().get_string(kLanguageKey, ""); }

bool english_chosen(engine::Engine& e) { return stored_language(e) == language_name(Language::English); }

std::string ChangeLanguage::LoadLanguage() { return stored_language(engine()); }

// The argument is matched exactly, case included. A name that matches neither language, such as
// "french", is stored as "English", so this method writes one of the two known names whatever it
// is given.
void ChangeLanguage::SetLanguage(const std::string& language) {
  Language chosen = Language::English;
  if (language == language_name(Language::English)) chosen = Language::English;
  else if (language == language_name(Language::Spanish)) chosen = Language::Spanish;
  engine().prefs().set_string(kLanguageKey, language_name(chosen));
}

void ButtonChangeLanguage::LoadScene() {
  const std::string name = engine().active_scene_name();
  engine().log().line(name);
  engine().load_scene(name, field_place(*this, ""));
}

void ImageChangeLanguage::awake() {
  imageUI = game_object().get_component<engine::Image>();
  if (!imageUI) {
    report(*this, "imageUI", "the object has no Image; nothing is shown");
    return;
  }
  imageUI->sprite = LoadLanguage() == language_name(Language::English) ? _spriteEnglish : _spriteSpanish;
}

void PanelChangeLanguage::awake() {
  // The erase must come before the test below: with the flag set, the stored language then reads
  // as empty and the panel stays visible. It clears all preferences, not just the language.
  if (_resetLanguage) engine().prefs().erase_all();
  if (!LoadLanguage().empty()) game_object().set_active(false);
}

void TextChangeLanguage::awake() {
  textUI = game_object().get_component<engine::Text>();
  if (!textUI) {
    report(*this, "textUI", "the object has no Text; nothing is shown");
    return;
  }
  textUI->text = LoadLanguage() == language_name(Language::English) ? _textEnglish : _textSpanish;
}

namespace {

// SetLanguage is bound through the base class, so each language type offers it under the same
// name. The caller adds its own fields and methods to the returned builder before registering it.
template <class T>
engine::TypeBuilder<T> language_type(const char* name) {
  engine::TypeBuilder<T> b(name);
  b.method("SetLanguage", &ChangeLanguage::SetLanguage);
  return b;
}

}  // namespace

void register_language_types(engine::TypeRegistry& reg) {
  language_type<ChangeLanguage>("ChangeLanguage").add(reg);
  language_type<ButtonChangeLanguage>("ButtonChangeLanguage").method("LoadScene", &ButtonChangeLanguage::LoadScene).add(reg);
  language_type<ImageChangeLanguage>("ImageChangeLanguage")
      .lenient_field("_spriteSpanish", &ImageChangeLanguage::_spriteSpanish)
      .lenient_field("_spriteEnglish", &ImageChangeLanguage::_spriteEnglish)
      .read_only("imageUI", &ImageChangeLanguage::imageUI)
      .add(reg);
  language_type<PanelChangeLanguage>("PanelChangeLanguage")
      .field("_resetLanguage", &PanelChangeLanguage::_resetLanguage)
      .add(reg);
  language_type<TextChangeLanguage>("TextChangeLanguage")
      .field("_textSpanish", &TextChangeLanguage::_textSpanish)
      .field("_textEnglish", &TextChangeLanguage::_textEnglish)
      .read_only("textUI", &TextChangeLanguage::textUI)
      .add(reg);
}

}  // namespace shell

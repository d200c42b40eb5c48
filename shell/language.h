// Spanish and English: the stored choice, and texts, images and panels that follow it.
// Each picks its variant once, when it is created; a language button stores the new choice
// and reloads the scene so that everything is created anew in that language.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/assets.h"
#include "engine/component.h"
#include "engine/gui/ui.h"

namespace engine {
class TypeRegistry;
}

namespace shell {

enum class Language : int32_t { Spanish = 0, English = 1 };

// The preference that holds the chosen language's name ("Spanish" or "English").
inline constexpr const char* kLanguageKey = "Language";
const char* language_name(Language l);

// The stored language name, or "" when none has been chosen (any component may ask).
std::string stored_language(engine::Engine& e);
// True when the stored language is exactly "English"; everything else shows Spanish.
bool english_chosen(engine::Engine& e);

class ChangeLanguage : public engine::Component {
 public:
  std::string LoadLanguage();
  void SetLanguage(const std::string& language);
};

class ButtonChangeLanguage : public ChangeLanguage {
 public:
  // Reloads the active scene, so that the stored language shows.
  void LoadScene();
};

class ImageChangeLanguage : public ChangeLanguage {
 public:
  std::shared_ptr<engine::Texture> _spriteSpanish;
  std::shared_ptr<engine::Texture> _spriteEnglish;
  engine::Image* imageUI = nullptr;
  void awake() override;
};

// The first-run language panel: hides itself once a language has been chosen.
class PanelChangeLanguage : public ChangeLanguage {
 public:
  bool _resetLanguage = false;
  void awake() override;
};

class TextChangeLanguage : public ChangeLanguage {
 public:
  std::string _textSpanish;
  std::string _textEnglish;
  engine::Text* textUI = nullptr;
  void awake() override;
};

void register_language_types(engine::TypeRegistry& registry);

}  // namespace shell

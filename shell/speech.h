// Spoken versions of the help pages, the banner's messages and prompts, for children who cannot
// read yet. Each plays through an AudioSource on its own object; a new line cuts the last one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/audio/audio.h"
#include "engine/component.h"

namespace engine {
class TypeRegistry;
}

namespace shell {

class PanelHelp;
class Alert;

// Says the current help page when the help screen opens and each time a page turns into view;
// `Repeat` (the speaker button) says it again.
class HelpSpeaker : public engine::Component {
 public:
  PanelHelp* panel = nullptr;
  std::vector<std::shared_ptr<engine::AudioClip>> _clipsSpanish;  // one per page
  std::vector<std::shared_ptr<engine::AudioClip>> _clipsEnglish;

  void on_enable() override;
  void update() override;
  void Repeat();

 private:
  int spoken_page_ = -1;
};

// Says the banner's message when it slides in, and again when the message changes while it is
// shown: the clip of the longest text that the message begins with. A message that carries a
// name after its fixed part ("Photo saved: dinoar-20250101-101500.png") is said by that part.
class AlertVoice : public engine::Component {
 public:
  std::vector<std::string> _texts;
  std::vector<std::shared_ptr<engine::AudioClip>> _clips;  // one per text

  void awake() override;
  void update() override;
  // The index of the text that says `message`, or the number of texts when none does.
  size_t text_for(const std::string& message) const;

 private:
  Alert* alert_ = nullptr;
  bool was_shown_ = false;
  std::string last_message_;
};

// Says a prompt in the chosen language each time its object is shown.
class SpokenPrompt : public engine::Component {
 public:
  std::shared_ptr<engine::AudioClip> _clipSpanish;
  std::shared_ptr<engine::AudioClip> _clipEnglish;
  void on_enable() override;
  void Repeat();
};

// Plays `clip` on the AudioSource of `c`'s object, cutting what that source was saying.
void say(engine::Component& c, const std::shared_ptr<engine::AudioClip>& clip);

void register_speech_types(engine::TypeRegistry& registry);

}  // namespace shell

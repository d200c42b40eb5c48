/*
 * Chooses clips for help pages, banner messages and prompts, and plays them all through say().
 * HelpSpeaker and AlertVoice poll another component in update() and speak when its state differs
 * from what they remember, while SpokenPrompt speaks on being enabled. The language is looked up
 * at each utterance, so a new choice counts from the next one.
 */
#include "shell/speech.h"

#include "engine/engine.h"
#include "engine/reflect.h"
#include "shell/alert.h"
#include "shell/language.h"
#include "shell/panel_help.h"
#include "shell/report.h"

namespace shell {

void say(engine::Component& c, const std::shared_ptr<engine::AudioClip>& clip) {
  if (!clip) return;
  auto* source = c.game_object().get_component<engine::AudioSource>();
  if (!source) {
    report(c, "", "no AudioSource on the object; nothing is said");
    return;
  }
  source->stop();
  source->loop = false;
  source->clip = clip;
  source->play();
}

// ---- help pages ----

void HelpSpeaker::on_enable() {
  spoken_page_ = -1;  // a reopened help screen says its page again
}

void HelpSpeaker::update() {
  if (!panel) return;
  if (panel->_currentIndicator != spoken_page_) Repeat();
}

void HelpSpeaker::Repeat() {
  if (!panel) return;
  // Recorded before the clip lookup, so a page without a clip is tried once and not again in each
  // frame.
  spoken_page_ = panel->_currentIndicator;
  const auto& clips = english_chosen(engine()) ? _clipsEnglish : _clipsSpanish;
  if (spoken_page_ >= 0 && static_cast<size_t>(spoken_page_) < clips.size()) say(*this, clips[static_cast<size_t>(spoken_page_)]);
}

// ---- banner ----

void AlertVoice::awake() {
  alert_ = game_object().get_component<Alert>();
  if (!alert_) report(*this, "", "no Alert on the object; nothing is said");
  if (_texts.size() != _clips.size()) report(*this, "_clips", "one clip per text is expected");
}

size_t AlertVoice::text_for(const std::string& message) const {
  size_t best = _texts.size();
  for (size_t i = 0; i < _texts.size(); ++i) {
    const std::string& t = _texts[i];
    // rfind from position 0 can only match at the start, so this is a prefix test. "Saved:
    // big-picture.png" begins with both "Saved: " and "Saved: big", and the longer text wins; of
    // two equal texts the first stays.
    if (!t.empty() && message.rfind(t, 0) == 0 && (best == _texts.size() || t.size() > _texts[best].size())) best = i;
  }
  return best;
}

void AlertVoice::update() {
  if (!alert_) return;
  const bool shown = alert_->_currentStatus == Alert::Status::SHOWN;
  const std::string message = alert_->_text ? alert_->_text->text : std::string{};
  if (shown && (!was_shown_ || message != last_message_))
    if (const size_t i = text_for(message); i < _clips.size()) say(*this, _clips[i]);
  // Both values are remembered while the banner is hidden too, so showing the same message after a
  // hide counts as new.
  was_shown_ = shown;
  last_message_ = message;
}

// ---- prompts ----

void SpokenPrompt::on_enable() { Repeat(); }

void SpokenPrompt::Repeat() { say(*this, english_chosen(engine()) ? _clipEnglish : _clipSpanish); }

void register_speech_types(engine::TypeRegistry& reg) {
  using engine::TypeBuilder;
  TypeBuilder<HelpSpeaker>("HelpSpeaker")
      .lenient_field("panel", &HelpSpeaker::panel)
      .lenient_field("_clipsSpanish", &HelpSpeaker::_clipsSpanish)
      .lenient_field("_clipsEnglish", &HelpSpeaker::_clipsEnglish)
      .method("Repeat", &HelpSpeaker::Repeat)
      .add(reg);
  TypeBuilder<AlertVoice>("AlertVoice")
      .field("_texts", &AlertVoice::_texts)
      .lenient_field("_clips", &AlertVoice::_clips)
      .add(reg);
  TypeBuilder<SpokenPrompt>("SpokenPrompt")
      .lenient_field("_clipSpanish", &SpokenPrompt::_clipSpanish)
      .lenient_field("_clipEnglish", &SpokenPrompt::_clipEnglish)
      .method("Repeat", &SpokenPrompt::Repeat)
      .add(reg);
}

}  // namespace shell

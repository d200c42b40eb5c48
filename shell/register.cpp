/*
 * Runs the registration function of each shell area on one registry; a new area needs its call in
 * the overload that takes a registry, since the one without arguments only forwards the global
 * registry to it.
 */
#include "shell/register.h"

#include "engine/reflect.h"
#include "shell/alert.h"
#include "shell/language.h"
#include "shell/lector_status.h"
#include "shell/light_beams.h"
#include "shell/panel_help.h"
#include "shell/scene_flow.h"
#include "shell/screen_fit.h"
#include "shell/speech.h"

namespace shell {

void register_shell_types(engine::TypeRegistry& reg) {
  register_scene_flow_types(reg);
  register_language_types(reg);
  register_panel_help_types(reg);
  register_alert_types(reg);
  register_light_beam_types(reg);
  register_speech_types(reg);
  register_lector_status_types(reg);
  register_screen_fit_types(reg);
}

void register_shell_types() { register_shell_types(engine::TypeRegistry::global()); }

}  // namespace shell

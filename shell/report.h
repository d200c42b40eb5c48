// Log lines of the shell's components name the place of the bad data: scene, object, field.
#pragma once

#include <string>
#include <string_view>

#include "engine/component.h"

namespace shell {

// "MainMenu: Canvas/Play/ButtonChangeScene/_sceneName": the scene, the object's path, the
// component's type and the field.
std::string field_place(const engine::Component& c, std::string_view field);
// Writes "<place>: <what>" to the runtime's log.
void report(const engine::Component& c, std::string_view field, const std::string& what);

}  // namespace shell

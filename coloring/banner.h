// The scene's message banner, reached as the scene holds it: the first active component of
// type "Alert", through its reflected ShowAlert and HiddeAlert. The coloring components tell
// the user things through it without sharing code with the shell.
#pragma once

#include <string>

namespace engine {
class Engine;
}

namespace coloring {

// Shows `message` until hidden; false when the scene has no banner.
bool show_banner(engine::Engine& e, const std::string& message);
void hide_banner(engine::Engine& e);
// The chosen language's text: English only when the preference "Language" is "English".
const std::string& in_language(engine::Engine& e, const std::string& spanish, const std::string& english);

}  // namespace coloring

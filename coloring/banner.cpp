/*
 * Looks the banner up in the current scene on each call, keeping no pointer between calls, and
 * drives it by message name. Without a scene or a usable banner, showing returns false and hiding
 * does nothing.
 */
#include "coloring/banner.h"

#include "engine/engine.h"

namespace coloring {

namespace {

engine::Component* banner(engine::Engine& e) {
  engine::Component* found = nullptr;
  if (engine::Scene* s = e.scene())
    s->for_each_object([&](engine::GameObject& o) {
      // The walk continues after a match, so this test keeps the first one.
      if (found || !o.active_in_hierarchy()) return;
      if (engine::Component* c = o.get_component("Alert"); c && c->enabled()) found = c;
    });
  return found;
}

}  // namespace

bool show_banner(engine::Engine& e, const std::string& message) {
  engine::Component* b = banner(e);
  return b && b->send_message("ShowAlert", message);
}

void hide_banner(engine::Engine& e) {
  if (engine::Component* b = banner(e)) b->send_message("HiddeAlert");
}

const std::string& in_language(engine::Engine& e, const std::string& spanish, const std::string& english) {
  return e.prefs().get_string("Language", "Spanish") == "English" ? english : spanish;
}

}  // namespace coloring

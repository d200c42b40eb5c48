/*
 * Builds the text that locates a component and writes log lines starting with it. Parts that are
 * absent, such as scene, object or field, are left out, and a component without an engine logs
 * nothing.
 */
#include "shell/report.h"

#include "engine/engine.h"

namespace shell {

std::string field_place(const engine::Component& c, std::string_view field) {
  std::string place;
  if (c.object() && c.game_object().scene()) place = c.game_object().scene()->name + ": ";
  if (c.object()) place += c.game_object().path() + "/";
  place += c.type_name().empty() ? std::string("component") : c.type_name();
  if (!field.empty()) {
    place += "/";
    place += field;
  }
  return place;
}

void report(const engine::Component& c, std::string_view field, const std::string& what) {
  if (c.has_engine()) c.engine().log().line(field_place(c, field) + ": " + what);
}

}  // namespace shell

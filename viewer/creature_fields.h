// Reading and writing a creature's public settings through its registered field table.
// The viewer reaches creatures only this way: by field name on a component fetched by its
// class name, so it never depends on a creature class.
#pragma once

#include <string>
#include <string_view>

#include "engine/component.h"

namespace viewer {

// Each read leaves `out` unchanged when the component has no such field or the value has
// another type; true when it read the value.
bool read_field(const engine::Component& c, std::string_view field, bool& out);
bool read_field(const engine::Component& c, std::string_view field, int& out);
bool read_field(const engine::Component& c, std::string_view field, float& out);
bool read_field(const engine::Component& c, std::string_view field, std::string& out);

// A field that is missing, read-only or refuses the value is left as it was; true when written.
bool write_field(engine::Component& c, std::string_view field, bool value);
bool write_field(engine::Component& c, std::string_view field, int value);
bool write_field(engine::Component& c, std::string_view field, float value);

}  // namespace viewer

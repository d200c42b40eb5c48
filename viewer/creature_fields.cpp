/*
 * Moves single values between the viewer and a component as JSON, found by name in the component's
 * type table. The typed overloads go through get and set, which both start at find_field, so a
 * missing type, field or accessor ends as false. Nothing is cached: each call repeats the lookup.
 */
#include "viewer/creature_fields.h"

#include <optional>

#include "engine/reflect.h"

namespace viewer {
namespace {

const engine::FieldInfo* find_field(const engine::Component& c, std::string_view name) {
  const engine::TypeInfo* type = c.type_info();
  return type ? type->field(name) : nullptr;
}

std::optional<engine::Json> get(const engine::Component& c, std::string_view name) {
  const engine::FieldInfo* f = find_field(c, name);
  if (!f || !f->get) return std::nullopt;
  return f->get(c);
}

bool set(engine::Component& c, std::string_view name, const engine::Json& value) {
  const engine::FieldInfo* f = find_field(c, name);
  if (!f || f->read_only || !f->set) return false;
  // An empty result from the setter means success; anything else counts as a refusal, and its
  // content is dropped.
  return f->set(c, value, engine::LoadContext{}).empty();
}

}  // namespace

bool read_field(const engine::Component& c, std::string_view field, bool& out) {
  auto j = get(c, field);
  if (!j || !j->is_boolean()) return false;
  out = j->get<bool>();
  return true;
}

bool read_field(const engine::Component& c, std::string_view field, int& out) {
  auto j = get(c, field);
  // Integers only: a stored 2.0 is rejected, not truncated to 2.
  if (!j || !j->is_number_integer()) return false;
  out = j->get<int>();
  return true;
}

bool read_field(const engine::Component& c, std::string_view field, float& out) {
  auto j = get(c, field);
  // Whole numbers pass too, so a field holding 2 reads as 2.0f.
  if (!j || !j->is_number()) return false;
  out = j->get<float>();
  return true;
}

bool read_field(const engine::Component& c, std::string_view field, std::string& out) {
  auto j = get(c, field);
  if (!j || !j->is_string()) return false;
  out = j->get<std::string>();
  return true;
}

bool write_field(engine::Component& c, std::string_view field, bool value) { return set(c, field, value); }
bool write_field(engine::Component& c, std::string_view field, int value) { return set(c, field, value); }
bool write_field(engine::Component& c, std::string_view field, float value) { return set(c, field, value); }

}  // namespace viewer

#include "engine/reflect.h"

namespace engine {

GameObject* LoadContext::resolve(const Json& ref, std::string& error) const {
  int id = 0;
  std::string path;
  if (ref.is_string()) {
    if (!self) {
      error = "a path reference needs an owning object";
      return nullptr;
    }
    GameObject* o = self->find(ref.get<std::string>());
    if (!o) error = "\"" + self->name + "\" has no descendant \"" + ref.get<std::string>() + "\"";
    return o;
  }
  if (ref.is_number_integer()) {
    id = ref.get<int>();
  } else if (ref.is_object() && ref.contains("ref") && ref["ref"].is_number_integer()) {
    id = ref["ref"].get<int>();
    if (ref.contains("path")) {
      if (!ref["path"].is_string()) {
        error = "reference path must be a string";
        return nullptr;
      }
      path = ref["path"].get<std::string>();
    }
  } else {
    error = "expected a reference {\"ref\": id} or a path";
    return nullptr;
  }
  if (!objects) {
    error = "references cannot be resolved here";
    return nullptr;
  }
  auto it = objects->find(id);
  if (it == objects->end()) {
    error = "no object with id " + std::to_string(id);
    return nullptr;
  }
  GameObject* o = it->second;
  if (!path.empty()) {
    o = o->find(path);
    if (!o) error = "object " + std::to_string(id) + " has no descendant \"" + path + "\"";
  }
  return o;
}

const FieldInfo* TypeInfo::field(std::string_view n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const MethodInfo* TypeInfo::method(std::string_view n) const {
  for (auto& m : methods)
    if (m.name == n) return &m;
  return nullptr;
}

TypeRegistry& TypeRegistry::global() {
  static TypeRegistry reg;
  return reg;
}

const TypeInfo& TypeRegistry::add(TypeInfo info) {
  auto p = std::make_unique<TypeInfo>(std::move(info));
  auto& slot = types_[p->name];
  if (slot) {
    // Keep the address stable for components created earlier: update in place.
    *slot = std::move(*p);
  } else {
    slot = std::move(p);
  }
  return *slot;
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : it->second.get();
}

std::unique_ptr<Component> TypeRegistry::create(std::string_view name) const {
  const TypeInfo* t = find(name);
  if (!t || !t->create) return nullptr;
  auto c = t->create();
  if (c) c->type_ = t;
  return c;
}

std::vector<std::string> TypeRegistry::names() const {
  std::vector<std::string> out;
  for (auto& [n, _] : types_) out.push_back(n);
  return out;
}

std::string list_index_label(size_t i) {
  // Built in steps: GCC 12 reports a false -Wrestrict for "[" + std::string at -O2.
  std::string s("[");
  s += std::to_string(i);
  s += ']';
  return s;
}

std::string floats_from_json(float* out, int n, const Json& j) {
  if (!j.is_array() || static_cast<int>(j.size()) != n) return "expected a list of " + std::to_string(n) + " numbers";
  for (int i = 0; i < n; ++i) {
    if (!j[i].is_number()) return "expected a list of " + std::to_string(n) + " numbers";
    out[i] = j[i].get<float>();
  }
  return {};
}

}  // namespace engine

/*
 * Connects JSON values with typed engine data. The registry maps type names to their fields,
 * methods and factories, and create stamps each new component with its registry entry. LoadContext
 * turns JSON references into objects, while the number readers and ValueRange::check report
 * problems as text, an empty string meaning success. Callers must look at that text before they
 * use the output value.
 */
#include "engine/reflect.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace engine {

// Two forms are accepted. A string is a path searched from self and needs no id table; an integer,
// or an object with an integer "ref", is looked up in objects, and an optional "path" then leads
// from that object to a descendant.
Result<GameObject*> LoadContext::resolve(const Json& ref) const {
  int id = 0;
  std::string path;
  if (ref.is_string()) {
    if (!self) return Error{"a path reference needs an owning object"};
    GameObject* o = self->find(ref.get<std::string>());
    if (!o) return Error{"\"" + self->name + "\" has no descendant \"" + ref.get<std::string>() + "\""};
    return o;
  }
  auto read_id = [&](const Json& j) {
    long long v = 0;
    std::string error = integer_from_json(v, j, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // The cast also runs after a failed read, but both callers return the error before id is used.
    id = static_cast<int>(v);
    return error;
  };
  if (ref.is_number_integer()) {
    if (auto error = read_id(ref); !error.empty()) return Error{error};
  } else if (ref.is_object() && ref.contains("ref") && ref["ref"].is_number_integer()) {
    if (auto error = read_id(ref["ref"]); !error.empty()) return Error{error};
    if (ref.contains("path")) {
      if (!ref["path"].is_string()) return Error{"reference path must be a string"};
      path = ref["path"].get<std::string>();
    }
  } else {
    return Error{"expected a reference {\"ref\": id} or a path"};
  }
  if (!objects) return Error{"references cannot be resolved here"};
  auto it = objects->find(id);
  if (it == objects->end()) return Error{"no object with id " + std::to_string(id)};
  GameObject* o = it->second;
  if (path.empty()) return o;
  o = o->find(path);
  if (!o) return Error{"object " + std::to_string(id) + " has no descendant \"" + path + "\""};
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
  // A reference into the map: for a new name the slot is created empty, for a known one it holds
  // the entry to update.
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
  // The component keeps this raw pointer into the registry, which is why add must not move an
  // existing entry.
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
  // Numbers are gathered here first, so a bad element leaves out untouched: with [1, "x", 3]
  // nothing is copied. The buffer limits n to 16.
  float values[16];
  if (n > 16) return "too many numbers";
  for (int i = 0; i < n; ++i) {
    if (!j[i].is_number()) return "expected a list of " + std::to_string(n) + " numbers";
    std::string err = float_from_json(values[i], j[i]);
    if (!err.empty()) return list_index_label(static_cast<size_t>(i)) + ": " + err;
  }
  std::copy(values, values + n, out);
  return {};
}

std::string integer_from_json(long long& out, const Json& j, long long lo, long long hi) {
  const std::string wanted = "expected an integer in " + std::to_string(lo) + ".." + std::to_string(hi);
  if (j.is_number_unsigned()) {
    const auto u = j.get<unsigned long long>();
    if (u > static_cast<unsigned long long>(hi)) return wanted + ", got " + j.dump();
    out = static_cast<long long>(u);
    return {};
  }
  if (j.is_number_integer()) {
    const auto v = j.get<long long>();
    if (v < lo || v > hi) return wanted + ", got " + j.dump();
    out = v;
    return {};
  }
  if (j.is_number_float()) {
    const double d = j.get<double>();
    // A float without a fraction counts as an integer: 3.0 gives 3, while 3.5 is refused.
    if (d != std::floor(d)) return "expected an integer, got " + j.dump();
    if (d < static_cast<double>(lo) || d > static_cast<double>(hi)) return wanted + ", got " + j.dump();
    out = static_cast<long long>(d);
    return {};
  }
  return "expected an integer";
}

std::string float_from_json(float& out, const Json& j) {
  if (!j.is_number()) return "expected a number";
  const double d = j.get<double>();
  // Written as a negated comparison so that NaN is refused along with values that are too large,
  // such as 1e39.
  if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max())))
    return j.dump() + " is beyond the range of a float";
  out = static_cast<float>(d);
  return {};
}

static std::string bound_text(const ValueRange& r) {
  auto num = [](double v) {
    std::ostringstream s;
    s << v;
    return s.str();
  };
  // Limits at or beyond 1e300 in size count as absent and are not printed: an open low of 0 with
  // no upper limit reads "> 0", closed limits 0 and 1 read "in [0, 1]".
  const bool has_lo = r.lo > -1e300, has_hi = r.hi < 1e300;
  if (has_lo && has_hi)
    return std::string("in ") + (r.lo_open ? "(" : "[") + num(r.lo) + ", " + num(r.hi) + (r.hi_open ? ")" : "]");
  if (has_lo) return std::string(r.lo_open ? "> " : ">= ") + num(r.lo);
  return std::string(r.hi_open ? "< " : "<= ") + num(r.hi);
}

// Only numbers, and numbers directly inside a list, are tested; other values pass, their type
// being no concern here. The first misfit is reported with its index: [0.5, 2] against closed
// limits 0 and 1 gives "[1]: expected a number in [0, 1], got 2".
std::string ValueRange::check(const Json& value) const {
  auto fits = [&](double v) {
    return (lo_open ? v > lo : v >= lo) && (hi_open ? v < hi : v <= hi);
  };
  auto bad = [&](const Json& n) { return "expected a number " + bound_text(*this) + ", got " + n.dump(); };
  if (value.is_number()) return fits(value.get<double>()) ? std::string{} : bad(value);
  if (value.is_array())
    for (size_t i = 0; i < value.size(); ++i)
      if (value[i].is_number() && !fits(value[i].get<double>())) return list_index_label(i) + ": " + bad(value[i]);
  return {};
}

}  // namespace engine

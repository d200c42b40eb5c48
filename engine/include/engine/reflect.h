// Small reflection table per component type: its scene fields and callable methods.
// The same table serves scene loading, `dinoar sim --trace` and `--input` "set" entries.
#pragma once

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets.h"
#include "engine/component.h"

namespace engine {

using Json = nlohmann::json;

// What a field setter needs beyond the value: other objects by scene id, assets.
// A reference is {"ref": id} (an object of the scene file), {"ref": id, "path": "child/path"}
// (a descendant of it), or a plain "child/path" string: a descendant of the object that holds
// the component (prefab fragments refer to their own model this way).
struct LoadContext {
  std::unordered_map<int, GameObject*>* objects = nullptr;
  AssetStore* assets = nullptr;
  GameObject* self = nullptr;
  // Lenient fields report what they could not find here instead of failing (may be null).
  std::vector<std::string>* warnings = nullptr;
  Result<GameObject*> resolve(const Json& ref) const;
  void warn(std::string text) const {
    if (warnings) warnings->push_back(std::move(text));
  }
};

struct FieldInfo {
  std::string name;
  bool read_only = false;  // shown by traces, never set from scene data
  std::function<Json(const Component&)> get;
  // Returns an empty string on success, else what is wrong with the value.
  std::function<std::string(Component&, const Json&, const LoadContext&)> set;
};

struct MethodInfo {
  std::string name;
  std::function<void(Component&, const std::string& arg)> call;
};

struct TypeInfo {
  std::string name;
  std::function<std::unique_ptr<Component>()> create;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  const FieldInfo* field(std::string_view n) const;
  const MethodInfo* method(std::string_view n) const;
};

class TypeRegistry {
 public:
  static TypeRegistry& global();
  const TypeInfo& add(TypeInfo info);  // replaces an earlier type of that name
  const TypeInfo* find(std::string_view name) const;
  // Creates a component of a registered type, tagged with its TypeInfo; nullptr when unknown.
  std::unique_ptr<Component> create(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> types_;
};

// ---- value codecs: C++ field type <-> JSON ----
// Numbers are checked as written: 4294967304 is not an int, 1e39 is not a float.

// A whole number within [lo, hi] (a float with no fraction counts); else what is wrong.
std::string integer_from_json(long long& out, const Json& j, long long lo, long long hi);
// A number that a float holds without becoming infinite.
std::string float_from_json(float& out, const Json& j);

// Allowed values of a numeric field, each element of a vector alike.
struct ValueRange {
  double lo = -1e300, hi = 1e300;
  bool lo_open = false, hi_open = false;
  static ValueRange at_least(double lo) { return {lo, 1e300, false, false}; }
  static ValueRange above(double lo) { return {lo, 1e300, true, false}; }
  static ValueRange open(double lo, double hi) { return {lo, hi, true, true}; }
  // Empty when every number fits, else "expected ..., got ...".
  std::string check(const Json& value) const;
};

template <class V, class = void>
struct Codec;

template <>
struct Codec<bool> {
  static Json to_json(bool v) { return v; }
  static std::string from_json(bool& v, const Json& j, const LoadContext&) {
    if (!j.is_boolean()) return "expected true or false";
    v = j.get<bool>();
    return {};
  }
};
template <class V>
struct Codec<V, std::enable_if_t<std::is_integral_v<V> && !std::is_same_v<V, bool>>> {
  static Json to_json(V v) { return v; }
  static std::string from_json(V& v, const Json& j, const LoadContext&) {
    long long n = 0;
    constexpr long long hi = std::numeric_limits<V>::max() > static_cast<unsigned long long>(std::numeric_limits<long long>::max())
                                 ? std::numeric_limits<long long>::max()
                                 : static_cast<long long>(std::numeric_limits<V>::max());
    std::string err = integer_from_json(n, j, static_cast<long long>(std::numeric_limits<V>::min()), hi);
    if (err.empty()) v = static_cast<V>(n);
    return err;
  }
};
template <class V>
struct Codec<V, std::enable_if_t<std::is_enum_v<V>>> {
  static Json to_json(V v) { return static_cast<int>(v); }
  static std::string from_json(V& v, const Json& j, const LoadContext&) {
    if (!j.is_number_integer()) return "expected an integer enumeration value";
    long long n = 0;
    std::string err = integer_from_json(n, j, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (err.empty()) v = static_cast<V>(n);
    return err;
  }
};
template <class V>
struct Codec<V, std::enable_if_t<std::is_floating_point_v<V>>> {
  static Json to_json(V v) { return v; }
  static std::string from_json(V& v, const Json& j, const LoadContext&) {
    if constexpr (std::is_same_v<V, float>) {
      return float_from_json(v, j);
    } else {
      if (!j.is_number()) return "expected a number";
      v = j.get<V>();
      return {};
    }
  }
};
template <>
struct Codec<std::string> {
  static Json to_json(const std::string& v) { return v; }
  static std::string from_json(std::string& v, const Json& j, const LoadContext&) {
    if (!j.is_string()) return "expected a string";
    v = j.get<std::string>();
    return {};
  }
};

std::string floats_from_json(float* out, int n, const Json& j);
// "[i]", the place of a list entry in error texts.
std::string list_index_label(size_t i);
template <>
struct Codec<Vec2> {
  static Json to_json(Vec2 v) { return Json::array({v.x, v.y}); }
  static std::string from_json(Vec2& v, const Json& j, const LoadContext&) { return floats_from_json(&v.x, 2, j); }
};
template <>
struct Codec<Vec3> {
  static Json to_json(Vec3 v) { return Json::array({v.x, v.y, v.z}); }
  static std::string from_json(Vec3& v, const Json& j, const LoadContext&) { return floats_from_json(&v.x, 3, j); }
};
template <>
struct Codec<Vec4> {
  static Json to_json(Vec4 v) { return Json::array({v.x, v.y, v.z, v.w}); }
  static std::string from_json(Vec4& v, const Json& j, const LoadContext&) { return floats_from_json(&v.x, 4, j); }
};
template <>
struct Codec<Quat> {
  static Json to_json(Quat v) { return Json::array({v.x, v.y, v.z, v.w}); }
  static std::string from_json(Quat& v, const Json& j, const LoadContext&) { return floats_from_json(&v.x, 4, j); }
};
template <>
struct Codec<Color> {
  static Json to_json(Color v) { return Json::array({v.r, v.g, v.b, v.a}); }
  static std::string from_json(Color& v, const Json& j, const LoadContext&) {
    if (j.is_array() && j.size() == 3) return floats_from_json(&v.r, 3, j);
    return floats_from_json(&v.r, 4, j);
  }
};
template <>
struct Codec<Rect> {
  static Json to_json(Rect v) { return Json::array({v.x, v.y, v.w, v.h}); }
  static std::string from_json(Rect& v, const Json& j, const LoadContext&) { return floats_from_json(&v.x, 4, j); }
};

// Reference to another object: {"ref": id} or {"ref": id, "path": "child/path"}; null clears.
template <>
struct Codec<GameObject*> {
  static Json to_json(const GameObject* v) { return v ? Json{{"ref", v->id()}, {"name", v->path()}} : Json(nullptr); }
  static std::string from_json(GameObject*& v, const Json& j, const LoadContext& ctx) {
    if (j.is_null()) { v = nullptr; return {}; }
    auto o = ctx.resolve(j);
    v = o.value_or(nullptr);
    return o.error();
  }
};
// Reference to a component of another object: the same reference; the object's first component of type T.
template <class T>
struct Codec<T*, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static Json to_json(const T* v) {
    return v ? Json{{"ref", v->game_object().id()}, {"name", v->game_object().path()}} : Json(nullptr);
  }
  static std::string from_json(T*& v, const Json& j, const LoadContext& ctx) {
    if (j.is_null()) { v = nullptr; return {}; }
    auto o = ctx.resolve(j);
    if (!o) return o.error();
    v = (*o)->get_component<T>();
    return v ? std::string{} : "the referenced object has no component of the expected type";
  }
};
// Asset by path below the asset root; null clears.
template <class T>
struct Codec<std::shared_ptr<T>, std::enable_if_t<AssetStore::is_asset<T>>> {
  static Json to_json(const std::shared_ptr<T>& v) { return v ? Json(v->asset_name) : Json(nullptr); }
  static std::string from_json(std::shared_ptr<T>& v, const Json& j, const LoadContext& ctx) {
    if (j.is_null()) { v.reset(); return {}; }
    if (!j.is_string()) return "expected an asset path";
    if (!ctx.assets) return "no asset store";
    auto a = ctx.assets->load<T>(j.get<std::string>());
    if (!a) return a.error();
    v = std::move(*a);
    return {};
  }
};
template <class V>
struct Codec<std::vector<V>> {
  static Json to_json(const std::vector<V>& v) {
    Json a = Json::array();
    for (const auto& e : v) a.push_back(Codec<V>::to_json(e));
    return a;
  }
  static std::string from_json(std::vector<V>& v, const Json& j, const LoadContext& ctx) {
    if (!j.is_array()) return "expected a list";
    std::vector<V> out(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      std::string err = Codec<V>::from_json(out[i], j[i], ctx);
      if (!err.empty()) {
        std::string where = list_index_label(i);
        where += ": ";
        where += err;
        return where;
      }
    }
    v = std::move(out);
    return {};
  }
};

// ---- lenient references and assets ----
// A scene field that tolerates what cannot be found: a missing asset, object or component leaves
// the field (or the list entry) empty and adds a warning to the load context; a value of the
// wrong shape (a number where a path belongs) still fails the load.

// True when `j` has the shape of a reference or an asset path (whether or not it resolves).
inline bool reference_shaped(const Json& j) {
  return j.is_null() || j.is_string() || j.is_number_integer() || (j.is_object() && j.contains("ref"));
}

template <class V>
struct LenientCodec {
  static std::string from_json(V& v, const Json& j, const LoadContext& ctx) {
    std::string err = Codec<V>::from_json(v, j, ctx);
    if (err.empty()) return {};
    if (!reference_shaped(j)) return err;
    v = V{};
    ctx.warn(err + " (left empty)");
    return {};
  }
};
template <class V>
struct LenientCodec<std::vector<V>> {
  static std::string from_json(std::vector<V>& v, const Json& j, const LoadContext& ctx) {
    if (!j.is_array()) return "expected a list";
    std::vector<V> out(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      std::string err = Codec<V>::from_json(out[i], j[i], ctx);
      if (err.empty()) continue;
      std::string where = list_index_label(i) + ": ";
      if (!reference_shaped(j[i])) return where + err;
      out[i] = V{};
      ctx.warn(where + err + " (left empty)");
    }
    v = std::move(out);
    return {};
  }
};

// ---- builder: TypeBuilder<MyComp>("MyComp").field("speed", &MyComp::speed).method("Go", &MyComp::Go).add(); ----

template <class T>
class TypeBuilder {
 public:
  // Types without a default constructor give their own factory().
  explicit TypeBuilder(std::string name) {
    info_.name = std::move(name);
    if constexpr (std::is_default_constructible_v<T>) info_.create = [] { return std::make_unique<T>(); };
  }
  TypeBuilder& factory(std::function<std::unique_ptr<Component>()> f) {
    info_.create = std::move(f);
    return *this;
  }
  // The field changes only when the whole value reads, and fits `range` when one is given.
  template <class V, class C>
  TypeBuilder& field(std::string name, V C::*member, std::optional<ValueRange> range = std::nullopt) {
    static_assert(std::is_base_of_v<C, T>);
    info_.fields.push_back(FieldInfo{std::move(name), false,
                                     [member](const Component& c) { return Codec<V>::to_json(static_cast<const T&>(c).*member); },
                                     [member, range](Component& c, const Json& j, const LoadContext& ctx) {
                                       V value = static_cast<T&>(c).*member;
                                       std::string err = Codec<V>::from_json(value, j, ctx);
                                       if (err.empty() && range) err = range->check(j);
                                       if (err.empty()) static_cast<T&>(c).*member = std::move(value);
                                       return err;
                                     }});
    return *this;
  }
  // A reference, asset or list of them that may name something missing: the load goes on with
  // the field (or entry) empty and a warning naming it (see LenientCodec).
  template <class V, class C>
  TypeBuilder& lenient_field(std::string name, V C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    info_.fields.push_back(FieldInfo{std::move(name), false,
                                     [member](const Component& c) { return Codec<V>::to_json(static_cast<const T&>(c).*member); },
                                     [member](Component& c, const Json& j, const LoadContext& ctx) {
                                       return LenientCodec<V>::from_json(static_cast<T&>(c).*member, j, ctx);
                                     }});
    return *this;
  }
  template <class V, class C>
  TypeBuilder& read_only(std::string name, V C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    info_.fields.push_back(FieldInfo{std::move(name), true,
                                     [member](const Component& c) { return Codec<V>::to_json(static_cast<const T&>(c).*member); },
                                     nullptr});
    return *this;
  }
  // Computed field: getter and optional setter.
  TypeBuilder& property(std::string name, std::function<Json(const T&)> get,
                        std::function<std::string(T&, const Json&, const LoadContext&)> set = nullptr) {
    FieldInfo f;
    f.name = std::move(name);
    f.read_only = !set;
    f.get = [get](const Component& c) { return get(static_cast<const T&>(c)); };
    if (set) f.set = [set](Component& c, const Json& j, const LoadContext& ctx) { return set(static_cast<T&>(c), j, ctx); };
    info_.fields.push_back(std::move(f));
    return *this;
  }
  template <class C>
  TypeBuilder& method(std::string name, void (C::*fn)()) {
    info_.methods.push_back({std::move(name), [fn](Component& c, const std::string&) { (static_cast<T&>(c).*fn)(); }});
    return *this;
  }
  template <class C>
  TypeBuilder& method(std::string name, void (C::*fn)(int)) {
    info_.methods.push_back({std::move(name), [fn](Component& c, const std::string& a) {
                               (static_cast<T&>(c).*fn)(a.empty() ? 0 : std::atoi(a.c_str()));
                             }});
    return *this;
  }
  template <class C>
  TypeBuilder& method(std::string name, void (C::*fn)(const std::string&)) {
    info_.methods.push_back({std::move(name), [fn](Component& c, const std::string& a) { (static_cast<T&>(c).*fn)(a); }});
    return *this;
  }
  TypeInfo& info() { return info_; }
  const TypeInfo& add(TypeRegistry& reg = TypeRegistry::global()) { return reg.add(std::move(info_)); }

 private:
  TypeInfo info_;
};

}  // namespace engine

/*
 * Owns a scene's objects, keeps their world matrices current, and builds whole scenes from JSON.
 * One list owns the objects, while the root and child lists hold plain pointers for order and
 * lookup; creating or destroying an object marks the structure as changed, which makes the next
 * matrix update relist the tree parents first. Loading runs in three steps: prefabs are expanded
 * and objects created, then component fields are set, then active flags are applied, so that a
 * field may refer to an object further down the file. The first error stops the load and carries
 * the place where it was found.
 */
#include "engine/scene.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <limits>

#include "engine/assets.h"
#include "engine/component.h"
#include "engine/json_file.h"
#include "engine/reflect.h"

namespace engine {

using Json = nlohmann::json;

// ---- Scene ----

Scene::Scene(std::string n) : name(std::move(n)) {}

Scene::~Scene() {
  // Components go first so that none outlives an object it points at.
  for (auto& o : owned_) o->components_.clear();
}

// The scene owns the object and returns a plain pointer, valid until the object is destroyed. The
// id comes from a running counter, and the loader may replace it with the one written in the file.
GameObject* Scene::create_object(std::string n, GameObject* parent) {
  auto obj = std::make_unique<GameObject>(std::move(n));
  GameObject* raw = obj.get();
  raw->scene_ = this;
  raw->id_ = next_runtime_id_++;
  owned_.push_back(std::move(obj));
  structure_changed();
  if (parent) {
    raw->parent_ = parent;
    parent->children_.push_back(raw);
  } else {
    roots_.push_back(raw);
  }
  return raw;
}

void Scene::attach_root(GameObject* o) { roots_.push_back(o); }

void Scene::detach_root(GameObject* o) { roots_.erase(std::remove(roots_.begin(), roots_.end(), o), roots_.end()); }

static void visit(GameObject& o, const std::function<void(GameObject&)>& fn) {
  fn(o);
  for (auto* c : o.children()) visit(*c, fn);
}

void Scene::for_each_object(const std::function<void(GameObject&)>& fn) const {
  // Walks a copy of the root list, so fn may add or detach roots without upsetting this loop; the
  // copy does not extend to child lists.
  auto roots = roots_;
  for (auto* r : roots) visit(*r, fn);
}

std::vector<GameObject*> Scene::all_objects() const {
  std::vector<GameObject*> out;
  out.reserve(owned_.size());
  for_each_object([&](GameObject& o) { out.push_back(&o); });
  return out;
}

std::vector<GameObject*> Scene::find_with_tag(const std::string& tag) const {
  std::vector<GameObject*> out;
  for_each_object([&](GameObject& o) {
    if (o.tag == tag && o.active_in_hierarchy()) out.push_back(&o);
  });
  return out;
}

// For "Dino/root/bone" this looks for a root named Dino and hands "root/bone" to it. Roots may
// share a name, so a miss below one moves on to the next instead of ending the search.
GameObject* Scene::find(std::string_view path) const {
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  for (auto* r : roots_) {
    if (r->name != first) continue;
    if (slash == std::string_view::npos) return r;
    if (GameObject* hit = r->find(path.substr(slash + 1))) return hit;
  }
  return nullptr;
}

GameObject* Scene::by_id(int id) const {
  for (auto& o : owned_)
    if (o->id_ == id) return o.get();
  return nullptr;
}

void Scene::destroy_now(GameObject* obj) {
  if (!obj) return;
  structure_changed();
  // Copied because each recursive call erases the child from obj->children_, which would
  // invalidate a loop over the original.
  auto kids = obj->children_;
  for (auto* k : kids) destroy_now(k);
  if (obj->parent_) {
    auto& sib = obj->parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), obj), sib.end());
  } else {
    detach_root(obj);
  }
  obj->components_.clear();
  owned_.erase(std::remove_if(owned_.begin(), owned_.end(), [obj](auto& p) { return p.get() == obj; }), owned_.end());
}

// Depth first over the roots in order, without recursion: hierarchies from files may be deep.
void Scene::list_transform_order() {
  transform_order_.clear();
  // The stack is popped from the back, so roots and children go in reversed. Roots A and B, where
  // A has children C and D, come out as A, C, D, B: a parent always stands before its children.
  std::vector<const GameObject*> walk(roots_.rbegin(), roots_.rend());
  while (!walk.empty()) {
    const GameObject* o = walk.back();
    walk.pop_back();
    transform_order_.push_back({o, o->parent_});
    walk.insert(walk.end(), o->children_.rbegin(), o->children_.rend());
  }
  transform_order_version_ = structure_version_;
}

void Scene::update_world_matrices() {
  if (transform_order_version_ != structure_version_) list_transform_order();
  GameObject::refresh_in_order(transform_order_, pass_);
}

// Refreshes the world matrices and keeps the pass open until this object is destroyed. The
// pre-increment makes the first number 1, which leaves 0 free for the renderer caches to mean that
// no pass is open.
Scene::TransformPass::TransformPass(Scene& scene) : scene_(scene) {
  assert(!scene_.pass_open_ && "transform passes do not nest");
  // Numbered across all scenes, so a cache keyed on a pass number never mistakes another
  // scene's pass for this one.
  static std::atomic<uint64_t> passes{0};
  scene_.pass_ = ++passes;
  scene_.update_world_matrices();
  scene_.pass_open_ = true;
}

Scene::TransformPass::~TransformPass() { scene_.pass_open_ = false; }

// ---- SceneList ----

int SceneList::index_of(const std::string& n) const {
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].name == n) return static_cast<int>(i);
  return -1;
}

const SceneEntry* SceneList::at(int index) const {
  if (index < 0 || index >= static_cast<int>(entries.size())) return nullptr;
  return &entries[static_cast<size_t>(index)];
}

Result<SceneList> SceneList::from_json(const Json& j) {
  if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array())
    return Error{"expected {\"scenes\": [{\"name\": ..., \"file\": ...}, ...]}"};
  SceneList list;
  for (auto& e : j["scenes"]) {
    // value("name", Json()) yields null for a missing key, so one test covers both a missing and a
    // mistyped name.
    if (!e.is_object() || !e.value("name", Json()).is_string() || !e.value("file", Json()).is_string())
      return Error{"every scene needs a \"name\" and a \"file\""};
    list.entries.push_back({e["name"].get<std::string>(), e["file"].get<std::string>()});
  }
  return list;
}

// ---- SceneLoader ----

namespace {

// A function-local static, built on the first call, so the hook can be set from another file's
// static initialiser. It is empty until set_model_hook() runs.
SceneLoader::ModelHook& model_hook() {
  static SceneLoader::ModelHook hook;
  return hook;
}

// A problem at a place in the scene data.
struct LoadError {
  std::string where;
  std::string what;
};

class Builder {
 public:
  Builder(Scene& scene, AssetStore& assets) : scene_(scene), assets_(assets) {}

  bool build(const Json& root) {
    if (!root.is_object()) return fail("", "the scene must be a JSON object");
    if (root.contains("name")) {
      if (!root["name"].is_string()) return fail("", "\"name\" must be a string");
      scene_.name = root["name"].get<std::string>();
    }
    if (!root.contains("objects") || !root["objects"].is_array()) return fail("", "expected a list \"objects\"");
    for (auto& entry : root["objects"])
      if (!create(entry, nullptr, 0)) return false;
    for (auto& p : pending_)
      if (!set_fields(p)) return false;
    for (auto& [obj, active] : activation_) obj->set_active_for_loading(active);
    return true;
  }

  LoadError error;

 private:
  // data is a copy because the expanded entry it comes from is local to create() and gone when the
  // fields are set. The component itself belongs to its object.
  struct PendingComponent {
    Component* component;
    Json data;
    std::string where;
  };

  bool fail(std::string where, std::string what) {
    error = {std::move(where), std::move(what)};
    return false;
  }

  // Applies a prefab fragment under the entry's own keys; components merge by type.
  bool expand_prefab(const Json& entry, Json& out, const std::string& where, int depth) {
    out = entry;
    if (!entry.contains("prefab")) return true;
    // The scene entry has depth 0, so nine prefab files may chain: depth 8 can still name one,
    // depth 9 cannot. A prefab that names itself ends here instead of recursing without end.
    if (depth > 8) return fail(where, "prefabs nest too deeply");
    if (!entry["prefab"].is_string()) return fail(where + "/prefab", "expected an asset path");
    std::string rel = entry["prefab"].get<std::string>();
    auto file = assets_.resolve(rel);
    if (!file) return fail(where + "/prefab", file.error());
    auto pj = read_json_file(*file);
    // The message names the file by its full path; the asset path is what the scene wrote.
    if (!pj) return fail(where + "/prefab", rel + pj.error().substr(file->string().size()));
    if (!pj->is_object()) return fail(where + "/prefab", rel + ": a prefab must be a JSON object");
    Json base;
    // The inner prefab is resolved first, so the keys laid over it below win: the entry over its
    // prefab, and that prefab over its own.
    if (!expand_prefab(*pj, base, where, depth + 1)) return false;
    base.erase("prefab");
    for (auto& [k, v] : entry.items()) {
      if (k == "prefab" || k == "components" || k == "children") continue;
      base[k] = v;
    }
    if (entry.contains("components")) {
      if (!entry["components"].is_array()) return fail(where + "/components", "expected a list");
      Json& comps = base["components"];
      if (!comps.is_array()) comps = Json::array();
      for (auto& c : entry["components"]) {
        std::string type = c.is_object() ? c.value("type", "") : "";
        // With a prefab light of intensity 1 and some colour, an entry {"type": "Light",
        // "intensity": 2} changes the intensity and keeps the colour. A type the prefab lacks is
        // appended.
        auto same = std::find_if(comps.begin(), comps.end(), [&](const Json& b) { return b.is_object() && b.value("type", "") == type; });
        if (same != comps.end() && !type.empty()) {
          for (auto& [k, v] : c.items()) (*same)[k] = v;
        } else {
          comps.push_back(c);
        }
      }
    }
    if (entry.contains("children")) {
      Json& kids = base["children"];
      if (!kids.is_array()) kids = Json::array();
      // Children are appended after the prefab's own and never merged by name.
      for (auto& k : entry["children"]) kids.push_back(k);
    }
    out = std::move(base);
    return true;
  }

  // out points at the first of n floats lying next to each other, which is why callers pass the
  // address of x; this relies on the member layout of Vec3 and Quat.
  bool read_vec(const Json& j, int n, float* out, const std::string& where) {
    std::string err = floats_from_json(out, n, j);
    return err.empty() || fail(where, err);
  }

  bool create(const Json& raw, GameObject* parent, int depth) {
    std::string where = parent ? parent->path() + "/?" : "?";
    if (!raw.is_object()) return fail(where, "an object entry must be a JSON object");
    if (raw.contains("name") && !raw["name"].is_string()) return fail(where, "\"name\" must be a string");
    std::string nm = raw.value("name", std::string("GameObject"));
    where = parent ? parent->path() + "/" + nm : nm;
    Json entry;
    if (!expand_prefab(raw, entry, where, 0)) return false;
    // Read again because the prefab may supply the name; a name in the scene entry has already won
    // in the merge.
    nm = entry.value("name", nm);
    GameObject* obj = scene_.create_object(nm, parent);
    where = obj->path();

    if (entry.contains("id")) {
      long long written = 0;
      if (!entry["id"].is_number_integer()) return fail(where + "/id", "expected an integer");
      if (auto err = integer_from_json(written, entry["id"], 0, std::numeric_limits<int>::max()); !err.empty())
        return fail(where + "/id", err);
      const int id = static_cast<int>(written);
      if (ids_.count(id)) return fail(where + "/id", "id " + std::to_string(id) + " is used twice");
      obj->set_id_for_loading(id);
    }
    // Registered after a written id has replaced the running one, so the map holds the final id.
    // References and the duplicate test both use this map.
    ids_[obj->id()] = obj;
    if (entry.contains("tag")) {
      if (!entry["tag"].is_string()) return fail(where + "/tag", "expected a string");
      obj->tag = entry["tag"].get<std::string>();
    }
    if (entry.contains("layer")) {
      long long layer = 0;
      const Json& l = entry["layer"];
      if (!l.is_number_integer() || !integer_from_json(layer, l, 0, 31).empty())
        return fail(where + "/layer", "expected an integer 0..31, got " + json_text(l));
      obj->layer = static_cast<int>(layer);
    }
    if (entry.contains("active")) {
      if (!entry["active"].is_boolean()) return fail(where + "/active", "expected true or false");
      activation_.push_back({obj, entry["active"].get<bool>()});
    }
    if (entry.contains("position") && !read_vec(entry["position"], 3, &obj->local_position.x, where + "/position")) return false;
    if (entry.contains("rotation")) {
      const Json& r = entry["rotation"];
      // Four numbers are a quaternion, normalised so that the written length does not matter. Any
      // other shape is read as three Euler angles and has to fit that form.
      if (r.is_array() && r.size() == 4) {
        Quat q;
        if (!read_vec(r, 4, &q.x, where + "/rotation")) return false;
        obj->local_rotation = q.normalized();
      } else {
        Vec3 e;
        if (!read_vec(r, 3, &e.x, where + "/rotation")) return false;
        obj->local_rotation = Quat::euler(e);
      }
    }
    if (entry.contains("scale")) {
      const Json& s = entry["scale"];
      Vec3 scale;
      if (s.is_number()) {
        if (auto err = float_from_json(scale.x, s); !err.empty()) return fail(where + "/scale", err);
        scale = {scale.x, scale.x, scale.x};
      } else if (!read_vec(s, 3, &scale.x, where + "/scale")) {
        return false;
      }
      // Tests the value as written, so the single number and the list form share one check. Zero
      // passes, a negative scale does not.
      if (auto err = ValueRange::at_least(0).check(s); !err.empty()) return fail(where + "/scale", err);
      obj->local_scale = scale;
    }
    if (entry.contains("model")) {
      if (!entry["model"].is_string()) return fail(where + "/model", "expected an asset path");
      if (!model_hook()) return fail(where + "/model", "models cannot be loaded (no model loader)");
      if (auto made = model_hook()(*obj, entry["model"].get<std::string>(), assets_); !made)
        return fail(where + "/model", made.error());
    }
    if (entry.contains("components")) {
      if (!entry["components"].is_array()) return fail(where + "/components", "expected a list");
      for (auto& c : entry["components"]) {
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
          return fail(where + "/components", "every component needs a \"type\"");
        std::string type = c["type"].get<std::string>();
        auto comp = TypeRegistry::global().create(type);
        if (!comp) return fail(where + "/" + type, "unknown component type");
        Component* raw_comp = obj->add_component(std::move(comp));
        pending_.push_back({raw_comp, c, where + "/" + type});
      }
    }
    if (entry.contains("children")) {
      // A root has depth 0, so an object at depth 64 may still have children and one at 65 may
      // not. The limit bounds the recursion of create().
      if (depth > 64) return fail(where, "the hierarchy nests too deeply");
      if (!entry["children"].is_array()) return fail(where + "/children", "expected a list");
      for (auto& k : entry["children"])
        if (!create(k, obj, depth + 1)) return false;
    }
    return true;
  }

  bool set_fields(const PendingComponent& p) {
    std::vector<std::string> warnings;
    LoadContext ctx{&ids_, &assets_, p.component->object(), &warnings};
    const TypeInfo* t = p.component->type_info();
    // nlohmann::json iterates an object in key order, not file order, so a setter cannot count on
    // a field written earlier in the file being set already.
    for (auto& [key, value] : p.data.items()) {
      if (key == "type") continue;
      if (key == "enabled") {
        if (!value.is_boolean()) return fail(p.where + "/enabled", "expected true or false");
        p.component->set_enabled_for_loading(value.get<bool>());
        continue;
      }
      const FieldInfo* f = t ? t->field(key) : nullptr;
      if (!f) return fail(p.where + "/" + key, "unknown field");
      if (f->read_only || !f->set) return fail(p.where + "/" + key, "field cannot be set from scene data");
      std::string err = f->set(*p.component, value, ctx);
      if (!err.empty()) return fail(p.where + "/" + key, err);
      // Warnings do not stop the load. They are passed on after each field so that each carries
      // the key it came from.
      for (std::string& w : warnings) scene_.load_warnings.push_back(scene_.file + ": " + p.where + "/" + key + ": " + w);
      warnings.clear();
    }
    return true;
  }

  Scene& scene_;
  AssetStore& assets_;
  std::unordered_map<int, GameObject*> ids_;
  std::vector<PendingComponent> pending_;
  std::vector<std::pair<GameObject*, bool>> activation_;
};

}  // namespace

void SceneLoader::set_model_hook(ModelHook hook) { model_hook() = std::move(hook); }

Result<std::unique_ptr<Scene>> SceneLoader::load_json(const Json& j, const std::string& file_label,
                                                      AssetStore& assets) {
  auto scene = std::make_unique<Scene>();
  // Set before build(), which puts it in front of warnings.
  scene->file = file_label;
  Builder b(*scene, assets);
  if (!b.build(j)) return Error{file_label + ": " + (b.error.where.empty() ? "" : b.error.where + ": ") + b.error.what};
  return scene;
}

Result<std::unique_ptr<Scene>> SceneLoader::load_file(const std::filesystem::path& file, AssetStore& assets) {
  auto j = read_json_file(file);
  if (!j) return Error{j.error()};
  return load_json(*j, file.string(), assets);
}

}  // namespace engine

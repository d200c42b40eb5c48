// A scene: the objects of one loaded scene file, and the scene list (build order).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/object.h"
#include "engine/result.h"

namespace engine {

class Engine;
class AssetStore;

class Scene {
 public:
  explicit Scene(std::string name = "Untitled");
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  std::string name;
  std::string file;     // scene file it came from, if any
  int build_index = -1;
  // What lenient fields could not find ("file: object/component/field: what"); logged when the
  // scene is installed.
  std::vector<std::string> load_warnings;
  Engine* engine() const { return engine_; }
  bool running() const { return running_; }

  // Creates an object owned by this scene (under `parent`, or as a root).
  GameObject* create_object(std::string name, GameObject* parent = nullptr);
  const std::vector<GameObject*>& roots() const { return roots_; }
  // Every live object, depth first over the roots in order ("scene order").
  void for_each_object(const std::function<void(GameObject&)>& fn) const;
  std::vector<GameObject*> all_objects() const;
  // Active objects with this tag, in scene order.
  std::vector<GameObject*> find_with_tag(const std::string& tag) const;
  // By path from the roots ("Dino/Rap/root"), or by a root's name alone.
  GameObject* find(std::string_view path) const;
  GameObject* by_id(int id) const;
  size_t object_count() const { return owned_.size(); }

  // Removes an object and its descendants now (use Engine::destroy during a frame).
  void destroy_now(GameObject* obj);

  // Changes whenever objects, their parents or their component lists change, so services can
  // keep lists of components (renderers, cameras, ...) instead of walking the scene each frame.
  uint64_t structure_version() const { return structure_version_; }
  void structure_changed() { ++structure_version_; }

  // Brings every object's world matrix up to date, parents first, with one check per object.
  void update_world_matrices();
  // Inside a transform pass world matrices are read without checks, as the pass's start left
  // them. For engine work that moves nothing (LOD choice, culling, drawing): no script runs
  // inside one. Passes do not nest.
  class TransformPass {
   public:
    explicit TransformPass(Scene& scene);
    ~TransformPass();
    TransformPass(const TransformPass&) = delete;
    TransformPass& operator=(const TransformPass&) = delete;

   private:
    Scene& scene_;
  };
  // The open transform pass's number, or 0 outside one (per-pass caches such as bounds key on it).
  uint64_t transform_pass() const { return pass_open_ ? pass_ : 0; }

 private:
  friend class Engine;
  friend class GameObject;
  void attach_root(GameObject* o);
  void detach_root(GameObject* o);
  Engine* engine_ = nullptr;
  bool running_ = false;
  int next_runtime_id_ = 1000000;
  uint64_t structure_version_ = 1;
  uint64_t pass_ = 0;
  bool pass_open_ = false;
  // Every object below the roots, parents first, as of transform_order_version_.
  std::vector<GameObject::InOrder> transform_order_;
  uint64_t transform_order_version_ = 0;
  void list_transform_order();
  std::vector<std::unique_ptr<GameObject>> owned_;
  std::vector<GameObject*> roots_;
};

// The scene list: names and files in build order.
struct SceneEntry {
  std::string name;
  std::string file;  // asset path of the scene file
};

class SceneList {
 public:
  std::vector<SceneEntry> entries;
  int index_of(const std::string& name) const;
  const SceneEntry* at(int index) const;
  // {"scenes": [{"name": "Splash", "file": "scenes/splash.json"}, ...]}
  static Result<SceneList> from_json(const nlohmann::json& j);
};

// Builds a scene from scene data. All or nothing: on any problem no scene, and the error
// reads "file: object/component/field: what is wrong".
class SceneLoader {
 public:
  // Hook for "model": "path.glb" entries: instantiates a model's node tree below `obj`.
  using ModelHook = std::function<Status(GameObject& obj, const std::string& model_path, AssetStore& assets)>;
  static void set_model_hook(ModelHook hook);

  static Result<std::unique_ptr<Scene>> load_file(const std::filesystem::path& file, AssetStore& assets);
  static Result<std::unique_ptr<Scene>> load_json(const nlohmann::json& j, const std::string& file_label,
                                                  AssetStore& assets);
};

}  // namespace engine

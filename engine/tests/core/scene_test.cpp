/*
 * Checks how scene data becomes live objects and what happens when it cannot. JSON text goes into
 * SceneLoader::load_json, which looks component types up by name, sets their fields through the
 * type registry and gives back a scene or an error text. A static object registers Sample before
 * main runs, so JSON and code can create it by that name. Tests that need files write them into a
 * TempDir, from which an AssetStore or an Engine reads them. The later tests cover scene switches
 * through the engine, asset path resolution and copies made from a template object.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/engine.h"
#include "engine/reflect.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// One member for each kind of value the tests load: number, integer, flag, text, vector, object
// reference and list. The loaded values differ from the defaults here, so a field the loader
// skipped would fail its check.
class Sample : public Component {
 public:
  float speed = 1;
  int count = 0;
  bool flag = false;
  std::string label;
  Vec3 offset;
  GameObject* target = nullptr;
  std::vector<float> weights;
  // Registered as read_only, so scene data that names it gets an error instead of changing it.
  int hidden = 7;
};

struct Registered {
  Registered() {
    // The strings given here are the JSON keys and the names used in error paths; renaming one
    // breaks the scene texts and messages below.
    TypeBuilder<Sample>("Sample")
        .field("speed", &Sample::speed)
        .field("count", &Sample::count)
        .field("flag", &Sample::flag)
        .field("label", &Sample::label)
        .field("offset", &Sample::offset)
        .field("target", &Sample::target)
        .field("weights", &Sample::weights)
        .read_only("hidden", &Sample::hidden)
        .add();
  }
} registered;

// The folder name ends in the process id, so test processes running at once keep apart. Within one
// process the name stays the same, so two of these must not be alive together: the first to go
// would delete the files of both.
struct TempDir {
  fs::path path = fs::temp_directory_path() / ("dinoar_scene_test_" + std::to_string(::getpid()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
  void write(const std::string& rel, const std::string& text) {
    fs::create_directories((path / rel).parent_path());
    std::ofstream(path / rel) << text;
  }
};

nlohmann::json parse(const char* s) { return nlohmann::json::parse(s); }

}  // namespace

TEST(SceneLoader, BuildsObjectsComponentsAndReferences) {
  AssetStore assets;
  auto loaded = SceneLoader::load_json(parse(R"({
    "name": "Demo",
    "objects": [
      {"id": 1, "name": "Ground", "layer": 8, "position": [0, -1, 0]},
      {"id": 2, "name": "Box", "tag": "Dino", "rotation": [0, 90, 0], "scale": 2,
       "components": [{"type": "Sample", "speed": 2.5, "count": 3, "flag": true, "label": "hi",
                       "offset": [1, 2, 3], "target": {"ref": 1}, "weights": [0.5, 0.25]}],
       "children": [{"name": "Child", "active": false}]}
    ]})"), "demo.json", assets);
  ASSERT_TRUE(loaded) << loaded.error();
  const auto scene = std::move(*loaded);
  EXPECT_EQ(scene->name, "Demo");
  GameObject* box = scene->find("Box");
  ASSERT_TRUE(box);
  auto* s = box->get_component<Sample>();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->speed, 2.5f);
  EXPECT_EQ(s->count, 3);
  EXPECT_TRUE(s->flag);
  EXPECT_EQ(s->label, "hi");
  EXPECT_EQ(s->offset, (Vec3{1, 2, 3}));
  // {"ref": 1} is an id, resolved to the object that carries "id": 1, which is Ground.
  EXPECT_EQ(s->target, scene->find("Ground"));
  EXPECT_EQ(s->weights, (std::vector<float>{0.5f, 0.25f}));
  EXPECT_EQ(box->get_component("Sample"), s);
  EXPECT_EQ(scene->find("Ground")->layer, 8);
  EXPECT_FALSE(scene->find("Box/Child")->active_self());
  // The angle is held as a quaternion and read back as degrees, which costs some rounding, hence
  // the tolerance.
  EXPECT_NEAR(box->euler_angles().y, 90, 1e-3);
  EXPECT_EQ(box->local_scale, (Vec3{2, 2, 2}));
}

TEST(SceneLoader, ErrorsNameThePlaceAndLoadNothing) {
  AssetStore assets;
  // Each case pairs a scene with its exact error: source name, path of object names, then
  // component type and field where they apply, then the reason. The large integers would look
  // valid after a cut to 32 bits: 4294967304 is 2^32 + 8 and would become layer 8, -4294967288 is
  // -2^32 + 8 and would too, and 4294967297 is 2^32 + 1 and would pass for id 1.
  struct Case {
    const char* json;
    const char* message;
  } cases[] = {
      {R"({"objects": [{"name": "A", "components": [{"type": "Sample", "speed": "fast"}]}]})",
       "scene.json: A/Sample/speed: expected a number"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Sample", "nope": 1}]}]})",
       "scene.json: A/Sample/nope: unknown field"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Sample", "hidden": 1}]}]})",
       "scene.json: A/Sample/hidden: field cannot be set from scene data"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})", "scene.json: A/Nope: unknown component type"},
      {R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Sample", "target": {"ref": 9}}]}]}]})",
       "scene.json: A/B/Sample/target: no object with id 9"},
      {R"({"objects": [{"name": "A", "layer": 40}]})", "scene.json: A/layer: expected an integer 0..31, got 40"},
      // Numbers are checked as written, not after a conversion wrapped or rounded them.
      {R"({"objects": [{"name": "A", "layer": 4294967304}]})", "scene.json: A/layer: expected an integer 0..31, got 4294967304"},
      {R"({"objects": [{"name": "A", "layer": -4294967288}]})", "scene.json: A/layer: expected an integer 0..31, got -4294967288"},
      {R"({"objects": [{"id": 1, "name": "A"}, {"id": 4294967297, "name": "B"}]})",
       "scene.json: B/id: expected an integer in 0..2147483647, got 4294967297"},
      {R"({"objects": [{"name": "A", "position": [1e39, 0, 0]}]})",
       "scene.json: A/position: [0]: 1e+39 is beyond the range of a float"},
      {R"({"objects": [{"name": "A", "scale": -1}]})", "scene.json: A/scale: expected a number >= 0, got -1"},
      {R"({"objects": [{"name": "A", "scale": [1, -2, 1]}]})", "scene.json: A/scale: [1]: expected a number >= 0, got -2"},
      {R"({"objects": [{"name": "A", "scale": 1e39}]})", "scene.json: A/scale: 1e+39 is beyond the range of a float"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Sample", "speed": -3.5e38}]}]})",
       "scene.json: A/Sample/speed: -3.5e+38 is beyond the range of a float"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Sample", "count": 2147483648}]}]})",
       "scene.json: A/Sample/count: expected an integer in -2147483648..2147483647, got 2147483648"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Sample", "count": 1.5}]}]})",
       "scene.json: A/Sample/count: expected an integer, got 1.5"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Sample", "weights": [1, 1e300]}]}]})",
       "scene.json: A/Sample/weights: [1]: 1e+300 is beyond the range of a float"},
      {R"({"objects": [{"id": 1, "name": "A"}, {"name": "B", "components": [{"type": "Sample", "target": {"ref": 4294967297}}]}]})",
       "scene.json: B/Sample/target: expected an integer in -2147483648..2147483647, got 4294967297"},
      {R"({"objects": [{"name": "A", "position": [1, 2]}]})", "scene.json: A/position: expected a list of 3 numbers"},
      {R"({"objects": [{"id": 1, "name": "A"}, {"id": 1, "name": "B"}]})", "scene.json: B/id: id 1 is used twice"},
      {R"({"objects": [{"name": "A", "prefab": "../outside.json"}]})",
       "scene.json: A/prefab: ../outside.json: asset paths must be relative and stay inside the asset root"},
      {R"({"objects": 3})", "scene.json: expected a list \"objects\""},
  };
  for (auto& c : cases) {
    auto scene = SceneLoader::load_json(parse(c.json), "scene.json", assets);
    EXPECT_FALSE(scene) << c.json;
    // Compared as a whole string, so rewording a loader message means changing it here too.
    EXPECT_EQ(scene.error(), c.message);
  }
}

// The entry's Sample is matched with the prefab's Sample by type: label, given in the entry,
// becomes "mine", while speed, which it leaves out, keeps the prefab's 4.
TEST(SceneLoader, PrefabEntriesOverrideFieldsByComponentType) {
  TempDir dir;
  dir.write("prefabs/thing.json", R"({"name": "Thing", "tag": "Dino",
    "components": [{"type": "Sample", "speed": 4, "label": "base"}],
    "children": [{"name": "Part"}]})");
  dir.write("prefabs/pointer.json", R"({"name": "Pointer",
    "components": [{"type": "Sample", "target": "Part/Tip"}],
    "children": [{"name": "Part", "children": [{"name": "Tip"}]}]})");
  AssetStore assets;
  assets.add_root(dir.path);
  auto loaded = SceneLoader::load_json(parse(R"({"objects": [
      {"prefab": "prefabs/thing.json", "position": [1, 0, 0], "components": [{"type": "Sample", "label": "mine"}]}]})"),
                                       "s.json", assets);
  ASSERT_TRUE(loaded) << loaded.error();
  const auto scene = std::move(*loaded);
  GameObject* t = scene->find("Thing");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->tag, "Dino");
  EXPECT_TRUE(t->find("Part"));
  auto comps = t->get_components<Sample>();
  // One component, not two: the entry changed the prefab's Sample rather than adding another.
  ASSERT_EQ(comps.size(), 1u);
  EXPECT_EQ(comps[0]->speed, 4);
  EXPECT_EQ(comps[0]->label, "mine");

  // A path reference inside a prefab names a descendant of the component's own object.
  auto pointing = SceneLoader::load_json(parse(R"({"objects": [{"prefab": "prefabs/pointer.json"}, {"prefab": "prefabs/pointer.json"}]})"),
                                         "p.json", assets);
  ASSERT_TRUE(pointing) << pointing.error();
  auto roots = (*pointing)->roots();
  ASSERT_EQ(roots.size(), 2u);
  // Both roots come from the same prefab file, so each target must point into its own copy and not
  // at the Tip of the other.
  for (auto* r : roots) EXPECT_EQ(r->get_component<Sample>()->target, r->find("Part/Tip"));
  auto broken = SceneLoader::load_json(parse(R"({"objects": [{"name": "A", "components": [{"type": "Sample", "target": "No/Such"}]}]})"),
                                       "b.json", assets);
  EXPECT_FALSE(broken);
  EXPECT_EQ(broken.error(), "b.json: A/Sample/target: \"A\" has no descendant \"No/Such\"");
}

TEST(SceneManager, LoadsByNameOrIndexNextFrameAndKeepsSceneOnBadRequests) {
  TempDir dir;
  dir.write("scenes/a.json", R"({"objects": [{"name": "InA"}]})");
  dir.write("scenes/b.json", R"({"objects": [{"name": "InB"}]})");
  dir.write("scenes/bad.json", R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})");
  Engine e({1, {dir.path}});
  e.scene_list().entries = {{"A", "scenes/a.json"}, {"B", "scenes/b.json"}, {"Bad", "scenes/bad.json"}};
  ASSERT_TRUE(e.load_scene("A"));
  EXPECT_EQ(e.scene(), nullptr);  // completes at the start of the next frame
  e.frame(0.02f);
  EXPECT_EQ(e.active_scene_name(), "A");
  EXPECT_EQ(e.active_scene_index(), 0);
  EXPECT_TRUE(e.scene()->find("InA"));

  // An unknown name and an index past the three entries (0 to 2) are refused in the call itself,
  // and the frame after them leaves scene A running.
  EXPECT_FALSE(e.load_scene("Nowhere"));
  EXPECT_FALSE(e.load_scene(7));
  e.frame(0.02f);
  EXPECT_EQ(e.active_scene_name(), "A");
  EXPECT_NE(e.log().recent().back().find("index 7"), std::string::npos);

  // Entry 2 is in the list, so the request is in order and the fault lies in the file's content;
  // the log then carries the loader's message and A stays.
  e.load_scene(2);
  e.frame(0.02f);
  EXPECT_EQ(e.active_scene_name(), "A");
  EXPECT_NE(e.log().recent().back().find("X/Nope: unknown component type"), std::string::npos);

  e.load_scene(1);
  e.frame(0.02f);
  EXPECT_EQ(e.active_scene_name(), "B");
  EXPECT_EQ(e.scene()->find("InA"), nullptr);
}

TEST(Assets, PathsStayInsideTheRoot) {
  TempDir dir;
  dir.write("root/ok.txt", "x");
  dir.write("secret.txt", "x");
  // link.txt lies inside the root by name but leads out of it, which a check of the path text
  // alone would not notice.
  fs::create_symlink(dir.path / "secret.txt", dir.path / "root" / "link.txt");
  AssetStore assets;
  assets.add_root(dir.path / "root");
  EXPECT_TRUE(assets.resolve("ok.txt"));
  // a/../../secret.txt steps into a, then up twice, which ends one level above the root.
  for (const char* bad : {"../secret.txt", "/etc/passwd", "link.txt", "a/../../secret.txt", ""}) {
    EXPECT_FALSE(assets.resolve(bad)) << bad;
  }
}

TEST(Instantiate, CopiesTemplateWithComponentsAndInnerReferences) {
  Engine e;
  auto s = std::make_unique<Scene>("S");
  GameObject* templ = s->create_object("Ray");
  GameObject* inner = s->create_object("Tip", templ);
  GameObject* outside = s->create_object("Outside");
  auto* c = templ->add_component(TypeRegistry::global().create("Sample"));
  auto* sample = static_cast<Sample*>(c);
  sample->speed = 9;
  // The target lies within the copied subtree, so the copy has to point at its own Tip; keeping
  // the old pointer would tie it to the template.
  sample->target = inner;
  auto* c2 = outside->add_component(TypeRegistry::global().create("Sample"));
  static_cast<Sample*>(c2)->target = outside;
  // Moving the unique_ptr does not move the Scene, so templ and inner stay valid afterwards.
  e.set_scene(std::move(s));
  GameObject* copy = e.instantiate(*templ);
  ASSERT_TRUE(copy);
  auto* cs = copy->get_component<Sample>();
  ASSERT_TRUE(cs);
  EXPECT_EQ(cs->speed, 9);
  EXPECT_EQ(cs->target, copy->find("Tip"));
  EXPECT_NE(cs->target, inner);
}

/*
 * Checks when the engine calls components and systems, how routines wait and end, and how the
 * object tree resolves paths, transforms and tags. Recorder components and a spy system append to
 * one shared list, so a single comparison shows the order across both. Tests build a scene first,
 * hand it to the engine with set_scene, then step time with frame and clear the list between
 * stages. The last test covers refusal of web addresses.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/reflect.h"

using namespace engine;

namespace {

// Components are created by add_component without arguments, so they reach the running test's list
// through this pointer. It is null outside a test.
std::vector<std::string>* g_calls = nullptr;

class Recorder : public Component {
 public:
  std::string label = "r";
  void awake() override { log("awake"); }
  void on_enable() override { log("enable"); }
  void on_disable() override { log("disable"); }
  void start() override { log("start"); }
  void fixed_update() override { log("fixed"); }
  void update() override { log("update"); }
  void late_update() override { log("late"); }
  void on_destroy() override { log("destroy"); }
  // The null check matters at teardown: the pointer is cleared before the engine is destroyed, so
  // a callback made during that destruction records nothing.
  void log(const char* what) {
    if (g_calls) g_calls->push_back(label + ":" + what);
  }
};

// Its entries have no label, which tells system phases apart from component callbacks in the list.
struct AnimSpy : System {
  void fixed_step(float) override { if (g_calls) g_calls->push_back("physics"); }
  void animate(float) override { if (g_calls) g_calls->push_back("animate"); }
  void render() override { if (g_calls) g_calls->push_back("render"); }
  void gui() override { if (g_calls) g_calls->push_back("gui"); }
};

// Exposes how far its routine has got: steps is 1 before the first wait, 2 between the waits and 3
// after the second.
class Waiter : public Component {
 public:
  int steps = 0;
  void start() override { start_routine(run()); }
  Routine run() {
    steps = 1;
    co_await next_frame();
    steps = 2;
    co_await wait_seconds(1.0f);
    steps = 3;
  }
};

// calls is declared before engine, so it is destroyed after it.
struct LifecycleTest : testing::Test {
  std::vector<std::string> calls;
  Engine engine;
  void SetUp() override {
    g_calls = &calls;
    engine.add_system(std::make_unique<AnimSpy>());
  }
  void TearDown() override { g_calls = nullptr; }
  Recorder* add(Scene& s, const std::string& label) {
    auto* r = s.create_object(label)->add_component<Recorder>();
    // The label must be set before the scene goes to the engine, because set_scene triggers awake
    // and enable, which are logged under it.
    r->label = label;
    return r;
  }
};

}  // namespace

TEST_F(LifecycleTest, FrameRunsPhasesInOrder) {
  auto s = std::make_unique<Scene>("A");
  add(*s, "a");
  engine.set_scene(std::move(s));
  // Awake and enable run inside set_scene; start waits for the first frame.
  EXPECT_EQ(calls, (std::vector<std::string>{"a:awake", "a:enable"}));
  calls.clear();
  engine.frame(0.02f);
  EXPECT_EQ(calls, (std::vector<std::string>{"a:start", "a:fixed", "physics", "a:update", "animate", "a:late", "render", "gui"}));
  calls.clear();
  engine.frame(0.02f);
  // The same list as the first frame without start, which runs once per component.
  EXPECT_EQ(calls, (std::vector<std::string>{"a:fixed", "physics", "a:update", "animate", "a:late", "render", "gui"}));
}

TEST_F(LifecycleTest, FixedStepsPerFrame) {
  engine.set_scene(std::make_unique<Scene>("A"));
  // The fixed step is 0.02 s and unused time carries over from case to case, so the order of the
  // entries matters. For example, the first 0.01 gives no step and the second completes one.
  struct {
    float dt;
    int steps;
  } cases[] = {{0.02f, 1}, {0.01f, 0}, {0.01f, 1}, {0.1f, 5}, {0.05f, 2}, {0.05f, 3}, {1.0f, 16}, {0.3f, 15}};
  // 0.05 + 0.05 leaves 0.01 then 0.06 -> 2 then 3; 1.0 is capped at 0.3333 s (16 steps with the carry).
  for (auto& c : cases) {
    calls.clear();
    engine.frame(c.dt);
    // The scene is empty; the spy system alone logs one "physics" entry per fixed step.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "physics"), c.steps) << "dt " << c.dt;
  }
}

TEST_F(LifecycleTest, SceneLoadReplacesEverything) {
  auto s = std::make_unique<Scene>("A");
  add(*s, "old");
  engine.set_scene(std::move(s));
  engine.frame(0.02f);
  calls.clear();
  auto next = std::make_unique<Scene>("B");
  add(*next, "new");
  engine.set_scene(std::move(next));
  // The old scene is fully taken down before the new one wakes, all within set_scene and without a
  // frame.
  EXPECT_EQ(calls, (std::vector<std::string>{"old:disable", "old:destroy", "new:awake", "new:enable"}));
  EXPECT_EQ(engine.active_scene_name(), "B");
}

TEST_F(LifecycleTest, HidingAParentDisablesChildrenAndSkipsTheirUpdates) {
  auto s = std::make_unique<Scene>("A");
  GameObject* parent = s->create_object("p");
  GameObject* child = s->create_object("c", parent);
  child->add_component<Recorder>()->label = "c";
  engine.set_scene(std::move(s));
  engine.frame(0.02f);
  calls.clear();
  parent->set_active(false);
  EXPECT_FALSE(child->active_in_hierarchy());
  // Hiding the parent leaves the child's own flag set, which is why showing the parent again
  // brings the child back.
  EXPECT_TRUE(child->active_self());
  engine.frame(0.02f);
  // The systems still run while the child's fixed, update and late callbacks are missing.
  EXPECT_EQ(calls, (std::vector<std::string>{"c:disable", "physics", "animate", "render", "gui"}));
  calls.clear();
  parent->set_active(true);
  // Coming back logs enable only, at once; awake is not repeated.
  EXPECT_EQ(calls, (std::vector<std::string>{"c:enable"}));
}

TEST_F(LifecycleTest, RoutinesWaitAndEndWithTheirComponent) {
  auto s = std::make_unique<Scene>("A");
  auto* w = s->create_object("w")->add_component<Waiter>();
  auto* w2 = s->create_object("w2")->add_component<Waiter>();
  engine.set_scene(std::move(s));
  engine.frame(0.1f);  // start runs the routine up to its first wait
  EXPECT_EQ(w->steps, 1);
  // The second frame ends the next_frame wait and begins the one-second wait, so the nine frames
  // below count from here.
  engine.frame(0.1f);
  EXPECT_EQ(w->steps, 2);
  for (int i = 0; i < 9; ++i) engine.frame(0.1f);
  EXPECT_EQ(w->steps, 2);  // 0.9 s of the 1 s wait
  engine.frame(0.1f);
  EXPECT_EQ(w->steps, 3);
  // A routine that has run to its end is no longer counted.
  EXPECT_EQ(w->routine_count(), 0u);

  // A destroyed component's routine never resumes; a scene change ends the rest.
  engine.destroy(w2->object());
  engine.frame(0.1f);
  engine.set_scene(std::make_unique<Scene>("B"));
  engine.frame(0.1f);
  SUCCEED();
}

TEST_F(LifecycleTest, RoutineStopsWhenSceneIsReplaced) {
  auto s = std::make_unique<Scene>("A");
  auto* w = s->create_object("w")->add_component<Waiter>();
  engine.set_scene(std::move(s));
  engine.frame(0.1f);
  engine.frame(0.1f);
  // Confirms that the routine is really in the middle of its one-second wait when the scene is
  // replaced.
  ASSERT_EQ(w->routine_count(), 1u);
  ASSERT_EQ(w->steps, 2);
  // Under the sanitizers a routine outliving its component would show as a use after free here.
  engine.set_scene(std::make_unique<Scene>("B"));
  // Runs 1.5 s, past the moment the wait would have ended. The component is gone with its scene,
  // so w must not be read from here on.
  for (int i = 0; i < 15; ++i) engine.frame(0.1f);
}

TEST(Hierarchy, PathsTransformsAndTags) {
  Scene s;
  GameObject* dino = s.create_object("Dino");
  GameObject* arm = s.create_object("Rap", dino);
  GameObject* root = s.create_object("root", arm);
  GameObject* leg = s.create_object("left arm0", root);
  // A search from an object starts at its children, so "Dino" is left out here, while the scene's
  // own find begins with the root's name.
  EXPECT_EQ(dino->find("Rap/root/left arm0"), leg);
  EXPECT_EQ(dino->find("Rap/nothing"), nullptr);
  EXPECT_EQ(dino->first_child(), arm);
  EXPECT_EQ(s.find("Dino/Rap/root"), root);
  EXPECT_EQ(leg->path(), "Dino/Rap/root/left arm0");

  dino->local_position = {1, 0, 0};
  dino->local_rotation = Quat::euler(0, 90, 0);
  dino->local_scale = {2, 2, 2};
  root->local_position = {0, 0, 1};
  // The local point (0, 0, 1) is scaled to (0, 0, 2), turned by 90 degrees to (2, 0, 0) and moved
  // by (1, 0, 0), giving x = 3 and z = 0.
  Vec3 p = root->position();
  EXPECT_NEAR(p.x, 3, 1e-4);
  EXPECT_NEAR(p.z, 0, 1e-4);
  // Takes a world position, so the local one has to be worked out back through Dino's scale, turn
  // and offset.
  root->set_position({5, 5, 5});
  EXPECT_NEAR(root->position().y, 5, 1e-4);

  dino->translate({0, 0, 1});  // own frame: forward is +X after the turn
  // x goes from 1 to 2, not 3: the object's own scale of 2 does not stretch the move.
  EXPECT_NEAR(dino->position().x, 2, 1e-4);

  GameObject* t1 = s.create_object("t1");
  GameObject* t2 = s.create_object("t2", dino);
  t1->tag = t2->tag = "Dino";
  auto tagged = s.find_with_tag("Dino");
  ASSERT_EQ(tagged.size(), 2u);
  // t2 was created after t1 but lies under Dino, the earlier root. Dino itself isn't found, since
  // it has the name but not the tag.
  EXPECT_EQ(tagged[0], t2);  // scene order: depth first over roots
  // Inactive objects are left out of tag searches.
  t1->set_active(false);
  EXPECT_EQ(s.find_with_tag("Dino").size(), 1u);
}

// A bare engine has no host to open web addresses with: it refuses and says why, while
// addresses that are not http(s) are refused before any host sees them.
TEST(Platform, WithoutAHostWebAddressesAreRefusedWithALogLine) {
  Engine e;
  EXPECT_FALSE(e.open_url("https://example.org"));
  ASSERT_EQ(e.log().recent().size(), 1u);
  EXPECT_NE(e.log().recent().back().find("no opener"), std::string::npos);
  EXPECT_FALSE(e.open_url("javascript:alert(1)"));
  EXPECT_NE(e.log().recent().back().find("refused"), std::string::npos);
  // In turn: a space, a control character, another scheme and an empty string.
  for (const char* bad : {"http://a b", "https://x\n", "ftp://x", ""}) EXPECT_FALSE(Platform::is_openable_url(bad)) << bad;
  EXPECT_TRUE(Platform::is_openable_url("https://example.org/a?b=c"));
}

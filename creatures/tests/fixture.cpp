/*
 * Builds a whole creature in code, without model or sound files, so tests can run single behaviour
 * steps and read the results. The constructor makes the bone nodes, renderers, animator and
 * creature, hands the scene to the engine and then binds the rig; the raw pointers kept in Rig
 * point into that scene and are valid while the engine keeps it. Tests put the animator into a
 * state with play, press keys with hold and call step_at, which returns the clips that the
 * capturing audio system recorded during that step.
 */
#include "creatures/tests/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "creatures/tests/controller.h"
#include "engine/anim/animation.h"
#include "engine/reflect.h"
#include "engine/scene.h"

namespace creatures::testing {

namespace {

// Creates (or finds) every node along a "/"-separated path below `root`.
void make_path(engine::Scene& scene, engine::GameObject* root, const std::string& path) {
  engine::GameObject* at = root;
  size_t begin = 0;
  // For "A/B", of length 3, begin goes 0, 2, 4 and the loop ends. find returns npos for the last
  // part, and min cuts that to the path length.
  while (begin <= path.size()) {
    const size_t end = std::min(path.find('/', begin), path.size());
    const std::string name = path.substr(begin, end - begin);
    engine::GameObject* next = at->find_child(name);
    at = next ? next : scene.create_object(name, at);
    begin = end + 1;
  }
}

std::shared_ptr<engine::Mesh> mesh_with_triangles(size_t n) {
  auto m = std::make_shared<engine::Mesh>();
  m->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (size_t i = 0; i < n; ++i) m->indices.insert(m->indices.end(), {0, 1, 2});
  return m;
}

std::shared_ptr<engine::AudioClip> named_clip(const std::string& name) {
  auto c = std::make_shared<engine::AudioClip>();
  // The name is how a played sound is recognised later, as step_at returns it and events_for_clip
  // looks it up in the species' table.
  c->asset_name = name;
  c->samples.assign(441, 0.0f);
  return c;
}

}  // namespace

std::shared_ptr<engine::Texture> texture(const std::string& name) {
  auto t = engine::Texture::solid(1, 1, 255, 255, 255);
  t->asset_name = name;
  return t;
}

Rig::Rig(const std::string& class_name, RigOptions options) : species(*find_species(class_name)) {
  const engine::Status registered = register_creature_types();
  EXPECT_TRUE(registered) << registered.error();
  audio = static_cast<engine::headless::CapturingAudioSystem*>(engine.add_system(std::make_unique<engine::headless::CapturingAudioSystem>()));

  auto scene = std::make_unique<engine::Scene>("Test");
  body = scene->create_object("Dino");
  // A missing bone takes the nodes below it along.
  const std::string missing = options.missing_bone ? bone_path(*species.roster, *options.missing_bone) : std::string{};
  for (Bone b : species.roster->bones) {
    const std::string path = bone_path(*species.roster, b);
    // The added slash limits the match to nodes below the missing bone; without it a sibling whose
    // name merely begins the same, such as Arm2 beside Arm, would vanish too.
    if (missing.empty() || !(path == missing || path.starts_with(missing + "/"))) make_path(*scene, body, path);
  }
  for (int i = 0; i < options.renderers; ++i) {
    engine::GameObject* o = scene->create_object("Body" + std::to_string(i), body);
    auto* r = o->add_component<engine::SkinnedMeshRenderer>();
    r->mesh = mesh_with_triangles(100 * (i + 1));
    r->materials = {std::make_shared<engine::Material>(), std::make_shared<engine::Material>()};
    authored_eyes.push_back(texture("authored eyes " + std::to_string(i)));
    r->materials[1]->set_main_texture(authored_eyes.back());
    renderers.push_back(r);
  }

  anim = body->add_component<engine::Animator>();
  anim->controller = make_controller(species, options.transitions);
  source = body->add_component<engine::AudioSource>();
  body->add_component<engine::LODGroup>();
  body->add_component<engine::Rigidbody>();

  auto c = engine::TypeRegistry::global().create(class_name);
  creature = static_cast<Creature*>(c.get());
  // The clips, textures and skin choices are filled in before the creature joins the body and
  // bind_rig runs, so binding finds them in place.
  for (size_t i = 0; i < species.roster->clips.size(); ++i) creature->clips[i] = named_clip(species.roster->clips[i]);
  for (const char* s : {"skin A", "skin B", "skin C"}) creature->skin.push_back(texture(s));
  for (int i = 0; i < 16; ++i) creature->eyes.push_back(texture("eyes " + std::to_string(i)));
  creature->BodySkin = options.body_skin;
  creature->EyesSkin = options.eyes_skin;
  body->add_component(std::move(c));

  engine.set_scene(std::move(scene));
  if (options.bind_now) creature->bind_rig();
}

Rig::~Rig() = default;

// ASSERT_TRUE leaves only this function, so after a failure the calling test runs on.
void Rig::play(const std::string& suffix, float t) { ASSERT_TRUE(anim->play(state(suffix), t)) << state(suffix); }

void Rig::hold(std::initializer_list<engine::Key> keys) {
  for (engine::Key k : keys) engine.input().set_key(k, true);
}

void Rig::release_all() { engine.input().release_all(); }

void Rig::arm(int frame) {
  creature->currframe = static_cast<float>(frame);
  // With frame -1 both fields are equal, which is how the chain tests get a step without sound;
  // any index from 0 up differs from lastframe.
  creature->lastframe = -1;
}

std::vector<std::string> Rig::step_at(int frame) {
  arm(frame);
  // The list of played sounds keeps growing from step to step, so only the entries added by this
  // step are returned.
  const size_t before = audio->played.size();
  creature->behaviour_step();
  std::vector<std::string> out;
  for (size_t i = before; i < audio->played.size(); ++i) out.push_back(audio->played[i].clip);
  return out;
}

std::set<std::string> Rig::events_for_clip(const std::string& clip) const {
  std::set<std::string> out;
  for (const SoundEvent& e : *species.sounds) {
    const auto& clips = e.clip.clips;
    const bool land_water = e.clip.choice == ClipChoice::LandWater;
    const bool water = creature->onwater;
    for (size_t i = 0; i < clips.size(); ++i) {
      // A land and water pair has the land clip at index 0 and the water clip at 1, so with
      // onwater false index 1 is skipped, and with true index 0. The result depends on onwater at
      // the time of the call.
      if (land_water && (i == 1) != water) continue;
      if (clips[i] == clip) out.insert(e.name);
    }
  }
  return out;
}

}  // namespace creatures::testing

namespace creatures::testing {

nlohmann::json controller_json(const Species& s, const std::vector<nlohmann::json>& transitions) {
  nlohmann::json states = nlohmann::json::array();
  std::vector<std::string> suffixes = state_suffixes(s);
  // These states must exist even if no table names them: StandA is the entry state below, and
  // tests play others such as GroundAttack. The find avoids adding a name twice.
  for (const char* common : {"StandA", "StandB", "Walk", "Run", "GroundAttack"})
    if (std::find(suffixes.begin(), suffixes.end(), common) == suffixes.end()) suffixes.push_back(common);
  for (const std::string& suffix : suffixes) states.push_back({{"name", s.state(suffix)}, {"speed", 1.0}, {"loop", true}});
  nlohmann::json attack = {{"name", "Attack"}, {"type", "bool"}, {"default", false}};
  if (s.control->left_button == LeftButton::AttackInt) attack = {{"name", "Attack"}, {"type", "int"}, {"default", 0}};
  return {
      {"parameters",
       {{{"name", "State"}, {"type", "int"}, {"default", 0}},
        {{"name", "Idle"}, {"type", "int"}, {"default", 0}},
        attack,
        {{"name", "Rise"}, {"type", "bool"}, {"default", false}},
        {{"name", "Onground"}, {"type", "bool"}, {"default", true}}}},
      {"entry", s.state("StandA")},
      {"states", states},
      {"transitions", transitions},
  };
}

}  // namespace creatures::testing

namespace creatures::testing {

std::shared_ptr<engine::AnimatorController> make_controller(const Species& s, const std::vector<nlohmann::json>& transitions) {
  // The states name no clips, so nothing has to be loaded; should one be named, the loader fails
  // with a message that carries the name.
  auto no_clips = [](const std::string& clip) -> engine::Result<std::shared_ptr<engine::AnimationClip>> {
    return engine::Error{"no clip " + clip};
  };
  auto c = engine::AnimatorController::from_json(controller_json(s, transitions), s.class_name() + " test controller",
                                                 no_clips);
  EXPECT_TRUE(c) << c.error();
  return c.value_or(nullptr);
}

}  // namespace creatures::testing

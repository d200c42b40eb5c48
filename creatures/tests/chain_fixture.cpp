/*
 * Puts a rig into an exact animator state, optionally with a cross-fade already running, and
 * measures what a single behaviour step does from a fixed start. rig_in builds the rig once, reset
 * restores the motion state before a step, and step and requested both call reset themselves, so
 * they can share one rig in either order. The sounds come back as text, and describe writes the
 * expected list in the same form, so a test compares two strings.
 */
#include "creatures/tests/chain_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace creatures::testing {

namespace {

constexpr uint32_t kState = engine::name_hash("State");
// The test's cross-fade opens on "Idle" 99: with AI true nothing else writes "Idle".
constexpr uint32_t kIdle = engine::name_hash("Idle");
constexpr int kFadeIdle = 99;

nlohmann::json fade(const Species& s, const std::string& from, const std::string& to) {
  return {{"from", s.state(from)},
          {"to", s.state(to)},
          {"conditions", nlohmann::json::array({{{"param", "Idle"}, {"op", "equals"}, {"value", kFadeIdle}}})},
          {"duration", 100.0},
          {"fixed_duration", true}};
}

// frame -> the request that sounds at that index (the first one made for it)
std::map<int, std::string> first_per_frame(const std::vector<SoundRequest>& requests) {
  std::map<int, std::string> first;
  for (const SoundRequest& r : requests) first.emplace(r.frame, r.name);
  return first;
}

}  // namespace

std::unique_ptr<Rig> rig_in(const std::string& species, const std::string& current, float t, const char* next) {
  const Species* s = find_species(species);
  EXPECT_NE(s, nullptr) << species;
  if (!s) return nullptr;
  RigOptions options;
  if (next) options.transitions.push_back(fade(*s, current, next));
  auto rig = std::make_unique<Rig>(species, options);
  rig->creature->AI = true;
  rig->play(current, t);
  if (next) {
    rig->anim->set_int(kIdle, kFadeIdle);
    // A tiny time step is enough to meet the "Idle" condition and start the fade, while the fade
    // has hardly advanced, so `current` is still the current state.
    rig->anim->evaluate(1e-5f);
    EXPECT_TRUE(rig->anim->in_transition()) << species << " " << current << " -> " << next;
    EXPECT_EQ(rig->anim->next_state_name(), s->state(next));
  }
  return rig;
}

void reset(Rig& rig, const Start& start) {
  Creature& c = *rig.creature;
  c.AI = true;
  c.velZ = start.velZ;
  c.velY = start.velY;
  c.ang = start.ang;
  c.flyRoll = start.flyRoll;
  c.flyPitch = start.flyPitch;
  c.isdead = start.isdead;
  rig.anim->set_int(kState, start.state);
  rig.anim->speed = start.speed;
  rig.body->local_position = {};
  rig.body->local_rotation = engine::Quat::identity();
}

Outcome step(Rig& rig, const Start& start) {
  reset(rig, start);
  rig.step_at(-1);
  const Creature& c = *rig.creature;
  const engine::Quat r = rig.body->local_rotation;
  // The inverse uses the rotation after the turn, so a body that turned by 1 degree and then went
  // straight ahead reports a move along z alone.
  return {c.velZ, c.velY, c.flyRoll, c.flyPitch, engine::mathf::delta_angle(0, r.euler_angles().y),
          r.inverse() * rig.body->local_position};
}

std::string requested(Rig& rig, const Start& start, const std::vector<SoundRequest>& expected) {
  const std::map<int, std::string> wanted = first_per_frame(expected);
  std::string out;
  for (int frame = 0; frame < 16; ++frame) {
    // Each frame needs a fresh start, because the previous step has changed the speeds and may
    // have flipped isdead. Only indices 0 to 15 are tried, so an expected request outside them
    // appears in describe but can't match here.
    reset(rig, start);
    for (const std::string& clip : rig.step_at(frame)) {
      const std::set<std::string> events = rig.events_for_clip(clip);
      auto it = wanted.find(frame);
      std::string name;
      if (it != wanted.end() && events.count(it->second)) name = it->second;
      else if (events.empty()) name = "?" + clip;
      else
        for (const std::string& e : events) name += (name.empty() ? "" : "|") + e;
      out += (out.empty() ? "" : " ") + name + "(" + std::to_string(frame) + ")";
    }
  }
  return out;
}

std::string describe(const std::vector<SoundRequest>& expected) {
  std::string out;
  for (const auto& [frame, name] : first_per_frame(expected)) out += (out.empty() ? "" : " ") + name + "(" + std::to_string(frame) + ")";
  return out;
}

}  // namespace creatures::testing

/*
 * Replaces the names in a species' tables with hashes, indexes and paths. One Compiler object
 * walks the sound table, the motion chain, the control table, the bones and the posing table;
 * helpers that fail to resolve a name note it in one shared string and carry on. run looks at that
 * string last, so a failure lists the unresolved names together and the half-filled result is
 * dropped. The result points back into the species, which must outlive it.
 */
#include "creatures/compiled_species.h"

#include <algorithm>

#include "creatures/posing.h"
#include "engine/anim/animator.h"

namespace creatures {

// An empty set contains nothing. A caller for whom an empty list means any state has to test
// empty() first, as the creature's clause matching does.
bool StateSet::contains(uint32_t state_name) const {
  return std::find(hashes.begin(), hashes.end(), state_name) != hashes.end();
}

namespace {

// Resolves names against one species, collecting every name that does not resolve.
class Compiler {
 public:
  explicit Compiler(const Species& s) : s_(s) {}

  engine::Result<CompiledSpecies> run() {
    CompiledSpecies c;
    c.species = &s_;
    c.has_vel_y = s_.roster->has(PoseField::VelY);
    if (s_.sounds)
      for (const SoundEvent& e : *s_.sounds) c.sounds.push_back(sound(e));
    if (s_.chain)
      for (const MotionRule& r : *s_.chain) c.chain.push_back(rule(r));
    if (s_.control) c.steering_excluded = states(s_.control->steering_excluded);
    // Sized for the whole Bone range, so the table can be indexed by bone and those outside the
    // roster keep an empty path.
    c.bone_paths.resize(kBoneCount);
    for (Bone b : s_.roster->bones) c.bone_paths[static_cast<size_t>(b)] = bone(b);
    if (s_.posing) c.posing = posing(*s_.posing);
    if (!unresolved_.empty()) return engine::Error{s_.class_name() + ": " + unresolved_};
    return c;
  }

 private:
  void unresolved(const std::string& what) { unresolved_ += (unresolved_.empty() ? "" : "; ") + what; }

  StateSet states(const std::vector<std::string>& suffixes) const {
    StateSet out;
    out.hashes.reserve(suffixes.size());
    for (const std::string& suffix : suffixes) out.hashes.push_back(engine::name_hash(s_.state(suffix)));
    return out;
  }

  CompiledClause clause(const Clause& c) const { return {c.slot, states(c.states), c.windows}; }

  // A clip's index is its place in the roster's clip list: the third name gives 2.
  CompiledSound sound(const SoundEvent& e) {
    CompiledSound cs{&e, {}};
    const auto& clips = s_.roster->clips;
    for (const std::string& name : e.clip.clips) {
      auto it = std::find(clips.begin(), clips.end(), name);
      if (it == clips.end()) unresolved("sound event \"" + e.name + "\" plays clip \"" + name + "\", which is no clip field");
      else cs.clips.push_back(static_cast<size_t>(it - clips.begin()));
    }
    return cs;
  }

  CompiledRequest request(const SoundRequest& q) {
    if (s_.sounds)
      for (size_t i = 0; i < s_.sounds->size(); ++i)
        if ((*s_.sounds)[i].name == q.name) return {i, q.frame};
    // The index 0 returned below is a placeholder; it cannot leave run, because the name recorded
    // here turns the result into an error.
    unresolved("the motion chain requests sound event \"" + q.name + "\", which the sound table lacks");
    return {0, q.frame};
  }

  CompiledRule rule(const MotionRule& r) {
    CompiledRule cr;
    for (const Clause& cl : r.test) cr.test.push_back(clause(cl));
    cr.motion = r.motion;
    cr.continues = r.continues;
    for (const SoundBranch& b : r.sounds) {
      CompiledBranch cb{clause(b.when), b.only_alive, b.revives, {}};
      for (const SoundRequest& q : b.events) cb.events.push_back(request(q));
      cr.sounds.push_back(std::move(cb));
    }
    return cr;
  }

  std::string bone(Bone b) {
    std::string path = bone_path(*s_.roster, b);
    if (path.empty()) unresolved("bone " + std::string(bone_name(b)) + " has no place in the rig");
    return path;
  }

  CompiledPosing posing(const PosingTable& t) const {
    CompiledPosing p;
    p.resting = states(t.resting_states);
    p.holding = states(t.ground.holding_states);
    for (const StateBends& sb : t.by_state) p.by_state.push_back(states(sb.states));
    return p;
  }

  const Species& s_;
  std::string unresolved_;
};

}  // namespace

engine::Result<CompiledSpecies> compile_species(const Species& s) { return Compiler(s).run(); }

}  // namespace creatures

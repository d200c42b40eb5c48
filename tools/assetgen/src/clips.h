// Key-framed clips: a clip plan becomes rotation keys for every joint and a vertical
// translation of the root. Clips play in place: the root never moves horizontally.
#pragma once

#include <string>
#include <vector>

#include "engine/math.h"
#include "rig.h"
#include "states.h"

namespace assetgen {

struct Track {
  int joint = -1;
  std::vector<engine::Quat> rotations;  // one per key time
};

struct Clip {
  std::string name;
  float duration = 1;
  bool loop = true;
  std::vector<float> times;
  std::vector<Track> tracks;            // every joint but the armature
  std::vector<engine::Vec3> root_translation;  // local translation of "root", per key
};

Clip make_clip(const ClipPlan& plan, const Skeleton& s);

}  // namespace assetgen

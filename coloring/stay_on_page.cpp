#include "coloring/stay_on_page.h"

#include <algorithm>
#include <cmath>

#include "engine/object.h"
#include "engine/reflect.h"

namespace coloring {

using engine::Vec3;

namespace {
// Heading in the XZ plane: 0 along +Z, 90 along +X (a turn about +Y by a positive angle adds to it).
float heading(float x, float z) { return std::atan2(x, z) * engine::kRad2Deg; }
}  // namespace

void StayOnPage::fixed_update() {
  engine::GameObject& o = game_object();
  Vec3 p = o.local_position;
  const float step = has_last_ ? std::hypot(p.x - last_.x, p.z - last_.z) : 0;
  const bool near_edge = std::fabs(p.x) > extent.x - turn_zone || std::fabs(p.z) > extent.y - turn_zone;
  if (near_edge && (p.x != 0 || p.z != 0)) {
    const Vec3 f = o.local_rotation * Vec3::forward();
    const float turn = engine::mathf::delta_angle(heading(f.x, f.z), heading(-p.x, -p.z));
    // A half turn on a circle as wide as the zone: radius turn_zone / 2 at this step length.
    const float rate = std::clamp(step / (0.5f * turn_zone) * engine::kRad2Deg, turn_rate, 8.0f);
    // Heading well inwards already: let the creature walk on.
    if (std::fabs(turn) > 45) o.rotate({0, std::clamp(turn, -rate, rate), 0}, engine::Space::Self);
  }
  p.x = std::clamp(p.x, -(extent.x + margin), extent.x + margin);
  p.z = std::clamp(p.z, -(extent.y + margin), extent.y + margin);
  p.y = std::min(p.y, max_height);
  o.local_position = p;
  last_ = p;
  has_last_ = true;
}

void StayOnPage::register_type(engine::TypeRegistry& registry) {
  engine::TypeBuilder<StayOnPage>("StayOnPage")
      .field("extent", &StayOnPage::extent)
      .field("margin", &StayOnPage::margin)
      .field("turn_zone", &StayOnPage::turn_zone)
      .field("turn_rate", &StayOnPage::turn_rate)
      .field("max_height", &StayOnPage::max_height)
      .add(registry);
}

}  // namespace coloring

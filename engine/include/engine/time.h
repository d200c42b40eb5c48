// Frame and physics-step timing.
#pragma once

namespace engine {

struct Time {
  float time = 0;               // game time at the start of this frame (or step, inside fixed_update)
  float delta_time = 0;         // this frame (fixed_delta_time inside fixed_update)
  float unscaled_delta_time = 0;
  float fixed_delta_time = 0.02f;
  float maximum_delta_time = 0.3333333f;  // most game time one frame may advance
  float time_scale = 1;
  float fixed_time = 0;
  double realtime_since_startup = 0;
  long frame_count = 0;
  bool in_fixed_step = false;
};

}  // namespace engine

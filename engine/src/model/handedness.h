// glTF's frame is right-handed (Y up, +Z the model's front); the runtime's is left-handed
// (Y up, Z forward). Mirroring X maps one onto the other and keeps the model facing +Z.
// The mirror is its own inverse: reading and writing apply the same functions, so a model
// written and read back is unchanged, and files look right in other glTF tools.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/math.h"

namespace engine::handedness {

inline Vec3 point(Vec3 v) { return {-v.x, v.y, v.z}; }
inline Quat rotation(Quat q) { return {q.x, -q.y, -q.z, q.w}; }
// S * m * S with S = diag(-1, 1, 1, 1).
inline Mat4 matrix(Mat4 m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if ((r == 0) != (c == 0)) m.at(r, c) = -m.at(r, c);
  return m;
}
// A mirror turns triangles inside out; swapping two corners turns them back.
inline void flip_winding(std::vector<uint32_t>& indices, size_t first, size_t count) {
  for (size_t i = first; i + 3 <= first + count && i + 3 <= indices.size(); i += 3) std::swap(indices[i + 1], indices[i + 2]);
}
// Key values: xyz of a translation, xyzw of a rotation; scales are unchanged.
inline Vec4 key(Vec4 v, bool is_rotation, bool is_scale) {
  if (is_scale) return v;
  if (is_rotation) return {v.x, -v.y, -v.z, v.w};
  return {-v.x, v.y, v.z, v.w};
}

}  // namespace engine::handedness

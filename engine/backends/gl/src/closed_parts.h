// Which triangles of a mesh may be drawn with back faces culled: those of closed parts; and,
// for large rigid meshes, chunks of neighbouring triangles that a draw may leave out.
//
// A part is a set of triangles joined by shared edges (vertices at the same position count as
// one, so seams in texture coordinates do not split it). It is closed when each of its edges
// is used exactly twice, once in each direction: a watertight surface wound the same way all
// round. Seen from outside such a surface, every back face lies behind a front face of the same
// part, so culling back faces leaves an opaque picture unchanged. Open sheets (a sail, a
// water plane, a terrain) and parts with no volume (two sheets back to back) show their back
// faces and are drawn as they are.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/math.h"

namespace engine::gl {

// Triangles of closed parts wound counter-clockwise seen from outside (positive volume), of
// closed parts wound the other way, and of everything else.
enum class Winding : uint8_t { Outward, Inward, Open };

struct ClosedPartOrder {
  // The mesh's indices again, each submesh's triangles reordered Outward first, then Inward,
  // then Open.
  std::vector<uint32_t> indices;
  // Triangles of one winding lying close together, and the box around them (mesh space).
  struct Chunk {
    uint32_t first = 0, count = 0;  // into `indices`
    Vec3 lo, hi;
  };
  // Per submesh: first index (into `indices`) and index count of each winding, in that order,
  // and each winding's chunks, which follow one another over its range.
  struct Ranges {
    std::array<uint32_t, 3> first{}, count{};
    std::array<std::vector<Chunk>, 3> chunks;
  };
  std::vector<Ranges> submeshes;
};

// Meshes with at least this many triangles of one winding in a submesh are cut into chunks
// of about this many, so that a draw can leave out the chunks outside the view.
inline constexpr uint32_t kChunkTriangles = 256;

// `submeshes` are (first index, index count) pairs over `indices`, already limited to it.
// Indices past `positions` make their triangles Open. With `chunked`, a winding's triangles
// are grouped into chunks of neighbouring triangles (a grid over the two longest sides of
// their box); otherwise each winding is one chunk, in the mesh's own order.
ClosedPartOrder order_by_closed_parts(const std::vector<Vec3>& positions, const std::vector<uint32_t>& indices,
                                      const std::vector<std::pair<uint32_t, uint32_t>>& submeshes,
                                      bool chunked = false);

// The winding of each triangle of `indices` (the classification behind the order).
std::vector<Winding> triangle_windings(const std::vector<Vec3>& positions, const std::vector<uint32_t>& indices);

}  // namespace engine::gl

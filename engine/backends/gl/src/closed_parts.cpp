/*
 * Sorts a mesh's triangles by whether they lie on a closed surface and which way it is wound, then
 * writes a new index list with like triangles together. Vertices are merged by position first; an
 * edge table then counts how the merged edges are used, while a union-find joins triangles that
 * share one. Open edges, volume and extent are summed per part only after the last join, and read
 * back per triangle. The second half splits submeshes by that result and appends the groups as
 * chunks with boxes, cut by a grid on request.
 */
#include "closed_parts.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>

namespace engine::gl {

namespace {

// Spreads the key's bits over the whole result, because both hash tables pick a slot from the low
// bits alone.
uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  return h ^ (h >> 33);
}

// A power of two, so that `& (size - 1)` works as a modulo, and at least twice the entries: 10
// entries give max(16, 20) = 20, rounded up to 32.
size_t table_size(size_t entries) { return std::bit_ceil(std::max<size_t>(16, entries * 2)); }

// One id per distinct position (bit pattern; -0 and +0 are the same point).
std::vector<uint32_t> position_ids(const std::vector<Vec3>& positions) {
  auto bits = [](float f) {
    // -0 compares equal to 0 and becomes +0 here; otherwise the sign bit would split one point
    // into two.
    if (f == 0.0f) f = 0.0f;
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
  };
  const size_t size = table_size(positions.size());
  std::vector<uint32_t> slot(size, UINT32_MAX);  // vertex index holding the slot's position
  std::vector<uint32_t> ids(positions.size());
  for (uint32_t v = 0; v < positions.size(); ++v) {
    const Vec3 p = positions[v];
    const uint32_t x = bits(p.x), y = bits(p.y), z = bits(p.z);
    size_t i = mix((uint64_t{x} << 32 | y) ^ mix(z)) & (size - 1);
    while (true) {
      if (slot[i] == UINT32_MAX) {
        slot[i] = v;
        ids[v] = v;
        break;
      }
      const Vec3 q = positions[slot[i]];
      if (bits(q.x) == x && bits(q.y) == y && bits(q.z) == z) {
        // An id is the lowest vertex index at that position: if vertices 0 and 4 coincide, ids[4]
        // is 0.
        ids[v] = ids[slot[i]];
        break;
      }
      i = (i + 1) & (size - 1);
    }
  }
  return ids;
}

struct Parts {
  std::vector<uint32_t> parent;
  // Walks to the root and points visited triangles at their grandparent on the way, which shortens
  // later searches.
  uint32_t find(uint32_t t) {
    while (parent[t] != t) t = parent[t] = parent[parent[t]];
    return t;
  }
  void join(uint32_t a, uint32_t b) {
    a = find(a);
    b = find(b);
    // The smaller root wins, so a parent is never larger than its child and no cycle can form.
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
};

// Undirected edges between position ids: how often each direction is used, and one triangle.
struct EdgeTable {
  struct Entry {
    // Marks an empty slot. A real key cannot equal it: both ids would have to be UINT32_MAX, and
    // an edge joins two different ids.
    uint64_t key = UINT64_MAX;
    uint32_t triangle = 0;
    uint32_t forward = 0, backward = 0;
  };
  std::vector<Entry> slots;
  explicit EdgeTable(size_t edges) : slots(table_size(edges)) {}
  // Finds the edge's entry or claims an empty slot, keeping `triangle` from the first use. Both
  // directions share a key: 5 to 2 and 2 to 5 both give (2, 5).
  Entry& at(uint32_t a, uint32_t b, uint32_t triangle) {
    const uint64_t key = uint64_t{std::min(a, b)} << 32 | std::max(a, b);
    size_t i = mix(key) & (slots.size() - 1);
    while (slots[i].key != key && slots[i].key != UINT64_MAX) i = (i + 1) & (slots.size() - 1);
    if (slots[i].key == UINT64_MAX) {
      slots[i].key = key;
      slots[i].triangle = triangle;
    }
    return slots[i];
  }
};

// Six times the volume of the tetrahedron o, a, b, c, positive when a, b, c run counter-clockwise
// seen from the side away from o. With o at zero and the three unit axis points it gives 1.
double signed_volume6(Vec3 a, Vec3 b, Vec3 c, Vec3 o) {
  const double ax = a.x - o.x, ay = a.y - o.y, az = a.z - o.z;
  const double bx = b.x - o.x, by = b.y - o.y, bz = b.z - o.z;
  const double cx = c.x - o.x, cy = c.y - o.y, cz = c.z - o.z;
  return ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
}

}  // namespace

std::vector<Winding> triangle_windings(const std::vector<Vec3>& positions, const std::vector<uint32_t>& indices) {
  const uint32_t triangles = static_cast<uint32_t>(indices.size() / 3);
  std::vector<Winding> out(triangles, Winding::Open);
  if (triangles == 0) return out;
  const std::vector<uint32_t> ids = position_ids(positions);
  Parts parts;
  parts.parent.resize(triangles);
  std::iota(parts.parent.begin(), parts.parent.end(), 0u);
  std::vector<bool> usable(triangles, false), open(triangles, false);
  // A closed mesh has 1.5 edges per triangle, an unconnected one 3, and the table must keep an
  // empty slot even then or probing would not end. 85 triangles ask for 128 entries and get 256
  // slots, for at most 255 edges.
  EdgeTable edges(static_cast<size_t>(triangles) * 3 / 2 + 1);
  for (uint32_t t = 0; t < triangles; ++t) {
    const uint32_t* v = &indices[t * 3];
    if (v[0] >= positions.size() || v[1] >= positions.size() || v[2] >= positions.size()) continue;
    const uint32_t a = ids[v[0]], b = ids[v[1]], c = ids[v[2]];
    if (a == b || b == c || c == a) continue;  // covers nothing; its neighbours decide alone
    usable[t] = true;
    for (auto [from, to] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
      EdgeTable::Entry& e = edges.at(from, to, t);
      ++(from < to ? e.forward : e.backward);
      // The edge's first triangle stands for all its users, so marking that one open below reaches
      // their whole part.
      parts.join(e.triangle, t);
    }
  }
  for (const EdgeTable::Entry& e : edges.slots)
    if (e.key != UINT64_MAX && (e.forward != 1 || e.backward != 1)) open[e.triangle] = true;

  // Per part: whether any edge is open, its volume (about the mesh's first point, which keeps
  // the sums small) and its extent, to tell a real volume from rounding.
  struct Part {
    bool open = false;
    double volume6 = 0;
    Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
  };
  std::vector<Part> info(triangles);
  const Vec3 origin = positions.empty() ? Vec3{} : positions[0];
  for (uint32_t t = 0; t < triangles; ++t) {
    if (!usable[t]) continue;
    Part& p = info[parts.find(t)];
    p.open = p.open || open[t];
    const Vec3 a = positions[indices[t * 3]], b = positions[indices[t * 3 + 1]], c = positions[indices[t * 3 + 2]];
    // Over a closed surface the sum does not depend on the origin; for open parts it is
    // meaningless and goes unread.
    p.volume6 += signed_volume6(a, b, c, origin);
    for (Vec3 q : {a, b, c}) {
      p.lo = {std::min(p.lo.x, q.x), std::min(p.lo.y, q.y), std::min(p.lo.z, q.z)};
      p.hi = {std::max(p.hi.x, q.x), std::max(p.hi.y, q.y), std::max(p.hi.z, q.z)};
    }
  }
  for (uint32_t t = 0; t < triangles; ++t) {
    if (!usable[t]) continue;
    const Part& p = info[parts.find(t)];
    if (p.open) continue;
    const double diagonal = length(p.hi - p.lo);
    // Two sheets back to back enclose nothing: their volume is rounding only.
    if (std::fabs(p.volume6) <= 1e-5 * diagonal * diagonal * diagonal) continue;
    out[t] = p.volume6 > 0 ? Winding::Outward : Winding::Inward;
  }
  return out;
}

namespace {

struct Box {
  Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
  void add(Vec3 p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
};

Vec3 vertex(const std::vector<Vec3>& positions, uint32_t i) { return i < positions.size() ? positions[i] : Vec3{}; }

// Appends `triangles` (first indices into `indices`) to `out` as chunks: one, or a grid of
// cells by each triangle's centre over the two longest sides of their box, cell by cell.
void append_chunks(const std::vector<Vec3>& positions, const std::vector<uint32_t>& indices,
                   const std::vector<uint32_t>& triangles, bool chunked, std::vector<uint32_t>& out,
                   std::vector<ClosedPartOrder::Chunk>& chunks) {
  if (triangles.empty()) return;
  auto centre = [&](uint32_t t) {
    return (vertex(positions, indices[t]) + vertex(positions, indices[t + 1]) + vertex(positions, indices[t + 2])) *
           (1.0f / 3);
  };
  std::vector<uint32_t> cell_of(triangles.size(), 0);
  int side = 1;
  if (chunked && triangles.size() >= 2 * kChunkTriangles) {
    // 512 triangles give ceil(sqrt(2)) = 2, a 2 by 2 grid; 2560 give ceil(sqrt(10)) = 4.
    side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(triangles.size()) / kChunkTriangles)));
    Box box;
    for (uint32_t t : triangles) box.add(centre(t));
    const Vec3 size = box.hi - box.lo;
    const float extent[3] = {size.x, size.y, size.z};
    int axes[3] = {0, 1, 2};
    std::stable_sort(axes, axes + 3, [&](int p, int q) { return extent[p] > extent[q]; });
    const int a = axes[0], b = axes[1];  // the two longest
    auto cell = [&](float v, float lo, float extent) {
      if (!(extent > 0)) return 0;
      // A centre on the upper border computes `side` and is clamped into the last cell.
      return std::clamp(static_cast<int>((v - lo) / extent * side), 0, side - 1);
    };
    const float lo[3] = {box.lo.x, box.lo.y, box.lo.z};
    for (size_t k = 0; k < triangles.size(); ++k) {
      const Vec3 c = centre(triangles[k]);
      const float v[3] = {c.x, c.y, c.z};
      // Cells count along the longest side first, so neighbours on it become neighbouring chunks
      // that can be drawn in one run.
      cell_of[k] = static_cast<uint32_t>(cell(v[b], lo[b], extent[b]) * side + cell(v[a], lo[a], extent[a]));
    }
  }
  std::vector<uint32_t> order(triangles.size());
  std::iota(order.begin(), order.end(), 0u);
  // Stable, so triangles within a cell keep the mesh's order; with a single cell nothing moves.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return cell_of[x] < cell_of[y]; });
  for (size_t k = 0; k < order.size();) {
    ClosedPartOrder::Chunk chunk;
    chunk.first = static_cast<uint32_t>(out.size());
    Box box;
    const uint32_t cell = cell_of[order[k]];
    for (; k < order.size() && cell_of[order[k]] == cell; ++k) {
      const uint32_t t = triangles[order[k]];
      for (int j = 0; j < 3; ++j) {
        out.push_back(indices[t + j]);
        box.add(vertex(positions, indices[t + j]));
      }
    }
    chunk.count = static_cast<uint32_t>(out.size()) - chunk.first;
    chunk.lo = box.lo;
    chunk.hi = box.hi;
    chunks.push_back(chunk);
  }
}

}  // namespace

ClosedPartOrder order_by_closed_parts(const std::vector<Vec3>& positions, const std::vector<uint32_t>& indices,
                                      const std::vector<std::pair<uint32_t, uint32_t>>& submeshes, bool chunked) {
  const std::vector<Winding> winding = triangle_windings(positions, indices);
  ClosedPartOrder order;
  order.indices.reserve(indices.size());
  for (auto [first, count] : submeshes) {
    ClosedPartOrder::Ranges r;
    std::array<std::vector<uint32_t>, 3> by_winding;  // first index of each triangle
    // Whole triangles only: a submesh starting mid-triangle keeps its own grouping of three.
    for (uint32_t i = first; i + 3 <= first + count; i += 3) {
      const size_t t = i / 3;
      // The classification groups indices from 0 in threes. A submesh starting at index 1
      // straddles those groups, so its triangles count as Open.
      const Winding tw = i % 3 == 0 && t < winding.size() ? winding[t] : Winding::Open;
      by_winding[static_cast<int>(tw)].push_back(i);
    }
    for (int w = 0; w < 3; ++w) {
      r.first[w] = static_cast<uint32_t>(order.indices.size());
      append_chunks(positions, indices, by_winding[w], chunked, order.indices, r.chunks[w]);
      r.count[w] = static_cast<uint32_t>(order.indices.size()) - r.first[w];
    }
    // Pushed even when the submesh is empty, so that entry i still belongs to submesh i.
    order.submeshes.push_back(std::move(r));
  }
  return order;
}

}  // namespace engine::gl

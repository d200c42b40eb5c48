// Which triangles the GL renderer may draw with back faces culled.
#include "closed_parts.h"

#include <gtest/gtest.h>

#include <algorithm>

using engine::Vec3;
using engine::gl::order_by_closed_parts;
using engine::gl::triangle_windings;
using engine::gl::Winding;

namespace {

struct Soup {
  std::vector<Vec3> positions;
  std::vector<uint32_t> indices;
};

// A box of 12 triangles wound counter-clockwise seen from outside; each face has its own four
// vertices, as meshes with texture coordinates per face do.
Soup box(Vec3 at = {}, float half = 0.5f) {
  Soup s;
  const Vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& f : n) {
    Vec3 u = std::fabs(f.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    Vec3 v = cross(f, u);
    uint32_t base = static_cast<uint32_t>(s.positions.size());
    for (int i = 0; i < 4; ++i) {
      float a = (i & 1) ? 1.0f : -1.0f, b = (i & 2) ? 1.0f : -1.0f;
      s.positions.push_back(at + (f + u * a + v * b) * half);
    }
    s.indices.insert(s.indices.end(), {base, base + 1, base + 2, base + 1, base + 3, base + 2});
  }
  return s;
}

Soup flipped(Soup s) {
  for (size_t i = 0; i + 2 < s.indices.size(); i += 3) std::swap(s.indices[i + 1], s.indices[i + 2]);
  return s;
}

Soup joined(Soup a, const Soup& b) {
  uint32_t base = static_cast<uint32_t>(a.positions.size());
  a.positions.insert(a.positions.end(), b.positions.begin(), b.positions.end());
  for (uint32_t i : b.indices) a.indices.push_back(base + i);
  return a;
}

std::vector<Winding> all(Winding w, size_t n) { return std::vector<Winding>(n, w); }

}  // namespace

TEST(ClosedParts, EachTriangleTakesTheWindingOfItsPart) {
  Soup quad;
  quad.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  quad.indices = {0, 1, 2, 1, 3, 2};
  Soup open_box = box();
  open_box.indices.resize(open_box.indices.size() - 6);  // one face missing
  Soup two_sided = joined(quad, flipped(quad));          // back to back: closed, no volume
  Soup crossed = box();
  std::swap(crossed.indices[1], crossed.indices[2]);     // one triangle wound against the rest
  Soup beyond = box();
  beyond.indices[0] = 99;                                // past the vertices
  struct Case {
    const char* name;
    Soup mesh;
    std::vector<Winding> expected;
  } cases[] = {
      {"box", box(), all(Winding::Outward, 12)},
      {"box wound inwards", flipped(box()), all(Winding::Inward, 12)},
      {"quad", quad, all(Winding::Open, 2)},
      {"box with a face missing", open_box, all(Winding::Open, 10)},
      {"two sheets back to back", two_sided, all(Winding::Open, 4)},
      {"box with one triangle turned", crossed, all(Winding::Open, 12)},
      {"box with an index past the vertices", beyond, all(Winding::Open, 12)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(triangle_windings(c.mesh.positions, c.mesh.indices), c.expected) << c.name;

  // Parts are told apart by shared edges, not by mesh: a box beside a quad beside an inward box.
  Soup mixed = joined(joined(box({-3, 0, 0}), quad), flipped(box({3, 0, 0})));
  std::vector<Winding> expected = all(Winding::Outward, 12);
  expected.insert(expected.end(), {Winding::Open, Winding::Open});
  auto inward = all(Winding::Inward, 12);
  expected.insert(expected.end(), inward.begin(), inward.end());
  EXPECT_EQ(triangle_windings(mixed.positions, mixed.indices), expected);
}

TEST(ClosedParts, OrderKeepsEverySubmeshTriangleOnceAndGroupsThem) {
  Soup quad;
  quad.positions = {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {1, 1, 5}};
  quad.indices = {0, 1, 2, 1, 3, 2};
  // Submesh 0: the quad then the outward box's first half; submesh 1: the rest and the inward box.
  Soup m = joined(joined(quad, box()), flipped(box({3, 0, 0})));
  const uint32_t split = 6 + 18;
  auto order = order_by_closed_parts(m.positions, m.indices, {{0, split}, {split, static_cast<uint32_t>(m.indices.size()) - split}});
  ASSERT_EQ(order.submeshes.size(), 2u);
  EXPECT_EQ(order.indices.size(), m.indices.size());
  const auto& a = order.submeshes[0];
  const auto& b = order.submeshes[1];
  EXPECT_EQ(a.count, (std::array<uint32_t, 3>{18, 0, 6}));
  EXPECT_EQ(b.count, (std::array<uint32_t, 3>{18, 36, 0}));
  // The open quad comes last in its submesh, in its own order.
  EXPECT_EQ(std::vector<uint32_t>(order.indices.begin() + a.first[2], order.indices.begin() + a.first[2] + 6),
            quad.indices);
  // Every triangle of a submesh is there once.
  auto triangles = [](std::vector<uint32_t> idx, uint32_t first, uint32_t count) {
    std::vector<std::array<uint32_t, 3>> t;
    for (uint32_t i = first; i < first + count; i += 3) t.push_back({idx[i], idx[i + 1], idx[i + 2]});
    std::sort(t.begin(), t.end());
    return t;
  };
  EXPECT_EQ(triangles(order.indices, b.first[0], 54), triangles(m.indices, split, 54));
}

TEST(ClosedParts, LargeRigidMeshesAreCutIntoChunksOfNeighbours) {
  // A sheet of 64 x 64 squares (8192 triangles) and a box, in one submesh.
  Soup grid;
  const int n = 64;
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x) grid.positions.push_back({static_cast<float>(x), 0.1f * (x % 3), static_cast<float>(z)});
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      uint32_t a = static_cast<uint32_t>(z * (n + 1) + x), b = a + 1, c = a + n + 1, d = c + 1;
      grid.indices.insert(grid.indices.end(), {a, c, b, b, c, d});
    }
  Soup m = joined(grid, box({-5, 0, -5}));
  const uint32_t all_indices = static_cast<uint32_t>(m.indices.size());
  auto order = order_by_closed_parts(m.positions, m.indices, {{0, all_indices}}, true);
  ASSERT_EQ(order.submeshes.size(), 1u);
  const auto& r = order.submeshes[0];
  // The box is too small to cut; the sheet becomes chunks of about kChunkTriangles each.
  ASSERT_EQ(r.chunks[0].size(), 1u);
  EXPECT_EQ(r.chunks[0][0].count, 36u);
  const auto& sheet = r.chunks[2];
  EXPECT_GE(sheet.size(), 4u);
  uint32_t next = r.first[2];
  for (const auto& c : sheet) {
    EXPECT_EQ(c.first, next);  // chunks follow one another over the winding's range
    next += c.count;
    EXPECT_LE(c.count / 3, 3 * engine::gl::kChunkTriangles);
    // Each chunk's box holds its triangles and is a small part of the sheet.
    for (uint32_t i = c.first; i < c.first + c.count; ++i) {
      const Vec3 p = m.positions[order.indices[i]];
      EXPECT_TRUE(p.x >= c.lo.x && p.y >= c.lo.y && p.z >= c.lo.z && p.x <= c.hi.x && p.y <= c.hi.y && p.z <= c.hi.z);
    }
    EXPECT_LT((c.hi.x - c.lo.x) * (c.hi.z - c.lo.z), n * n / 3.0f);
  }
  EXPECT_EQ(next, r.first[2] + r.count[2]);
  EXPECT_EQ(r.count[2], 6u * n * n);
  // Without chunking each winding is one chunk in the mesh's order.
  auto plain = order_by_closed_parts(m.positions, m.indices, {{0, all_indices}});
  EXPECT_EQ(plain.submeshes[0].chunks[2].size(), 1u);
  EXPECT_EQ(std::vector<uint32_t>(plain.indices.begin() + plain.submeshes[0].first[2], plain.indices.end()),
            std::vector<uint32_t>(grid.indices.begin(), grid.indices.end()));
}

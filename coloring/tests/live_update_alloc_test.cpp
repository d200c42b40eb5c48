// The live update runs every frame for every colored model: it must not allocate.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "fixture.h"

namespace {
std::atomic<long> g_allocations{0};
std::atomic<bool> g_counting{false};
}  // namespace

void* operator new(std::size_t n) {
  if (g_counting) ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace coloring::testing;

TEST_F(ColoringFixture, LiveUpdateAllocatesNothing) {
  load_target();
  // Paper points and a camera image on the CPU: the paper color is estimated every frame too.
  engine::Mat4 paper;
  for (int r = 0; r < 4; ++r) paper.at(r, 0) = 0.1f + 0.2f * r, paper.at(r, 1) = 0.9f, paper.at(r, 2) = 0.9f, paper.at(r, 3) = 0.1f;
  renderer->materials[0]->set_matrix("_PaperPoints", paper);
  renderer->materials[0]->set_float("_WhiteBalance", 1);
  show_camera_frame({320, 240, std::vector<uint8_t>(320 * 240 * 4, 180)});
  coloring::Coloring3D* c = add_coloring();
  target->set_tracked(true);
  c->update();  // the material's properties exist from the first write on
  g_allocations = 0;
  g_counting = true;
  for (int i = 0; i < 100; ++i) {
    page->local_position = {0.01f * i, 0, 0};
    c->update();
  }
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
  EXPECT_NEAR(material().matrices["_UvPints"].at(0, 0), 0.49f, 1e-5f);  // the last position was written
  EXPECT_NEAR(material().colors["_PaperColor"].g, 180 / 255.0f, 1e-4f);  // and the paper was seen
}

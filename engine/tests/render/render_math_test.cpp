// Camera matrices, frustum test, LOD choice and the headless frame protocol.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/engine.h"
#include "engine/reflect.h"
#include "engine/render/render.h"
#include "engine_headless/headless.h"

using namespace engine;
using engine::headless::HeadlessRenderSystem;

namespace {

// Corner i takes its signs from the bits of i: bit 0 for x, bit 1 for y, bit 2 for z, so corner 5
// is (half, -half, half). The indices cover only the face at z = -half, with two triangles; each
// repeat appends the same pair again, which changes the triangle count and leaves the shape alone.
std::shared_ptr<Mesh> box_mesh(float half, int triangles_repeat = 1) {
  auto m = std::make_shared<Mesh>();
  for (int i = 0; i < 8; ++i)
    m->positions.push_back({(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half});
  for (int r = 0; r < triangles_repeat; ++r) m->indices.insert(m->indices.end(), {0, 1, 2, 1, 3, 2});
  m->recompute_bounds();
  return m;
}

// A fresh engine for each test, with an 800x600 screen, the headless renderer and one tagged
// camera. The engine is handed ownership of the system and the scene, so the raw pointers here are
// borrowed and last only as long as they do.
struct RenderFixture : testing::Test {
  Engine engine;
  Scene* scene = nullptr;
  Camera* cam = nullptr;
  RenderSystem* rs = nullptr;
  void SetUp() override {
    engine.platform().set_screen_size(800, 600);
    rs = static_cast<RenderSystem*>(engine.add_system(std::make_unique<HeadlessRenderSystem>()));
    scene = engine.set_scene(std::make_unique<Scene>("t"));
    GameObject* c = scene->create_object("Camera");
    c->tag = "MainCamera";
    // Ten units back on Z with no rotation, so the world origin lies 10 units straight ahead.
    // Depths and distances in the tests below count from here.
    c->local_position = {0, 0, -10};
    cam = c->add_component<Camera>();
  }
  // The default argument is evaluated at every call, so renderers made without a mesh argument
  // each get a box of their own, with 2 triangles.
  MeshRenderer* renderer_at(Vec3 p, std::shared_ptr<Mesh> mesh = box_mesh(0.5f)) {
    GameObject* o = scene->create_object("Thing");
    o->local_position = p;
    auto* r = o->add_component<MeshRenderer>();
    r->mesh = std::move(mesh);
    return r;
  }
};

TEST_F(RenderFixture, ViewLooksAlongWorldForwardAsMinusZ) {
  Vec3 v = cam->world_to_camera().transform_point({0, 0, 0});
  // View space looks down -Z: a point 10 units ahead has z = -10, while x and y keep their world
  // directions for an unrotated camera.
  EXPECT_NEAR(v.z, -10, 1e-4);
  EXPECT_NEAR(cam->world_to_camera().transform_point({1, 2, -10}).x, 1, 1e-5);
  EXPECT_NEAR(cam->world_to_camera().transform_point({1, 2, -10}).y, 2, 1e-5);

  Vec3 s = cam->world_to_screen_point(engine, {0, 0, 0});
  EXPECT_NEAR(s.x, 400, 1e-3);
  EXPECT_NEAR(s.y, 300, 1e-3);
  // Screen z is the distance ahead of the camera, positive here although the view-space z of the
  // same point is -10.
  EXPECT_NEAR(s.z, 10, 1e-4);
  // World +X is screen right, +Y screen up.
  EXPECT_GT(cam->world_to_screen_point(engine, {1, 0, 0}).x, 400);
  EXPECT_GT(cam->world_to_screen_point(engine, {0, 1, 0}).y, 300);
}

TEST_F(RenderFixture, ScreenPointToRayInvertsWorldToScreen) {
  // Turned on two axes, so that a ray that left out the camera's rotation would miss the target.
  cam->game_object().set_euler_angles({20, 35, 0});
  Vec3 target{1.5f, -0.5f, 3};
  Vec3 s = cam->world_to_screen_point(engine, target);
  // Only x and y go back in; the depth is dropped, so the result is a ray through the target and
  // not the target itself.
  Ray ray = cam->screen_point_to_ray(engine, {s.x, s.y});
  Vec3 to_target = normalize(target - ray.origin);
  // The dot product of two unit vectors is 1 only when they point the same way. The check
  // therefore also needs ray.direction to be of unit length.
  EXPECT_NEAR(dot(to_target, ray.direction), 1, 1e-4);
  // The ray starts on the near plane.
  EXPECT_NEAR(-cam->world_to_camera().transform_point(ray.origin).z, cam->near_clip, 1e-3);
}

// A lens's image aspect-filled into the viewport: the point a lens images at pixel (u, v)
// lands where that pixel of the image shows, through the camera's own screen conversion.
TEST_F(RenderFixture, LensProjectionPutsImagedPointsWhereTheirPixelShows) {
  // The lens values are in pixels of its own 640x480 image, while screen_w and screen_h give the
  // viewport that image has to fill.
  struct Case {
    int screen_w, screen_h;
    PinholeLens lens;
  };
  const Case cases[] = {
      {800, 600, {640, 480, 520, 515, 320, 240}},  // same aspect: scaled 1.25
      {800, 450, {640, 480, 600, 600, 331, 228}},  // wider screen: rows cropped, off-centre lens
      {480, 800, {640, 480, 450, 452, 300, 250}},  // tall screen: columns cropped
  };
  for (const Case& c : cases) {
    engine.platform().set_screen_size(c.screen_w, c.screen_h);
    // The points below are given in the camera's own space and carried to world space by the same
    // transform, so this rotation, roll included, must cancel out in the projection.
    cam->game_object().set_euler_angles({10, -25, 5});
    cam->lens = c.lens;
    // For the 800x450 screen the crop is 640x360 starting at row 60, scale 1.25; for 480x800 it is
    // 288x480 starting at column 176, scale 1.667.
    Rect crop = aspect_fill_crop(640, 480, static_cast<float>(c.screen_w), static_cast<float>(c.screen_h));
    float scale = c.screen_w / crop.w;
    // The crop has the viewport's aspect, so one scale serves both axes and the image is not
    // stretched.
    EXPECT_NEAR(scale, c.screen_h / crop.h, 1e-4);
    for (Vec3 local : {Vec3{0.3f, -0.2f, 2}, Vec3{-1, 0.7f, 4}, Vec3{0, 0, 1}}) {
      Vec3 world = cam->game_object().transform_point(local);
      // Pinhole projection in camera space with +Z ahead. Rows of the image count downwards while
      // y points up, hence the minus in v. First lens and first point: u = 520 * 0.3 / 2 + 320 =
      // 398, v = 240 + 515 * 0.2 / 2 = 291.5.
      float u = c.lens.fx * local.x / local.z + c.lens.cx, v = c.lens.cy - c.lens.fy * local.y / local.z;
      Vec3 s = cam->world_to_screen_point(engine, world);
      EXPECT_NEAR(s.x, (u - crop.x) * scale, 1e-2) << c.screen_w << "x" << c.screen_h;
      // Screen y counts from the bottom and image rows from the top, so the scaled row is taken
      // from the height: 600 - 291.5 * 1.25 = 235.6 for the point traced above.
      EXPECT_NEAR(s.y, c.screen_h - (v - crop.y) * scale, 1e-2) << c.screen_w << "x" << c.screen_h;
    }
  }
}

// One side of the image is kept whole and the other is cut equally at both ends. For 1280x720 the
// height kept is 640 * 720 / 1280 = 360, leaving (480 - 360) / 2 = 60 rows above; for 300x600 the
// width kept is 240, with 200 columns cut on the left.
TEST(AspectFill, CropCoversTheViewportCentred) {
  EXPECT_EQ(aspect_fill_crop(640, 480, 800, 600), (Rect{0, 0, 640, 480}));
  EXPECT_EQ(aspect_fill_crop(640, 480, 1280, 720), (Rect{0, 60, 640, 360}));
  EXPECT_EQ(aspect_fill_crop(640, 480, 300, 600), (Rect{200, 0, 240, 480}));
}

// Headless renderer whose device convention a test can choose. Set dc before asking a camera for
// its GPU projection, which depends on it.
struct FakeDevice : HeadlessRenderSystem {
  DeviceConvention dc;
  DeviceConvention convention() const override { return dc; }
};

TEST(CameraConvention, GpuProjectionFollowsTheDevice) {
  struct Case {
    bool zero_to_one, flipped, into_texture;
    float near_z, y_sign;  // clip-space z/w at the near plane, sign of y
  };
  // The y sign turns negative only in the last case, where a flipped device renders into a
  // texture. Rendering into a texture alone, or a flipped device drawing to the screen, leaves y
  // upright.
  for (Case c : {Case{false, false, false, -1, 1}, Case{false, false, true, -1, 1}, Case{true, true, false, 0, 1},
                 Case{true, true, true, 0, -1}}) {
    Engine e;
    auto* dev = static_cast<FakeDevice*>(e.add_system(std::make_unique<FakeDevice>()));
    dev->dc = {c.zero_to_one, c.flipped};
    Scene* s = e.set_scene(std::make_unique<Scene>("t"));
    auto* cam = s->create_object("c")->add_component<Camera>();
    // A view-space point on the near plane, one unit up: z / w then shows where the depth range
    // starts, -1 or 0, and the sign of y shows whether the image is turned over.
    Vec4 clip = cam->gpu_projection(e, c.into_texture) * Vec4(0, 1, -cam->near_clip, 1);
    EXPECT_NEAR(clip.z / clip.w, c.near_z, 1e-4) << c.zero_to_one << c.into_texture;
    EXPECT_EQ(clip.y > 0 ? 1.0f : -1.0f, c.y_sign) << c.zero_to_one << c.into_texture;
  }
}

TEST_F(RenderFixture, VisibilityIsTheFrustumTestOfTheLastFrame) {
  auto* front = renderer_at({0, 0, 0});
  // The camera stands at z = -10 and looks along +Z, so this one is 10 units behind it.
  auto* behind = renderer_at({0, 0, -20});
  auto* aside = renderer_at({100, 0, 0});
  auto* hidden = renderer_at({0, 0, 0});
  hidden->game_object().set_active(false);
  EXPECT_FALSE(front->is_visible());  // nothing rendered yet
  engine.frame(0.02f);
  EXPECT_TRUE(front->is_visible());
  EXPECT_FALSE(behind->is_visible());
  EXPECT_FALSE(aside->is_visible());
  EXPECT_FALSE(hidden->is_visible());
  // Just the 2 triangles of the front box: the boxes out of view and the inactive one, which
  // stands in the same place as the front one, add nothing.
  EXPECT_EQ(rs->stats().triangles, 2u);
  // Now 20 units behind the camera. The answer changes with the next frame, since is_visible
  // reports what the last frame found.
  front->game_object().local_position = {0, 0, -30};
  engine.frame(0.02f);
  EXPECT_FALSE(front->is_visible());
}

TEST_F(RenderFixture, SkinnedBoundsFollowTheBones) {
  GameObject* o = scene->create_object("Dino");
  GameObject* bone = scene->create_object("bone", o);
  auto* r = o->add_component<SkinnedMeshRenderer>();
  r->mesh = box_mesh(0.5f);
  r->bones = {bone};
  // An identity inverse bind means the bone was bound at the mesh's origin, so moving the bone by
  // 200 carries its vertices by 200.
  r->inverse_bind = {Mat4::identity()};
  bone->local_position = {200, 0, 0};  // the pose carries the body far off screen
  engine.frame(0.02f);
  Vec3 mn, mx;
  r->world_bounds(mn, mx);
  // Together with the visibility check this pins the bounds from both sides: they must reach out
  // to the posed bone and still include the bind-pose box near the origin.
  EXPECT_GE(mx.x, 200);
  EXPECT_TRUE(r->is_visible());  // the bind-pose box is still in view
}

// Notes, for each render callback, whether Camera::current() is the camera passed in. The log is
// borrowed and must be set before the first frame, as the callbacks use it unchecked.
class RenderSpy : public Component {
 public:
  std::vector<std::string>* log = nullptr;
  void on_pre_render(Camera& c) override { log->push_back(std::string("pre:") + (Camera::current() == &c ? "current" : "-")); }
  void on_post_render(Camera& c) override { log->push_back(std::string("post:") + (Camera::current() == &c ? "current" : "-")); }
};

TEST_F(RenderFixture, CamerasRenderInDepthOrderWithTheirRenderCalls) {
  std::vector<std::string> log;
  auto* spy = cam->game_object().add_component<RenderSpy>();
  spy->log = &log;
  GameObject* second = scene->create_object("Second");
  auto* c2 = second->add_component<Camera>();
  c2->depth = -1;
  auto* spy2 = second->add_component<RenderSpy>();
  std::vector<std::string> log2;
  spy2->log = &log2;
  engine.frame(0.02f);
  // Exactly one pair of calls although two cameras rendered: a camera calls the components on its
  // own object, not those of the other camera.
  EXPECT_EQ(log, (std::vector<std::string>{"pre:current", "post:current"}));
  EXPECT_EQ(log2.size(), 2u);
  // The current camera is set only while one renders and is cleared once the frame is over.
  EXPECT_EQ(Camera::current(), nullptr);
  EXPECT_EQ(rs->stats().cameras, 2);
  EXPECT_EQ(Camera::main(engine), cam);  // tagged wins over the first in scene order
  cam->game_object().tag = "Untagged";
  EXPECT_EQ(Camera::main(engine), cam);  // else the first camera
  // A disabled camera is passed over, so the choice falls to the next one in the scene.
  cam->set_enabled(false);
  EXPECT_EQ(Camera::main(engine), c2);
}

// Each level's height is an inclusive lower limit: 0.6 still gives level 0 and 0.59 gives level 1.
// Below the last limit, as at 0.05, the result is -1, meaning no level.
TEST(LodGroup, LevelForScreenHeight) {
  LODGroup g;
  g.levels = {{0.6f, {}}, {0.3f, {}}, {0.1f, {}}};
  struct Case {
    float h;
    int level;
  };
  for (Case c : {Case{1.0f, 0}, Case{0.6f, 0}, Case{0.59f, 1}, Case{0.3f, 1}, Case{0.2f, 2}, Case{0.1f, 2}, Case{0.05f, -1}})
    EXPECT_EQ(g.level_for_screen_height(c.h), c.level) << c.h;
}

TEST_F(RenderFixture, LodChoiceByDistanceAndForcedLevel) {
  GameObject* o = scene->create_object("Model");
  auto* g = o->add_component<LODGroup>();
  std::vector<Renderer*> rs_levels;
  for (int i = 0; i < 3; ++i) {
    GameObject* child = scene->create_object("lod" + std::to_string(i), o);
    auto* r = child->add_component<MeshRenderer>();
    // The triangle counts differ by level, so the frame's statistics show which level was drawn.
    r->mesh = box_mesh(0.5f, 3 - i);  // 6, 4, 2 triangles
    rs_levels.push_back(r);
  }
  g->levels = {{0.5f, {rs_levels[0]}}, {0.1f, {rs_levels[1]}}, {0.01f, {rs_levels[2]}}};
  auto visible = [&] {
    std::vector<bool> v;
    for (Renderer* r : rs_levels) v.push_back(r->is_visible());
    return v;
  };
  o->local_position = {0, 0, -9};  // 1 unit away: large on screen
  engine.frame(0.02f);
  EXPECT_EQ(g->current_lod(), 0);
  EXPECT_EQ(visible(), (std::vector<bool>{true, false, false}));
  // From here the box's screen height is under the 0.1 limit of level 1 but still above the 0.01
  // of level 2.
  o->local_position = {0, 0, 10};  // 20 units away
  engine.frame(0.02f);
  EXPECT_EQ(g->current_lod(), 2);
  EXPECT_EQ(rs->stats().triangles, 2u);
  // A forced level overrides the distance: the object is still 20 units away, yet the 6-triangle
  // level is drawn.
  g->force_lod(0);
  engine.frame(0.02f);
  EXPECT_EQ(visible(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(rs->stats().triangles, 6u);
  g->force_lod(7);  // past the last level: the last level
  engine.frame(0.02f);
  EXPECT_EQ(g->current_lod(), 2);
  // Lifts the force, so size decides again for the frame below.
  g->force_lod(-1);
  o->local_position = {0, 0, 500};  // too small for any level: culled
  engine.frame(0.02f);
  EXPECT_EQ(g->current_lod(), -1);
  EXPECT_EQ(visible(), (std::vector<bool>{false, false, false}));
}

TEST_F(RenderFixture, LodGroupSurvivesItsRenderersAndShowsAllWhenOff) {
  GameObject* o = scene->create_object("Model");
  auto* g = o->add_component<LODGroup>();
  auto* near_r = renderer_at({0, 0, 0});
  auto* far_r = renderer_at({0, 0, 0});
  // The renderers sit on objects of their own, not under the group: being listed in a level is
  // what puts them under its control.
  g->levels = {{0.5f, {near_r}}, {0.0f, {far_r}}};
  g->force_lod(1);
  engine.frame(0.02f);
  EXPECT_FALSE(near_r->is_visible());
  EXPECT_TRUE(far_r->is_visible());
  engine.destroy(far_r);
  engine.frame(0.02f);  // the group no longer names the destroyed renderer
  EXPECT_TRUE(g->levels[1].renderers.empty());
  engine.frame(0.02f);
  // Level 1 is still forced though it is now empty, so nothing of the group shows; it does not
  // fall back to level 0.
  EXPECT_FALSE(near_r->is_visible());
  g->set_enabled(false);
  engine.frame(0.02f);
  EXPECT_TRUE(near_r->is_visible());
}

TEST(SkinnedMeshRenderer, JointMatricesAreBoneTimesInverseBindInRendererSpace) {
  Scene s;
  GameObject* root = s.create_object("Dino");
  // The offset of 5 must not appear in the joint matrices, because they map into the renderer's
  // space and not the world's.
  root->local_position = {5, 0, 0};
  GameObject* bone = s.create_object("spine", root);
  bone->local_position = {0, 1, 0};
  auto* r = root->add_component<SkinnedMeshRenderer>();
  // The second bone is null and has no inverse bind matrix either. The output still has one matrix
  // per bone, so vertex joint indices keep their meaning.
  r->bones = {bone, nullptr};
  r->inverse_bind = {Mat4::translation({0, -1, 0})};  // rest pose: the bone at (0, 1, 0)
  std::vector<Mat4> joints;
  r->joint_matrices(joints);
  ASSERT_EQ(joints.size(), 2u);
  // Traced: the inverse bind takes (0.5, 1, 0) to (0.5, 0, 0) in the bone's space, and the bone at
  // (0, 1, 0) brings it back to (0.5, 1, 0). In the rest pose a joint leaves vertices where they
  // are.
  Vec3 p = joints[0].transform_point({0.5f, 1, 0});
  EXPECT_NEAR(p.x, 0.5f, 1e-5);
  EXPECT_NEAR(p.y, 1, 1e-5);
  bone->local_position = {2, 1, 0};  // pose moves the bone 2 along X
  r->joint_matrices(joints);
  EXPECT_NEAR(joints[0].transform_point({0.5f, 1, 0}).x, 2.5f, 1e-5);
  EXPECT_EQ(joints[1], Mat4::identity());  // a missing bone keeps the bind pose
}

TEST(Mesh, NormalsAndBoundsIgnoreBadIndices) {
  Mesh m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // The second triangle names vertex 99 of 3. It must be skipped without reading past the
  // positions, and the first must still get its normal.
  m.indices = {0, 1, 2, 0, 1, 99};
  m.recompute_normals();
  m.recompute_bounds();
  // The absolute value accepts either facing, so the test does not depend on the winding rule.
  EXPECT_NEAR(std::fabs(m.normals[0].z), 1, 1e-5);
  EXPECT_EQ(m.bounds_max, (Vec3{1, 1, 0}));
}

TEST(HeadlessCopy, CopiesCpuPixelsScaled) {
  HeadlessRenderSystem rs;
  auto src = Texture::solid(4, 2, 10, 20, 30);
  src->rgba[0] = 99;
  auto dst = RenderTexture::create(2, 1);
  rs.copy_texture(*src, *dst);
  ASSERT_EQ(dst->rgba.size(), 8u);
  // The 99 arrives unmixed: a pixel of this copy takes one source texel. Averaging the 2x2 block
  // it covers would give (99 + 3 * 10) / 4, about 32.
  EXPECT_EQ(dst->rgba[0], 99);
  EXPECT_EQ(dst->rgba[4], 10);
}

TEST(HeadlessCopy, RegionCopyTakesThePartFromTheTopLeft) {
  HeadlessRenderSystem rs;
  auto src = Texture::solid(4, 4, 0, 0, 0);
  // Red encodes the position: 10 per column, plus 100 in the lower two rows through the integer
  // division, so each value tells which column and which half it came from.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src->rgba[(y * 4 + x) * 4] = static_cast<uint8_t>(10 * x + 100 * (y / 2));
  auto dst = RenderTexture::create(2, 2);
  rs.copy_texture_region(*src, {2, 0, 2, 2}, *dst);  // the top-right quarter, pixel for pixel
  EXPECT_EQ(dst->rgba[0], 20);
  EXPECT_EQ(dst->rgba[4], 30);
  EXPECT_EQ(dst->rgba[8], 20);
  rs.copy_texture_region(*src, {0, 2, 2, 2}, *dst);  // bottom-left
  EXPECT_EQ(dst->rgba[0], 100);
  // Byte 12 starts pixel (1, 1), which is source texel (1, 3): 10 + 100 = 110.
  EXPECT_EQ(dst->rgba[12], 110);
}

// Bilinear sampling written out texel by texel: what every region copy must equal, byte for
// byte, whatever the scale, offset or overhang.
std::vector<uint8_t> bilinear_by_texel(const Texture& src, Rect r, int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  // Coordinates outside the image are clamped to its border texels. The clamp is to the image and
  // not to the region, so texels just outside the region still blend in at its edges.
  auto texel = [&](int x, int y, int c) {
    x = std::clamp(x, 0, src.width - 1);
    y = std::clamp(y, 0, src.height - 1);
    return static_cast<float>(src.rgba[(static_cast<size_t>(y) * src.width + x) * 4 + c]);
  };
  for (int y = 0; y < h; ++y) {
    // Pixel centres are mapped, hence + 0.5 before scaling and - 0.5 to return to texel indices.
    // With a region at 10 of size 2 enlarged to 40, pixel 0 samples at 10 + 0.025 - 0.5 = 9.525,
    // between texels 9 and 10.
    float sy = r.y + (y + 0.5f) * r.h / h - 0.5f;
    int y0 = static_cast<int>(std::floor(sy));
    float fy = sy - y0;
    for (int x = 0; x < w; ++x) {
      float sx = r.x + (x + 0.5f) * r.w / w - 0.5f;
      // Floor and not a plain cast, which rounds towards zero: at -4.55 floor gives -5 and a
      // weight of 0.45, while a cast would give -4 and a negative weight.
      int x0 = static_cast<int>(std::floor(sx));
      float fx = sx - x0;
      for (int c = 0; c < 4; ++c) {
        float top = texel(x0, y0, c) * (1 - fx) + texel(x0 + 1, y0, c) * fx;
        float bottom = texel(x0, y0 + 1, c) * (1 - fx) + texel(x0 + 1, y0 + 1, c) * fx;
        // Rounded to nearest, not cut off. The caller compares bytes exactly, so a change to the
        // arithmetic or the rounding here can break the match.
        out[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
      }
    }
  }
  return out;
}

TEST(HeadlessCopy, RegionCopyEqualsBilinearSamplingTexelByTexel) {
  HeadlessRenderSystem rs;
  auto src = Texture::solid(37, 23, 0, 0, 0);
  // Noise makes a wrong offset or weight show up, which a flat image would hide; the fixed seed
  // repeats the same pixels on every run.
  Random rng(7);
  for (uint8_t& b : src->rgba) b = static_cast<uint8_t>(rng.range(0, 256));
  // A negative size walks backwards: the flipped case starts at x = 30 - 0.625 - 0.5 = 28.875 and
  // steps by -1.25. The one-pixel case samples at (5.5, 6.5), an even blend of four texels.
  struct Case {
    const char* name;
    Rect region;
    int w, h;
  } cases[] = {
      {"whole image, same size", {0, 0, 37, 23}, 37, 23},
      {"part, enlarged", {3.25f, 1.5f, 20.5f, 11.75f}, 64, 36},
      {"part, shrunk", {1, 2, 30, 20}, 9, 7},
      {"enlarged many times", {10, 10, 2, 2}, 40, 40},
      {"reaching past every edge", {-4.5f, -3, 45, 30}, 50, 31},
      {"one pixel", {5.5f, 6.5f, 1, 1}, 1, 1},
      {"flipped", {30, 20, -20, -15}, 16, 12},
  };
  for (const Case& c : cases) {
    auto dst = RenderTexture::create(c.w, c.h);
    rs.copy_texture_region(*src, c.region, *dst);
    EXPECT_EQ(dst->rgba, bilinear_by_texel(*src, c.region, c.w, c.h)) << c.name;
  }
}

}  // namespace

namespace {

TEST(RenderTypes, SceneFieldsOfCameraAndLodGroup) {
  TypeRegistry reg;
  register_render_types(reg);
  for (const char* name : {"Camera", "Light", "MeshRenderer", "SkinnedMeshRenderer", "LineRenderer", "LODGroup"})
    EXPECT_NE(reg.find(name), nullptr) << name;
  Scene s;
  GameObject* a = s.create_object("a");
  auto* r = a->add_component<MeshRenderer>();
  auto* g = a->add_component<LODGroup>();
  auto* cam = a->add_component<Camera>();
  // Stands in for the objects of a loaded scene file: the number in a "ref" is looked up here, and
  // a levels entry then takes the renderer found on that object.
  std::unordered_map<int, GameObject*> objects{{1, a}};
  LoadContext ctx{&objects, nullptr};
  const TypeInfo* lod = reg.find("LODGroup");
  // The second level gives no renderers, which is accepted and leaves its list empty.
  EXPECT_EQ(lod->field("levels")->set(*g, Json::parse(R"([{"screen_height": 0.5, "renderers": [{"ref": 1}]}, {"screen_height": 0.1}])"), ctx), "");
  ASSERT_EQ(g->levels.size(), 2u);
  EXPECT_EQ(g->levels[0].renderers, (std::vector<Renderer*>{r}));
  // No object has the number 9, so the whole value is refused.
  EXPECT_NE(lod->field("levels")->set(*g, Json::parse(R"([{"renderers": [{"ref": 9}]}])"), ctx), "");
  EXPECT_EQ(g->levels.size(), 2u);  // a bad value changes nothing
  // There are only levels 0 and 1, yet the setting reads back as 2: it is stored as given, not
  // limited to the levels present.
  EXPECT_EQ(lod->field("forced_lod")->set(*g, 2, ctx), "");
  EXPECT_EQ(g->forced_lod(), 2);
  const TypeInfo* ct = reg.find("Camera");
  EXPECT_EQ(ct->field("clear")->set(*cam, "SolidColor", ctx), "");
  EXPECT_EQ(cam->clear, Camera::Clear::SolidColor);
  // Enum values are set by name; an unknown name is refused and the earlier value stays, as the
  // read below shows.
  EXPECT_NE(ct->field("clear")->set(*cam, "Sky", ctx), "");
  EXPECT_EQ(ct->field("clear")->get(*cam), "SolidColor");
}

}  // namespace

namespace {

TEST(MaterialFile, ReadsShaderPropertiesAndTexturesBelowTheRoot) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  auto root = std::filesystem::temp_directory_path() / ("dinoar_mat_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "materials");
  auto tex = Texture::solid(2, 2, 9, 8, 7);
  auto written = write_png(root / "page.png", 2, 2, tex->rgba.data());
  ASSERT_TRUE(written) << written.error();
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // anything loads it.
  auto write = [&](const std::string& name, const std::string& text) { std::ofstream(root / "materials" / name) << text; };
  write("coloring.json", R"({"shader": "coloring", "colors": {"_Color": [1, 0, 0]}, "floats": {"_Gloss": 0.5},
    "matrices": {"_M": [1,2,3,4, 0,1,0,0, 0,0,1,0, 0,0,0,1]}, "textures": {"_MainTex": "page.png"}})");
  // The path climbs out of the asset root; the load of the whole material must fail, not just
  // leave the texture out.
  write("escape.json", R"({"textures": {"_MainTex": "../../etc/passwd"}})");
  write("bad.json", R"({"colors": {"_Color": "red"}})");
  AssetStore assets;
  assets.add_root(root);
  assets.register_loader<Texture>(load_texture_file);
  register_material_loader(assets);
  auto loaded = assets.load<Material>("materials/coloring.json");
  // ASSERT leaves the test on failure, so the dereference below is reached only with a loaded
  // material.
  ASSERT_TRUE(loaded) << loaded.error();
  const auto m = *loaded;
  EXPECT_EQ(m->shader, "coloring");
  // The file gives three components; alpha is filled in as 1.
  EXPECT_EQ(m->color(), (Color{1, 0, 0, 1}));
  EXPECT_FLOAT_EQ(m->floats["_Gloss"], 0.5f);
  // The 16 numbers are read row by row: the fourth is row 0, column 3.
  EXPECT_FLOAT_EQ(m->matrices["_M"].at(0, 3), 4);
  ASSERT_TRUE(m->main_texture());
  EXPECT_EQ(m->main_texture()->rgba[0], 9);
  EXPECT_FALSE(assets.load<Material>("materials/escape.json"));
  auto bad = assets.load<Material>("materials/bad.json");
  EXPECT_FALSE(bad);
  // The message must name both the file and the property at fault, so that an author can find the
  // bad value.
  EXPECT_NE(bad.error().find("bad.json: colors._Color"), std::string::npos) << bad.error();
  std::filesystem::remove_all(root);
}

}  // namespace

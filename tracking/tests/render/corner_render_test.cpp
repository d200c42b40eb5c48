// Drawn through Mesa's GL: page corners marked in the camera image and the same corners drawn
// in 3D on the tracked page's controller land on the same screen pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "engine/engine.h"
#include "engine/render/render.h"
#include "engine_gl/gl.h"
#include "tracking/ar.h"
#include "tracking/tracking_system.h"

namespace tracking {
namespace {

using namespace engine;

constexpr int kImageW = 640, kImageH = 480;
// Equal red, green and blue, so the background cancels out of the channel differences that locate
// the markers.
constexpr float kGray = 80;

struct Pose {
  Quat rotation;
  Vec3 position;
};

// The page corners C0..C3 of a 4:3 target in its local frame.
const float kHalfHeight = 0.5f / (4.0f / 3.0f);
// The order is top left, bottom left, top right, bottom right, which does not run around the edge;
// the half height is 0.5 / (4 / 3) = 0.375.
const Vec3 kCorners[4] = {{-0.5f, kHalfHeight, 0}, {-0.5f, -kHalfHeight, 0}, {0.5f, kHalfHeight, 0}, {0.5f, -kHalfHeight, 0}};

// Pinhole imaging as the pipeline defines it: camera X right, Y up, Z forward; pixels x right,
// y down from the image's top-left corner.
Vec2 image_point(const Intrinsics& k, const Pose& pose, Vec3 local) {
  // The pose takes page coordinates into camera space, so the divisions by depth need c.z above
  // zero. The y term is subtracted because camera Y points up while pixel y grows downwards.
  Vec3 c = pose.position + pose.rotation * local;
  return {static_cast<float>(k.fx * c.x / c.z + k.cx), static_cast<float>(k.cy - k.fy * c.y / c.z)};
}

// Either winding works, since only agreement between the edges counts. A point exactly on an edge
// gives a zero cross product, which is ignored, so it counts as inside.
bool inside_convex(const std::array<Vec2, 4>& q, Vec2 p) {
  // q in order around the quad; inside when p is on the same side of every edge.
  int sign = 0;
  for (int i = 0; i < 4; ++i) {
    Vec2 a = q[i], b = q[(i + 1) % 4];
    float c = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    int s = c > 0 ? 1 : (c < 0 ? -1 : 0);
    if (s != 0 && sign != 0 && s != sign) return false;
    if (s != 0) sign = s;
  }
  return true;
}

// A gray camera image with every marker square, as the camera images it, in anti-aliased red
// (8 x 8 samples a pixel).
RgbaImage marked_image(const std::vector<std::array<Vec2, 4>>& marks) {
  RgbaImage img;
  img.width = kImageW;
  img.height = kImageH;
  img.rgba.assign(static_cast<size_t>(kImageW) * kImageH * 4, static_cast<uint8_t>(kGray));
  // The fill above also wrote the gray level into alpha; this makes the image opaque again.
  for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
  for (const auto& q : marks) {
    float x0 = q[0].x, x1 = q[0].x, y0 = q[0].y, y1 = q[0].y;
    for (Vec2 v : q) {
      x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
    }
    // The bounding box is widened by a pixel on each side so that partly covered edge pixels are
    // sampled too. Pixels are addressed directly, so the marks must lie inside the image by that
    // margin.
    for (int y = static_cast<int>(y0) - 1; y <= static_cast<int>(y1) + 1; ++y)
      for (int x = static_cast<int>(x0) - 1; x <= static_cast<int>(x1) + 1; ++x) {
        int hits = 0;
        for (int sy = 0; sy < 8; ++sy)
          for (int sx = 0; sx < 8; ++sx) hits += inside_convex(q, {x + (sx + 0.5f) / 8, y + (sy + 0.5f) / 8});
        float a = hits / 64.0f;
        uint8_t* p = &img.rgba[(static_cast<size_t>(y) * kImageW + x) * 4];
        // Red minus green comes to 255 * a, so the weight used later to find the mark is
        // proportional to coverage. With 32 of 64 samples inside, a is 0.5, red is 168 and green
        // is 40, while bare background stays at 80 for both.
        p[0] = static_cast<uint8_t>(std::lround(kGray + (255 - kGray) * a));
        p[1] = p[2] = static_cast<uint8_t>(std::lround(kGray * (1 - a)));
      }
  }
  return img;
}

// Hands out the same image and intrinsics ten times, with indices 0 to 9, and then ends the
// stream.
class StillCamera : public CameraSource {
 public:
  StillCamera(RgbaImage image, Intrinsics k) : image_(std::move(image)), k_(k) {}
  std::optional<CameraFrame> next() override {
    if (index_ >= 10) return std::nullopt;
    CameraFrame f;
    f.index = index_++;
    f.image = image_;
    f.intrinsics = k_;
    return f;
  }
  std::string describe() const override { return "still camera"; }

 private:
  RgbaImage image_;
  Intrinsics k_;
  long index_ = 0;
};

std::shared_ptr<Mesh> marker_quad(float half) {
  auto m = std::make_shared<Mesh>();
  m->positions = {{-half, -half, 0}, {half, -half, 0}, {-half, half, 0}, {half, half, 0}};
  // The normals point along -z, back towards a viewer that looks along +z at an unrotated page.
  m->normals.assign(4, {0, 0, -1});
  m->uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  m->indices = {0, 1, 2, 1, 3, 2};
  m->recompute_bounds();
  return m;
}

// Weighted centroid of `weight(pixel)` in a window (pixels, top row first; centres at +0.5).
template <class W>
Vec2 centroid(const std::vector<uint8_t>& px, int w, int h, Vec2 around, int radius, W weight) {
  double sx = 0, sy = 0, sw = 0;
  for (int y = std::max(0, static_cast<int>(around.y) - radius); y < std::min(h, static_cast<int>(around.y) + radius); ++y)
    for (int x = std::max(0, static_cast<int>(around.x) - radius); x < std::min(w, static_cast<int>(around.x) + radius); ++x) {
      const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      // Negative weights are cut to zero, so pixels dominated by the other colour cannot pull the
      // centroid away.
      double v = std::max(0.0, weight(p));
      sx += v * (x + 0.5);
      sy += v * (y + 0.5);
      sw += v;
    }
  // With no weight in the window there is nothing to divide by. The far-off point makes a missing
  // marker fail the distance check against the expected position, even if both centroids are
  // missing and agree with each other.
  return sw > 0 ? Vec2{static_cast<float>(sx / sw), static_cast<float>(sy / sw)} : Vec2{-1000, -1000};
}

TEST(CornerRender, ImageCornersAndCornersDrawnIn3dLandWithinOnePixel) {
  auto offscreen = gl::create_offscreen_context();
  if (!offscreen) GTEST_SKIP() << "no offscreen GL context: " << offscreen.error();
  std::shared_ptr<gl::Context> context = std::move(*offscreen);

  Intrinsics k;
  k.width = kImageW;
  k.height = kImageH;
  k.fx = 560;
  k.fy = 565;
  k.cx = 318.3;  // off-centre principal point
  k.cy = 243.7;
  const Pose pose{Quat::euler(-40, 15, 8), {0.1f, -0.05f, 1.6f}};
  // A small square marker on each corner, in the page plane: drawn in 3D, and drawn into the
  // camera image where the camera sees it.
  constexpr float kHalf = 0.02f;
  std::vector<Vec2> dots;
  std::vector<std::array<Vec2, 4>> marks;
  // The dots are the exact corner projections used as expected positions. The marks list each
  // small square's corners in order around its edge, as inside_convex needs, and projecting them
  // one by one keeps the perspective distortion of the square.
  for (Vec3 c : kCorners) {
    dots.push_back(image_point(k, pose, c));
    marks.push_back({image_point(k, pose, c + Vec3{-kHalf, -kHalf, 0}), image_point(k, pose, c + Vec3{kHalf, -kHalf, 0}),
                     image_point(k, pose, c + Vec3{kHalf, kHalf, 0}), image_point(k, pose, c + Vec3{-kHalf, kHalf, 0})});
  }
  const RgbaImage image = marked_image(marks);

  struct Screen {
    int w, h;
  };
  double worst = 0;
  // Two screens share the image's 4:3 shape at different scales, one is wider and one is taller,
  // so both directions of cropping are exercised.
  for (Screen screen : {Screen{640, 480}, Screen{400, 300}, Screen{480, 200}, Screen{300, 400}}) {
    SCOPED_TRACE(std::to_string(screen.w) + "x" + std::to_string(screen.h));
    Engine e;
    auto renderer = gl::make_gl_renderer(context);
    ASSERT_TRUE(renderer) << renderer.error();
    // Ownership moves to the engine on the next line, so the plain pointer is taken first for
    // reading pixels back later.
    gl::GlRenderSystem* gl = renderer->get();
    e.add_system(std::move(*renderer));
    TrackingOptions options;
    options.lockstep = true;
    PageObservation seen;
    seen.target = "page";
    seen.rotation = pose.rotation;
    seen.position = pose.position;
    e.add_system(std::make_unique<TrackingSystem>(
        [&](const ThreadLog&) { return Result<std::unique_ptr<CameraSource>>(std::unique_ptr<CameraSource>(std::make_unique<StillCamera>(image, k))); },
        [seen](const ThreadLog&) {
          // The tracker reports the known pose whatever the image holds, so detection error plays
          // no part and a mismatch comes from projection or drawing. The 400 x 300 target has the
          // same 4:3 shape as kCorners.
          return Tracker{[seen](const CameraFrame&) { return std::vector<PageObservation>{seen}; }, {{"page", 400, 300}}};
        },
        options));
    e.platform().set_screen_size(screen.w, screen.h);
    Scene* scene = e.set_scene(std::make_unique<Scene>("ar"));
    GameObject* cam_obj = scene->create_object("Camera");
    cam_obj->tag = "MainCamera";
    cam_obj->local_position = {3, 1, -2};  // anywhere in the world: the pages follow the camera
    cam_obj->local_rotation = Quat::euler(5, 40, 0);
    Camera* cam = cam_obj->add_component<Camera>();
    cam->clear = Camera::Clear::SolidColor;
    cam->background = Color::black();
    cam->near_clip = 0.05f;
    cam->far_clip = 50;
    auto* image_renderer = cam_obj->add_component<CameraImageRenderer>();
    auto* page = scene->create_object("Page")->add_component<ImageTargetController>();
    page->target_name = "page";
    auto green = std::make_shared<Material>();
    green->shader = "unlit";
    green->set_color("_Color", {0, 1, 0, 1});
    for (Vec3 c : kCorners) {
      // The marker is a child of the page object, so its local position is a page coordinate and
      // it moves with the tracked pose.
      GameObject* marker = scene->create_object("Corner", &page->game_object());
      marker->local_position = c;
      auto* mr = marker->add_component<MeshRenderer>();
      mr->mesh = marker_quad(kHalf);
      mr->materials = {green};
    }
    for (int f = 0; f < 3; ++f) e.frame(0.02f);
    ASSERT_TRUE(page->tracked());
    ASSERT_NE(image_renderer->texture(), nullptr);

    std::vector<uint8_t> shown, frame;
    int fw = 0, fh = 0;
    ASSERT_TRUE(gl->read_texture(*image_renderer->texture(), shown));
    ASSERT_TRUE(gl->read_pixels(frame, fw, fh));
    ASSERT_EQ(fw, screen.w);
    ASSERT_EQ(fh, screen.h);
    // This is the red byte of pixel (2, 2). The camera clears to black, so a value near 80 shows
    // that the image was drawn over the clear colour.
    EXPECT_NEAR(frame[4 * (2 * fw + 2)], kGray, 2);  // the camera image is the background

    Rect crop = aspect_fill_crop(kImageW, kImageH, static_cast<float>(fw), static_cast<float>(fh));
    // Image points become screen points by subtracting the crop's origin and scaling. If the crop
    // spans the full 640 pixels on a 480 pixel wide screen, the scale is 0.75.
    float scale = fw / crop.w;
    for (int i = 0; i < 4; ++i) {
      Vec2 expected{(dots[i].x - crop.x) * scale, (dots[i].y - crop.y) * scale};
      // The margin equals the centroid window's radius; nearer to the border the window would be
      // clipped and its centroid biased.
      if (expected.x < 16 || expected.y < 16 || expected.x > fw - 16 || expected.y > fh - 16) continue;  // cropped away
      // The image texture is indexed with the screen's width and height, so it has to be of that
      // size. It holds the red marks without the green quads, which are measured in the finished
      // frame instead.
      Vec2 in_image = centroid(shown, fw, fh, expected, 16, [](const uint8_t* p) { return double(p[0]) - p[1]; });
      Vec2 in_3d = centroid(frame, fw, fh, expected, 16, [](const uint8_t* p) { return double(p[1]) - p[0]; });
      double d = std::hypot(in_image.x - in_3d.x, in_image.y - in_3d.y);
      EXPECT_LT(d, 1.0) << "corner C" << i << ": image (" << in_image.x << ", " << in_image.y << "), 3D (" << in_3d.x
                        << ", " << in_3d.y << ")";
      // Agreement alone would also pass if both were shifted by the same amount, so the image mark
      // is compared with the computed position too.
      EXPECT_LT(std::hypot(in_image.x - expected.x, in_image.y - expected.y), 1.0) << "corner C" << i;
      worst = std::max(worst, d);
    }
  }
  std::printf("largest corner distance, image against 3D: %.3f px\n", worst);
  ::testing::Test::RecordProperty("largest_corner_distance_px", std::to_string(worst));
}

}  // namespace
}  // namespace tracking

// Writes the small seed files the fuzz targets start from that the generated assets lack in
// a small size: a skinned, animated, textured model (.glb and .gltf), a clip, an image, sounds
// and a preferences file; for the tracking layer small PNG, JPEG and BMP frames, a trackable
// target image, its recognition data and calibration files. Usage: dinoar_fuzz_seeds OUT_DIR
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>

#include "engine/model/model.h"
#include "engine/render/render.h"
#include "engine_openal/openal.h"
#include "tracking/images.h"
#include "tracking/targets.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Builds a model, tones, images and fixed texts in memory and writes them below one output folder,
// with a subfolder for each kind. main creates the folders first, then passes one Status through
// the model, image and sound writers and on to tracking_seeds. Each of those steps runs only if
// the ones before it succeeded, so the error printed is the first one. The pictures and tones are
// computed from constants, so they need no source assets.
ModelData small_model() {
  ModelData m;
  // The second field is the parent's index, -1 for none: Bone and Body both hang from node 0.
  m.nodes = {{"Root", -1, {}, Quat::identity(), Vec3::one(), -1, -1},
             {"Bone", 0, {0, 1, 0}, Quat::euler({0, 30, 0}), Vec3::one(), -1, -1},
             {"Body", 0, {}, Quat::identity(), {1, 2, 1}, 0, 0}};
  auto mesh = std::make_shared<Mesh>();
  mesh->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  mesh->uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  mesh->joints = {{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
  // Each row sums to 1 and pairs with the joints row of the same vertex: vertex 0 follows joint 0,
  // vertex 1 is split evenly between joints 0 and 1, and vertices 2 and 3 follow joint 1.
  mesh->weights = {{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
  mesh->indices = {0, 1, 2, 1, 3, 2};
  // First index and index count: one triangle each, so the two materials listed with the mesh
  // below both get used.
  mesh->submeshes = {{0, 3}, {3, 3}};
  mesh->recompute_normals();
  mesh->recompute_bounds();
  m.meshes = {{"Body", mesh, {0, 1}}};
  m.skins = {{"Skin", {0, 1}, {Mat4::identity(), Mat4::identity()}, 0}};
  m.images = {{"Skin", Texture::solid(2, 2, 200, 120, 40)}};
  // The last field is an index into images: Body uses image 0, and -1 leaves Eyes with a plain
  // color.
  m.materials = {{"Body", Color::white(), 0}, {"Eyes", {0.2f, 0.3f, 0.9f, 1}, -1}};
  // Keys are x, y, z, w quaternions. The middle one is sin and cos of 15 degrees, a 30 degree turn
  // about y, and the last returns to the first pose.
  ModelChannel turn{1, CurveProperty::Rotation, Interpolation::Linear, {0, 0.5f, 1},
                    {{0, 0, 0, 1}, {0, 0.2588f, 0, 0.9659f}, {0, 0, 0, 1}}};
  ModelChannel lift{1, CurveProperty::Translation, Interpolation::Step, {0, 1}, {{0, 1, 0, 0}, {0, 1.5f, 0, 0}}};
  m.animations = {{"Sma|Walk", {turn, lift}}};
  return m;
}

// Samples are interleaved, so frames is multiplied by channels: 300 stereo frames make 600
// samples. The phase advances per sample, not per frame, so the right channel runs 0.05 radians
// ahead of the left.
AudioClip tone(int channels, int frames) {
  AudioClip c;
  c.channels = channels;
  c.sample_rate = 22050;
  for (int i = 0; i < frames * channels; ++i) c.samples.push_back(0.5f * std::sin(static_cast<float>(i) * 0.05f));
  return c;
}

// Mixes the forms a curve can take: with and without an interpolation or element, keys holding one
// number, three for a translation or four for a rotation. The event sits exactly at the clip's
// length.
const char* kClip = R"({"name": "Fade", "length": 1.0, "loop": true,
  "curves": [{"path": "", "component": "Image", "field": "color", "element": 3, "interpolation": "step", "keys": [[0, 0], [0.5, 1], [1, 0]]},
             {"path": "Child", "component": "RayBehavior", "field": "AlphaCurve", "keys": [[0, 1], [1, 0]]}],
  "bones": [{"path": "Rap/root", "property": "rotation", "keys": [[0, [0, 0, 0, 1]], [1, [0, 0.7071, 0, 0.7071]]]},
            {"path": "Rap/root/spine0", "property": "translation", "keys": [[0, [0, 1, 0]], [0.25, [0, 1.1, 0]]]}],
  "events": [{"time": 1.0, "function": "OnFadeComplete", "arg": ""}]}
)";

// The matrix is stored row by row: focal lengths 500 and 505, center 320, 240. The coefficients
// are in OpenCV's order k1, k2, p1, p2, k3.
const char* kCalibrationYaml = R"(%YAML:1.0
---
image_width: 640
image_height: 480
camera_matrix: !!opencv-matrix
   rows: 3
   cols: 3
   dt: d
   data: [ 500., 0., 320., 0., 505., 240., 0., 0., 1. ]
distortion_coefficients: !!opencv-matrix
   rows: 5
   cols: 1
   dt: d
   data: [ -0.2, 0.05, 0.001, -0.002, 0. ]
)";
// Differs from the YAML seed in more than syntax: no image size, a float matrix, and four
// coefficients in a row instead of five in a column.
const char* kCalibrationXml = R"(<?xml version="1.0"?>
<opencv_storage>
<camera_matrix type_id="opencv-matrix"><rows>3</rows><cols>3</cols><dt>f</dt>
  <data>600 0 319.5 0 600 239.5 0 0 1</data></camera_matrix>
<distortion_coefficients type_id="opencv-matrix"><rows>1</rows><cols>4</cols><dt>d</dt>
  <data>0.1 -0.01 0 0</data></distortion_coefficients>
</opencv_storage>
)";
// Has an image size but no distortion coefficients.
const char* kCalibrationJson = R"({
    "image_width": 320,
    "image_height": 240,
    "camera_matrix": {"type_id": "opencv-matrix", "rows": 3, "cols": 3, "dt": "d",
                      "data": [250.0, 0.0, 160.0, 0.0, 250.0, 120.0, 0.0, 0.0, 1.0]}
}
)";

// Blobs of several shades: enough detail to be rated trackable, small enough to train fast.
tracking::RgbaImage blobs(int w, int h) {
  // Starts opaque white; the blobs overwrite only the three color bytes, so alpha stays 255.
  tracking::RgbaImage img;
  img.width = w, img.height = h;
  img.rgba.assign(static_cast<size_t>(w) * h * 4, 255);
  uint32_t seed = 7;
  // A linear congruential generator that relies on uint32_t wrapping. The low bits of such a
  // generator repeat soonest, so the shift drops them. With the fixed seed, the same size gives
  // the same picture.
  auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
  for (int i = 0; i < 60; ++i) {
    // The center lies inside the image and the radius is 3 to 14. The order of these draws is part
    // of the picture: swapping them changes every blob after.
    const int cx = static_cast<int>(next() % w), cy = static_cast<int>(next() % h), r = 3 + static_cast<int>(next() % 12);
    const uint8_t shade = static_cast<uint8_t>(next() % 160);
    // A blob may reach over the edge, so its square is clipped to the image before the circle
    // test.
    for (int y = std::max(0, cy - r); y < std::min(h, cy + r); ++y)
      for (int x = std::max(0, cx - r); x < std::min(w, cx + r); ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r)
          for (int c = 0; c < 3; ++c) img.rgba[(static_cast<size_t>(y) * w + x) * 4 + c] = shade;
  }
  return img;
}

Status tracking_seeds(const fs::path& out) {
  for (const char* d : {"tracking_image", "target_image", "recognition_data", "calibration"})
    fs::create_directories(out / d);
  const tracking::RgbaImage frame = blobs(32, 24), page = blobs(200, 150);
  // One picture in three formats; only the file name's extension differs between the calls.
  for (const char* name : {"frame.png", "frame.jpg", "frame.bmp"})
    if (auto st = tracking::save_image(out / "tracking_image" / name, frame); !st) return st;
  if (auto st = tracking::save_image(out / "target_image" / "page.jpg", page); !st) return st;
  if (auto st = tracking::save_image(out / "target_image" / "plain.png", blobs(40, 30)); !st) return st;
  // Takes the path of the page image, so it has to follow the save of page.jpg above.
  if (auto st = tracking::write_target_data(out / "target_image" / "page.jpg", out / "recognition_data" / "page.track"); !st)
    return st;
  std::ofstream(out / "calibration" / "camera.yml") << kCalibrationYaml;
  std::ofstream(out / "calibration" / "camera.xml") << kCalibrationXml;
  std::ofstream(out / "calibration" / "camera.json") << kCalibrationJson;
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " OUT_DIR\n";
    return 2;
  }
  const fs::path out = argv[1];
  // An ofstream does not create missing folders, so these must exist before the clip and
  // preferences are written.
  for (const char* d : {"gltf", "clip", "image", "sound", "prefs"}) fs::create_directories(out / d);
  const ModelData model = small_model();
  const auto px = Texture::solid(3, 2, 10, 200, 30, 128);
  Status written = write_gltf(model, out / "gltf" / "small.glb");
  if (written) written = write_gltf(model, out / "gltf" / "small.gltf");
  if (written) written = write_png(out / "image" / "small.png", px->width, px->height, px->rgba.data());
  if (written) written = openal::write_sound_file(out / "sound" / "mono.wav", tone(1, 400));
  if (written) written = openal::write_sound_file(out / "sound" / "stereo.flac", tone(2, 300));
  if (written) written = openal::write_sound_file(out / "sound" / "mono.ogg", tone(1, 2000));
  std::ofstream(out / "clip" / "fade.json") << kClip;
  std::ofstream(out / "prefs" / "prefs.json") << "{\n  \"Language\": \"Spanish\"\n}\n";
  if (written) written = tracking_seeds(out);
  if (!written) {
    std::cerr << "dinoar_fuzz_seeds: " << written.error() << "\n";
    return 1;
  }
  return 0;
}

// Writes the small seed files the fuzz targets start from that the generated assets lack in
// a small size: a skinned, animated, textured model (.glb and .gltf), a clip, an image, sounds
// and a preferences file. Usage: dinoar_fuzz_seeds OUT_DIR
#include <cmath>
#include <fstream>
#include <iostream>

#include "engine/model/model.h"
#include "engine/render/render.h"
#include "engine_openal/openal.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

ModelData small_model() {
  ModelData m;
  m.nodes = {{"Root", -1, {}, Quat::identity(), Vec3::one(), -1, -1},
             {"Bone", 0, {0, 1, 0}, Quat::euler({0, 30, 0}), Vec3::one(), -1, -1},
             {"Body", 0, {}, Quat::identity(), {1, 2, 1}, 0, 0}};
  auto mesh = std::make_shared<Mesh>();
  mesh->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  mesh->uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  mesh->joints = {{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
  mesh->weights = {{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
  mesh->indices = {0, 1, 2, 1, 3, 2};
  mesh->submeshes = {{0, 3}, {3, 3}};
  mesh->recompute_normals();
  mesh->recompute_bounds();
  m.meshes = {{"Body", mesh, {0, 1}}};
  m.skins = {{"Skin", {0, 1}, {Mat4::identity(), Mat4::identity()}, 0}};
  m.images = {{"Skin", Texture::solid(2, 2, 200, 120, 40)}};
  m.materials = {{"Body", Color::white(), 0}, {"Eyes", {0.2f, 0.3f, 0.9f, 1}, -1}};
  ModelChannel turn{1, CurveProperty::Rotation, Interpolation::Linear, {0, 0.5f, 1},
                    {{0, 0, 0, 1}, {0, 0.2588f, 0, 0.9659f}, {0, 0, 0, 1}}};
  ModelChannel lift{1, CurveProperty::Translation, Interpolation::Step, {0, 1}, {{0, 1, 0, 0}, {0, 1.5f, 0, 0}}};
  m.animations = {{"Sma|Walk", {turn, lift}}};
  return m;
}

AudioClip tone(int channels, int frames) {
  AudioClip c;
  c.channels = channels;
  c.sample_rate = 22050;
  for (int i = 0; i < frames * channels; ++i) c.samples.push_back(0.5f * std::sin(static_cast<float>(i) * 0.05f));
  return c;
}

const char* kClip = R"({"name": "Fade", "length": 1.0, "loop": true,
  "curves": [{"path": "", "component": "Image", "field": "color", "element": 3, "interpolation": "step", "keys": [[0, 0], [0.5, 1], [1, 0]]},
             {"path": "Child", "component": "RayBehavior", "field": "AlphaCurve", "keys": [[0, 1], [1, 0]]}],
  "bones": [{"path": "Rap/root", "property": "rotation", "keys": [[0, [0, 0, 0, 1]], [1, [0, 0.7071, 0, 0.7071]]]},
            {"path": "Rap/root/spine0", "property": "translation", "keys": [[0, [0, 1, 0]], [0.25, [0, 1.1, 0]]]}],
  "events": [{"time": 1.0, "function": "OnFadeComplete", "arg": ""}]}
)";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " OUT_DIR\n";
    return 2;
  }
  const fs::path out = argv[1];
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
  if (!written) {
    std::cerr << "dinoar_fuzz_seeds: " << written.error() << "\n";
    return 1;
  }
  return 0;
}

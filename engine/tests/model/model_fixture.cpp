/*
 * Builds the model and the folders that the model tests share. Nodes, skins, materials, images and
 * channels refer to each other by index, so inserting or reordering an entry means updating the
 * indices here and the numbers the tests expect.
 */
#include "model_fixture.h"

#include <unistd.h>

#include "engine/render/render.h"

namespace model_test {

using namespace engine;

ModelData skinned_model() {
  ModelData m;
  // The last two numbers are mesh and skin, with -1 for none. "Body" stands beside the armature,
  // not below it.
  m.nodes = {{"Rap", -1, {0, 0, 0}, Quat::identity(), {1, 1, 1}, -1, -1},
             {"root", 0, {0, 1, 0}, Quat::identity(), {1, 1, 1}, -1, -1},
             {"spine 0", 1, {0, 0.5f, 0}, Quat::angle_axis(10, Vec3::right()), {1, 2, 1}, -1, -1},
             {"Body", -1, {0, 0, 0}, Quat::identity(), {1, 1, 1}, 0, 0}};
  auto mesh = std::make_shared<Mesh>();
  mesh->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  mesh->normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
  mesh->uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  // These count within the skin's joint list {1, 2}, not the nodes: joint 1 is node 2, "spine 0".
  // The second vertex blends both joints.
  mesh->joints = {{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
  mesh->weights = {{1, 0, 0, 0}, {0.25f, 0.75f, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
  mesh->indices = {0, 1, 2, 2, 1, 3};
  mesh->submeshes = {{0, 3}, {3, 3}};
  m.meshes = {{"Body mesh", mesh, {0, 1}}};
  m.skins = {{"skin", {1, 2}, {Mat4::translation({0, -1, 0}), Mat4::translation({0, -1.5f, 0})}, 0}};
  m.materials = {{"body", {1, 0.5f, 0.25f, 1}, 0}, {"eyes", Color::white(), 1}};
  auto img = [](uint8_t r) {
    auto t = Texture::solid(2, 2, r, 20, 30, 255);
    t->rgba[0] = 7;  // not uniform, so rows and order matter
    return t;
  };
  m.images = {{"skin A", img(200)}, {"eyes 0", img(90)}};
  // From no rotation to 45 degrees about X: 0.38268343 is the sine of half that angle.
  ModelChannel rot{2, CurveProperty::Rotation, Interpolation::Linear, {0, 1},
                   {{0, 0, 0, 1}, {0.38268343f, 0, 0, 0.9238795f}}};
  ModelChannel pos{1, CurveProperty::Translation, Interpolation::Step, {0, 0.5f, 1}, {{0, 1, 0, 0}, {0, 2, 0, 0}, {0, 3, 0, 0}}};
  m.animations = {{"Walk", {rot, pos}}};
  return m;
}

std::filesystem::path temp_folder(const std::string& name) {
  // Test cases run in parallel processes: each gets its own folder.
  auto dir = std::filesystem::temp_directory_path() /
             ("dinoar_model_" + name + "_" + std::to_string(::getpid()));
  // Process ids are reused, so a folder from an earlier run may still be there.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace model_test

/*
 * Writes the model built by skinned_model() to a temporary folder and reads it back, to pin down
 * what the glTF writer and reader keep, how the file's axes differ from the engine's, and which
 * input they refuse. Because both directions are engine code, a round trip alone would miss an
 * error that cancels itself out, so one test parses the written JSON directly. The failure tests
 * compare message text, so rewording an error in the reader or writer means changing it here too.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/render/render.h"
#include "model_fixture.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Compares floats exactly: mirroring X flips a sign on the way out and again on the way in, which
// loses nothing. The mesh bounds are not compared. A failed ASSERT here leaves just this helper,
// so the calling test carries on.
void expect_same_mesh(const Mesh& a, const Mesh& b) {
  EXPECT_EQ(a.positions, b.positions);
  EXPECT_EQ(a.normals, b.normals);
  EXPECT_EQ(a.uvs, b.uvs);
  EXPECT_EQ(a.joints, b.joints);
  EXPECT_EQ(a.weights, b.weights);
  EXPECT_EQ(a.indices, b.indices);
  // Must stop on a mismatch, because the loop indexes both lists by the size of the first.
  ASSERT_EQ(a.submeshes.size(), b.submeshes.size());
  for (size_t i = 0; i < a.submeshes.size(); ++i) {
    EXPECT_EQ(a.submeshes[i].first_index, b.submeshes[i].first_index);
    EXPECT_EQ(a.submeshes[i].index_count, b.submeshes[i].index_count);
  }
}

// Rotations are compared by the angle between them, so small differences in the components pass.
void expect_near(Quat a, Quat b) { EXPECT_NEAR(angle_between(a, b), 0, 1e-3f); }

}  // namespace

TEST(Gltf, SkinnedModelWithTwoMaterialsSurvivesARoundTrip) {
  const ModelData src = model_test::skinned_model();
  const fs::path dir = model_test::temp_folder("round_trip");
  // The same checks run for the binary and the JSON form; the trace names the one that failed.
  for (const char* name : {"rap.glb", "rap.gltf"}) {
    SCOPED_TRACE(name);
    auto written = write_gltf(src, dir / name);
    ASSERT_TRUE(written) << written.error();
    auto back = read_gltf(dir / name);
    ASSERT_TRUE(back) << back.error();

    ASSERT_EQ(back->nodes.size(), src.nodes.size());
    // Parents, meshes and skins are stored as indices, so comparing them by position also proves
    // that the order of nodes is kept.
    for (size_t i = 0; i < src.nodes.size(); ++i) {
      EXPECT_EQ(back->nodes[i].name, src.nodes[i].name);
      EXPECT_EQ(back->nodes[i].parent, src.nodes[i].parent);
      EXPECT_EQ(back->nodes[i].translation, src.nodes[i].translation);
      expect_near(back->nodes[i].rotation, src.nodes[i].rotation);
      EXPECT_EQ(back->nodes[i].scale, src.nodes[i].scale);
      EXPECT_EQ(back->nodes[i].mesh, src.nodes[i].mesh);
      EXPECT_EQ(back->nodes[i].skin, src.nodes[i].skin);
    }
    // The path follows the parents up to the top: node 2 has parent 1, which has parent 0, giving
    // "Rap/root/spine 0".
    EXPECT_EQ(back->node_path(2), "Rap/root/spine 0");

    ASSERT_EQ(back->meshes.size(), 1u);
    expect_same_mesh(*back->meshes[0].mesh, *src.meshes[0].mesh);
    EXPECT_EQ(back->meshes[0].materials, (std::vector<int>{0, 1}));

    ASSERT_EQ(back->skins.size(), 1u);
    EXPECT_EQ(back->skins[0].joints, src.skins[0].joints);
    EXPECT_EQ(back->skins[0].inverse_bind, src.skins[0].inverse_bind);
    // Index of node "Rap", which is the armature and not one of the skin's own joints (nodes 1 and
    // 2).
    EXPECT_EQ(back->skins[0].skeleton, 0);

    ASSERT_EQ(back->materials.size(), 2u);
    EXPECT_EQ(back->materials[0].name, "body");
    EXPECT_EQ(back->materials[1].name, "eyes");
    EXPECT_EQ(back->materials[0].base_color, src.materials[0].base_color);
    // A material's texture is an index into the model's images, so "eyes" must still point at the
    // second image.
    EXPECT_EQ(back->materials[1].texture, 1);
    ASSERT_EQ(back->images.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(back->images[i].texture->rgba, src.images[i].texture->rgba);

    ASSERT_EQ(back->animations.size(), 1u);
    const auto& ch = back->animations[0].channels;
    ASSERT_EQ(ch.size(), 2u);
    EXPECT_EQ(ch[0].node, 2);
    EXPECT_EQ(ch[0].property, CurveProperty::Rotation);
    EXPECT_EQ(ch[0].values, src.animations[0].channels[0].values);
    EXPECT_EQ(ch[1].interpolation, Interpolation::Step);
    EXPECT_EQ(ch[1].times, src.animations[0].channels[1].times);
  }
}

TEST(Gltf, FilesHoldGltfsRightHandedFrameMirroredInX) {
  ModelData m = model_test::skinned_model();
  m.nodes[1].translation = {1, 2, 3};
  // Of unit length to within rounding (0.01 + 0.04 + 0.09 + 0.86 = 1), so the components can be
  // compared as they stand, with no scaling to allow for.
  m.nodes[1].rotation = Quat{0.1f, 0.2f, 0.3f, 0.9273618f};
  const fs::path file = model_test::temp_folder("frame") / "rap.gltf";
  auto written = write_gltf(m, file);
  ASSERT_TRUE(written) << written.error();
  std::ifstream in(file);
  const auto j = nlohmann::json::parse(in);
  // Mirroring in X negates the x of a translation. For a rotation it keeps the quaternion's x and
  // negates y and z, as the three checks below expect.
  EXPECT_EQ(j["nodes"][1]["translation"], nlohmann::json::parse("[-1, 2, 3]"));
  const auto r = j["nodes"][1]["rotation"];
  EXPECT_NEAR(r[0].get<float>(), 0.1f, 1e-6f);
  EXPECT_NEAR(r[1].get<float>(), -0.2f, 1e-6f);
  EXPECT_NEAR(r[2].get<float>(), -0.3f, 1e-6f);
  // Positions' bounds are written mirrored too: x of the quad spans [-1, 0].
  const int pos = j["meshes"][0]["primitives"][0]["attributes"]["POSITION"].get<int>();
  // Mirroring swaps the ends of the range: the engine's largest x, 1, becomes the smallest, -1.
  // Negating min and max without swapping them would give min 0 and max -1.
  EXPECT_EQ(j["accessors"][pos]["min"][0].get<float>(), -1);
  EXPECT_EQ(j["accessors"][pos]["max"][0].get<float>(), 0);
}

TEST(Gltf, ModelClipsTargetNodesByPath) {
  auto model = Model::from_data(model_test::skinned_model(), "rap.glb");
  auto walk = model->clip("Walk");
  ASSERT_TRUE(walk);
  // The last key of both channels is at 1 s.
  EXPECT_FLOAT_EQ(walk->length, 1);
  EXPECT_EQ(walk->bones[0].path, "Rap/root/spine 0");
  // The keys are y = 1 at 0 s, 2 at 0.5 s and 3 at 1 s. At 0.75 s a step curve still gives 2,
  // where a linear one would give 2.5.
  EXPECT_EQ(walk->bones[1].sample(0.75f).y, 2) << "step keys hold";
  EXPECT_EQ(model->materials.size(), 2u);
  // Material 1 names image 1, and the texture it holds must be the very one kept in the model's
  // data.
  EXPECT_EQ(model->materials[1]->main_texture(), model->data.images[1].texture);
  EXPECT_FALSE(model->clip("Run"));
}

namespace {

// Reads a file that is expected to fail and gives back the message for the caller to check.
std::string read_error(const fs::path& file) {
  auto read = read_gltf(file);
  EXPECT_FALSE(read) << file;
  return read.error();
}

// A .gltf whose one buffer holds 12 bytes (one position) as a data URI.
std::string gltf_with(const std::string& accessor_count, const std::string& buffer_uri = "data:application/octet-stream;base64,AAAAAAAAAAAAAAAA") {
  // The count is pasted in as bare text, so it must be a valid JSON number. One position takes 12
  // bytes, so a count of 1 just fits the buffer and 10 would need 120.
  return R"({"asset": {"version": "2.0"},
    "buffers": [{"byteLength": 12, "uri": ")" + buffer_uri + R"("}],
    "bufferViews": [{"buffer": 0, "byteLength": 12}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "type": "VEC3", "count": )" + accessor_count + R"(}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
    "nodes": [{"name": "a", "mesh": 0}]})";
}

}  // namespace

TEST(Gltf, BrokenFilesGiveAnErrorNamingTheFile) {
  const fs::path dir = model_test::temp_folder("broken");
  auto written = write_gltf(model_test::skinned_model(), dir / "good.glb");
  ASSERT_TRUE(written) << written.error();
  const auto size = fs::file_size(dir / "good.glb");
  fs::copy_file(dir / "good.glb", dir / "truncated.glb");
  // Cut from a file that reads well, as the last check of this test confirms, so the missing half
  // is the sole cause of the error.
  fs::resize_file(dir / "truncated.glb", size / 2);
  std::ofstream(dir / "garbage.gltf") << "{ this is not json";
  std::ofstream(dir / "short.gltf") << gltf_with("10");
  // Would need 12,000,000,000,000 bytes. The reader has to compare the count with the buffer
  // before it reserves memory for the positions.
  std::ofstream(dir / "huge.gltf") << gltf_with("1000000000000");
  std::ofstream(dir / "outside.gltf") << gltf_with("1", "../secret.bin");
  // The file outside really exists and has the right 12 bytes, so the refusal can come neither
  // from a missing file nor from a short one.
  std::ofstream(dir.parent_path() / "secret.bin") << std::string(12, '\0');
  std::ofstream(dir / "model.obj") << "v 0 0 0";

  // Holds a part of the expected message. For the truncated and garbage files it is just the file
  // name, leaving the parser's own wording open.
  struct Case {
    const char* file;
    const char* contains;
  } cases[] = {
      {"missing.glb", "missing.glb: no such file"},
      {"model.obj", "model.obj: not a glTF file (expected .glb or .gltf)"},
      {"truncated.glb", "truncated.glb: "},
      {"garbage.gltf", "garbage.gltf: "},
      {"short.gltf", "short.gltf: mesh \"\" primitive 0 POSITION: accessor reaches past the end of its buffer"},
      {"huge.gltf", "huge.gltf: mesh \"\" primitive 0 POSITION: accessor reaches past the end of its buffer"},
      {"outside.gltf", "lies outside the model's folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string e = read_error(dir / c.file);
    EXPECT_NE(e.find(c.contains), std::string::npos) << e;
    // rfind from position 0 finds the text solely at the very start, so this tests for a prefix.
    EXPECT_EQ(e.rfind((dir / c.file).string(), 0), 0u) << "the message begins with the file: " << e;
  }
  auto good = read_gltf(dir / "good.glb");
  EXPECT_TRUE(good) << good.error();
}

TEST(Gltf, WriterRefusesUnsoundData) {
  const fs::path dir = model_test::temp_folder("unsound");
  // Each case damages one thing in a sound model and gives the full message that follows the
  // file's path. Some depend on the order of checks: the extra index 99 is also beyond the 4
  // vertices, but 7 indices are reported first as not being whole triangles. With node 0 under
  // node 2, the parents run 0, 2, 1 and back to 0. Joint 5 is reported on node 3 because that node
  // pairs the mesh with the skin of 2 joints.
  struct Case {
    std::function<void(ModelData&)> spoil;
    const char* message;
  } cases[] = {
      {[](ModelData& m) { m.nodes[1].parent = 9; }, "node 1 \"root\": parent index out of range"},
      {[](ModelData& m) { m.nodes[0].parent = 2; }, "node 0 \"Rap\": its parents form a cycle"},
      {[](ModelData& m) { m.meshes[0].mesh->indices.push_back(99); }, "mesh 0 \"Body mesh\": indices are not whole triangles"},
      {[](ModelData& m) { m.meshes[0].mesh->weights.pop_back(); }, "mesh 0 \"Body mesh\": joints and weights do not match the positions"},
      {[](ModelData& m) { m.skins[0].inverse_bind.pop_back(); }, "skin 0: one inverse bind matrix per joint is needed"},
      {[](ModelData& m) { m.meshes[0].materials[1] = 5; }, "mesh 0 \"Body mesh\": material index out of range"},
      {[](ModelData& m) { m.meshes[0].mesh->joints[1][1] = 5; }, "node 3 \"Body\": a vertex names joint 5 of a skin with 2"},
  };
  for (const auto& c : cases) {
    // Built anew for each case: the mesh is held by a shared pointer, so damage done to a copy of
    // one model would carry over into the next case.
    ModelData m = model_test::skinned_model();
    c.spoil(m);
    auto written = write_gltf(m, dir / "x.glb");
    EXPECT_FALSE(written);
    EXPECT_EQ(written.error(), (dir / "x.glb").string() + ": " + c.message);
  }
}

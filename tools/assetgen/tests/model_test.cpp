// The generated models: rig paths, materials, levels of detail, skinning, texture coordinates.
#include <algorithm>
#include <cmath>

#include "engine/model/model.h"
#include "engine/object.h"
#include "engine/render/render.h"
#include "engine/scene.h"
#include "fixture.h"

namespace assetgen::testing {
namespace {

engine::Result<engine::ModelData> read_model(const creatures::Species& s) {
  auto m = engine::read_gltf(asset_root() / paths_of(s).model());
  EXPECT_TRUE(m) << m.error();
  return m;
}

TEST(Models, EveryRosterBonePathResolvesBelowTheCreatureObject) {
  for (const creatures::Species* s : creatures::all_species()) {
    SCOPED_TRACE(s->class_name());
    auto data = read_model(*s);
    ASSERT_TRUE(data);
    auto model = engine::Model::from_data(std::move(*data), s->prefix());
    engine::Scene scene;
    engine::GameObject* top = scene.create_object(s->class_name());
    engine::instantiate_model(*model, *top);
    ASSERT_NE(top->first_child(), nullptr);
    EXPECT_EQ(top->first_child()->name, s->prefix()) << "the armature must be the first child";
    for (creatures::Bone b : s->roster->bones) {
      const std::string path = creatures::bone_path(*s->roster, b);
      EXPECT_NE(top->find(path), nullptr) << creatures::bone_name(b) << " at " << path;
    }
    // The unbound nodes the paths pass through exist too, and a jaw and feet.
    EXPECT_NE(top->find(s->prefix() + "/root/spine0"), nullptr);
    EXPECT_EQ(top->get_components_in_children<engine::SkinnedMeshRenderer>().size(), 3u);
  }
}

TEST(Models, ThreeLevelsWithBodyAndEyeMaterialsAndSoundSkins) {
  for (const creatures::Species* s : creatures::all_species()) {
    SCOPED_TRACE(s->class_name());
    auto m = read_model(*s);
    ASSERT_TRUE(m);
    const engine::Status valid = m->validate();
    EXPECT_TRUE(valid) << valid.error();
    ASSERT_EQ(m->meshes.size(), 3u);
    ASSERT_EQ(m->materials.size(), 2u);
    EXPECT_EQ(m->materials[0].name, "body");
    EXPECT_EQ(m->materials[1].name, "eyes");
    for (const engine::ModelMesh& mm : m->meshes) {
      ASSERT_EQ(mm.materials, (std::vector<int>{0, 1}));
      const engine::Mesh& mesh = *mm.mesh;
      ASSERT_EQ(mesh.submeshes.size(), 2u);
      EXPECT_GT(mesh.submeshes[1].index_count, 0u) << "eyes";
      ASSERT_EQ(mesh.weights.size(), mesh.positions.size());
      for (const engine::Vec4& w : mesh.weights) ASSERT_NEAR(w.x + w.y + w.z + w.w, 1.0f, 1e-3f);
      for (const auto& j : mesh.joints)
        for (uint16_t k : j) ASSERT_LT(k, m->skins[0].joints.size());
    }
    EXPECT_GE(m->meshes[0].mesh->triangle_count(), 4 * m->meshes[2].mesh->triangle_count());
    EXPECT_GT(m->meshes[1].mesh->triangle_count(), m->meshes[2].mesh->triangle_count());
  }
}

// Every body vertex of every level maps into the drawing rectangle of the species' page.
TEST(Models, SideProjectionKeepsEveryBodyVertexInsideThePageDrawing) {
  for (const creatures::Species* s : creatures::all_species()) {
    SCOPED_TRACE(s->class_name());
    auto m = read_model(*s);
    ASSERT_TRUE(m);
    const nlohmann::json page = read_json(asset_root() / paths_of(*s).page_info());
    ASSERT_TRUE(page.is_object());
    const float u0 = page["drawing_uv"][0], v0 = page["drawing_uv"][1], u1 = page["drawing_uv"][2], v1 = page["drawing_uv"][3];
    EXPECT_NEAR(page["aspect"].get<float>(), page["width"].get<float>() / page["height"].get<float>(), 1e-4f);
    for (const engine::ModelMesh& mm : m->meshes) {
      const engine::Mesh& mesh = *mm.mesh;
      const auto& body = mesh.submeshes[0];
      // v runs up with the model: the highest point has the largest v.
      const auto by_height = std::minmax_element(mesh.positions.begin(), mesh.positions.end(),
                                                 [](engine::Vec3 a, engine::Vec3 b) { return a.y < b.y; });
      EXPECT_LT(mesh.uvs[by_height.first - mesh.positions.begin()].y, mesh.uvs[by_height.second - mesh.positions.begin()].y);
      for (uint32_t i = body.first_index; i < body.first_index + body.index_count; ++i) {
        const engine::Vec2 uv = mesh.uvs[mesh.indices[i]];
        ASSERT_TRUE(uv.x >= u0 && uv.x <= u1 && uv.y >= v0 && uv.y <= v1) << "uv " << uv.x << ", " << uv.y;
      }
    }
  }
}

// Clips play in place: the root keeps its horizontal place, loops end where they start.
TEST(Models, ClipsStayInPlaceAndLoopsClose) {
  for (const creatures::Species* s : creatures::all_species()) {
    SCOPED_TRACE(s->class_name());
    auto m = read_model(*s);
    ASSERT_TRUE(m);
    const nlohmann::json controller = read_json(asset_root() / paths_of(*s).controller());
    for (const engine::ModelAnimation& a : m->animations) {
      SCOPED_TRACE(a.name);
      bool loops = false;
      for (const auto& st : controller["states"])
        if (st["clip"] == a.name) loops = st["loop"];
      for (const engine::ModelChannel& ch : a.channels) {
        ASSERT_FALSE(ch.values.empty());
        if (ch.property == engine::CurveProperty::Translation)
          for (const engine::Vec4& v : ch.values) {
            ASSERT_NEAR(v.x, ch.values[0].x, 1e-5f);
            ASSERT_NEAR(v.z, ch.values[0].z, 1e-5f);
          }
        if (loops) {
          const engine::Vec4 d = ch.values.back() - ch.values.front();
          ASSERT_LT(std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z) + std::fabs(d.w), 1e-3f) << "node " << ch.node;
        }
      }
    }
  }
}

}  // namespace
}  // namespace assetgen::testing

namespace assetgen::testing {
namespace {

// The posing pass puts a creature's origin on the ground; the soles are the model's lowest
// point at y = 0 and the dynamic body's capsule ends there, so gravity pulls it neither into
// the ground nor does the capsule hold it above. The capsule lies along the body (Z) and
// reaches over the hips.
TEST(Models, FeetStandOnTheGroundPlaneAndTheCapsuleEndsAtTheSoles) {
  for (const creatures::Species* s : creatures::all_species()) {
    SCOPED_TRACE(s->class_name());
    auto m = read_model(*s);
    ASSERT_TRUE(m);
    float lowest = 1e30f;
    for (const engine::ModelMesh& mm : m->meshes)
      for (const engine::Vec3& p : mm.mesh->positions) lowest = std::min(lowest, p.y);
    EXPECT_NEAR(lowest, 0.0f, 1e-4f);
    const nlohmann::json prefab = read_json(asset_root() / paths_of(*s).prefab());
    const nlohmann::json* capsule = nullptr;
    for (const auto& c : prefab["components"])
      if (c["type"] == "CapsuleCollider") capsule = &c;
    ASSERT_NE(capsule, nullptr);
    const float radius = (*capsule)["radius"], height = (*capsule)["height"], centre_y = (*capsule)["center"][1];
    EXPECT_EQ((*capsule)["direction"], 2);
    EXPECT_GE(height, 2 * radius);
    EXPECT_NEAR(centre_y - radius, lowest, 1e-3f);
    int root = -1;
    for (size_t i = 0; i < m->nodes.size(); ++i)
      if (m->nodes[i].name == "root") root = static_cast<int>(i);
    ASSERT_GE(root, 0);
    EXPECT_GT(centre_y + radius, m->nodes[root].translation.y) << "the capsule covers the hips";
  }
}

}  // namespace
}  // namespace assetgen::testing

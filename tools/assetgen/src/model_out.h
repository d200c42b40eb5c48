// The species' model as engine::ModelData: armature and bones, three skinned levels of
// detail with body and eye materials, the default skin and eye textures, every clip.
#pragma once

#include <string>
#include <vector>

#include "clips.h"
#include "engine/model/model.h"
#include "mesh.h"
#include "page.h"
#include "rig.h"

namespace assetgen {

// Name of the renderer node of a level: "Rap_LOD0".
std::string lod_node_name(const std::string& prefix, int level);

engine::ModelData build_model(const Skeleton& s, const std::vector<MeshLevel>& levels, const std::vector<Clip>& clips,
                              const Image& skin, const Image& eye);

// One node drawing one mesh in one material, with the material's texture when there is one:
// the playground's ground and water, the menu's small models.
engine::ModelData single_mesh_model(const std::string& node, std::shared_ptr<engine::Mesh> mesh,
                                    engine::ModelMaterial material, std::shared_ptr<engine::Texture> texture = nullptr);

}  // namespace assetgen

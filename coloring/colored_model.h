// Dresses a model for its page in the AR scene: every renderer below this object draws its
// first material slot (the body) with the page's coloring material, each with an own copy,
// and gets a Coloring3D wired to the scene's camera-image renderer and freeze button. A model
// instantiated from a file brings its renderer objects along, where scene data cannot reach;
// this puts the coloring on each of them, every level of detail included.
#pragma once

#include <memory>

#include "engine/component.h"

namespace engine {
class Button;
class Material;
class TypeRegistry;
}  // namespace engine

namespace tracking {
class CameraImageRenderer;
}

namespace coloring {

class ColoredModel : public engine::Component {
 public:
  tracking::CameraImageRenderer* CameraRenderer = nullptr;
  engine::Button* ButtonChange = nullptr;
  std::shared_ptr<engine::Material> material;  // the page's coloring material

  void awake() override;
  static void register_type(engine::TypeRegistry& registry);
};

}  // namespace coloring

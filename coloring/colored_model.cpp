/*
 * On awake, walks the renderers below its object once, replaces their first material and adds the
 * coloring component where it is absent. Without a material it logs a line and changes nothing.
 */
#include "coloring/colored_model.h"

#include "coloring/coloring3d.h"
#include "engine/engine.h"
#include "engine/gui/ui.h"
#include "engine/reflect.h"
#include "engine/render/render.h"
#include "tracking/ar.h"

namespace coloring {

void ColoredModel::awake() {
  if (!material) {
    engine().log().line(game_object().path() + ": ColoredModel: no coloring material; the model keeps its own");
    return;
  }
  for (engine::Renderer* r : game_object().get_components_in_children<engine::Renderer>()) {
    if (r->materials.empty()) r->materials.push_back(material->clone());
    else r->materials[0] = material->clone();
    // A renderer that already has the component keeps it with its own references; only its
    // material was replaced above.
    if (r->game_object().get_component<Coloring3D>()) continue;
    // Made through the type registry when it knows the type, so traces can name its fields.
    std::unique_ptr<engine::Component> made = engine::TypeRegistry::global().create("Coloring3D");
    auto* c = dynamic_cast<Coloring3D*>(made.get());
    // The cast gives null when the registry made nothing or another type; the component is then
    // built directly.
    if (!c) made = std::make_unique<Coloring3D>(), c = static_cast<Coloring3D*>(made.get());
    // Both references must be set before Coloring3D::awake runs, which leaves the component
    // unwired if either is missing.
    c->CameraRenderer = CameraRenderer;
    c->ButtonChange = ButtonChange;
    r->game_object().add_component(std::move(made));
  }
}

void ColoredModel::register_type(engine::TypeRegistry& registry) {
  engine::TypeBuilder<ColoredModel>("ColoredModel")
      .field("CameraRenderer", &ColoredModel::CameraRenderer)
      .field("ButtonChange", &ColoredModel::ButtonChange)
      .field("material", &ColoredModel::material)
      .add(registry);
}

}  // namespace coloring

#include "coloring/register.h"

#include "coloring/colored_model.h"
#include "coloring/coloring3d.h"
#include "coloring/stay_on_page.h"
#include "engine/reflect.h"

namespace coloring {

void register_coloring_types(engine::TypeRegistry& registry) {
  Coloring3D::register_type(registry);
  ColoredModel::register_type(registry);
  StayOnPage::register_type(registry);
}

}  // namespace coloring

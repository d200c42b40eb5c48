#include "coloring/register.h"

#include "coloring/coloring3d.h"
#include "engine/reflect.h"

namespace coloring {

void register_coloring_types(engine::TypeRegistry& registry) { Coloring3D::register_type(registry); }

}  // namespace coloring

// Scene types of the live coloring.
#pragma once

namespace engine {
class TypeRegistry;
}

namespace coloring {

void register_coloring_types(engine::TypeRegistry& registry);

}  // namespace coloring

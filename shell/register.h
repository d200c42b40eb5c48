// Scene types of the app shell.
#pragma once

namespace engine {
class TypeRegistry;
}

namespace shell {

// Registers every component of the shell with the type registry.
void register_shell_types(engine::TypeRegistry& registry);
void register_shell_types();  // into the global registry

}  // namespace shell

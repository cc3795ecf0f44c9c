// Registration of the engine's own component classes for content files.
#pragma once

namespace engine {
class ClassRegistry;
void registerEngineClasses(ClassRegistry& registry);
}  // namespace engine

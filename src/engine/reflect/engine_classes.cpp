/*
 * Lets content name Transform by adding its ClassInfo to a registry.
 */
#include "engine/reflect/engine_classes.h"

#include "engine/reflect/class_builder.h"
#include "engine/scene/transform.h"

namespace engine {

void registerEngineClasses(ClassRegistry& r) { r.add<Transform>(); }

}  // namespace engine

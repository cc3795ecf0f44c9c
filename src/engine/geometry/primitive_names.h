// Content names of the primitive shapes, for every class with a PrimitiveType field.
#pragma once

#include "engine/geometry/mesh_data.h"
#include "engine/reflect/class_builder.h"

LC_ENUM_NAMES(engine::PrimitiveType, {"Box", 0}, {"Sphere", 1}, {"Capsule", 2}, {"Cylinder", 3},
              {"Plane", 4}, {"Quad", 5})

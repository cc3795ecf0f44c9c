// Cloning of object hierarchies (templates, scene definitions and live objects alike).
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

class World;
class GameObject;
class Transform;

/// Copies `source` and its whole hierarchy into scene `sceneIndex` (under `parent` if given):
/// names, tags, layers, activity flags, local placement, components with every declared field.
/// References into the copied hierarchy are redirected to the copies. The copy is not yet
/// activated: the caller places it and then runs WorldInternal::refreshActivation.
/// Returns nullptr (logged) when `parent` lies inside `source`'s hierarchy: the copy would
/// become part of what is being copied, without end.
GameObject* cloneHierarchy(World& world, const GameObject& source, uint32_t sceneIndex,
                           Transform* parent);
/// Clones several roots as one set: references between them point to the copies too (a scene).
/// Nothing (logged) when `parent` lies inside one of the sources.
std::vector<GameObject*> cloneHierarchies(World& world, const std::vector<GameObject*>& sources,
                                          uint32_t sceneIndex, Transform* parent);

}  // namespace engine

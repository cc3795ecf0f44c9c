// The hit flash shared by enemies and vehicles: every mesh renderer's "_Color" turns grey and
// the stored colours come back 0.1 s later.
#pragma once

#include <vector>

#include "engine/core/math.h"
#include "engine/scene/handle.h"

namespace engine {
class GameObject;
class MeshRenderer;
}  // namespace engine

namespace game {

inline constexpr engine::Color kHitFlashColor{0.5f, 0.5f, 0.5f, 1};
inline constexpr float kHitFlashSeconds = 0.1f;

/// Collects every mesh renderer under `root` and the "_Color" of each one's material (all zero
/// where the material has no such colour).
void collectMeshColors(engine::GameObject& root,
                       std::vector<engine::Ref<engine::MeshRenderer>>& meshes,
                       std::vector<engine::Color>& colors);
/// Sets "_Color" of every material that has it to the flash colour.
void flashMeshes(const std::vector<engine::Ref<engine::MeshRenderer>>& meshes);
/// Puts the stored colours back on every material that has "_Color".
void restoreMeshColors(const std::vector<engine::Ref<engine::MeshRenderer>>& meshes,
                       const std::vector<engine::Color>& colors);

}  // namespace game

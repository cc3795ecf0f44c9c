// The hit flash shared by enemies and vehicles: every mesh renderer's "_Color" turns grey and
// the stored colours come back 0.1 s later. Grey alone is hard to see on a grey-green zombie
// far away, so the flash also lights the lit materials up ("_EmissionColor"), which reads at
// any distance and in any light.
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
/// The glow of the flash: light the lit materials give off whatever shines on them.
inline constexpr engine::Color kHitFlashGlow{0.85f, 0.8f, 0.7f, 1};

/// Collects every mesh renderer under `root`, the "_Color" of each one's material and its
/// "_EmissionColor" (all zero where the material has no such colour).
void collectMeshColors(engine::GameObject& root,
                       std::vector<engine::Ref<engine::MeshRenderer>>& meshes,
                       std::vector<engine::Color>& colors, std::vector<engine::Color>& glows);
/// Sets "_Color" of every material that has it to the flash colour, and "_EmissionColor" of
/// every one that has it to the flash's glow.
void flashMeshes(const std::vector<engine::Ref<engine::MeshRenderer>>& meshes);
/// Puts the stored colours and glows back on every material that has them.
void restoreMeshColors(const std::vector<engine::Ref<engine::MeshRenderer>>& meshes,
                       const std::vector<engine::Color>& colors,
                       const std::vector<engine::Color>& glows);

}  // namespace game

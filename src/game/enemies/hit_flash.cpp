/*
 * Saves, overrides and restores two material colours on the meshes of an object. The vectors are
 * parallel: index i means the same renderer in each. Collecting must come before the first flash,
 * or the flash colours would be stored as the defaults.
 */
#include "game/enemies/hit_flash.h"

#include "engine/render/render.h"
#include "engine/scene/game_object.h"

namespace game {

namespace {
constexpr const char* kColor = "_Color";
constexpr const char* kGlow = "_EmissionColor";
}  // namespace

void collectMeshColors(engine::GameObject& root,
                       std::vector<engine::Ref<engine::MeshRenderer>>& meshes,
                       std::vector<engine::Color>& colors, std::vector<engine::Color>& glows) {
  meshes.clear();
  colors.clear();
  glows.clear();
  for (engine::MeshRenderer* r : root.getComponentsInChildren<engine::MeshRenderer>(true)) {
    meshes.emplace_back(r);
    engine::Material& m = r->material();
    // A material without the property still gets an entry, which keeps the indices aligned; the
    // restore skips it by the same property test.
    colors.push_back(m.hasProperty(kColor) ? m.getColor(kColor) : engine::Color{0, 0, 0, 0});
    glows.push_back(m.hasProperty(kGlow) ? m.getColor(kGlow) : engine::Color{0, 0, 0, 0});
  }
}

void flashMeshes(const std::vector<engine::Ref<engine::MeshRenderer>>& meshes) {
  for (const auto& ref : meshes)
    if (engine::MeshRenderer* r = ref.get()) {
      if (r->material().hasProperty(kColor)) r->material().setColor(kColor, kHitFlashColor);
      if (r->material().hasProperty(kGlow)) r->material().setColor(kGlow, kHitFlashGlow);
    }
}

void restoreMeshColors(const std::vector<engine::Ref<engine::MeshRenderer>>& meshes,
                       const std::vector<engine::Color>& colors,
                       const std::vector<engine::Color>& glows) {
  // A renderer that has gone since collection is skipped without shifting the colours of those
  // after it.
  for (size_t i = 0; i < meshes.size() && i < colors.size(); ++i)
    if (engine::MeshRenderer* r = meshes[i].get()) {
      if (r->material().hasProperty(kColor)) r->material().setColor(kColor, colors[i]);
      if (i < glows.size() && r->material().hasProperty(kGlow))
        r->material().setColor(kGlow, glows[i]);
    }
}

}  // namespace game

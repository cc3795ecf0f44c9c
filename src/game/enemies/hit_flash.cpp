#include "game/enemies/hit_flash.h"

#include "engine/render/render.h"
#include "engine/scene/game_object.h"

namespace game {

namespace {
constexpr const char* kColor = "_Color";
}

void collectMeshColors(engine::GameObject& root,
                       std::vector<engine::Ref<engine::MeshRenderer>>& meshes,
                       std::vector<engine::Color>& colors) {
  meshes.clear();
  colors.clear();
  for (engine::MeshRenderer* r : root.getComponentsInChildren<engine::MeshRenderer>(true)) {
    meshes.emplace_back(r);
    engine::Material& m = r->material();
    colors.push_back(m.hasProperty(kColor) ? m.getColor(kColor) : engine::Color{0, 0, 0, 0});
  }
}

void flashMeshes(const std::vector<engine::Ref<engine::MeshRenderer>>& meshes) {
  for (const auto& ref : meshes)
    if (engine::MeshRenderer* r = ref.get())
      if (r->material().hasProperty(kColor)) r->material().setColor(kColor, kHitFlashColor);
}

void restoreMeshColors(const std::vector<engine::Ref<engine::MeshRenderer>>& meshes,
                       const std::vector<engine::Color>& colors) {
  for (size_t i = 0; i < meshes.size() && i < colors.size(); ++i)
    if (engine::MeshRenderer* r = meshes[i].get())
      if (r->material().hasProperty(kColor)) r->material().setColor(kColor, colors[i]);
}

}  // namespace game

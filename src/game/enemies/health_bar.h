// The small health bar floating above an enemy or enemy vehicle (HealthCanvasController), and the
// refresh that both the zombie controller and the vehicle health run on it.
#pragma once

#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace engine {
class Image;
}

namespace game {

class HealthCanvasController final : public engine::Component {
  LC_COMPONENT(HealthCanvasController)

 public:
  static void describe(engine::ClassBuilder<HealthCanvasController>& b);
  engine::Ref<engine::Image> healthImage;
};

/// Seconds of game time between two refreshes of a health bar.
inline constexpr float kHealthBarRefreshSeconds = 0.2f;

/// Clones `prefab` as a child of `parent` (both may be absent: no bar), hidden unless `shown`,
/// and returns the clone's HealthCanvasController.
engine::Ref<HealthCanvasController> cloneHealthBar(engine::World& world,
                                                   const engine::Ref<engine::GameObject>& prefab,
                                                   const engine::Ref<engine::GameObject>& parent,
                                                   bool shown);

/// The health-bar refresh, run by `owner`: every kHealthBarRefreshSeconds sets the bar's fill
/// to health / maxHealth, for as long as `owner` runs it.
/// `bar`, `health` and `maxHealth` are the owner's own fields.
engine::Routine refreshHealthBar(engine::Component& owner,
                                 const engine::Ref<HealthCanvasController>& bar,
                                 const float& health, const float& maxHealth);

}  // namespace game

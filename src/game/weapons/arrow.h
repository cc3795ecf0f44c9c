// arrow: the flying arrow of the bow and the crossbow. A physics object that pushes itself
// forward every physics step, sticks into what it hits (parented to it, no longer a
// projectile), pushes a hit rigid body, applies direct damage to objects whose tag is targeted
// and sends "Damage" to everything it hits.
//
// Lifecycle: flying (a rigid body, pushed every physics step, so its flight is the same at any
// frame rate) -> stuck (body removed, colliders off, parented to what it hit) -> destroyed when
// the level's stuck-arrow bound pushes it out (the oldest go first), with what it is stuck in,
// or with its scene. An arrow that flies `flightSeconds` without hitting anything is destroyed.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace engine {
class Collider;
}

namespace game {

class ArrowLauncher;

/// The arrows stuck in the world, oldest first, and the figures of the arrows shot in it.
/// Kept per world; arrows gone with their scene read absent and are dropped.
struct StuckArrows {
  std::deque<engine::Ref<engine::GameObject>> stuck;
  int32_t hits = 0;          // arrows that stuck into anything
  int32_t targetedHits = 0;  // direct hits on a targeted tag
  /// Adds a stuck arrow; beyond `limit` the oldest ones are destroyed.
  void add(engine::World& world, engine::GameObject& arrowObject, int32_t limit);
  /// Arrows still stuck (the absent dropped first).
  int32_t count();
};

class arrow final : public engine::Component {
  LC_COMPONENT(arrow)

 public:
  /// Push given to a hit rigid body, along the arrow's forward axis.
  static constexpr float kHitPush = 100;

  static void describe(engine::ClassBuilder<arrow>& b);
  void onStart() override;
  void onUpdate() override;
  void onFixedUpdate() override;
  void onCollisionEnter(const engine::Collision& collision) override;

  /// Direct damage to one scene object: its zombie controller and its hit box, if any; raises
  /// the player-shoot event in every case.
  void Shoot(engine::GameObject& carObject);
  /// The weapon that shot it, told of its hits.
  void launchedBy(ArrowLauncher& launcher);

  // ---- read access for tests and the bot ----
  bool stuck() const { return stuck_; }
  /// What it stuck into (absent while flying or once that is gone).
  engine::GameObject* stuckIn() const { return stuckIn_.get(); }

  // ---- designer data ----
  float speed = 100;  // forward push per physics step (a force, newtons)
  float damage = 50;  // damage of a hit
  std::vector<std::string> TargetedTags;
  /// Most arrows left stuck in a level; the oldest go first.
  int32_t stuckLimit = 24;
  /// Seconds of game time an arrow flies before it is removed unhit.
  float flightSeconds = 8;

 private:
  /// Sticks at `point` into `what` (its collider's object); `body` is its rigid body, if any.
  void hit(engine::Collider& what, const engine::Vec3& point);
  /// A hit along the path flown since the last physics step (an arrow moves farther in a step
  /// than a thin target is deep); true when it struck something.
  bool sweep();
  bool ignores(const engine::Collider& c) const;

  bool stuck_ = false;
  bool hasLast_ = false;
  engine::Vec3 lastPosition_{0, 0, 0};
  engine::Quat flightRotation_{1, 0, 0, 0};
  float launchedAt_ = 0;
  engine::Ref<engine::GameObject> stuckIn_;
  engine::Ref<ArrowLauncher> shooter_;
};

}  // namespace game

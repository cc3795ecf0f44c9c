// raycastfire: the firing point of a hand-held weapon. Casts one ray per projectile with a random
// spread, pushes hit rigid bodies, sends "Damage" to what it hits (and up its parents), applies
// direct damage to targeted zombies and hit boxes, draws a tracer, leaves an impact effect chosen
// by the surface tag, and every physics step raises the auto-fire event while something on the
// enemy layers is straight ahead within range.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/layer_mask.h"
#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace engine {
struct RaycastHit;
}

namespace game {

class raycastfire final : public engine::Component {
  LC_COMPONENT(raycastfire)

 public:
  /// The melee strike's ray: spread, length, push and damage.
  static constexpr float kMeleeSpread = 0.1f;
  static constexpr float kMeleeRange = 3;
  static constexpr float kMeleeForce = 500;
  static constexpr float kMeleeDamage = 50;

  static void describe(engine::ClassBuilder<raycastfire>& b);
  void onFixedUpdate() override;

  /// `projectilecount` rays.
  void fire();
  /// One ray.
  void firebullet();
  /// One short melee ray (its 50 also reaches a targeted enemy part, as a shot's damage does).
  void fireMelee();
  /// Direct damage to a targeted object (its own zombie controller and hit box).
  void Shoot(const engine::Vec3& targetPointPosition, engine::GameObject& carObject);

  /// The impact effect template for a surface tag (nullptr: no effect); `melee` picks the melee
  /// effect for every surface but flesh.
  engine::GameObject* impactFor(std::string_view tag, bool melee) const;

  // ---- read access for tests and the bot ----
  int32_t raysCast() const { return raysCast_; }
  int32_t targetedHits() const { return targetedHits_; }
  const engine::Vec3& lastDirection() const { return lastDirection_; }

  // ---- designer data ----
  float force = 500;
  float damage = 50;
  float range = 100;
  engine::LayerMask mask;
  engine::LayerMask enemyMask;
  int32_t projectilecount = 1;
  float inaccuracy = 0.1f;
  engine::Ref<engine::GameObject> lineprefab;
  engine::Ref<engine::Transform> currentmuzzle;
  engine::Ref<engine::GameObject> impactnormal, impactconcrete, impactwood, impactblood,
      impactwater, impactmetal, impactglass, impactmelee, impactnodecal;
  std::vector<std::string> TargetedTags;
  float waitTimeBtwFire = 0.05f;
  float lastShootTime = 0;

 private:
  struct Ray {
    float spread, length, push, damage;
    bool melee;
  };
  void cast(const Ray& ray);
  void strike(const engine::Vec3& point, engine::GameObject& carObject, float amount);
  void tracer(const engine::Vec3& to);
  void impact(const engine::RaycastHit& hit, bool melee);

  int32_t raysCast_ = 0;
  int32_t targetedHits_ = 0;
  engine::Vec3 lastDirection_{0, 0, 1};
};

}  // namespace game

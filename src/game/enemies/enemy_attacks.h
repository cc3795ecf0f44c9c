// Enemy vehicles and aircraft attack from a distance: MissileAttack launches a projectile from
// its muzzle point at a fixed rhythm while the attacker is not too far behind the player, and
// TankBulletScript on each projectile damages the player's vehicle when it reaches it.
#pragma once

#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace game {

class MissileAttack final : public engine::Component {
  LC_COMPONENT(MissileAttack)

 public:
  enum class AttackType : int32_t { TankAttack = 0, PlaneAttack = 1 };
  /// Attackers further behind the player than this along z hold their fire.
  static constexpr float kRangeBehind = 50;

  static void describe(engine::ClassBuilder<MissileAttack>& b);
  void onStart() override;
  engine::Routine Shoot();

  AttackType attackType = AttackType::TankAttack;
  engine::Ref<engine::Transform> shootPosition;
  engine::Ref<engine::GameObject> bullet;
  float shootForce = 1000;
  float shootWaitTime = 3;

 private:
  void launch();
};

class TankBulletScript final : public engine::Component {
  LC_COMPONENT(TankBulletScript)

 public:
  static constexpr float kDamage = 10;
  static void describe(engine::ClassBuilder<TankBulletScript>& b);
  void onTriggerEnter(engine::Collider& other) override;
};

}  // namespace game

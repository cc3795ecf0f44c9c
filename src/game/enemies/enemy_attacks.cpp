/*
 * Carries a ranged attack from launch to impact. Each attacker runs a routine that waits, launches
 * a projectile if the player is within reach along z, then starts itself again. After its launch
 * push, nothing here steers the projectile. When its trigger meets the player, it takes health
 * from the vehicle, sounds the hit, raises the damage event and removes itself.
 */
#include "game/enemies/enemy_attacks.h"

#include "engine/physics/physics.h"
#include "engine/reflect/class_builder.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "game/enemies/health_manager.h"
#include "game/state/game_event.h"
#include "game/state/game_state.h"
#include "game/state/level_interfaces.h"
#include "game/state/player_prefs.h"

LC_ENUM_NAMES(game::MissileAttack::AttackType, {"TankAttack", 0}, {"PlaneAttack", 1})

namespace game {

LC_DEFINE_CLASS(MissileAttack)
LC_DEFINE_CLASS(TankBulletScript)

void MissileAttack::describe(engine::ClassBuilder<MissileAttack>& b) {
  b.field("attackType", &MissileAttack::attackType)
      .field("shootPosition", &MissileAttack::shootPosition)
      .field("bullet", &MissileAttack::bullet)
      .field("shootForce", &MissileAttack::shootForce)
      .range(0, 1e6)
      .field("shootWaitTime", &MissileAttack::shootWaitTime)
      .positive()
      .atMost(3600);
}

void MissileAttack::onStart() { startRoutine(Shoot()); }

engine::Routine MissileAttack::Shoot() {
  co_await engine::waitSeconds(shootWaitTime);
  engine::GameObject* player = GameObjectsContainer::Player(world());
  // Only z counts, with no limit ahead of the player: with the player at z = 100, an attacker at
  // 60 fires and one at exactly 50 holds.
  if (player && transform().position().z > player->transform().position().z - kRangeBehind)
    launch();
  // Runs after a held shot too, so an attacker that falls behind resumes firing once it is back in
  // reach.
  startRoutine(Shoot());
}

void MissileAttack::launch() {
  engine::Transform* from = shootPosition.get();
  engine::GameObject* projectile = bullet.get();
  if (!from || !projectile) return;
  if (auto* flash = from->getComponent<engine::ParticleSystem>()) flash->Play();
  engine::GameObject* shot = world().instantiate(*projectile, from->position(), from->rotation());
  if (!shot) return;
  // A single push at launch, its vector read in the body's own axes.
  if (auto* body = shot->getComponent<engine::Rigidbody>())
    body->AddRelativeForce(shot->transform().forward() * shootForce, engine::ForceMode::Force);
}

void TankBulletScript::describe(engine::ClassBuilder<TankBulletScript>&) {}

void TankBulletScript::onTriggerEnter(engine::Collider& other) {
  const bool failed = GameStateHandler::FromInstance(
      world(), false, [](const GameStateHandler& s) { return s.isLevelFailed(); });
  // Other objects leave the projectile in place, and after a failed level so does the player.
  if (!other.gameObject().compareTag(PlayerPrefsHandler::PlayerTag) || failed) return;
  if (auto* vehicle = other.gameObject().getComponent<HealthManager>()) {
    vehicle->ApplyDamage(kDamage, transform().position());
    withInterface<LevelSounds>(world(), [](LevelSounds& sound) { sound.PlayPlayerHitSound(); });
    EventCaller::Raise(world(), &EventCaller::PlayerDamageEventTrigger);
  }
  // Outside the vehicle check, so a player without a HealthManager still uses up the projectile.
  world().destroyNow(gameObject());
}

}  // namespace game

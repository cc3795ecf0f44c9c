#include "game/enemies/enemy_attacks.h"

#include "engine/physics/physics.h"
#include "engine/reflect/class_builder.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "game/enemies/health_manager.h"
#include "game/level/sound_manager.h"
#include "game/state/game_event.h"
#include "game/state/game_state.h"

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
  auto* registry = GameObjectsContainer::Instance(world());
  engine::GameObject* player = registry ? registry->player.get() : nullptr;
  if (player && transform().position().z > player->transform().position().z - kRangeBehind)
    launch();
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
  const auto* state = GameStateHandler::Instance(world());
  if (!other.gameObject().compareTag("Player") || (state && state->isLevelFailed)) return;
  if (auto* vehicle = other.gameObject().getComponent<HealthManager>()) {
    vehicle->ApplyDamage(kDamage, transform().position());
    if (SoundManager* sound = SoundManager::Instance(world()))
      sound->PlayerSound(sound->playerHitSound);
    if (auto* events = EventCaller::Instance(world()))
      EventCaller::raise(events->PlayerDamageEventTrigger);
  }
  world().destroyNow(gameObject());
}

}  // namespace game

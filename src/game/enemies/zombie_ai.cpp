#include "game/enemies/zombie_ai.h"

#include <fmt/format.h>

#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"
#include "engine/reflect/class_builder.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "game/enemies/death_type_names.h"
#include "game/enemies/health_manager.h"
#include "game/enemies/hit_flash.h"
#include "game/level/ui_controller.h"
#include "game/state/game_event.h"
#include "game/state/game_state.h"

LC_ENUM_NAMES(game::ZombieAiController::ZombieType, {"Normal_1", 0}, {"Lossy_2", 1},
              {"Powerfull_3", 2}, {"Fast_4", 3}, {"Climber_5", 4}, {"Undergrounded_6", 5},
              {"Crawlers7", 6})
LC_ENUM_NAMES(game::ZombieAiController::AnimatorStates, {"Running", 0}, {"Idle", 1},
              {"Attacking", 2}, {"Walking", 3}, {"Dead", 4}, {"GettingHit", 5})

namespace game {

LC_DEFINE_CLASS(ZombieAiController)

using State = ZombieAiController::AnimatorStates;

void ZombieAiController::describe(engine::ClassBuilder<ZombieAiController>& b) {
  using Z = ZombieAiController;
  b.field("ragdoll", &Z::ragdoll)
      .field("targetToFollow", &Z::targetToFollow)
      .field("health", &Z::health)
      .positive()
      .atMost(1e9)
      .field("deathType", &Z::deathType)
      .field("zombieType", &Z::zombieType)
      .field("animatorType", &Z::animatorType)
      .range(0, 6)
      .field("HealthCanvasPrefab", &Z::HealthCanvasPrefab)
      .field("animator", &Z::animator)
      .field("healthCanvasParent", &Z::healthCanvasParent)
      .field("maxHealth", &Z::maxHealth)
      .positive()
      .atMost(1e9)
      .field("stopingDistance", &Z::stopingDistance)
      .atLeast(0)
      .field("runningDistance", &Z::runningDistance)
      .atLeast(0)
      .field("runSpeed", &Z::runSpeed)
      .range(0, 100)
      .field("attackWaitTime", &Z::attackWaitTime)
      .positive()
      .atMost(3600)
      .field("hittingPower", &Z::hittingPower)
      .range(0, 1e6)
      .field("attackSoundClip", &Z::attackSoundClip)
      .field("damageSoundClip", &Z::damageSoundClip)
      .field("deadSoundClip", &Z::deadSoundClip)
      .field("comingSoundClip", &Z::comingSoundClip)
      .message("InitializeStartValues", &Z::InitializeStartValues)
      .message("InitializeZombieType", &Z::InitializeZombieType)
      .message("RotateTowards", &Z::RotateTowards);
}

// ---- creation
// ----------------------------------------------------------------------------------

void ZombieAiController::onCreate() {
  if (!animator) animator = gameObject().getComponentInChildren<engine::Animator>(true);
  InitializeZombieType();
  if (engine::Animator* a = animator.get()) {
    a->SetInteger("zombieType", animatorType);
    a->SetBool("Initialized", true);
  }
  engine::GameObject* prefab = HealthCanvasPrefab.get();
  engine::GameObject* parent = healthCanvasParent.get();
  if (prefab && parent)
    if (engine::GameObject* bar = world().instantiate(*prefab, &parent->transform(), false)) {
      HealthCanvas = bar->getComponent<HealthCanvasController>();
      bar->setActive(false);  // kept up to date, never shown
    }
  startRoutine(UpdateHealth());
  maxHealth = health;
  navMeshAgent = gameObject().getComponent<engine::NavMeshAgent>();
  if (engine::NavMeshAgent* agent = navMeshAgent.get()) agent->setSpeed(runSpeed);
}

void ZombieAiController::onStart() {
  engine::GameObject& box = world().createObject("EnemiesAudioSourcesContainer", &transform());
  box.transform().setLocalPosition({0, 0, 0});
  audioSourceContainer = &box;
  for (auto* slot : {&deadAudioSource, &attackDamageAudioSource, &comingBgAudioSource}) {
    auto& source = box.addComponent<engine::AudioSource>();
    source.playOnAwake = false;
    source.spatialBlend = 1;
    source.maxDistance = 15;
    *slot = &source;
  }
  collectMeshColors(gameObject(), meshes, meshesDefaultColor);
  setAgentStopped(true);
  animatorState = State::Idle;
}

// ---- behaviour
// ---------------------------------------------------------------------------------

void ZombieAiController::setAgentStopped(bool stopped) {
  if (engine::NavMeshAgent* agent = navMeshAgent.get()) agent->setIsStopped(stopped);
}

void ZombieAiController::advance(const char* parameter, int32_t modulo) {
  engine::Animator* a = animator.get();
  if (!a) return;
  int32_t v = a->GetInteger(parameter) + 1;
  if (v >= modulo) v = 0;
  a->SetInteger(parameter, v);
}

void ZombieAiController::enterState(State s, const char* trigger, float speed, bool moving) {
  if (engine::Animator* a = animator.get()) a->SetTrigger(trigger);
  animatorState = s;
  if (engine::NavMeshAgent* agent = navMeshAgent.get()) {
    if (speed > 0) agent->setSpeed(speed);
    agent->setIsStopped(!moving);
  }
}

float ZombieAiController::GetRemainingDistance() const {
  const engine::GameObject* target = targetToFollow.get();
  if (!target) return 0;
  return glm::distance(transform().position(), target->transform().position());
}

void ZombieAiController::onFixedUpdate() {
  if (engine::Animator* a = animator.get())
    if (&a->gameObject() != &gameObject()) a->transform().setLocalPosition({0, 0, 0});
  startWaitTimer += world().time().deltaTime();
  engine::GameObject* target = targetToFollow.get();
  if (!target || startWaitTimer < kStartDelay) return;
  if (animatorState == State::Dead || animatorState == State::GettingHit) {
    if (engine::NavMeshAgent* agent = navMeshAgent.get(); agent && agent->isOnNavMesh())
      agent->setIsStopped(true);
    return;
  }
  const float d = GetRemainingDistance();
  const float now = world().time().time();
  if (d > stopingDistance)
    if (engine::NavMeshAgent* agent = navMeshAgent.get())
      (void)agent->SetDestination(target->transform().position());  // off the mesh: stays put
  if (d >= runningDistance && animatorState != State::Running) {
    enterState(State::Running, "run", runSpeed, true);
  } else if (d > stopingDistance && d < runningDistance && animatorState != State::Walking) {
    enterState(State::Walking, "walk", runSpeed * 0.5f, true);
  } else if (d <= stopingDistance && animatorState != State::Idle &&
             now < lastZombieAttackTime + attackWaitTime) {
    enterState(State::Idle, "idle", 0, false);
  } else if (d <= stopingDistance && now > lastZombieAttackTime + attackWaitTime) {
    enterState(State::Attacking, "attack", 0, false);
    lastZombieAttackTime = now;
    advance("attackCount", 3);
    strike();
  }
}

void ZombieAiController::strike() {
  auto* registry = GameObjectsContainer::Instance(world());
  engine::GameObject* player = registry ? registry->player.get() : nullptr;
  if (!player) return;  // the strike happens but deals nothing and raises nothing
  // The player's body takes the blow: the vehicle's health when the player
  // rides one, else the "Damage" message that the on-foot body answers.
  if (auto* vehicle = player->getComponent<HealthManager>())
    vehicle->ApplyDamage(hittingPower, player->transform().position());
  else
    player->sendMessage("Damage", hittingPower, engine::MessageOptions::DontRequireReceiver);
  if (auto* events = EventCaller::Instance(world()))
    EventCaller::raise(events->PlayerDamageEventTrigger);
}

// ---- hits
// --------------------------------------------------------------------------------------

void ZombieAiController::resetStates() {
  if (engine::Animator* a = animator.get())
    for (const char* t : {"idle", "run", "damage", "walk"}) a->ResetTrigger(t);
}

void ZombieAiController::hitCommon(float damageValue) {
  lastHittingTime = world().time().time();
  stopRoutine(resetCoroutine);
  resetCoroutine = startRoutine(ResetHittingStateCoroutine());
  if (engine::AudioSource* s = attackDamageAudioSource.get()) {
    s->setClip(damageSoundClip);
    s->Play();
  }
  health -= damageValue;
}

void ZombieAiController::ApplyDamage(float damageValue, const engine::Vec3& hitEffectPosition) {
  if (!isAlvie || animatorState == State::Dead) return;
  resetStates();
  animatorState = State::GettingHit;
  hitCommon(damageValue);
  bleed(hitEffectPosition);
  if (engine::Animator* a = animator.get()) a->SetTrigger("damage");
  advance("damageCount", 2);
  flashMeshes(meshes);
  startRoutine(ResetColor());
  if (health <= 0) {
    health = 0;
    OnDead();
  }
}

void ZombieAiController::ApplyDamage(float damageValue) {
  if (!isAlvie) return;
  resetStates();
  animatorState = State::GettingHit;
  hitCommon(damageValue);
  if (engine::Animator* a = animator.get()) a->SetTrigger("damage");
  advance("damageCount", 2);
  if (health <= 0) {
    health = 0;
    OnDead();
  }
}

void ZombieAiController::bleed(const engine::Vec3& at) {
  auto* registry = GameObjectsContainer::Instance(world());
  if (!registry || registry->bloodHitEffects.empty() || registry->goreBodyParts.empty()) return;
  auto& rnd = world().random();
  randomBloodParticleIndex = rnd.range(0, static_cast<int32_t>(registry->bloodHitEffects.size()));
  randomGoreBodyPartIndex = rnd.range(0, static_cast<int32_t>(registry->goreBodyParts.size()));
  engine::GameObject* blood =
      registry->bloodHitEffects[static_cast<size_t>(randomBloodParticleIndex)].get();
  engine::GameObject* gore =
      registry->goreBodyParts[static_cast<size_t>(randomGoreBodyPartIndex)].get();
  if (blood) blood->setActive(false);
  if (gore) gore->setActive(false);
  if (!blood) return;
  // The effect faces back along the player camera's view (its negated forward
  // read as Euler angles in degrees, as the effects were authored).
  engine::Vec3 euler{0, 0, 0};
  if (engine::Camera* cam = registry->playerCamera.get()) euler = -cam->transform().forward();
  if (engine::GameObject* clone = world().instantiate(*blood, at, engine::quatFromEuler(euler)))
    clone->setActive(true);
}

engine::Routine ZombieAiController::ResetHittingStateCoroutine() {
  co_await engine::waitSeconds(1.0f);
  // At least a second since the last hit (a later hit restarts this routine).
  // The comparison allows for the clocks meeting exactly, which would otherwise
  // leave the enemy staggered.
  const float now = world().time().time();
  if (now + 1e-3f >= lastHittingTime + 1.0f && animatorState != State::Dead) {
    const float d = GetRemainingDistance();
    engine::Animator* a = animator.get();
    auto reset = [&](std::initializer_list<const char*> triggers) {
      if (a)
        for (const char* t : triggers) a->ResetTrigger(t);
    };
    if (d > runningDistance) {
      if (a) a->SetTrigger("run");
      reset({"idle", "damage", "walk"});
      animatorState = State::Running;
      setAgentStopped(false);
    } else if (d > stopingDistance) {
      if (a) a->SetTrigger("walk");
      reset({"idle", "damage", "run"});
      animatorState = State::Walking;
      setAgentStopped(false);
    } else {
      if (a) a->SetTrigger("idle");
      reset({"run", "damage", "walk"});
      animatorState = State::Idle;
      setAgentStopped(true);
    }
  }
  if (health <= 0) {
    animatorState = State::Dead;
    setAgentStopped(true);
  }
}

engine::Routine ZombieAiController::ResetColor() {
  co_await engine::waitSeconds(kHitFlashSeconds);
  restoreMeshColors(meshes, meshesDefaultColor);
}

engine::Routine ZombieAiController::UpdateHealth() {
  co_await engine::waitSeconds(0.2f);
  if (HealthCanvasController* bar = HealthCanvas.get())
    if (engine::Image* image = bar->healthImage.get()) image->setFillAmount(health / maxHealth);
  startRoutine(UpdateHealth());
}

// ---- death
// -------------------------------------------------------------------------------------

void ZombieAiController::OnDead() {
  isAlvie = false;
  if (auto* events = EventCaller::Instance(world()))
    EventCaller::raise(events->EnemyDeathEventTrigger);
  if (isDestroyed()) return;  // a listener removed the enemy already
  auto* state = GameStateHandler::Instance(world());
  const bool ragdollDeath = state && state->deathType != DeathType::Animation && ragdoll;
  auto playDeadSound = [&] {
    if (engine::AudioSource* s = deadAudioSource.get()) {
      s->setClip(deadSoundClip);
      s->Play();
    }
  };
  if (ragdollDeath) {
    const engine::Transform& model = animator ? animator->transform() : transform();
    engine::GameObject* body = world().instantiate(*ragdoll, model.position(), model.rotation());
    if (body) {
      auto* registry = GameObjectsContainer::Instance(world());
      engine::Camera* cam = registry ? registry->playerCamera.get() : nullptr;
      const float f = cam ? cam->transform().forward().z : 0.0f;
      for (engine::Rigidbody* rb : body->getComponentsInChildren<engine::Rigidbody>(true))
        rb->AddForce(engine::Vec3(0, 0.4f, f) * 5.0f, engine::ForceMode::Impulse);
      playDeadSound();
      // The sound outlives the enemy on the ragdoll.
      if (engine::GameObject* box = audioSourceContainer.get())
        box->transform().setParent(&body->transform());
      world().destroy(*body, 3.5f);
    }
    world().destroyNow(gameObject());
    return;
  }
  playDeadSound();
  if (engine::Animator* a = animator.get()) a->SetTrigger("death");
  animatorState = State::Dead;
  world().destroy(gameObject(), 2.0f);
}

// ---- operations for the template's animation events
// -------------------------------------------

void ZombieAiController::InitializeStartValues() {
  const float d = GetRemainingDistance();
  engine::Animator* a = animator.get();
  if (d > runningDistance) {
    if (a) a->SetTrigger("run");
    animatorState = State::Running;
  } else if (d > stopingDistance) {
    if (a) a->SetTrigger("walk");
    animatorState = State::Walking;
  } else {
    if (a) a->SetTrigger("idle");
    animatorState = State::Idle;
    setAgentStopped(true);
  }
}

void ZombieAiController::InitializeZombieType() {
  const int32_t t = static_cast<int32_t>(zombieType);
  if (t >= 0 && t <= 6) animatorType = t;
}

void ZombieAiController::RotateTowards() {
  const engine::GameObject* target = targetToFollow.get();
  if (!target) return;
  engine::Vec3 to = target->transform().position() - transform().position();
  if (glm::length(to) < 1e-6f) return;
  to = glm::normalize(to);
  const engine::Vec3 fwd = transform().forward();
  const float maxTurn = 2.0f * world().time().deltaTime();
  const float angle = std::acos(std::clamp(glm::dot(fwd, to), -1.0f, 1.0f));
  const engine::Vec3 dir = angle <= maxTurn ? to : engine::slerpPoints(fwd, to, maxTurn / angle);
  transform().setRotation(engine::quatLookRotation(dir));
}

}  // namespace game

/*
 * Drives an enemy through pursuit, strikes, stagger and death. Each physics step turns the
 * distance to the target into a wanted state, and entering a state fires its animation trigger and
 * may stop or restart the navigation agent. A hit suspends that loop by forcing GettingHit, and a
 * delayed routine later picks the next state from the distance. When health runs out, the death
 * event goes out first; then the enemy either plays a death animation before removal or is
 * replaced at once by a ragdoll.
 */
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
#include "game/enemies/health_bar.h"
#include "game/enemies/health_manager.h"
#include "game/enemies/hit_flash.h"
#include "game/enemies/zombie_anim.h"
#include "game/state/death_type_names.h"
#include "game/state/game_event.h"
#include "game/state/game_state.h"

LC_ENUM_NAMES(game::ZombieAiController::ZombieType, {"Normal_1", 0}, {"Lossy_2", 1},
              {"Powerfull_3", 2}, {"Fast_4", 3}, {"Climber_5", 4}, {"Undergrounded_6", 5},
              {"Crawlers7", 6})
LC_ENUM_NAMES(game::ZombieAiController::AnimatorStates, {"Running", 0}, {"Idle", 1},
              {"Attacking", 2}, {"Walking", 3}, {"Dead", 4}, {"GettingHit", 5})

namespace game {

LC_DEFINE_CLASS(ZombieAiController)

namespace anim = zombie_anim;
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

engine::NavMeshAgent* ZombieAiController::navMeshAgent() const { return navMeshAgent_.get(); }
HealthCanvasController* ZombieAiController::healthCanvas() const { return HealthCanvas.get(); }

// ---- creation ------------------------------------------------------------------------------

void ZombieAiController::onCreate() {
  if (!animator) animator = gameObject().getComponentInChildren<engine::Animator>(true);
  // Must precede the animator setup below, which passes on the animatorType derived here.
  InitializeZombieType();
  if (engine::Animator* a = animator.get()) {
    a->SetInteger(anim::kZombieType, animatorType);
    a->SetBool(anim::kInitialized, true);
  }
  // Kept up to date, never shown.
  HealthCanvas = cloneHealthBar(world(), HealthCanvasPrefab, healthCanvasParent, false);
  // The routine holds references to health and maxHealth and waits before its first refresh, so it
  // sees the maxHealth assigned on the next line.
  startRoutine(UpdateHealth());
  // Overrides the designer's maxHealth, so the bar's fraction starts at 1.
  maxHealth = health;
  navMeshAgent_ = gameObject().getComponent<engine::NavMeshAgent>();
  if (engine::NavMeshAgent* agent = navMeshAgent_.get()) agent->setSpeed(runSpeed);
}

void ZombieAiController::onStart() {
  // The sources sit on a child object of their own so that a ragdoll death can move them to the
  // body before the enemy is destroyed.
  engine::GameObject& box = world().createObject("EnemiesAudioSourcesContainer", &transform());
  box.transform().setLocalPosition({0, 0, 0});
  audioSourceContainer = &box;
  for (auto* slot : {&deadAudioSource, &attackDamageAudioSource, &comingBgAudioSource}) {
    auto& source = box.addComponent<engine::AudioSource>();
    source.playOnAwake = false;
    source.spatialBlend = 1;
    source.maxDistance = kAudioMaxDistance;
    *slot = &source;
  }
  collectMeshColors(gameObject(), meshes, meshesDefaultColor, meshesDefaultGlow_);
  // The agent stands still until the chase or a message enters a moving state.
  setAgentStopped(true);
  animatorState_ = State::Idle;
}

// ---- behaviour -----------------------------------------------------------------------------

void ZombieAiController::setAgentStopped(bool stopped) {
  if (engine::NavMeshAgent* agent = navMeshAgent_.get()) agent->setIsStopped(stopped);
}

// Steps an animator counter through 0 to modulo - 1: with modulo 3 it goes 0, 1, 2, 0. The
// animator itself holds the count, so nothing advances without one.
void ZombieAiController::advance(const char* parameter, int32_t modulo) {
  engine::Animator* a = animator.get();
  if (!a) return;
  int32_t v = a->GetInteger(parameter) + 1;
  if (v >= modulo) v = 0;
  a->SetInteger(parameter, v);
}

namespace {
const char* triggerOf(State s) {
  switch (s) {
    case State::Running: return anim::kRun;
    case State::Walking: return anim::kWalk;
    case State::Attacking: return anim::kAttack;
    case State::Dead: return anim::kDeath;
    case State::GettingHit: return anim::kDamage;
    case State::Idle: break;
  }
  return anim::kIdle;
}
}  // namespace

// The flag decides only the exact boundary. With stopingDistance 2 and runningDistance 10, a
// distance of 10 runs when the flag is set and walks otherwise; 2 is Idle either way. Running is
// tested first, so it wins where the two ranges overlap.
ZombieAiController::State ZombieAiController::stateForDistance(float d,
                                                               bool runsAtRunningDistance) const {
  if (runsAtRunningDistance ? d >= runningDistance : d > runningDistance) return State::Running;
  if (d > stopingDistance) return State::Walking;
  return State::Idle;
}

void ZombieAiController::enterState(State s, Agent agent, float speed) {
  if (engine::Animator* a = animator.get()) a->SetTrigger(triggerOf(s));
  animatorState_ = s;
  // Untouched ignores the speed argument as well as the stop flag.
  if (agent == Agent::Untouched) return;
  if (engine::NavMeshAgent* nav = navMeshAgent_.get()) {
    // A speed of zero or less means "keep the current speed", not "stand still"; stopping goes
    // through the flag below.
    if (speed > 0) nav->setSpeed(speed);
    nav->setIsStopped(agent == Agent::Stopped);
  }
}

float ZombieAiController::GetRemainingDistance() const {
  const engine::GameObject* target = targetToFollow.get();
  // Zero reads as "in reach", so the callers that do not check the target first settle on Idle.
  // The distance is a straight line, not the length of the path.
  if (!target) return 0;
  return glm::distance(transform().position(), target->transform().position());
}

void ZombieAiController::onFixedUpdate() {
  // Holds a child model on the enemy's origin. An animator on the enemy itself is left out, since
  // the reset would move the whole enemy.
  if (engine::Animator* a = animator.get())
    if (&a->gameObject() != &gameObject()) a->transform().setLocalPosition({0, 0, 0});
  // Counts even without a target, so an enemy that is given one late does not serve the start
  // delay again.
  startWaitTimer += world().time().deltaTime();
  engine::GameObject* target = targetToFollow.get();
  if (!target || startWaitTimer < kStartDelay) return;
  // Neither state is left from here: Dead is final, and ResetHittingStateCoroutine ends
  // GettingHit.
  if (animatorState_ == State::Dead || animatorState_ == State::GettingHit) {
    if (engine::NavMeshAgent* agent = navMeshAgent_.get(); agent && agent->isOnNavMesh())
      agent->setIsStopped(true);
    return;
  }
  const float d = GetRemainingDistance();
  if (d > stopingDistance)
    if (engine::NavMeshAgent* agent = navMeshAgent_.get())
      (void)agent->SetDestination(target->transform().position());  // off the mesh: stays put
  chase(d);
}

// A state in force is not entered again. In reach, the wait for the next strike is tested on
// the distance itself, so a strike can follow a run when the reach is wider than the run.
void ZombieAiController::chase(float d) {
  // The wait has strict bounds on both sides. With a strike at 10 s and attackWaitTime 2, the
  // enemy idles before 12 s and strikes again after it; at exactly 12 s neither branch runs. The
  // step after a strike normally finds Attacking and enters Idle, so the Attacking state is brief.
  const State wanted = stateForDistance(d, true);
  const float now = world().time().time();
  if (wanted == State::Running && animatorState_ != State::Running) {
    enterState(State::Running, Agent::Moving, runSpeed);
  } else if (wanted == State::Walking && animatorState_ != State::Walking) {
    enterState(State::Walking, Agent::Moving, runSpeed * 0.5f);
  } else if (d <= stopingDistance && animatorState_ != State::Idle &&
             now < lastZombieAttackTime + attackWaitTime) {
    enterState(State::Idle, Agent::Stopped);
  } else if (d <= stopingDistance && now > lastZombieAttackTime + attackWaitTime) {
    enterState(State::Attacking, Agent::Stopped);
    lastZombieAttackTime = now;
    advance(anim::kAttackCount, 3);
    strike();
  }
}

// Damage lands as the Attacking state is entered, without waiting for the animation or measuring
// the distance again.
void ZombieAiController::strike() {
  engine::GameObject* player = GameObjectsContainer::Player(world());
  if (!player) return;  // the strike happens but deals nothing and raises nothing
  // The player's body takes the blow: the vehicle's health when the player
  // rides one, else the "Damage" message that the on-foot body answers.
  if (auto* vehicle = player->getComponent<HealthManager>())
    vehicle->ApplyDamage(hittingPower, player->transform().position());
  else
    player->sendMessage("Damage", hittingPower, engine::MessageOptions::DontRequireReceiver);
  EventCaller::Raise(world(), &EventCaller::PlayerDamageEventTrigger);
}

// ---- hits ----------------------------------------------------------------------------------

void ZombieAiController::resetStates() {
  // A trigger still pending from before the hit could otherwise pull the animator out of the
  // damage animation.
  if (engine::Animator* a = animator.get())
    for (const char* t : {anim::kIdle, anim::kRun, anim::kDamage, anim::kWalk}) a->ResetTrigger(t);
}

// isAlvie_ turns false on the first death, so later hits cannot raise the death event twice.
void ZombieAiController::ApplyDamage(float damageValue, const engine::Vec3& hitEffectPosition) {
  if (!isAlvie_ || animatorState_ == State::Dead) return;
  takeHit(damageValue, &hitEffectPosition);
}

void ZombieAiController::ApplyDamage(float damageValue) {
  if (!isAlvie_) return;
  takeHit(damageValue, nullptr);
}

// Both hits stagger and sound; only a hit with a point bleeds and flashes.
void ZombieAiController::takeHit(float damageValue, const engine::Vec3* hitEffectPosition) {
  resetStates();
  animatorState_ = State::GettingHit;
  lastHittingTime = world().time().time();
  // Only the newest hit may end the stagger. With a stagger of 1 s, hits at 5.0 and 5.6 s end it
  // at 6.6 s, not 6.0 s.
  stopRoutine(resetCoroutine);
  resetCoroutine = startRoutine(ResetHittingStateCoroutine());
  if (engine::AudioSource* s = attackDamageAudioSource.get()) {
    s->setClip(damageSoundClip);
    s->Play();
  }
  health -= damageValue;
  if (hitEffectPosition) bleed(*hitEffectPosition);
  if (engine::Animator* a = animator.get()) a->SetTrigger(anim::kDamage);
  advance(anim::kDamageCount, 2);
  if (hitEffectPosition) {
    flashMeshes(meshes);
    // Restores the colours saved in onStart, so overlapping flashes cannot leave the flash colour
    // behind as a default.
    startRoutine(ResetColor());
  }
  // Stays last because OnDead may destroy this enemy, after which no member may be touched. Health
  // is clamped first so that death listeners do not see a negative value.
  if (health <= 0) {
    health = 0;
    OnDead();
  }
}

void ZombieAiController::bleed(const engine::Vec3& at) {
  auto* registry = GameObjectsContainer::Instance(world());
  // An empty list of either kind cancels the whole effect, since both indices are drawn below.
  if (!registry || registry->bloodHitEffects.empty() || registry->goreBodyParts.empty()) return;
  auto& rnd = world().random();
  randomBloodParticleIndex = rnd.range(0, static_cast<int32_t>(registry->bloodHitEffects.size()));
  randomGoreBodyPartIndex = rnd.range(0, static_cast<int32_t>(registry->goreBodyParts.size()));
  engine::GameObject* blood =
      registry->bloodHitEffects[static_cast<size_t>(randomBloodParticleIndex)].get();
  engine::GameObject* gore =
      registry->goreBodyParts[static_cast<size_t>(randomGoreBodyPartIndex)].get();
  // These are the registry's own objects, not clones. The blood object is switched off here, which
  // is why its clone is activated explicitly below; the gore object is only hidden.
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
  co_await engine::waitSeconds(kStaggerSeconds);
  // At least a second since the last hit (a later hit restarts this routine).
  // The comparison allows for the clocks meeting exactly, which would otherwise
  // leave the enemy staggered.
  const float now = world().time().time();
  // Death by animation may already have set Dead while this routine waited; the state test keeps
  // the enemy from getting up again.
  if (now + 1e-3f >= lastHittingTime + kStaggerSeconds && animatorState_ != State::Dead) {
    const State back = stateForDistance(GetRemainingDistance(), false);
    // The other movement triggers are cleared; the agent's speed is left as it was.
    if (engine::Animator* a = animator.get())
      for (State other : {State::Idle, State::GettingHit, State::Running, State::Walking})
        if (other != back) a->ResetTrigger(triggerOf(other));
    enterState(back, back == State::Idle ? Agent::Stopped : Agent::Moving);
  }
  // Death by animation leaves the agent untouched, and onFixedUpdate returns early without a
  // target, so this is where such an enemy's agent is stopped.
  if (health <= 0) {
    animatorState_ = State::Dead;
    setAgentStopped(true);
  }
}

engine::Routine ZombieAiController::ResetColor() {
  co_await engine::waitSeconds(kHitFlashSeconds);
  restoreMeshColors(meshes, meshesDefaultColor, meshesDefaultGlow_);
}

engine::Routine ZombieAiController::UpdateHealth() {
  return refreshHealthBar(*this, HealthCanvas, health, maxHealth);
}

// ---- death ---------------------------------------------------------------------------------

void ZombieAiController::playDeadSound() {
  // A source of its own keeps the death sound from replacing the clip of the hit sound started
  // just before.
  if (engine::AudioSource* s = deadAudioSource.get()) {
    s->setClip(deadSoundClip);
    s->Play();
  }
}

void ZombieAiController::OnDead() {
  // Cleared before the event so that listeners already find the enemy dead and any hit they cause
  // is ignored.
  isAlvie_ = false;
  EventCaller::Raise(world(), &EventCaller::EnemyDeathEventTrigger);
  if (isDestroyed()) return;  // a listener removed the enemy already
  // A ragdoll needs both the prefab and a game state that asks for something other than Animation;
  // without a GameStateHandler the fallback is the animation.
  const bool ragdollDeath =
      ragdoll && GameStateHandler::FromInstance(world(), false, [](const GameStateHandler& s) {
        return s.deathType() != DeathType::Animation;
      });
  if (ragdollDeath) {
    dieAsRagdoll();
    return;
  }
  playDeadSound();
  enterState(State::Dead, Agent::Untouched);
  world().destroy(gameObject(), kAnimationDeathSeconds);
}

void ZombieAiController::dieAsRagdoll() {
  // Takes the animated model's pose when there is one, so the ragdoll appears where the visible
  // body stood.
  const engine::Transform& model = animator ? animator->transform() : transform();
  if (engine::GameObject* body =
          world().instantiate(*ragdoll, model.position(), model.rotation())) {
    engine::Camera* cam = GameObjectsContainer::PlayerCamera(world());
    // Only the z part of the view steers the push. Looking straight along +z gives each body an
    // impulse of (0, 2, 5); without a camera it is (0, 2, 0), straight up.
    const float f = cam ? cam->transform().forward().z : 0.0f;
    for (engine::Rigidbody* rb : body->getComponentsInChildren<engine::Rigidbody>(true))
      rb->AddForce(engine::Vec3(0, 0.4f, f) * 5.0f, engine::ForceMode::Impulse);
    playDeadSound();
    // The sound outlives the enemy on the ragdoll.
    if (engine::GameObject* box = audioSourceContainer.get())
      box->transform().setParent(&body->transform());
    world().destroy(*body, kRagdollSeconds);
  }
  // Must follow the move of the audio container, which would otherwise go with the enemy. It also
  // runs when no ragdoll could be made, so the enemy is removed either way.
  world().destroyNow(gameObject());
}

// ---- operations for the template's animation events ----------------------------------------

void ZombieAiController::InitializeStartValues() {
  const State start = stateForDistance(GetRemainingDistance(), false);
  // Speeds and a moving agent are left alone; only standing stops it.
  enterState(start, start == State::Idle ? Agent::Stopped : Agent::Untouched);
}

void ZombieAiController::InitializeZombieType() {
  const int32_t t = static_cast<int32_t>(zombieType);
  // A value outside the enum leaves the designer's animatorType in force.
  if (t >= 0 && t <= 6) animatorType = t;
}

void ZombieAiController::RotateTowards() {
  const engine::GameObject* target = targetToFollow.get();
  if (!target) return;
  engine::Vec3 to = target->transform().position() - transform().position();
  // Normalizing a zero vector would give NaN, so an enemy standing on its target keeps its
  // rotation.
  if (glm::length(to) < 1e-6f) return;
  to = glm::normalize(to);
  const engine::Vec3 fwd = transform().forward();
  // Limits the turn to 2 radians per second: a step of 0.02 s allows 0.04 rad, so a target 0.4 rad
  // away is approached by a tenth of the angle.
  const float maxTurn = 2.0f * world().time().deltaTime();
  // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN.
  const float angle = std::acos(std::clamp(glm::dot(fwd, to), -1.0f, 1.0f));
  // The first branch also covers an angle of 0, which would otherwise be a divisor.
  const engine::Vec3 dir = angle <= maxTurn ? to : engine::slerpPoints(fwd, to, maxTurn / angle);
  transform().setRotation(engine::quatLookRotation(dir));
}

}  // namespace game

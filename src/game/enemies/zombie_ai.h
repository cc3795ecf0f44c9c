// ZombieAiController: drives one enemy. Walks or runs it to its wave's target with its
// navigation agent, stops in reach and strikes the player at a fixed rhythm, reacts to hits
// (sound, "damage" animation, grey flash, blood, a one-second stagger), and at zero health counts
// as a kill (the enemy-death event) and dies by animation or by a physics ragdoll.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "game/enemies/death_type.h"

namespace engine {
class Animator;
class AudioClip;
class AudioSource;
class MeshRenderer;
class NavMeshAgent;
}  // namespace engine

namespace game {

class HealthCanvasController;

class ZombieAiController final : public engine::Component {
  LC_COMPONENT(ZombieAiController)

 public:
  using DeathType = game::DeathType;
  enum class ZombieType : int32_t {
    Normal_1 = 0,
    Lossy_2 = 1,
    Powerfull_3 = 2,
    Fast_4 = 3,
    Climber_5 = 4,
    Undergrounded_6 = 5,
    Crawlers7 = 6
  };
  enum class AnimatorStates : int32_t {
    Running = 0,
    Idle = 1,
    Attacking = 2,
    Walking = 3,
    Dead = 4,
    GettingHit = 5
  };
  /// Seconds of physics steps before the enemy starts to act.
  static constexpr float kStartDelay = 3.0f;

  static void describe(engine::ClassBuilder<ZombieAiController>& b);
  void onCreate() override;
  void onStart() override;
  void onFixedUpdate() override;

  /// A hit without a hit point (arrows): stagger, sound, no blood or flash.
  void ApplyDamage(float damageValue);
  /// A hit with a blood effect at the point (guns, hit boxes).
  void ApplyDamage(float damageValue, const engine::Vec3& hitEffectPosition);
  void OnDead();
  void resetStates();
  /// Straight-line distance from the enemy to its target (not the path length).
  float GetRemainingDistance() const;
  void InitializeStartValues();
  void InitializeZombieType();
  void RotateTowards();

  engine::Ref<engine::GameObject> ragdoll;
  engine::Ref<engine::GameObject> targetToFollow;
  float health = 100;
  DeathType deathType = DeathType::Animation;
  ZombieType zombieType = ZombieType::Normal_1;
  int32_t animatorType = 0;
  engine::Ref<engine::GameObject> HealthCanvasPrefab;
  engine::Ref<engine::Animator> animator;
  engine::Ref<HealthCanvasController> HealthCanvas;
  engine::Ref<engine::GameObject> healthCanvasParent;
  float maxHealth = 100;
  bool isAlvie = true;
  float stopingDistance = 2;
  float runningDistance = 10;
  float runSpeed = 3;
  float attackWaitTime = 2;
  float hittingPower = 10;
  engine::Ref<engine::NavMeshAgent> navMeshAgent;
  engine::AudioClip* attackSoundClip = nullptr;
  engine::AudioClip* damageSoundClip = nullptr;
  engine::AudioClip* deadSoundClip = nullptr;
  engine::AudioClip* comingSoundClip = nullptr;
  engine::Ref<engine::AudioSource> deadAudioSource;
  engine::Ref<engine::AudioSource> attackDamageAudioSource;
  engine::Ref<engine::AudioSource> comingBgAudioSource;
  AnimatorStates animatorState = AnimatorStates::Idle;
  float startWaitTimer = 0;
  float lastZombieAttackTime = 0;
  std::vector<engine::Ref<engine::MeshRenderer>> meshes;
  std::vector<engine::Color> meshesDefaultColor;
  engine::Ref<engine::GameObject> audioSourceContainer;
  engine::RoutineHandle resetCoroutine;
  float lastHittingTime = 0;
  int32_t randomBloodParticleIndex = 0;
  int32_t randomGoreBodyPartIndex = 0;

 private:
  void hitCommon(float damageValue);
  void bleed(const engine::Vec3& at);
  void strike();
  void enterState(AnimatorStates s, const char* trigger, float speed, bool moving);
  engine::Routine UpdateHealth();
  engine::Routine ResetHittingStateCoroutine();
  engine::Routine ResetColor();
  void setAgentStopped(bool stopped);
  void advance(const char* parameter, int32_t modulo);
};

}  // namespace game

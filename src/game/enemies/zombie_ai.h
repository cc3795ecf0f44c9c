// ZombieAiController: drives one enemy. Walks or runs it to its wave's target with its
// navigation agent, stops in reach and strikes the player at a fixed rhythm, reacts to hits
// (sound, "damage" animation, grey flash, blood, a one-second stagger), and at zero health counts
// as a kill (the enemy-death event) and dies by animation or by a physics ragdoll.
//
// The designer fields (the ones `describe` lists) are public: the template sets them and the
// level controller writes targetToFollow, health, maxHealth and stopingDistance right after
// cloning. The behaviour's own state is private, with read accessors.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "game/state/death_type.h"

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
  /// Seconds a hit staggers the enemy (counted from the last hit).
  static constexpr float kStaggerSeconds = 1.0f;
  /// Seconds the body stays after an animation death, and a ragdoll after a ragdoll death.
  static constexpr float kAnimationDeathSeconds = 2.0f;
  static constexpr float kRagdollSeconds = 3.5f;
  /// Metres within which the enemy's own sounds are heard (fully positional).
  static constexpr float kAudioMaxDistance = 15;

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

  // ---- read access to the behaviour's state ----
  bool isAlvie() const { return isAlvie_; }
  AnimatorStates animatorState() const { return animatorState_; }
  engine::NavMeshAgent* navMeshAgent() const;
  HealthCanvasController* healthCanvas() const;

  // ---- designer data ----
  engine::Ref<engine::GameObject> ragdoll;
  engine::Ref<engine::GameObject> targetToFollow;
  float health = 100;
  DeathType deathType = DeathType::Animation;  // kept on the template; the live state decides
  ZombieType zombieType = ZombieType::Normal_1;
  int32_t animatorType = 0;
  engine::Ref<engine::GameObject> HealthCanvasPrefab;
  engine::Ref<engine::Animator> animator;
  engine::Ref<engine::GameObject> healthCanvasParent;
  float maxHealth = 100;
  float stopingDistance = 2;
  float runningDistance = 10;
  float runSpeed = 3;
  float attackWaitTime = 2;
  float hittingPower = 10;
  engine::AudioClip* attackSoundClip = nullptr;
  engine::AudioClip* damageSoundClip = nullptr;
  engine::AudioClip* deadSoundClip = nullptr;
  engine::AudioClip* comingSoundClip = nullptr;

 private:
  using State = AnimatorStates;
  /// What entering a state does to the navigation agent.
  enum class Agent { Untouched, Moving, Stopped };

  /// The distance rule shared by the chase, the recovery from a stagger and the start values:
  /// beyond runningDistance the enemy runs, beyond stopingDistance it walks, else it is in
  /// reach (Idle). At exactly runningDistance it runs when `runsAtRunningDistance`, else walks.
  State stateForDistance(float d, bool runsAtRunningDistance) const;
  /// Fires the state's trigger, enters it and moves or stops the agent (`speed` > 0 is set).
  void enterState(State s, Agent agent, float speed = 0);
  void chase(float d);
  void takeHit(float damageValue, const engine::Vec3* hitEffectPosition);
  void bleed(const engine::Vec3& at);
  void strike();
  void playDeadSound();
  void dieAsRagdoll();
  engine::Routine UpdateHealth();
  engine::Routine ResetHittingStateCoroutine();
  engine::Routine ResetColor();
  void setAgentStopped(bool stopped);
  void advance(const char* parameter, int32_t modulo);

  engine::Ref<HealthCanvasController> HealthCanvas;
  bool isAlvie_ = true;
  engine::Ref<engine::NavMeshAgent> navMeshAgent_;
  engine::Ref<engine::AudioSource> deadAudioSource;
  engine::Ref<engine::AudioSource> attackDamageAudioSource;
  engine::Ref<engine::AudioSource> comingBgAudioSource;
  State animatorState_ = State::Idle;
  float startWaitTimer = 0;
  float lastZombieAttackTime = 0;
  std::vector<engine::Ref<engine::MeshRenderer>> meshes;
  std::vector<engine::Color> meshesDefaultColor;
  std::vector<engine::Color> meshesDefaultGlow_;  // "_EmissionColor", lit up by the flash
  engine::Ref<engine::GameObject> audioSourceContainer;
  engine::RoutineHandle resetCoroutine;
  float lastHittingTime = 0;
  int32_t randomBloodParticleIndex = 0;
  int32_t randomGoreBodyPartIndex = 0;
};

}  // namespace game

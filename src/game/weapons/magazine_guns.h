// The magazine- and belt-fed guns of the shared firearm design (game/weapons/firearm.h): each
// shot throws one casing and the reload refills in one step.
// machinegun: a visible belt of eight cartridges that runs down with the clip (the next one
// blinks while the trigger is held); a short reload for a part-used belt or a thin reserve, a
// full one otherwise. genericShooter: a plain magazine gun (the magazine comes out mid-reload).
// akimboShooter: two guns held together that fire in turn, the first gun first.
#pragma once

#include <array>

#include "game/weapons/firearm.h"

namespace game {

class machinegun final : public Firearm {
  LC_COMPONENT(machinegun)

 public:
  static constexpr int32_t kBelt = 8;
  /// Shares of a reload clip before and after the refill.
  static constexpr float kRefillShare = 0.35f;
  /// Put away at this many units a second, whatever the pose speed.
  static constexpr float kPutAwaySpeed = 5;

  machinegun() { speed = 1; }
  static void describe(engine::ClassBuilder<machinegun>& b);

  /// The belt for a clip count: which of bullet1 ... bullet8 show (bit i: bullet i + 1; `keep`
  /// marks the ones left as they are) and the one that blinks (1 to 8; 0: none).
  struct Belt {
    uint32_t shown, keep;
    int32_t next;
  };
  static Belt belt(int32_t clip);
  /// The short reload serves a part-used belt (1 to 6 left) or a reserve under six.
  static bool shortReload(int32_t clip, int32_t reserve);

  // ---- read access for tests and the bot ----
  const engine::Transform* nextbullet() const { return nextbullet_.get(); }
  bool lastReloadWasShort() const { return lastShort_; }

  engine::AudioClip* reload2Sound = nullptr;
  engine::AnimationClip* reload2Anim = nullptr;
  engine::Ref<engine::Transform> bullet1, bullet2, bullet3, bullet4, bullet5, bullet6, bullet7,
      bullet8;

 protected:
  void fire() override;
  void reload() override;
  bool spreadEveryFrame() const override { return true; }
  bool recoilFollowsAim() const override { return false; }
  float retractStep(float dt, float) const override { return kPutAwaySpeed * dt; }
  void afterRotation(float dt) override;

 private:
  std::array<engine::Transform*, kBelt> cartridges() const;

  engine::Ref<engine::Transform> nextbullet_;
  bool lastShort_ = false;
};

class genericShooter final : public Firearm {
  LC_COMPONENT(genericShooter)

 public:
  genericShooter() { speed = 1; }
  static void describe(engine::ClassBuilder<genericShooter>& b);

 protected:
  void fire() override;
  void reload() override;
  bool spreadEveryFrame() const override { return true; }
  bool recoilFollowsAim() const override { return false; }
  void onReady() override;
};

class akimboShooter final : public Firearm {
  LC_COMPONENT(akimboShooter)

 public:
  akimboShooter() { speed = 1; }
  static void describe(engine::ClassBuilder<akimboShooter>& b);

  // ---- read access for tests and the bot ----
  bool fireleft() const { return fireleft_; }
  /// Shots of each gun so far.
  int32_t shotsOf(int gun) const { return gun == 1 ? shots1_ : shots2_; }

  engine::Ref<engine::AudioSource> fireAudioSource1, fireAudioSource2;
  engine::AnimationClip* fireAnim1 = nullptr;
  engine::AnimationClip* fireAnim2 = nullptr;
  engine::Ref<engine::Transform> shellPos1, shellPos2;
  engine::Ref<engine::Transform> muzzle1, muzzlesmoke1, muzzle2, muzzlesmoke2;

 protected:
  void fire() override;
  void reload() override;
  bool spreadEveryFrame() const override { return true; }
  bool recoilFollowsAim() const override { return false; }
  bool crosshairAlwaysShown() const override { return true; }

 private:
  bool fireleft_ = false;  // the next shot comes from the second gun
  int32_t shots1_ = 0, shots2_ = 0;
};

}  // namespace game

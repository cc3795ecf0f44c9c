// Thumper: a two-barrel gun of the shared firearm design (game/weapons/firearm.h). The left
// barrel fires first, the right one when a single shell is left. It reloads shell by shell:
// from empty in two loading steps, with one shell still in a barrel in a single shorter step;
// the spent shells drop out when the gun breaks open.
#pragma once

#include "game/weapons/firearm.h"

namespace game {

class Thumper final : public Firearm {
  LC_COMPONENT(Thumper)

 public:
  Thumper() {
    speed = 1;
    currentammo = clipSize = 2;
  }
  static void describe(engine::ClassBuilder<Thumper>& b);

  /// One loading step: the clip gains half its capacity (one shell for two), at most what the
  /// reserve holds and what fits, and the reserve loses what was loaded.
  struct Load {
    int32_t clip, reserve;
  };
  static Load loadStep(int32_t clip, int32_t capacity, int32_t reserve);

  // ---- read access for tests and the bot ----
  /// The last reload was the one-shell kind.
  bool lastReloadWasShort() const { return lastShort_; }

  engine::AudioClip* reload2Sound = nullptr;
  engine::AnimationClip* reload2Anim = nullptr;
  engine::Ref<engine::Transform> muzzleLeft, muzzlesmokeleft, muzzleRight, muzzlesmokeright;
  engine::Ref<engine::Transform> clipShellLeft, clipShellRight;  // kept for the content; unused

 protected:
  void fire() override;
  void reload() override;
  bool spreadEveryFrame() const override { return true; }
  bool recoilFollowsAim() const override { return false; }

 private:
  engine::Routine setreload(float t, bool full);
  void load();

  bool lastShort_ = false;
};

}  // namespace game

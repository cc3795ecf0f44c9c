// The pump-action guns of the shared firearm design (game/weapons/firearm.h).
// blaster: works the pump after every shot, the last one of a clip too; reloads in two halves
// with the magazine out. shotgun: loaded shell by shell (open, one shell a step, close); works
// the pump after every shot but the last shell's.
#pragma once

#include "game/weapons/firearm.h"

namespace game {

class blaster final : public Firearm {
  LC_COMPONENT(blaster)

 public:
  blaster() { speed = 1; }
  static void describe(engine::ClassBuilder<blaster>& b);

  engine::AudioClip* pumpSound = nullptr;
  engine::AnimationClip* pumpAnim = nullptr;

 protected:
  void fire() override;
  void reload() override;
  bool spreadEveryFrame() const override { return true; }
  bool recoilFollowsAim() const override { return false; }
  void onReady() override;

 private:
  engine::Routine setfire();
};

class shotgun final : public Firearm {
  LC_COMPONENT(shotgun)

 public:
  shotgun() { speed = 1; }
  static void describe(engine::ClassBuilder<shotgun>& b);

  // ---- read access for tests and the bot ----
  /// Shells loaded by the running reload so far.
  int32_t shellsLoaded() const { return shellsLoaded_; }

  engine::Ref<engine::Transform> handshell;
  engine::AudioClip* pumpSound = nullptr;
  engine::AudioClip* reloadonceSound = nullptr;
  engine::AudioClip* reloadlastSound = nullptr;
  engine::AnimationClip* toreloadAnim = nullptr;
  engine::AnimationClip* reloadonceAnim = nullptr;
  engine::AnimationClip* reloadlastAnim = nullptr;
  engine::AnimationClip* pumpAnim = nullptr;

 protected:
  void fire() override;
  void reload() override;
  bool spreadEveryFrame() const override { return true; }

 private:
  engine::Routine setfire();
  engine::Routine setreload();
  void showHandShell(bool shown);

  int32_t shellsLoaded_ = 0;
};

}  // namespace game

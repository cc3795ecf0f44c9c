// revolver: a six-chamber gun of the shared firearm design (game/weapons/firearm.h), loaded one
// cartridge at a time: the cylinder swings out, the spent cases drop, each empty chamber gets
// its cartridge (a clip per chamber, in the cylinder's order) and the cylinder closes. The open
// cylinder shows the cartridges counted at the last reload. It never holds more than six: a
// designer clip above six is cut to six before the first frame (and `content check` reports it).
#pragma once

#include <array>

#include "game/weapons/firearm.h"

namespace game {

class revolver final : public Firearm {
  LC_COMPONENT(revolver)

 public:
  static constexpr int32_t kChambers = 6;

  revolver() {
    speed = 1;
    recoil = 10;
  }
  static void describe(engine::ClassBuilder<revolver>& b);

  /// Which of bullet1 ... bullet6 show for a `bulletactivator` value (bit i: bullet i + 1); -1
  /// for values outside 0 to 6, which change nothing.
  static int32_t cartridgesShown(int32_t bulletactivator);
  /// The chamber clip (1 to 6: reloadB1Anim ... reloadB6Anim) that loads the cartridge after
  /// `bulletactivator` loaded ones; 0 outside 0 to 5.
  static int32_t chamberClip(int32_t bulletactivator);

  // ---- read access for tests and the bot ----
  /// The chamber clips played by the last reload, in order (1 to 6).
  const std::vector<int32_t>& chambersLoaded() const { return chambersLoaded_; }

  engine::AudioClip* toreloadSound = nullptr;
  engine::AudioClip* reloadonceSound = nullptr;
  engine::AudioClip* reloadlastSound = nullptr;
  engine::Ref<engine::Transform> bullet1, bullet2, bullet3, bullet4, bullet5, bullet6;
  int32_t bulletactivator = kChambers;
  engine::AnimationClip* toreloadAnim = nullptr;
  engine::AnimationClip* reloadonceAnim =
      nullptr;  // kept for the content; each chamber has its own
  engine::AnimationClip* reloadlastAnim = nullptr;
  engine::AnimationClip *reloadB1Anim = nullptr, *reloadB2Anim = nullptr, *reloadB3Anim = nullptr,
                        *reloadB4Anim = nullptr, *reloadB5Anim = nullptr, *reloadB6Anim = nullptr;

 protected:
  void fire() override;
  void reload() override;
  bool spreadEveryFrame() const override { return true; }
  int32_t maxClip() const override { return kChambers; }
  void afterRotation(float dt) override;

 private:
  engine::Routine setreload();
  std::array<engine::Transform*, kChambers> cartridges() const;
  engine::AnimationClip* chamberAnim(int32_t clip) const;

  std::vector<int32_t> chambersLoaded_;
};

}  // namespace game

// The level-result panels: LevelCompleteHandler (win) and LevelFailHandler (fail) show the coin
// balance when their panel appears, count the single and triple reward up on the panel's labels
// and then enable the reward buttons. The panels also carry three components without behaviour.
#pragma once

#include <cstdint>

#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "game/state/single_instance.h"

namespace engine {
class Text;
class AudioSource;
}  // namespace engine

namespace game {

/// Shared fields and the reward count of both panels.
class ResultPanelBase : public engine::Component {
 public:
  /// From the start of a panel's count to its first number.
  static constexpr float kCountDelaySeconds = 0.5f;

  void onEnable() override;

  engine::Ref<engine::Text> coinsText;
  engine::Ref<engine::GameObject> coinsParticle;
  engine::Ref<engine::AudioSource> audioSource;

  /// Activates the coin burst and plays its particle system.
  void playCoinsParticle();

 protected:
  /// The reward count of both panels: after 0.5 s, each reward counts up on its label in
  /// tenths, 0.05 s apart, then the reward buttons are enabled (and a won level stands still).
  engine::Routine countRewards(int32_t reward1, int32_t reward3, bool win);
};

class LevelCompleteHandler final : public ResultPanelBase,
                                   public SingleInstance<LevelCompleteHandler> {
  LC_COMPONENT(LevelCompleteHandler)

 public:
  static void describe(engine::ClassBuilder<LevelCompleteHandler>& b);
  void onCreate() override;
  engine::Routine WinPanelEnabled(int32_t targetReward1X, int32_t targetedValue3X);
};

class LevelFailHandler final : public ResultPanelBase, public SingleInstance<LevelFailHandler> {
  LC_COMPONENT(LevelFailHandler)

 public:
  static void describe(engine::ClassBuilder<LevelFailHandler>& b);
  void onCreate() override;
  engine::Routine FailPanelEnabled(int32_t targetReward1X, int32_t targetedValue3X);
};

class LevelWinController final : public engine::Component {
  LC_COMPONENT(LevelWinController)
 public:
  static void describe(engine::ClassBuilder<LevelWinController>&) {}
};
class LevelFailController final : public engine::Component {
  LC_COMPONENT(LevelFailController)
 public:
  static void describe(engine::ClassBuilder<LevelFailController>&) {}
};
class PausePannelController final : public engine::Component {
  LC_COMPONENT(PausePannelController)
 public:
  static void describe(engine::ClassBuilder<PausePannelController>&) {}
};

}  // namespace game

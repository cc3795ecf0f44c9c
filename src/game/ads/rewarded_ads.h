// Rewarded videos: the single entry point that shows one (RewardedAdsController), the reward
// dispatcher (Data_Valdrin), short on-screen messages (ToastHelper), and the interface the video
// network's wrapper (VideoAds_Valdrin) implements. The first network's rewarded ad is
// AdMob_Valdrin's. A video grants at most one reward: the pending purpose is cleared when it is
// dispatched, and a reward event that no request waits for grants nothing.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "game/state/reward_purpose.h"

namespace engine {
class Text;
class Button;
class World;
}  // namespace engine

namespace game {

/// How a shown video ended.
enum class ShowResult { Finished, Skipped, Failed };

/// A network able to show rewarded videos by placement name.
class RewardedVideoNetwork {
 public:
  virtual ~RewardedVideoNetwork() = default;
  virtual bool isReady(std::string_view placement) = 0;
  /// Shows the placement; `done` is called once, on the main thread, when the video ends.
  virtual void show(std::string_view placement, std::function<void(ShowResult)> done) = 0;
};

/// Per-world: the video network the rewarded controller asks after the first network.
struct AdNetworks {
  RewardedVideoNetwork* videoNetwork = nullptr;  // the video network ("rewardedVideo")
};

class RewardedAdsController final : public engine::Component {
  LC_COMPONENT(RewardedAdsController)

 public:
  static constexpr const char* kPlacement = "rewardedVideo";
  static void describe(engine::ClassBuilder<RewardedAdsController>& b);
  void onCreate() override;

  /// The first controller created in this run (it survives scene changes).
  static RewardedAdsController* Instance(engine::World& world);
  /// Shows a rewarded video: the first network if its ad is loaded, else the video network
  /// if ready, else the toast "Video ad not available at this time" (nothing is granted, and the
  /// pending purpose is dropped).
  void ShowRewardedAd();
  /// The same restricted to the first network.
  void ShowRewarded();
  /// What every asking screen does: stores `purpose` as the pending reward and asks the
  /// controller for a video (the toast "Video ad not available at this time" without one).
  static void AskForRewardedVideo(engine::World& world, RewardPurpose purpose);

 private:
  void onVideoNetworkResult(ShowResult result);
};

/// A screen that pays for rewarded videos: it is called back with the purpose of a video
/// watched to its end (the HUD for revive and triple rewards, the main menu for its coins).
class RewardReceiver {
 public:
  virtual void OnRewardEarned(RewardPurpose purpose) = 0;

 protected:
  ~RewardReceiver() = default;
};

/// Per-world: the receiver of each purpose. A receiver registers from its creation step; it
/// reads as absent once the component that registered it is destroyed (a scene change).
class RewardReceivers {
 public:
  void add(RewardPurpose purpose, engine::Component& owner, RewardReceiver& receiver);
  /// The live receiver of `purpose`, or nullptr.
  RewardReceiver* find(RewardPurpose purpose) const;

 private:
  struct Entry {
    engine::Ref<engine::Component> owner;
    RewardReceiver* receiver = nullptr;
  };
  std::unordered_map<RewardPurpose, Entry> receivers_;
};

/// The reward dispatcher.
class Data_Valdrin final : public engine::Component {
  LC_COMPONENT(Data_Valdrin)

 public:
  static void describe(engine::ClassBuilder<Data_Valdrin>& b);
  void onStart() override;
  /// Logs "Reward Received", clears the pending reward purpose and calls its receiver (any
  /// other code, and no pending request, grants nothing). `network` names who reported it.
  static void RewardedAdWatched(engine::World& world, std::string_view network = {});
  /// A video ended unpaid (skipped, closed early, not shown): nothing waits for a reward now.
  static void DropPendingReward(engine::World& world);
};

/// Short system messages: logged, and shown by the scene's ToastPresenter when there is one.
class ToastHelper {
 public:
  static void ShowToast(engine::World& world, std::string_view message, bool longToast = false);
};

/// Shows toasts on a text label for a couple of seconds of real time.
class ToastPresenter final : public engine::Component {
  LC_COMPONENT(ToastPresenter)

 public:
  static void describe(engine::ClassBuilder<ToastPresenter>& b);
  void onCreate() override;
  void show(std::string_view message, bool longToast);

  engine::Ref<engine::GameObject> panel;  // shown while a message is up
  engine::Ref<engine::Text> label;
  float shortSeconds = 2.0f;
  float longSeconds = 3.5f;

 private:
  engine::Routine HideAfter(float seconds);
  engine::RoutineHandle hide_;
};

}  // namespace game

// The wrappers of the text-event network (Lovin_Valdrin) and of the video network
// (VideoAds_Valdrin). Both are created once and survive every scene load.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/scene/component.h"
#include "game/ads/rewarded_ads.h"

namespace game {

/// The amount and currency of a "REWARDAPPROVEDINFO|<amount>|<currency>" event.
struct RewardApprovedInfo {
  double amount = 0;
  std::string currency;
};
/// Reads the reward event's parts; nullopt with `error` set when the amount or the currency is
/// missing, the amount is not a finite decimal number, or the text is longer than 4096 bytes.
[[nodiscard]] std::optional<RewardApprovedInfo> parseRewardApprovedInfo(std::string_view event,
                                                                        std::string& error);

class Lovin_Valdrin final : public engine::Component {
  LC_COMPONENT(Lovin_Valdrin)

 public:
  static constexpr size_t kMaxEventBytes = 4096;
  static constexpr int32_t kMaxReloads = 100;
  static void describe(engine::ClassBuilder<Lovin_Valdrin>& b);
  void onStart() override;
  /// The network's event texts (its receiver is this object, by name).
  void onAppLovinEventReceived(std::string ev);

  std::string ActiveSceneName;  // refreshed at each event
  int32_t MenuSceneName = 1;    // build index of the menu scene
  int32_t count() const { return count_; }

 private:
  void setVolume(bool silent);
  int32_t count_ = 0;
  bool silenced_ = false;
  float volumeBefore_ = 1;
};

/// The video network's wrapper: its readiness and show calls by placement, as the rewarded
/// controller and the placements need them.
class VideoAds_Valdrin final : public engine::Component, public RewardedVideoNetwork {
  LC_COMPONENT(VideoAds_Valdrin)

 public:
  /// The placement of the interstitial videos.
  static constexpr const char* kDefaultPlacement = "video";
  static void describe(engine::ClassBuilder<VideoAds_Valdrin>& b);
  void onCreate() override;
  void onDestroy() override;

  bool isReady(std::string_view placement) override;
  void show(std::string_view placement, std::function<void(ShowResult)> done) override;
  /// The world's wrapper, or nullptr.
  static VideoAds_Valdrin* Instance(engine::World& world);
};

}  // namespace game

// AdMob_Valdrin: the first network's banner, interstitial and rewarded ad with their event
// handlers. Its state is per run ("class-level"); one component keeps it alive across scenes.
#pragma once

#include <string>

#include "engine/ads/ads.h"
#include "engine/core/screen.h"
#include "engine/scene/component.h"
#include "game/ads/ad_settings.h"

namespace game {

class AdMob_Valdrin final : public engine::Component {
  LC_COMPONENT(AdMob_Valdrin)

 public:
  static void describe(engine::ClassBuilder<AdMob_Valdrin>& b);
  void onStart() override;

  static void RequestBanner(engine::World& world);
  static void RequestInterstitial(engine::World& world);
  static void CreateAndLoadRewardedAd(engine::World& world);
  static engine::AdRequest CreateAdRequest(engine::World& world);
  /// True when an interstitial is loaded; otherwise starts loading a new one and says false.
  static bool IsInterstitialReady(engine::World& world);
  /// Shows the interstitial and at once starts loading the next.
  static void ShowInterstitial(engine::World& world);
  static void HideBanner(engine::World& world);
  static void DestroyBanner(engine::World& world);
  /// True when the rewarded ad is loaded; one whose load failed is asked for again (false).
  static bool IsRewardedAdLoaded(engine::World& world);
  /// Shows the rewarded ad if loaded; otherwise loads a new one ("Rewarded ad is not ready yet").
  static void ShowRewardedAdmob(engine::World& world);

  /// The adaptive banner's width: the safe area's width if above 0, else the screen's, over the
  /// display scale, truncated.
  static int32_t adaptiveWidth(const engine::Screen& screen);

  /// The run's ads (0 before the first request).
  struct State {
    engine::AdId bannerView = 0, interstitial = 0, rewardedAd = 0;
    engine::AdSize adSize;
    engine::AdPosition adPosition = engine::AdPosition::Bottom;
    bool rewardEarned = false;    // by the rewarded ad shown last
    bool rewardedFailed = false;  // the current rewarded ad's load failed
    std::string outputMessage;    // nothing in the game sets or reads it
  };
  static State& state(engine::World& world) { return world.service<State>(); }
};

}  // namespace game

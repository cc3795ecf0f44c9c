// Interstitial placements: the configuration (AdsIds_Valdrin: identifiers and the network order
// from the remote configuration), the connectivity probe (CheckInternetPing_Valdrin) and the
// placement component (Adscaller_Valdrin) a designer puts on each panel where an ad may appear.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/net/ping.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "game/ads/ad_settings.h"

namespace game {

/// The configuration component: created before the network wrappers start.
class AdsIds_Valdrin final : public engine::Component {
  LC_COMPONENT(AdsIds_Valdrin)

 public:
  static void describe(engine::ClassBuilder<AdsIds_Valdrin>& b);
  void onCreate() override;

  BannerPosition bannerPosition = BannerPosition::Bottom;
  BannerSize bannerSize = BannerSize::Banner;
  std::string adAppId, adMobBanner, adMobInterstitial, adMobRewarded, adMobNative;
  std::string applovinSdkKey, videoAdsId, testDeviceId;
  std::string remoteConfigUrl;         // empty: the saved copy and the defaults answer
  float remoteConfigWaitSeconds = 10;  // real seconds the order waits for a fetch

  /// The run's counter and network order ("class-level").
  static AdsSession& session(engine::World& world) { return world.service<AdsSession>(); }
  /// An address that replaces remoteConfigUrl for this run (the command line's).
  static std::string& urlOverride(engine::World& world);

 private:
  engine::Routine FetchPriorities();
  void readPriorities();
};

/// The connectivity probe shared by every placement: one ping at a time, a time-out in game
/// time, and a good answer only under 120 ms.
class CheckInternetPing_Valdrin final : public engine::Component {
  LC_COMPONENT(CheckInternetPing_Valdrin)

 public:
  static constexpr int32_t kGoodPingMs = 120;  // a reply at 120 ms or later is too slow
  using Callback = std::function<void(bool good, const engine::Ping& ping)>;
  static void describe(engine::ClassBuilder<CheckInternetPing_Valdrin>& b);
  void onCreate() override;
  void onDisable() override;

  /// Starts one probe; while one runs, returns at once and `callback` is never called.
  void CheckInternetConnection(Callback callback);
  /// The probe all placements use: the first one created that is still there.
  static CheckInternetPing_Valdrin* _instance(engine::World& world);

  float timeOut = 1;
  std::string pingAddress;  // a resolver's numeric address ("203.0.113.53:53"), a setting
  float tempTime() const { return tempTime_; }
  bool busy() const { return busy_; }

 private:
  engine::Routine Probe(Callback callback);
  float tempTime_ = 0;
  bool busy_ = false;
};

class Adscaller_Valdrin final : public engine::Component {
  LC_COMPONENT(Adscaller_Valdrin)

 public:
  enum class AdLocation : int32_t { MainMenu = 0, Selection = 1, Pause = 2, GameEnd = 3 };
  static void describe(engine::ClassBuilder<Adscaller_Valdrin>& b);
  void onEnable() override { WaitToAdLoad(); }

  void WaitToAdLoad();
  void InternetResponce(bool ok, const engine::Ping& ping);
  void AdsCall();
  void AdSequence();
  void AdCallMnager(int32_t adnum);
  void AdmobInterstitail();
  void VideoInterstitail();
  void ApplovinInterstial();
  void ShowMainMenuAd();
  void ShowSelectionAd();
  void ShowPauseAd();

  engine::Ref<engine::GameObject> AdLoadingPannel;  // not touched by the code
  AdLocation adLocation = AdLocation::MainMenu;
  engine::Ref<engine::GameObject> AdloadP;  // destroyed when the video step fails
  int32_t count() const { return count_; }
  static const char* locationName(AdLocation location);

 private:
  void shown(const char* network);
  int32_t count_ = 0;
};

}  // namespace game

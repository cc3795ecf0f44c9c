/*
 * Sets up the ad networks at start-up and decides which interstitial a placement shows. The ids
 * from content go into shared settings first, and the network order comes from the remote
 * configuration or a fixed default. A placement asks the shared connection probe, whose answer
 * arrives through a callback, and the game state is checked only then. The kind of placement picks
 * the networks: the game end walks the network order until one is ready, while the others use a
 * fixed choice.
 */
#include "game/ads/ad_placements.h"

#include <fmt/format.h>

#include <exception>

#include "engine/ads/ads.h"
#include "engine/ads/remote_config.h"
#include "engine/core/saturating.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "engine/system/app_services.h"
#include "game/ads/admob.h"
#include "game/ads/network_wrappers.h"
#include "game/state/game_state.h"

LC_ENUM_NAMES(game::BannerPosition, {"Bottom", 0}, {"Top", 1}, {"TopLeft", 2}, {"TopRight", 3},
              {"BottomLeft", 4}, {"BottomRight", 5}, {"Center", 6})
LC_ENUM_NAMES(game::BannerSize, {"Banner", 0}, {"SmartBanner", 1}, {"MediumRectangle", 2},
              {"IABBanner", 3}, {"Leaderboard", 4}, {"Adaptive", 5})
LC_ENUM_NAMES(game::Adscaller_Valdrin::AdLocation, {"MainMenu", 0}, {"Selection", 1}, {"Pause", 2},
              {"GameEnd", 3})

namespace game {

LC_DEFINE_CLASS(AdsIds_Valdrin)
LC_DEFINE_CLASS(CheckInternetPing_Valdrin)
LC_DEFINE_CLASS(Adscaller_Valdrin)

namespace {

struct RemoteConfigOverride {
  std::string url;
};

struct ProbeSlot {
  engine::Ref<CheckInternetPing_Valdrin> probe;
};

constexpr int kMaxIdBytes = 256;

}  // namespace

// ---- AdsIds_Valdrin -----------------------------------------------------------------------------

void AdsIds_Valdrin::describe(engine::ClassBuilder<AdsIds_Valdrin>& b) {
  using A = AdsIds_Valdrin;
  b.field("bannerPosition", &A::bannerPosition)
      .field("bannerSize", &A::bannerSize)
      .field("adAppId", &A::adAppId)
      .maxCount(kMaxIdBytes)
      .field("adMobBanner", &A::adMobBanner)
      .maxCount(kMaxIdBytes)
      .field("adMobInterstitial", &A::adMobInterstitial)
      .maxCount(kMaxIdBytes)
      .field("adMobRewarded", &A::adMobRewarded)
      .maxCount(kMaxIdBytes)
      .field("adMobNative", &A::adMobNative)
      .maxCount(kMaxIdBytes)
      .field("applovinSdkKey", &A::applovinSdkKey)
      .maxCount(kMaxIdBytes)
      .field("videoAdsId", &A::videoAdsId)
      .maxCount(kMaxIdBytes)
      .field("testDeviceId", &A::testDeviceId)
      .maxCount(kMaxIdBytes)
      .field("remoteConfigUrl", &A::remoteConfigUrl)
      .maxCount(2048)
      .field("remoteConfigWaitSeconds", &A::remoteConfigWaitSeconds)
      .range(0, 60);
}

// Returns the string itself, not a copy, so a caller can write to it. A non-empty value takes the
// place of remoteConfigUrl.
std::string& AdsIds_Valdrin::urlOverride(engine::World& world) {
  return world.service<RemoteConfigOverride>().url;
}

// The settings are filled before video ads are initialised and the fetch begins. Without a
// reachable network the order is set at once, to the same one readPriorities() falls back to.
void AdsIds_Valdrin::onCreate() {
  engine::World& w = world();
  AdSettings& s = w.service<AdSettings>();
  s.appId = adAppId;
  s.bannerID = adMobBanner;
  s.interstitialID = adMobInterstitial;
  s.rewardedAdID = adMobRewarded;
  s.nativeAdsID = adMobNative;
  s.sdkKey = applovinSdkKey;
  s.testDeviceId = testDeviceId;
  s.bannerPosition = bannerPosition;
  s.bannerSize = bannerSize;
  engine::Ads::of(w).videoAds().initialize(videoAdsId, /*testMode=*/false);
  if (engine::PingService::of(w).reachable())
    startRoutine(FetchPriorities());
  else
    session(w).priority = {0, 1, 2, 3};
}

engine::Routine AdsIds_Valdrin::FetchPriorities() {
  engine::World& w = world();
  engine::RemoteConfig& config = engine::RemoteConfig::of(w);
  const std::string& url = urlOverride(w).empty() ? remoteConfigUrl : urlOverride(w);
  config.start(w, engine::AppServices::of(w).persistentDataPath(), url);
  // The deadline is in real time, not game time. With 0 seconds there is one poll and no wait. The
  // priorities are read whether the poll succeeded or the time ran out.
  const double until = w.time().realtimePrecise() + remoteConfigWaitSeconds;
  while (!config.poll() && w.time().realtimePrecise() < until) co_await engine::nextFrame();
  readPriorities();
}

void AdsIds_Valdrin::readPriorities() {
  const engine::RemoteConfig& config = engine::RemoteConfig::of(world());
  std::array<int32_t, 4>& p = session(world()).priority;
  // A key without a value falls back to its own index, so if only AdPriority0 is set, to 2, the
  // order is 2 1 2 3. Duplicates are kept as they are.
  for (int32_t i = 0; i < 4; ++i)
    p[static_cast<size_t>(i)] = config.getInt(fmt::format("AdPriority{}", i), i);
  world().log().info(fmt::format("ads: network order {} {} {} {}", p[0], p[1], p[2], p[3]));
}

// ---- CheckInternetPing_Valdrin ------------------------------------------------------------------

void CheckInternetPing_Valdrin::describe(engine::ClassBuilder<CheckInternetPing_Valdrin>& b) {
  b.field("timeOut", &CheckInternetPing_Valdrin::timeOut)
      .positive()
      .atMost(60)
      .field("pingAddress", &CheckInternetPing_Valdrin::pingAddress)
      .maxCount(64);
}

// The first probe takes the slot and later ones leave it alone while it is held. Only an object
// without a parent is kept across loads.
void CheckInternetPing_Valdrin::onCreate() {
  engine::Ref<CheckInternetPing_Valdrin>& slot = world().service<ProbeSlot>().probe;
  if (!slot) slot = this;
  if (!gameObject().transform().parent()) world().keepAcrossLoads(gameObject());
}

void CheckInternetPing_Valdrin::onDisable() {
  // A probe cut short (its object switched off) must not keep every later one waiting.
  stopAllRoutines();
  busy_ = false;
  tempTime_ = 0;
}

CheckInternetPing_Valdrin* CheckInternetPing_Valdrin::_instance(engine::World& world) {
  return world.service<ProbeSlot>().probe.get();
}

// A request made during a probe, or on a disabled object, is dropped rather than queued, and its
// callback is never called. busy_ is set before the routine starts, so two probes cannot overlap.
void CheckInternetPing_Valdrin::CheckInternetConnection(Callback callback) {
  if (busy_ || !isActiveAndEnabled()) return;
  busy_ = true;
  startRoutine(Probe(std::move(callback)));
}

engine::Routine CheckInternetPing_Valdrin::Probe(Callback callback) {
  std::unique_ptr<engine::Ping> ping = engine::PingService::of(world()).start(pingAddress);
  // Game time: while the game stands still the time-out does not run, only the ping can end it.
  while (!ping->isDone() && tempTime_ < timeOut) {
    tempTime_ += world().time().deltaTime();
    co_await engine::waitEndOfFrame();
  }
  // A ping that finishes in the very frame where tempTime_ reaches timeOut still counts as bad.
  const bool good = tempTime_ < timeOut && ping->answered() && ping->time() < kGoodPingMs;
  // The state is cleared before the callback runs, so the callback may ask for a new probe. This
  // routine owns the ping, so the reference is good only during the call.
  busy_ = false;
  tempTime_ = 0;
  if (callback) callback(good, *ping);
}

// ---- Adscaller_Valdrin --------------------------------------------------------------------------

void Adscaller_Valdrin::describe(engine::ClassBuilder<Adscaller_Valdrin>& b) {
  b.field("AdLoadingPannel", &Adscaller_Valdrin::AdLoadingPannel)
      .field("adLocation", &Adscaller_Valdrin::adLocation)
      .field("AdloadP", &Adscaller_Valdrin::AdloadP);
}

const char* Adscaller_Valdrin::locationName(AdLocation location) {
  switch (location) {
    case AdLocation::MainMenu: return "MainMenu";
    case AdLocation::Selection: return "Selection";
    case AdLocation::Pause: return "Pause";
    case AdLocation::GameEnd: return "GameEnd";
  }
  return "?";
}

void Adscaller_Valdrin::shown(const char* network) {
  world().service<AdsLedger>().addShown(locationName(adLocation), network);
  world().log().info(fmt::format("ads: placement {} shows an interstitial of {}",
                                 locationName(adLocation), network));
}

void Adscaller_Valdrin::WaitToAdLoad() {
  engine::World& w = world();
  if (!engine::PingService::of(w).reachable()) return;
  CheckInternetPing_Valdrin* probe = CheckInternetPing_Valdrin::_instance(w);
  if (!probe) return;
  // The answer can come frames later, when this placement may be gone. A Ref is captured instead
  // of the bare pointer, and its result is checked for null.
  engine::Ref<Adscaller_Valdrin> self = this;
  probe->CheckInternetConnection([self](bool ok, const engine::Ping& ping) {
    if (Adscaller_Valdrin* a = self.get()) a->InternetResponce(ok, ping);
  });
}

// Without a GameStateHandler the check passes. A bad probe result does not cancel the ad: AdMob is
// tried first, and the network order follows if AdMob is not ready.
void Adscaller_Valdrin::InternetResponce(bool ok, const engine::Ping&) {
  // Never while the player is in play: a placement whose panel went away again (the pause panel
  // closed before the answer) shows nothing.
  if (const GameStateHandler* s = GameStateHandler::Instance(world());
      s && !s->isGamePaused() && !s->isLevelOver()) {
    world().log().info(
        fmt::format("ads: no interstitial in play (placement {})", locationName(adLocation)));
    return;
  }
  if (ok)
    AdsCall();
  else
    AdmobInterstitail();
}

// Placements share adsCount. A selection or game end raises it too, so a main menu reached after
// one of them goes straight to ShowMainMenuAd(). Saturating keeps the count from wrapping
// negative, which would fail the test above 0.
void Adscaller_Valdrin::AdsCall() {
  AdsSession& s = AdsIds_Valdrin::session(world());
  switch (adLocation) {
    case AdLocation::MainMenu:
      if (s.adsCount > 0)
        ShowMainMenuAd();
      else
        s.adsCount = 1;  // the first main-menu placement after launch shows nothing
      break;
    case AdLocation::Selection:
      s.adsCount = engine::saturatingAdd(s.adsCount, 1);
      ShowSelectionAd();
      break;
    case AdLocation::Pause: ShowPauseAd(); break;
    case AdLocation::GameEnd:
      (void)world().settings().setInt("AdsShow", 1);
      AdSequence();
      s.adsCount = engine::saturatingAdd(s.adsCount, 1);
      break;
  }
}

// count_ is the place in the network order, and this method, AdCallMnager() and the network
// methods call one another. With order {2, 0, 1, 3} and count_ 0, code 2 is tried; if it is not
// ready, count_ becomes 1 and code 0 follows. After the fourth place count_ is 4 and the range
// check ends the recursion.
void Adscaller_Valdrin::AdSequence() {
  try {
    if (count_ >= 0 && count_ <= 3)
      AdCallMnager(AdsIds_Valdrin::session(world()).priority[static_cast<size_t>(count_)]);
  } catch (const std::exception& e) {
    world().log().error(e.what());
  }
}

// Two codes lead to AdMob, so it can hold two places in the order. An unknown code stops the chain
// without moving count_, so later places are not tried.
void Adscaller_Valdrin::AdCallMnager(int32_t adnum) {
  try {
    switch (adnum) {
      case kAdMobCode:
      case kAdMobCode2: AdmobInterstitail(); break;
      case kVideoCode: VideoInterstitail(); break;
      case kAppLovinCode: ApplovinInterstial(); break;
      default: break;  // no network: the chain ends
    }
  } catch (const std::exception& e) {
    world().log().error(e.what());
  }
}

// A shown ad puts count_ back to 0, so the next sequence starts from the first place. An exception
// ends the chain, since the handler logs and does not advance.
void Adscaller_Valdrin::AdmobInterstitail() {
  try {
    if (AdMob_Valdrin::IsInterstitialReady(world())) {
      AdMob_Valdrin::ShowInterstitial(world());
      count_ = 0;
      shown("AdMob");
    } else if (count_ <= 3) {
      ++count_;
      AdSequence();
    }
  } catch (const std::exception& e) {
    world().log().error(e.what());
  }
}

// A null instance counts as not ready and passes to the next place. An exception also destroys the
// object in AdloadP, if there is one.
void Adscaller_Valdrin::VideoInterstitail() {
  try {
    VideoAds_Valdrin* video = VideoAds_Valdrin::Instance(world());
    if (video && video->isReady(VideoAds_Valdrin::kDefaultPlacement)) {
      video->show(VideoAds_Valdrin::kDefaultPlacement, {});
      count_ = 0;
      shown("VideoAds");
    } else if (count_ <= 3) {
      ++count_;
      AdSequence();
    }
  } catch (const std::exception& e) {
    if (engine::GameObject* o = AdloadP.get()) world().destroy(*o);
    world().log().error(e.what());
  }
}

void Adscaller_Valdrin::ApplovinInterstial() {
  try {
    engine::AppLovinClient& net = engine::Ads::of(world()).appLovin();
    if (net.hasPreloadedInterstitial()) {
      net.showInterstitial();
      count_ = 0;
      shown("AppLovin");
    } else {
      // The preload is for a later placement; this one moves on without waiting.
      net.preloadInterstitial();
      if (count_ <= 3) {
        ++count_;
        AdSequence();
      }
    }
  } catch (const std::exception& e) {
    world().log().error(e.what());
  }
}

// Only AdMob is asked, with no fallback, and count_ stays untouched, so the game-end chain is not
// disturbed.
void Adscaller_Valdrin::ShowMainMenuAd() {
  try {
    if (AdMob_Valdrin::IsInterstitialReady(world())) {
      AdMob_Valdrin::ShowInterstitial(world());
      shown("AdMob");
    }
  } catch (const std::exception& e) {
    world().log().error(fmt::format("ShowMainMenuAd: {}", e.what()));
  }
}

void Adscaller_Valdrin::ShowSelectionAd() {
  try {
    if (AdMob_Valdrin::IsInterstitialReady(world())) {
      AdMob_Valdrin::ShowInterstitial(world());
      shown("AdMob");
    }
  } catch (const std::exception& e) {
    world().log().error(fmt::format("ShowSelectionAd: {}", e.what()));
  }
}

// The order is fixed as VideoAds, AppLovin, AdMob and ignores the session's priorities. When the
// first two have nothing, an AppLovin preload is requested even if AdMob then shows its ad.
void Adscaller_Valdrin::ShowPauseAd() {
  try {
    VideoAds_Valdrin* video = VideoAds_Valdrin::Instance(world());
    engine::AppLovinClient& net = engine::Ads::of(world()).appLovin();
    if (video && video->isReady(VideoAds_Valdrin::kDefaultPlacement)) {
      video->show(VideoAds_Valdrin::kDefaultPlacement, {});
      shown("VideoAds");
    } else if (net.hasPreloadedInterstitial()) {
      net.showInterstitial();
      shown("AppLovin");
    } else {
      net.preloadInterstitial();
      if (AdMob_Valdrin::IsInterstitialReady(world())) {
        AdMob_Valdrin::ShowInterstitial(world());
        shown("AdMob");
      }
    }
  } catch (const std::exception& e) {
    world().log().error(fmt::format("ShowPauseAd: {}", e.what()));
  }
}

}  // namespace game

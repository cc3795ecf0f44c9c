/*
 * Runs the banner, interstitial and rewarded ads of one network and maps the designer's banner
 * settings to the engine's types. Starting the component initializes the network, stores the
 * banner's size and position in the per-world State, then requests all three ads. Each request
 * replaces the previous ad's id in State and attaches event handlers, which log or update that
 * state. For rewarded ads the handlers also decide whether a pending reward is paid or dropped,
 * then load the next ad. AdSettings must be filled in before the component starts.
 */
#include "game/ads/admob.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/core/saturating.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "game/ads/rewarded_ads.h"

namespace game {

LC_DEFINE_CLASS(AdMob_Valdrin)

engine::AdPosition adPositionOf(BannerPosition position) {
  // Mapping by name keeps the two enums independent: their numbers need not agree, and a plain
  // cast would mix up positions.
  switch (position) {
    case BannerPosition::Bottom: return engine::AdPosition::Bottom;
    case BannerPosition::Top: return engine::AdPosition::Top;
    case BannerPosition::TopLeft: return engine::AdPosition::TopLeft;
    case BannerPosition::TopRight: return engine::AdPosition::TopRight;
    case BannerPosition::BottomLeft: return engine::AdPosition::BottomLeft;
    case BannerPosition::BottomRight: return engine::AdPosition::BottomRight;
    case BannerPosition::Center: return engine::AdPosition::Center;
  }
  // Reached only by a number outside the enum, such as 7; the banner then sits at the bottom.
  return engine::AdPosition::Bottom;
}

engine::AdSize adSizeOf(BannerSize size, int32_t adaptiveWidth) {
  // adaptiveWidth matters only for Adaptive, so callers may pass 0 with the other sizes.
  switch (size) {
    case BannerSize::Banner: return engine::AdSize::banner();
    case BannerSize::SmartBanner: return engine::AdSize::smartBanner();
    case BannerSize::MediumRectangle: return engine::AdSize::mediumRectangle();
    case BannerSize::IABBanner: return engine::AdSize::iabBanner();
    case BannerSize::Leaderboard: return engine::AdSize::leaderboard();
    case BannerSize::Adaptive: return engine::AdSize::anchoredAdaptive(adaptiveWidth);
  }
  return engine::AdSize::banner();
}

namespace {

engine::AdMobClient& admob(engine::World& world) { return engine::Ads::of(world).admob(); }
const AdSettings& ids(engine::World& world) { return world.service<AdSettings>(); }

}  // namespace

void AdMob_Valdrin::describe(engine::ClassBuilder<AdMob_Valdrin>&) {}

int32_t AdMob_Valdrin::adaptiveWidth(const engine::Screen& screen) {
  // A safe area 1080 wide at a display scale of 2.625 gives 411.43, so 411. A safe area of width 0
  // falls back to the full screen width.
  const float width =
      screen.safeArea.width > 0 ? screen.safeArea.width : static_cast<float>(screen.width);
  return engine::saturatingCast<int32_t>(std::trunc(width / engine::adDisplayScale(screen.dpi)), 0);
}

void AdMob_Valdrin::onStart() {
  engine::World& w = world();
  admob(w).initialize(ids(w).appId, /*pauseAppWhileFullScreen=*/true);
  // Only a root object is registered to survive scene loads; under a parent, nothing is registered
  // here.
  if (!gameObject().transform().parent()) w.keepAcrossLoads(gameObject());
  State& s = state(w);
  // Position and size must be in State before RequestBanner runs, because it reads them from there
  // and takes no arguments for them.
  s.adPosition = adPositionOf(ids(w).bannerPosition);
  int32_t width = 0;
  if (ids(w).bannerSize == BannerSize::Adaptive) {
    width = adaptiveWidth(w.service<engine::Screen>());
    w.log().info(fmt::format("requesting width: {}", width));
  }
  s.adSize = adSizeOf(ids(w).bannerSize, width);
  RequestBanner(w);
  RequestInterstitial(w);
  CreateAndLoadRewardedAd(w);
}

engine::AdRequest AdMob_Valdrin::CreateAdRequest(engine::World& world) {
  engine::AdRequest request;
  // An empty id adds no entry, so the request then names no test device.
  if (!ids(world).testDeviceId.empty()) request.testDevices.push_back(ids(world).testDeviceId);
  return request;
}

void AdMob_Valdrin::RequestBanner(engine::World& world) {
  State& s = state(world);
  // The old banner goes first: its id is overwritten below, and after that nothing here could
  // destroy it.
  if (s.bannerView) admob(world).destroy(s.bannerView);
  // The handlers hold the world, not a component, because these methods are static and their state
  // belongs to the world. The world must outlive the ads.
  engine::World* w = &world;
  engine::AdEvents e;
  e.loaded = [w] { w->log().info("HandleAdLoaded event received."); };
  e.failedToLoad = [w](const std::string& message) {
    w->log().info("HandleFailedToReceiveAd event received with message: " + message);
  };
  e.opened = [w] { w->log().info("HandleAdOpened event received"); };
  e.closed = [w] { w->log().info("HandleAdClosed event received"); };
  e.leftApplication = [w] { w->log().info("HandleAdLeftApplication event received"); };
  s.bannerView = admob(world).create(engine::AdFormat::Banner, ids(world).bannerID, s.adSize,
                                     s.adPosition, std::move(e));
  admob(world).load(s.bannerView, CreateAdRequest(world));
}

void AdMob_Valdrin::RequestInterstitial(engine::World& world) {
  State& s = state(world);
  if (s.interstitial) admob(world).destroy(s.interstitial);
  engine::World* w = &world;
  engine::AdEvents e;
  e.loaded = [w] { w->log().info("HandleInterstitialLoaded event received."); };
  e.failedToLoad = [w](const std::string& message) {
    w->log().info("HandleInterstitialFailedToLoad event received with message: " + message);
  };
  e.opened = [w] { w->log().info("HandleInterstitialOpened event received"); };
  e.closed = [w] {
    RequestInterstitial(*w);
    w->log().info("HandleInterstitialClosed event received");
  };
  e.leftApplication = [w] { w->log().info("HandleInterstitialLeftApplication event received"); };
  s.interstitial = admob(world).create(engine::AdFormat::Interstitial, ids(world).interstitialID,
                                       {}, {}, std::move(e));
  admob(world).load(s.interstitial, CreateAdRequest(world));
}

void AdMob_Valdrin::CreateAndLoadRewardedAd(engine::World& world) {
  State& s = state(world);
  // The previous one is replaced; one still on screen finishes its show and its events first.
  if (s.rewardedAd) admob(world).destroy(s.rewardedAd);
  engine::World* w = &world;
  engine::AdEvents e;
  // The flag is set before the reward is paid, so the closed handler can tell a watched ad from
  // one left early and does not drop the reward.
  e.earnedReward = [w](const engine::AdReward&) {
    state(*w).rewardEarned = true;
    Data_Valdrin::RewardedAdWatched(*w, "AdMob");
    ToastHelper::ShowToast(*w, "Reward hase added");
  };
  // A failure is only noted here. The new load starts at the next IsRewardedAdLoaded call, so
  // repeated failures cannot turn into a loop of requests.
  e.failedToLoad = [w](const std::string&) { state(*w).rewardedFailed = true; };
  e.closed = [w] {
    // Closed before its end: the request is over and nothing more will pay it.
    if (!state(*w).rewardEarned) Data_Valdrin::DropPendingReward(*w);
    CreateAndLoadRewardedAd(*w);
  };
  s.rewardedAd = admob(world).create(engine::AdFormat::Rewarded, ids(world).rewardedAdID, {}, {},
                                     std::move(e));
  // Cleared before the load starts, so a failure reported by this load is not wiped out
  // afterwards.
  s.rewardedFailed = false;
  admob(world).load(s.rewardedAd, CreateAdRequest(world));
}

bool AdMob_Valdrin::IsInterstitialReady(engine::World& world) {
  // Asking has a side effect: without a loaded ad, the current interstitial is destroyed, even one
  // still loading, and a new request is sent.
  if (admob(world).isLoaded(state(world).interstitial)) return true;
  RequestInterstitial(world);
  return false;
}

void AdMob_Valdrin::ShowInterstitial(engine::World& world) {
  admob(world).show(state(world).interstitial);
  RequestInterstitial(world);
}

void AdMob_Valdrin::HideBanner(engine::World& world) {
  if (state(world).bannerView) admob(world).hide(state(world).bannerView);
}

void AdMob_Valdrin::DestroyBanner(engine::World& world) {
  State& s = state(world);
  if (!s.bannerView) return;
  admob(world).destroy(s.bannerView);
  // With the id back at 0, a second DestroyBanner or a HideBanner does nothing, and RequestBanner
  // has no old banner to destroy.
  s.bannerView = 0;
}

bool AdMob_Valdrin::IsRewardedAdLoaded(engine::World& world) {
  // There are three outcomes: loaded gives true, failed starts a new load and gives false, and
  // still loading gives false with the load left alone.
  if (admob(world).isLoaded(state(world).rewardedAd)) return true;
  // A failed load is not retried by the network: without this the first network's videos
  // would be gone for the rest of the run.
  if (state(world).rewardedFailed) CreateAndLoadRewardedAd(world);
  return false;
}

void AdMob_Valdrin::ShowRewardedAdmob(engine::World& world) {
  if (IsRewardedAdLoaded(world)) {
    // Reset for this show: a true left from an earlier ad would make the closed handler keep a
    // pending reward even when this ad is closed early.
    state(world).rewardEarned = false;
    admob(world).show(state(world).rewardedAd);
    return;
  }
  CreateAndLoadRewardedAd(world);
  world.log().info("Rewarded ad is not ready yet");
}

}  // namespace game

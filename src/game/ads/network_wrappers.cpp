/*
 * Connects two ad networks to the game: one that reports through text events and one that plays
 * videos by placement name. Lovin_Valdrin sets up its network, and a listener forwards each event
 * as a message to the object, where the text decides whether to pay a reward, mute or restore the
 * sound, or load another ad. VideoAds_Valdrin registers itself in the shared AdNetworks service,
 * through which Instance finds it, and translates the engine's show results into the game's own.
 */
#include "game/ads/network_wrappers.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <vector>

#include "engine/ads/ads.h"
#include "engine/audio/audio.h"
#include "engine/net/ping.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"
#include "game/ads/ad_settings.h"

namespace game {

LC_DEFINE_CLASS(Lovin_Valdrin)
LC_DEFINE_CLASS(VideoAds_Valdrin)

std::optional<RewardApprovedInfo> parseRewardApprovedInfo(std::string_view event,
                                                          std::string& error) {
  // The length is checked before any splitting, so an oversized event costs no further work.
  if (event.size() > Lovin_Valdrin::kMaxEventBytes) {
    error = fmt::format("the event text is longer than {} bytes", Lovin_Valdrin::kMaxEventBytes);
    return std::nullopt;
  }
  std::vector<std::string_view> parts;
  // "REWARDAPPROVEDINFO|10|Coins" has bars at 18 and 21, giving three parts with "10" as the
  // amount. Empty parts are kept, so "X||Coins" still has three and is rejected later for its
  // empty amount.
  for (size_t from = 0;;) {
    const size_t bar = event.find('|', from);
    parts.push_back(event.substr(from, bar == std::string_view::npos ? bar : bar - from));
    if (bar == std::string_view::npos) break;
    from = bar + 1;
  }
  // Parts after the third are allowed and ignored.
  if (parts.size() < 3) {
    error =
        parts.size() < 2 ? "the reward event has no amount" : "the reward event has no currency";
    return std::nullopt;
  }
  RewardApprovedInfo info;
  const std::string_view amount = parts[1];
  // The number must fill the whole part: "10x" stops at the x and is refused. Text such as "inf"
  // or "nan" can parse as a floating-point number, hence the separate finite check.
  const auto [end, ec] = std::from_chars(amount.data(), amount.data() + amount.size(), info.amount);
  if (amount.empty() || ec != std::errc() || end != amount.data() + amount.size() ||
      !std::isfinite(info.amount)) {
    error = "the reward event's amount is not a number";
    return std::nullopt;
  }
  // The parts are views into the event text, so the currency is copied to outlive it.
  info.currency = std::string(parts[2]);
  return info;
}

// ---- Lovin_Valdrin ------------------------------------------------------------------------------

void Lovin_Valdrin::describe(engine::ClassBuilder<Lovin_Valdrin>& b) {
  // Despite its name this is a scene's build index, compared with the active scene's when an event
  // arrives; hence the lower bound of 0.
  b.field("MenuSceneName", &Lovin_Valdrin::MenuSceneName)
      .atLeast(0)
      .message("onAppLovinEventReceived", &Lovin_Valdrin::onAppLovinEventReceived);
}

void Lovin_Valdrin::onStart() {
  engine::World& w = world();
  if (!gameObject().transform().parent()) w.keepAcrossLoads(gameObject());
  engine::AppLovinClient& net = engine::Ads::of(w).appLovin();
  // The key has to be set before initialize, and initialize has to come before the first load.
  net.setSdkKey(w.service<AdSettings>().sdkKey);
  net.initialize();
  net.loadRewardedInterstitial();
  // The receiver is found by name when each event arrives, as the network addresses it.
  const std::string receiver = gameObject().name();
  engine::World* wp = &w;
  // The listener holds the name, not the component, so an event is dropped if no such object is
  // found. Renaming the object after this point would cut it off from its events.
  net.setEventListener([wp, receiver](const std::string& ev) {
    if (engine::GameObject* o = wp->find(receiver)) o->sendMessage("onAppLovinEventReceived", ev);
  });
  net.preloadInterstitial();
}

void Lovin_Valdrin::setVolume(bool silent) {
  engine::AudioSystem* audio = world().findService<engine::AudioSystem>();
  if (!audio) return;
  // The volume is saved only on the change to silence. At volume 0.6, DISPLAYEDINTER followed by
  // VIDEOBEGAN saves 0.6 once; saving again would store 0, and the sound would stay off after the
  // ad.
  if (silent && !silenced_) {
    volumeBefore_ = audio->volume();
    audio->setVolume(0);
  } else if (!silent) {
    audio->setVolume(silenced_ ? volumeBefore_ : 1.0f);
  }
  silenced_ = silent;
}

void Lovin_Valdrin::onAppLovinEventReceived(std::string ev) {
  engine::World& w = world();
  if (!engine::PingService::of(w).reachable()) return;
  engine::SceneManager& scenes = w.scenes();
  ActiveSceneName = scenes.name(scenes.activeScene());
  // Every event handled in the menu scene restarts the reload count, so the limit on LOADFAILED
  // builds up only in other scenes.
  if (scenes.buildIndex(scenes.activeScene()) == MenuSceneName) count_ = 0;
  engine::AppLovinClient& net = engine::Ads::of(w).appLovin();
  // Searched for inside the text, because this event carries an amount and a currency after its
  // name; the events below are compared whole.
  if (ev.find("REWARDAPPROVEDINFO") != std::string::npos) {
    w.settings().setString("a", "rewarded ad is called");
    std::string error;
    // The parse serves only as a check: the amount and currency are not used, and
    // RewardedAdWatched gets just the network's name.
    if (!parseRewardApprovedInfo(ev, error)) {
      w.log().error(fmt::format("AppLovin: {}: no reward", error));
      return;
    }
    setVolume(false);
    Data_Valdrin::RewardedAdWatched(w, "AppLovin");
    net.loadRewardedInterstitial();
  }
  if (ev == "DISPLAYEDINTER" || ev == "VIDEOBEGAN") {
    net.preloadInterstitial();
    setVolume(true);  // silent while the ad plays
  }
  if (ev == "HIDDENINTER" || ev == "VIDEOSTOPPED") setVolume(false);
  // Each failure asks again until kMaxReloads retries are used up, so a network without ads is not
  // asked forever.
  if (ev == "LOADFAILED" && count_ < kMaxReloads) {
    ++count_;
    net.loadRewardedInterstitial();
  }
}

// ---- VideoAds_Valdrin ---------------------------------------------------------------------------

void VideoAds_Valdrin::describe(engine::ClassBuilder<VideoAds_Valdrin>&) {}

void VideoAds_Valdrin::onCreate() {
  if (!gameObject().transform().parent()) world().keepAcrossLoads(gameObject());
  AdNetworks& networks = world().service<AdNetworks>();
  // The first component created takes the slot; a later one leaves it in place.
  if (!networks.videoNetwork) networks.videoNetwork = this;
}

void VideoAds_Valdrin::onDestroy() {
  AdNetworks& networks = world().service<AdNetworks>();
  // Only the registered component clears the slot, so destroying a duplicate does not unregister
  // the one in use.
  if (networks.videoNetwork == this) networks.videoNetwork = nullptr;
}

VideoAds_Valdrin* VideoAds_Valdrin::Instance(engine::World& world) {
  // Gives null when no component is registered, so callers must check the result.
  return dynamic_cast<VideoAds_Valdrin*>(world.service<AdNetworks>().videoNetwork);
}

bool VideoAds_Valdrin::isReady(std::string_view placement) {
  return engine::Ads::of(world()).videoAds().isReady(std::string(placement));
}

void VideoAds_Valdrin::show(std::string_view placement, std::function<void(ShowResult)> done) {
  engine::Ads::of(world()).videoAds().show(std::string(placement),
                                           [done = std::move(done)](engine::VideoShowResult r) {
                                             // A caller that does not care about the outcome may
                                             // pass an empty function.
                                             if (!done) return;
                                             // There is no default case: a result outside these
                                             // three calls nothing, so it cannot be mistaken for a
                                             // finished video.
                                             switch (r) {
                                               case engine::VideoShowResult::Finished:
                                                 done(ShowResult::Finished);
                                                 break;
                                               case engine::VideoShowResult::Skipped:
                                                 done(ShowResult::Skipped);
                                                 break;
                                               case engine::VideoShowResult::Failed:
                                                 done(ShowResult::Failed);
                                                 break;
                                             }
                                           });
}

}  // namespace game

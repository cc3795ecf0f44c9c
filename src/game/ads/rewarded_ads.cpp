/*
 * Runs a rewarded video from request to payout, with one pending purpose code in the player prefs
 * as the shared state. AskForRewardedVideo stores the code before it asks for a video,
 * ShowRewardedAd picks the network, and RewardedAdWatched reads the code, resets it to 0 and calls
 * the receiver registered for it. A skipped or failed video reported to the controller resets the
 * code too, so a late reward event finds nothing to pay. The toast classes at the end tell the
 * player the outcome.
 */
#include "game/ads/rewarded_ads.h"

#include <fmt/format.h>

#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "game/ads/ad_settings.h"
#include "game/ads/admob.h"
#include "game/state/player_prefs.h"

namespace game {

LC_DEFINE_CLASS(RewardedAdsController)
LC_DEFINE_CLASS(Data_Valdrin)
LC_DEFINE_CLASS(ToastPresenter)

namespace {
constexpr char kNotAvailable[] = "Video ad not available at this time";

// The first controller created in this run: a per-world "class-level" slot.
struct RewardedSlot {
  // The reference reads as null once its controller is destroyed, so a later controller can then
  // take the slot.
  engine::Ref<RewardedAdsController> instance;
};
}  // namespace

// ---- RewardedAdsController ---------------------------------------------------------------------

void RewardedAdsController::describe(engine::ClassBuilder<RewardedAdsController>& b) {
  b.method("ShowRewardedAd", &RewardedAdsController::ShowRewardedAd)
      .method("ShowRewarded", &RewardedAdsController::ShowRewarded);
}

void RewardedAdsController::onCreate() {
  if (!gameObject().transform().parent()) world().keepAcrossLoads(gameObject());
  auto& slot = world().service<RewardedSlot>().instance;
  if (!slot) slot = this;
}

RewardedAdsController* RewardedAdsController::Instance(engine::World& world) {
  return world.service<RewardedSlot>().instance.get();
}

void RewardedAdsController::ShowRewardedAd() {
  engine::World& w = world();
  if (AdMob_Valdrin::IsRewardedAdLoaded(w)) {
    w.service<AdsLedger>().addShown("Rewarded", "AdMob");
    AdMob_Valdrin::ShowRewardedAdmob(w);
    return;
  }
  AdNetworks& networks = w.service<AdNetworks>();
  if (networks.videoNetwork && networks.videoNetwork->isReady(kPlacement)) {
    w.service<AdsLedger>().addShown("Rewarded", "VideoAds");
    // The callback may outlive this controller, so it holds a checked reference instead of a plain
    // this, and a separate world pointer because world() could not be called on a destroyed
    // component.
    engine::Ref<RewardedAdsController> self = this;
    engine::World* wp = &w;
    networks.videoNetwork->show(kPlacement, [self, wp](ShowResult r) {
      if (RewardedAdsController* c = self.get())
        c->onVideoNetworkResult(r);
      else if (r == ShowResult::Finished)  // the controller went with its scene: still pay
        Data_Valdrin::RewardedAdWatched(*wp, "VideoAds");
    });
    return;
  }
  Data_Valdrin::DropPendingReward(w);  // no video: nothing waits for a reward
  ToastHelper::ShowToast(w, kNotAvailable);
}

void RewardedAdsController::AskForRewardedVideo(engine::World& world, RewardPurpose purpose) {
  // Stored before the show call because the payout learns what to grant from this code alone; a
  // second request overwrites the first.
  PlayerPrefsHandler(world).setAdWatched(purpose);
  if (RewardedAdsController* ads = Instance(world)) {
    ads->ShowRewardedAd();
  } else {
    Data_Valdrin::DropPendingReward(world);
    ToastHelper::ShowToast(world, kNotAvailable);
  }
}

// Calls the first network even when no ad is loaded, but enters a show in the ledger only for a
// loaded one.
void RewardedAdsController::ShowRewarded() {
  if (AdMob_Valdrin::IsRewardedAdLoaded(world()))
    world().service<AdsLedger>().addShown("Rewarded", "AdMob");
  AdMob_Valdrin::ShowRewardedAdmob(world());
}

void RewardedAdsController::onVideoNetworkResult(ShowResult result) {
  switch (result) {
    case ShowResult::Finished:
      world().log().info("The ad was successfully shown.");
      Data_Valdrin::RewardedAdWatched(world(), "VideoAds");
      ToastHelper::ShowToast(world(), "Reward hase added");
      break;
    case ShowResult::Skipped:
      world().log().info("The ad was skipped before reaching the end.");
      Data_Valdrin::DropPendingReward(world());  // the request is over, unpaid
      ToastHelper::ShowToast(world(), "try again to get reward");
      break;
    case ShowResult::Failed:
      Data_Valdrin::DropPendingReward(world());
      ToastHelper::ShowToast(world(), "The ad failed to load");
      world().log().error("The ad failed to be shown.");
      break;
  }
}

// ---- Data_Valdrin ------------------------------------------------------------------------------

void Data_Valdrin::describe(engine::ClassBuilder<Data_Valdrin>&) {}

void Data_Valdrin::onStart() {
  if (!gameObject().transform().parent()) world().keepAcrossLoads(gameObject());
}

void Data_Valdrin::RewardedAdWatched(engine::World& world, std::string_view network) {
  world.log().info("Reward Received");
  PlayerPrefsHandler prefs(world);
  // With a revive pending, the first call takes its code and pays; a second call for the same
  // video reads 0 and returns below without a ledger entry. Resetting the code before the receiver
  // runs also lets the receiver ask for another video without losing the new purpose.
  const int32_t code = prefs.adWatched();
  // Dispatched once: a second report of the same video, or a reward event no request waits
  // for, finds nothing pending.
  prefs.setAdWatched(0);
  AdsLedger& ledger = world.service<AdsLedger>();
  const std::optional<RewardPurpose> purpose = rewardPurposeOf(code);
  if (!purpose) {  // any other purpose grants nothing
    // An unknown non-zero code leaves a ledger entry marked false; 0 means no request was waiting
    // and leaves none.
    if (code != 0) ledger.addReward(code, std::string(network), false);
    return;
  }
  // A receiver that is not in the loaded scenes (the video ended after leaving them) gets
  // nothing; the reward is not granted later.
  if (RewardReceiver* receiver = world.service<RewardReceivers>().find(*purpose)) {
    ledger.addReward(code, std::string(network), true);
    receiver->OnRewardEarned(*purpose);
  } else {
    ledger.addReward(code, std::string(network), false);
    world.log().warning(
        fmt::format("reward {} has no {} to receive it", code, rewardReceiverName(*purpose)));
  }
}

void Data_Valdrin::DropPendingReward(engine::World& world) {
  PlayerPrefsHandler(world).setAdWatched(0);
}

void RewardReceivers::add(RewardPurpose purpose, engine::Component& owner,
                          RewardReceiver& receiver) {
  // Replaces an earlier entry for the same purpose, so the screen registered last is the one paid.
  receivers_[purpose] = {&owner, &receiver};
}

RewardReceiver* RewardReceivers::find(RewardPurpose purpose) const {
  const auto it = receivers_.find(purpose);
  // The owner is checked first because the receiver is a raw pointer, usable only while the
  // component that registered it lives.
  return it != receivers_.end() && it->second.owner ? it->second.receiver : nullptr;
}

// ---- toasts ------------------------------------------------------------------------------------

void ToastHelper::ShowToast(engine::World& world, std::string_view message, bool longToast) {
  world.log().info(fmt::format("toast: {}", message));
  if (ToastPresenter* p = world.findObjectOfType<ToastPresenter>()) p->show(message, longToast);
}

void ToastPresenter::describe(engine::ClassBuilder<ToastPresenter>& b) {
  b.field("panel", &ToastPresenter::panel)
      .field("label", &ToastPresenter::label)
      .field("shortSeconds", &ToastPresenter::shortSeconds)
      .positive()
      .atMost(60)
      .field("longSeconds", &ToastPresenter::longSeconds)
      .positive()
      .atMost(60);
}

void ToastPresenter::onCreate() {
  if (!gameObject().transform().parent()) world().keepAcrossLoads(gameObject());
  if (engine::GameObject* p = panel.get()) p->setActive(false);
}

void ToastPresenter::show(std::string_view message, bool longToast) {
  if (engine::Text* t = label.get()) t->text = std::string(message);
  if (engine::GameObject* p = panel.get()) p->setActive(true);
  // Without this the previous message's timer would hide the new one: a 2 s toast followed 1.5 s
  // later by another would take the second down after 0.5 s.
  stopRoutine(hide_);
  hide_ = startRoutine(HideAfter(longToast ? longSeconds : shortSeconds));
}

engine::Routine ToastPresenter::HideAfter(float seconds) {
  // Real time, so a toast also goes away while the game's time scale is 0.
  co_await engine::waitRealSeconds(seconds);
  if (engine::GameObject* p = panel.get()) p->setActive(false);
}

}  // namespace game

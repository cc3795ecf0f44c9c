#include "game/ads/rewarded_ads.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/core/saturating.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "game/state/player_prefs.h"

namespace game {

LC_DEFINE_CLASS(RewardedAdsController)
LC_DEFINE_CLASS(Data_Valdrin)
LC_DEFINE_CLASS(ToastPresenter)
LC_DEFINE_CLASS(LocalRewardedVideo)

namespace {
constexpr char kNotAvailable[] = "Video ad not available at this time";

// The first controller created in this run: a per-world "class-level" slot.
struct RewardedSlot {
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
  AdNetworks& networks = world().service<AdNetworks>();
  if (networks.primaryRewarded && networks.primaryRewarded->isReady(kPlacement)) {
    ShowRewarded();
    return;
  }
  if (networks.videoNetwork && networks.videoNetwork->isReady(kPlacement)) {
    engine::Ref<RewardedAdsController> self = this;
    networks.videoNetwork->show(kPlacement, [self](ShowResult r) {
      if (RewardedAdsController* c = self.get()) c->onVideoNetworkResult(r);
    });
    return;
  }
  ToastHelper::ShowToast(world(), kNotAvailable);
}

void RewardedAdsController::AskForRewardedVideo(engine::World& world, RewardPurpose purpose) {
  PlayerPrefsHandler(world).setAdWatched(purpose);
  if (RewardedAdsController* ads = Instance(world))
    ads->ShowRewardedAd();
  else
    ToastHelper::ShowToast(world, kNotAvailable);
}

void RewardedAdsController::ShowRewarded() {
  AdNetworks& networks = world().service<AdNetworks>();
  if (!networks.primaryRewarded || !networks.primaryRewarded->isReady(kPlacement)) {
    world().log().info("Rewarded ad is not ready yet");
    return;
  }
  engine::World* w = &world();
  networks.primaryRewarded->show(kPlacement, [w](ShowResult r) {
    if (r != ShowResult::Finished) return;
    Data_Valdrin::RewardedAdWatched(*w);
    ToastHelper::ShowToast(*w, "Reward hase added");
  });
}

void RewardedAdsController::onVideoNetworkResult(ShowResult result) {
  switch (result) {
    case ShowResult::Finished:
      world().log().info("The ad was successfully shown.");
      Data_Valdrin::RewardedAdWatched(world());
      ToastHelper::ShowToast(world(), "Reward hase added");
      break;
    case ShowResult::Skipped:
      world().log().info("The ad was skipped before reaching the end.");
      ToastHelper::ShowToast(world(), "try again to get reward");
      break;
    case ShowResult::Failed:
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

void Data_Valdrin::RewardedAdWatched(engine::World& world) {
  world.log().info("Reward Received");
  const int32_t code = PlayerPrefsHandler(world).adWatched();
  const std::optional<RewardPurpose> purpose = rewardPurposeOf(code);
  if (!purpose) return;  // any other purpose grants nothing
  // A receiver that is not in the loaded scenes (the video ended after leaving them) gets
  // nothing; the reward is not granted twice later.
  if (RewardReceiver* receiver = world.service<RewardReceivers>().find(*purpose))
    receiver->OnRewardEarned(*purpose);
  else
    world.log().warning(
        fmt::format("reward {} has no {} to receive it", code, rewardReceiverName(*purpose)));
}

void RewardReceivers::add(RewardPurpose purpose, engine::Component& owner,
                          RewardReceiver& receiver) {
  receivers_[purpose] = {&owner, &receiver};
}

RewardReceiver* RewardReceivers::find(RewardPurpose purpose) const {
  const auto it = receivers_.find(purpose);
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
  stopRoutine(hide_);
  hide_ = startRoutine(HideAfter(longToast ? longSeconds : shortSeconds));
}

engine::Routine ToastPresenter::HideAfter(float seconds) {
  co_await engine::waitRealSeconds(seconds);
  if (engine::GameObject* p = panel.get()) p->setActive(false);
}

// ---- local video stand-in ----------------------------------------------------------------------

void LocalRewardedVideo::describe(engine::ClassBuilder<LocalRewardedVideo>& b) {
  b.field("overlay", &LocalRewardedVideo::overlay)
      .field("countdownText", &LocalRewardedVideo::countdownText)
      .field("durationSeconds", &LocalRewardedVideo::durationSeconds)
      .positive()
      .atMost(600)
      .method("Close", &LocalRewardedVideo::Close);
}

void LocalRewardedVideo::onCreate() {
  if (!gameObject().transform().parent()) world().keepAcrossLoads(gameObject());
  if (engine::GameObject* o = overlay.get()) o->setActive(false);
  AdNetworks& networks = world().service<AdNetworks>();
  if (!networks.videoNetwork) networks.videoNetwork = this;
}

void LocalRewardedVideo::onDestroy() {
  AdNetworks& networks = world().service<AdNetworks>();
  if (networks.videoNetwork == this) networks.videoNetwork = nullptr;
}

bool LocalRewardedVideo::isReady(std::string_view) { return !isShowing() && isActiveAndEnabled(); }

void LocalRewardedVideo::show(std::string_view, std::function<void(ShowResult)> done) {
  if (isShowing()) {
    done(ShowResult::Failed);
    return;
  }
  done_ = std::move(done);
  if (engine::GameObject* o = overlay.get()) o->setActive(true);
  countdown_ = startRoutine(CountDown());
}

engine::Routine LocalRewardedVideo::CountDown() {
  // Real time: the video plays while the game stands still (revive offer, win panel).
  // A NaN or negative duration shows no countdown; a huge one saturates the tick count instead
  // of overflowing it.
  const int ticks = engine::saturatingCast<int>(std::ceil(durationSeconds), 0);
  for (int left = ticks; left > 0; --left) {
    if (engine::Text* t = countdownText.get()) t->text = fmt::format("Reward in {}", left);
    co_await engine::waitRealSeconds(durationSeconds / static_cast<float>(ticks));
  }
  finish(ShowResult::Finished);
}

void LocalRewardedVideo::Close() {
  if (!isShowing()) return;
  stopRoutine(countdown_);
  finish(ShowResult::Skipped);
}

void LocalRewardedVideo::finish(ShowResult result) {
  if (engine::GameObject* o = overlay.get()) o->setActive(false);
  auto done = std::move(done_);
  done_ = nullptr;
  if (done) done(result);
}

}  // namespace game

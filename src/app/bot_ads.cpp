/*
 * Sets up a world's ad, probe and configuration services from the run options, and handles the
 * bot's side of ads as a small state machine polled by its caller. setUpAds and adsReportJson both
 * go through probeAnswer, so the report names the same answer that was installed. In BotAds a true
 * return means an ad or a payout is still in progress. The ledger decides the triple reward:
 * onResultPanel notes its length before pressing, and settle counts only entries added since.
 * newLevel must run between levels, or the bot does not ask again.
 */
#include "app/bot_ads.h"

#include <fmt/format.h>

#include <charconv>

#include "app/bot.h"
#include "engine/ads/simulated_networks.h"
#include "engine/input/input.h"
#include "engine/net/ping.h"
#include "engine/ui/ui.h"
#include "game/ads/ad_placements.h"
#include "game/ads/ad_settings.h"
#include "game/level/game_controller.h"
#include "game/state/player_prefs.h"

namespace app {

namespace {

// Any other word means Content, and nothing is reported here.
engine::AdFillOverride fillOf(const std::string& fill) {
  if (fill == "fill-all") return engine::AdFillOverride::All;
  if (fill == "fill-none") return engine::AdFillOverride::None;
  return engine::AdFillOverride::Content;
}

// The probe's answer: measured only in an interactive window run, which nothing must repeat.
std::optional<engine::PingService::FixedAnswer> probeAnswer(const RunOptions& o) {
  std::string mode = o.ping;
  // One of the four conditions (headless, bot, given seed, screenshot) is enough to choose
  // "fixed".
  if (mode.empty())
    mode = !o.headless && !o.bot && !o.seedGiven && o.screenshot.empty() ? "real" : "fixed";
  // No value means no fixed answer, which probeText reports as "measured".
  if (mode == "real") return std::nullopt;
  if (mode == "offline") return engine::PingService::FixedAnswer{false, -1};
  // Plain "fixed" and unknown words keep the default answer. "fixed:80" is parsed from its seventh
  // character and gives 80; if no number can be read, from_chars leaves the default in place.
  engine::PingService::FixedAnswer answer;
  if (mode.rfind("fixed:", 0) == 0)
    std::from_chars(mode.data() + 6, mode.data() + mode.size(), answer.milliseconds);
  return answer;
}

std::string probeText(const RunOptions& o) {
  const auto answer = probeAnswer(o);
  if (!answer) return "measured";
  if (!answer->reachable) return "offline";
  return fmt::format("fixed {} ms", answer->milliseconds);
}

}  // namespace

void setUpAds(engine::World& world, const RunOptions& options, uint32_t seed) {
  engine::SimulatedAdNetworks::install(world, {seed, fillOf(options.adsFill)});
  engine::PingService& ping = engine::PingService::of(world);
  ping.setFixedAnswer(probeAnswer(options));
  ping.setAddressOverride(options.pingAddress);
  if (!options.remoteConfigUrl.empty())
    game::AdsIds_Valdrin::urlOverride(world) = options.remoteConfigUrl;
}

nlohmann::json adsReportJson(engine::World& world, const RunOptions& options) {
  const game::AdsLedger& ledger = world.service<game::AdsLedger>();
  nlohmann::json shown = nlohmann::json::array();
  for (const auto& s : ledger.shown)
    shown.push_back({{"placement", s.placement}, {"network", s.network}});
  nlohmann::json rewards = nlohmann::json::array();
  for (const auto& r : ledger.rewards)
    rewards.push_back({{"purpose", r.purpose}, {"network", r.network}, {"granted", r.granted}});
  // The ledger lists refused rewards too, so this can be less than the length of the array.
  int64_t granted = 0;
  for (const auto& r : ledger.rewards) granted += r.granted ? 1 : 0;
  const game::AdsSession& session = world.service<game::AdsSession>();
  return {
      {"fill", options.adsFill}, {"probe", probeText(options)}, {"networkOrder", session.priority},
      {"shown", shown},          {"rewards", rewards},          {"rewardsGranted", granted}};
}

bool BotAds::handleFullScreen(engine::World& world) {
  engine::SimulatedAdNetworks* sim = engine::SimulatedAdNetworks::find(world);
  engine::Input& input = engine::Input::of(world);
  // Tested before anything else, so the finger is lifted on the next call even if the ad has gone
  // meanwhile.
  if (fingerDown_) {  // lift the finger where it went down: a tap
    input.queue(engine::TouchEvent{kFingerId, engine::TouchPhase::Ended, lastTap_});
    fingerDown_ = false;
    return true;
  }
  if (!sim || !sim->fullScreenShowing()) {
    buttonSeenAt_ = -1;
    return false;
  }
  engine::Button* button = sim->fullScreenButton();
  if (!button || sim->fullScreenRewardPending()) {  // counting down, or a video to watch out
    buttonSeenAt_ = -1;
    return true;
  }
  const double now = world.time().realtimePrecise();
  // The pause starts when the button can first be used: seen at 10.0 s, it is tapped on the first
  // call from 10.4 s on.
  if (buttonSeenAt_ < 0) buttonSeenAt_ = now;
  if (now - buttonSeenAt_ < kReactionSeconds) return true;
  auto* rect = button->getComponent<engine::RectTransform>();
  if (!rect) return true;
  lastTap_ = rect->screenRect().center();
  input.queue(engine::TouchEvent{kFingerId, engine::TouchPhase::Began, lastTap_});
  fingerDown_ = true;
  buttonSeenAt_ = -1;
  return true;
}

bool BotAds::onResultPanel(engine::World& world, engine::Button* triple) {
  const game::AdsLedger& ledger = world.service<game::AdsLedger>();
  if (!askedTriple_) {
    // Returns before askedTriple_ is set, so a button that becomes usable later can still be
    // asked.
    if (!triple || !triple->interactable || !triple->gameObject().activeInHierarchy()) return false;
    askedTriple_ = true;
    // Taken before the click, so a reward entered during the click itself still counts.
    rewardsBefore_ = ledger.rewards.size();
    triple->onClick.invoke();
    return true;
  }
  if (tripled(world)) return true;  // paid three times over: the panel leaves by itself
  engine::SimulatedAdNetworks* sim = engine::SimulatedAdNetworks::find(world);
  if (sim && sim->fullScreenShowing()) return true;
  return game::PlayerPrefsHandler(world).adWatched() != 0;  // still waiting for the video
}

bool BotAds::tripled(engine::World& world) const {
  if (!askedTriple_) return false;
  const game::AdsLedger& ledger = world.service<game::AdsLedger>();
  for (size_t i = rewardsBefore_; i < ledger.rewards.size(); ++i) {
    const auto& r = ledger.rewards[i];
    if (r.granted && (r.purpose == 2 || r.purpose == 3)) return true;
  }
  return false;
}

// Call it once per record, while reward holds the plain amount: a second call would apply
// tripleReward again.
void BotAds::settle(engine::World& world, LevelRecord& record) const {
  if (!tripled(world)) return;
  record.reward = game::GameController::tripleReward(record.reward);
  record.rewardVideo = true;
}

bool BotAds::inMenu(engine::World& world) {
  if (!askedMenuVideo_) {
    // Set before the search, so a menu without a usable button is not searched again until
    // newLevel.
    askedMenuVideo_ = true;
    for (engine::Button* b : world.findObjectsOfType<engine::Button>())
      for (const engine::PersistentCall& c : b->onClick.calls)
        if (c.method == "ShowRewardedAd" && b->interactable) {
          b->onClick.invoke();
          return true;
        }
    return false;
  }
  engine::SimulatedAdNetworks* sim = engine::SimulatedAdNetworks::find(world);
  if (sim && sim->fullScreenShowing()) return true;
  return game::PlayerPrefsHandler(world).adWatched() ==
         static_cast<int32_t>(game::RewardPurpose::MenuCoins);
}

void BotAds::newLevel() {
  askedMenuVideo_ = false;
  askedTriple_ = false;
  rewardsBefore_ = 0;
}

}  // namespace app

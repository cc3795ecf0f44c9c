/*
 * Plays the menu in small steps. A new menu object resets the visit, queued pointer events go out
 * one per call of step, and then act works through the phases Arrive, Collect, Buy, Upgrade and
 * Play in order. A phase lasts as long as act returns true and is left when it returns false.
 * Presses go through tap and swipe, which only fill pending_, so coins and the selected gun are
 * read afresh once the events are out and the wait is over. The visit's figures gather in visit_
 * until finishVisit stores and logs them.
 */
#include "app/bot_menu.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/saturating.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "game/menu/main_menu.h"
#include "game/state/daily_time_reward.h"
#include "game/state/gun_specifications.h"
#include "game/state/player_prefs.h"

namespace app {

namespace {

// Frames to let pass after a tap, so the menu has answered before the bot looks again.
constexpr int kAfterTap = 2;

engine::Vec2 centreOf(const engine::Button& b) {
  const auto* rect = b.getComponent<engine::RectTransform>();
  return rect ? rect->screenRect().center() : engine::Vec2{0, 0};
}

// True when a tap at the button's middle reaches it: it is shown, interactable and nothing lies
// on top of it (a tutorial overlay, another button).
bool canTap(engine::World& world, const engine::Button* b) {
  if (!b || !b->interactable || !b->isActiveAndEnabled()) return false;
  const engine::Graphic* hit = engine::EventSystem::of(world).raycast(centreOf(*b));
  // The ray may hit a label or icon inside the button, so the walk goes up to the nearest button
  // above the hit. A different button found first means the tap would go there.
  for (const engine::Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent())
    if (const auto* first = t->gameObject().getComponent<engine::Button>()) return first == b;
  return false;
}

// Every button whose click calls `method` (the upgrade buttons have tutorial copies).
std::vector<engine::Button*> buttonsCalling(engine::World& world, std::string_view method) {
  // A button appears once for each matching call it holds.
  std::vector<engine::Button*> out;
  for (engine::Button* b : world.findObjectsOfType<engine::Button>())
    for (const engine::PersistentCall& c : b->onClick.calls)
      if (c.method == method) out.push_back(b);
  return out;
}

// Not only for display: upgrade compares this text with "upgrade" to drop its reserve.
const char* stageName(const game::MainMenuController& menu, int32_t level) {
  if (!menu.isTryMode()) return "";
  switch (level) {
    case game::MainMenuController::kPlayStage: return "play";
    case game::MainMenuController::kUpgradeStage: return "upgrade";
    default: return "try gun";
  }
}

// One upgrade on offer: level is the current one, so buying leads to level + 1 and is possible
// only while level is below max. The method is the name looked up among the buttons' click calls.
struct StatStep {
  const char* method;
  const char* name;
  int32_t level, max, price;
};

// The order settles ties: upgrade keeps the earlier of two equal prices, so power goes before
// speed and speed before reload.
std::vector<StatStep> statSteps(engine::World& w, const game::GunSpecifications& g) {
  return {{"UpgradePower", "power", g.Powers_CurrentLevel(w), g.maxPowerLevels,
           g.CurrentPowerUpgradingPrice(w)},
          {"UpgradeSpeed", "speed", g.Speeds_CurrentLevel(w), g.maxSpeedLevels,
           g.CurrentSpeedUpgradingPrice(w)},
          {"UpgradeReloadTime", "reload", g.Reloads_CurrentLevel(w), g.maxReloadLevels,
           g.CurrentReloadUpgradingPrice(w)}};
}

}  // namespace

// ---- the pointer -------------------------------------------------------------------------------

void MenuBot::tap(engine::World&, engine::Vec2 at) {
  // Press and release leave on separate steps, and the wait is counted only after both. The bot
  // therefore acts again on the fifth step after the one that queued the tap.
  pending_.push_back({true, false, at});
  pending_.push_back({false, false, at});
  waitFrames_ = kAfterTap;
}

void MenuBot::swipe(engine::World& world, float dx) {
  const engine::Screen& screen = world.service<engine::Screen>();
  // Across the strip, well above the buttons (presses below 0.45 of the height do not count).
  const engine::Vec2 from{static_cast<float>(screen.width) * 0.5f,
                          static_cast<float>(screen.height) * 0.68f};
  // With dx = -120 the finger moves to -40, -80 and -120 from the start and is released at -120,
  // one event per step.
  pending_.push_back({true, false, from});
  for (int i = 1; i <= 3; ++i)
    pending_.push_back({false, true, from + engine::Vec2{dx * static_cast<float>(i) / 3, 0}});
  pending_.push_back({false, false, from + engine::Vec2{dx, 0}});
  waitFrames_ = kSwipeSettleFrames;
}

// ---- one frame ---------------------------------------------------------------------------------

void MenuBot::step(engine::World& world, game::MainMenuController& menu) {
  const double now = world.time().realtimePrecise();
  if (menu.id() != menuId_) {  // a fresh menu: a new visit
    menuId_ = menu.id();
    phase_ = Phase::Arrive;
    visit_ = MenuVisit{};
    visit_.storedLevel = game::PlayerPrefsHandler(world).CurrentLevel();
    visit_.opening = game::PlayerPrefsHandler(world).Coins();
    arrivedAt_ = now;
    // Events meant for the previous menu must not land on the new one.
    pending_.clear();
    waitFrames_ = 0;
    stuck_ = false;
  }
  // Comes before the Leaving test on purpose: play queues its tap just before the phase becomes
  // Leaving, and the tap would never be sent if that test came first.
  if (!pending_.empty()) {
    const Pending p = pending_.front();
    pending_.erase(pending_.begin());
    if (p.move)
      engine::Input::of(world).queue(engine::PointerMoveEvent{p.at});
    else
      engine::Input::of(world).queue(engine::PointerButtonEvent{0, p.down, p.at});
    return;
  }
  if (phase_ == Phase::Leaving || stuck_) return;  // the level is on its way
  if (waitFrames_ > 0) {
    --waitFrames_;
    return;
  }
  // The clock runs from arrival and taps do not reset it, so it bounds the whole visit.
  if (now - arrivedAt_ > kStuckSeconds) {
    stuck_ = true;
    world.log().error(
        fmt::format("bot: nothing to press in the menu for {:.0f} s; giving up", kStuckSeconds));
    return;
  }
  if (act(world, menu)) return;
  if (phase_ != Phase::Play) {
    // Adds one to the enum value, so the order in which Phase declares its members is the order of
    // play.
    phase_ = static_cast<Phase>(static_cast<int>(phase_) + 1);
    return;
  }
  // False also covers a swipe queued towards a bought gun; the phase stays on Play and the buttons
  // are tried again afterwards.
  if (!play(world, menu)) return;
  phase_ = Phase::Leaving;
  finishVisit(world, menu);
}

bool MenuBot::act(engine::World& world, game::MainMenuController& menu) {
  switch (phase_) {
    case Phase::Arrive:
      // A moment on the menu, as a player takes; the tutorial stage is in place by then.
      if (world.time().realtimePrecise() - arrivedAt_ < 0.5) return true;
      // Read only after the pause and before Upgrade, which relies on it.
      visit_.stage = stageName(menu, visit_.storedLevel);
      return false;
    case Phase::Collect: return collect(world, menu);
    case Phase::Buy: return buy(world, menu);
    case Phase::Upgrade: return upgrade(world, menu);
    case Phase::Play:
    case Phase::Leaving: return false;
  }
  return false;
}

// Returns true after a tap, so the phase stays and an amount still on offer is collected as well.
bool MenuBot::collect(engine::World& world, game::MainMenuController& menu) {
  const int32_t amount = menu.currentRewardToGet();
  if (amount <= 0 || !canTap(world, menu.timeRewardCurrentBtn.get())) return false;
  visit_.collected = engine::saturatingAdd(visit_.collected, amount);
  tap(world, centreOf(*menu.timeRewardCurrentBtn));
  return true;
}

// The next gun: the first of the list not bought yet that the balance pays.
bool MenuBot::buy(engine::World& world, game::MainMenuController& menu) {
  if (!visit_.bought.empty()) return false;  // one gun a visit
  const int32_t coins = game::PlayerPrefsHandler(world).Coins();
  // List order decides, not price: with 600 coins and unbought guns at 500 and then 300, the
  // target is the one at 500.
  int32_t target = -1;
  for (size_t i = 0; i < menu.gunSpecifications.size() && target < 0; ++i) {
    game::GunSpecifications* g = menu.gunSpecifications[i];
    if (g && !g->IsGunUnlock(world) && g->GunPrice <= coins) target = static_cast<int32_t>(i);
  }
  if (target < 0) return false;
  if (menu.currentSelectedGun() != target) return moveTowards(world, menu, target);
  if (!canTap(world, menu.buyButton.get())) return false;
  const game::GunSpecifications& gun = *menu.gunSpecifications[static_cast<size_t>(target)];
  // Entered when the tap is queued; it also ends the Buy phase, as the next call finds the list
  // filled.
  visit_.bought.push_back(gun.gunName);
  visit_.spent = engine::saturatingAdd(visit_.spent, gun.GunPrice);
  tap(world, centreOf(*menu.buyButton));
  return true;
}

bool MenuBot::upgrade(engine::World& world, game::MainMenuController& menu) {
  const int32_t coins = game::PlayerPrefsHandler(world).Coins();
  // Keep half the price of the cheapest gun still to buy, saving for the next one.
  int32_t reserve = 0;
  // Becomes the dearest gun already bought; on equal prices the later one in the list wins.
  int32_t best = -1;
  for (size_t i = 0; i < menu.gunSpecifications.size(); ++i) {
    game::GunSpecifications* g = menu.gunSpecifications[i];
    if (!g) continue;
    if (g->IsGunUnlock(world)) {
      if (best < 0 || g->GunPrice >= menu.gunSpecifications[static_cast<size_t>(best)]->GunPrice)
        best = static_cast<int32_t>(i);
    } else if (reserve == 0 || g->GunPrice / 2 < reserve) {
      // Zero stands for "none found yet". Locked guns at 900 and 401 give 450 and then 200, so
      // with 1000 coins an upgrade may cost up to 800.
      reserve = g->GunPrice / 2;
    }
  }
  if (visit_.stage == "upgrade") reserve = 0;  // the upgrade stage wants its upgrades
  if (best < 0) return false;
  // In try mode moveTowards returns false, and the upgrades then go to whichever gun is selected.
  if (menu.currentSelectedGun() != best && moveTowards(world, menu, best)) return true;
  game::GunSpecifications* gun = menu.selectedSpec();
  if (!gun) return false;
  // The cheapest step the bot can tap and spare the coins for.
  const StatStep* chosen = nullptr;
  engine::Button* button = nullptr;
  // Must stay alive until the tap is recorded, because chosen points into it.
  const std::vector<StatStep> steps = statSteps(world, *gun);
  for (const StatStep& s : steps) {
    if (s.level >= s.max || s.price > coins - reserve || (chosen && s.price >= chosen->price))
      continue;
    for (engine::Button* b : buttonsCalling(world, s.method))
      if (canTap(world, b)) {
        // Chosen only once a copy of its button can be tapped, so a covered cheap step gives way
        // to a dearer one within reach. Among several tappable copies the last is used.
        chosen = &s;
        button = b;
      }
  }
  if (chosen) {
    visit_.upgrades.push_back(
        fmt::format("{} {} {}", gun->gunName, chosen->name, chosen->level + 1));
    visit_.spent = engine::saturatingAdd(visit_.spent, chosen->price);
    tap(world, centreOf(*button));
    return true;
  }
  // Reached only when no gun upgrade was chosen, so the gun comes first even if this one is
  // cheaper.
  const game::DailyTimeReward* daily = menu.dailyTimeReward;
  if (daily && daily->CurrentDailyTimeUpgradingPrice(world) <= coins - reserve &&
      canTap(world, menu.dailyUpgradeButton.get())) {
    visit_.upgrades.push_back(
        fmt::format("time reward {}", int64_t{daily->DailyTime_CurrentLevel(world)} + 1));
    visit_.spent =
        engine::saturatingAdd(visit_.spent, daily->CurrentDailyTimeUpgradingPrice(world));
    tap(world, centreOf(*menu.dailyUpgradeButton));
    return true;
  }
  return false;
}

bool MenuBot::play(engine::World& world, game::MainMenuController& menu) {
  for (engine::Button* b : {menu.playButton.get(), menu.tryThisGunButton.get()})
    if (canTap(world, b)) {
      if (game::GunSpecifications* g = menu.selectedSpec()) visit_.played = g->gunName;
      // The balance is read before the tap is sent, so it is what the player holds on leaving the
      // menu.
      visit_.balance = game::PlayerPrefsHandler(world).Coins();
      tap(world, centreOf(*b));
      return true;
    }
  // The strip stands on a gun not bought (the try-this-gun stage left it there): back to the
  // best one bought.
  int32_t best = -1;
  for (size_t i = 0; i < menu.gunSpecifications.size(); ++i)
    if (menu.gunSpecifications[i] && menu.gunSpecifications[i]->IsGunUnlock(world) &&
        (best < 0 || menu.gunSpecifications[i]->GunPrice >=
                         menu.gunSpecifications[static_cast<size_t>(best)]->GunPrice))
      best = static_cast<int32_t>(i);
  // Returns false even after queuing a swipe, since nothing has been started yet and step must not
  // move on to Leaving.
  if (best >= 0) moveTowards(world, menu, best);
  return false;
}

// Queues one swipe at most; callers come back and compare the selection again. On a screen 1000
// pixels wide the swipe is 120 pixels long. False means already there or in try mode, where the
// selection is left alone.
bool MenuBot::moveTowards(engine::World& world, game::MainMenuController& menu, int32_t gun) {
  const int32_t selected = menu.currentSelectedGun();
  if (selected == gun || menu.isTryMode()) return false;
  const engine::Screen& screen = world.service<engine::Screen>();
  // The finger moves left for the next gun, right for the one before.
  swipe(world, (gun > selected ? -0.12f : 0.12f) * static_cast<float>(screen.width));
  return true;
}

// Call it after play has filled in the gun and the balance. Visits beyond kMaxVisits are still
// logged but not kept.
void MenuBot::finishVisit(engine::World& world, game::MainMenuController&) {
  if (visits_.size() < kMaxVisits) visits_.push_back(visit_);
  world.log().info(fmt::format(
      "bot: menu before level {}{}: collected {}, bought [{}], upgraded [{}] for {} coins, "
      "playing {} with {} coins",
      int64_t{visit_.storedLevel} + 1, visit_.stage.empty() ? "" : " (" + visit_.stage + " stage)",
      visit_.collected, fmt::join(visit_.bought, ", "), fmt::join(visit_.upgrades, ", "),
      visit_.spent, visit_.played, visit_.balance));
}

// Levels are written counting from 1, so stored level 0 appears as 1; widening to 64 bits first
// keeps the addition from overflowing.
nlohmann::json MenuBot::visitsJson() const {
  nlohmann::json out = nlohmann::json::array();
  for (const MenuVisit& v : visits_)
    out.push_back({{"level", int64_t{v.storedLevel} + 1},
                   {"tutorialStage", v.stage},
                   {"opening", v.opening},
                   {"collected", v.collected},
                   {"bought", v.bought},
                   {"upgrades", v.upgrades},
                   {"spent", v.spent},
                   {"played", v.played},
                   {"balance", v.balance}});
  return out;
}

}  // namespace app

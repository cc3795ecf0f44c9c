/*
 * Runs the main menu out of the stored preferences: the selected gun and the coin balance are read
 * back when needed instead of being cached in the controller. onUpdate polls them each frame to
 * refresh the balance, the time reward and the state of the buttons, while purchases write to the
 * store first and then call UpdateUi to redraw the statistics panel. Both paths reach the gun
 * through selectedSpec, which turns an index without a gun into null, and both sample labelsShown
 * before writing labels. onCreate applies the stored settings, and onStart repairs the selection
 * before the tutorial stage and the first full redraw depend on it.
 */
#include "game/menu/main_menu.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <utility>

#include "engine/audio/audio.h"
#include "engine/core/saturating.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/net/http.h"
#include "engine/reflect/class_builder.h"
#include "engine/render/render.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"
#include "engine/system/app_services.h"
#include "engine/ui/ui.h"
#include "game/ads/rewarded_ads.h"
#include "game/level/sound_manager.h"
#include "game/menu/gun_slider.h"
#include "game/state/daily_time_reward.h"
#include "game/state/gun_specifications.h"
#include "game/state/player_prefs.h"
#include "game/state/player_settings.h"
#include "game/state/scene_names.h"

namespace game {

LC_DEFINE_CLASS(MainMenuController)

namespace {

// These strings name values in the player's saved settings. Changing one makes the menu fall back
// to the default instead of finding what was saved before.
constexpr const char* kSelectedGunKey = "SelectedGun";
constexpr const char* kFirstOpenKey = "IsFirstTimeOpen";
constexpr const char* kMusicFlagKey = "musicFlag";

// Formatted in a buffer on the stack and written only when it differs: the menu sets its
// labels every frame, mostly to what they already show.
template <class... Args>
void setText(engine::Text* text, fmt::format_string<Args...> format, Args&&... args) {
  // Labels are optional: an unassigned one is skipped before any formatting is done.
  if (!text) return;
  // Short text stays in the buffer's inline storage; it moves to the heap only when it outgrows
  // that.
  fmt::memory_buffer out;
  fmt::format_to(std::back_inserter(out), format, std::forward<Args>(args)...);
  // The view points into the buffer, so it is valid only inside this function; assign copies the
  // characters before the buffer goes away.
  const std::string_view value(out.data(), out.size());
  if (text->text != value) text->text.assign(value);
}

template <class... Args>
void setText(const engine::Ref<engine::Text>& t, fmt::format_string<Args...> format,
             Args&&... args) {
  // Resolves the reference once and leaves the null test to the pointer overload, so an empty
  // reference is ignored.
  setText(t.get(), format, std::forward<Args>(args)...);
}

void setActive(engine::GameObject* o, bool on) {
  // Compares with the object's own flag first, so callers may repeat the same state every frame
  // without triggering setActive again.
  if (o && o->activeSelf() != on) o->setActive(on);
}
template <class C>
void setActive(const engine::Ref<C>& c, bool on) {
  // Switches the whole game object that holds the component, not just the component.
  if (C* p = c.get()) setActive(&p->gameObject(), on);
}
void setActive(const engine::Ref<engine::GameObject>& o, bool on) { setActive(o.get(), on); }

void setInteractable(const engine::Ref<engine::Button>& b, bool on) {
  if (engine::Button* button = b.get()) button->interactable = on;
}

}  // namespace

void Tutorial::describe(engine::ClassBuilder<Tutorial>& b) {
  b.field("levelNo", &Tutorial::levelNo).field("gunNo", &Tutorial::gunNo).atLeast(0);
}

void MainMenuController::describe(engine::ClassBuilder<MainMenuController>& b) {
  using M = MainMenuController;
  b.field("level3Tut", &M::level3Tut)
      .field("coinsText", &M::coinsText)
      .field("gunSpecifications", &M::gunSpecifications)
      .maxCount(1000)
      .field("dailyTimeReward", &M::dailyTimeReward)
      .field("powerValue", &M::powerValue)
      .field("speedValue", &M::speedValue)
      .field("reloadValue", &M::reloadValue)
      .field("dailyValue", &M::dailyValue)
      .field("powerLevelLabel", &M::powerLevelLabel)
      .field("powerLevelUpValue", &M::powerLevelUpValue)
      .field("speedLevelLabel", &M::speedLevelLabel)
      .field("speedLevelUpValue", &M::speedLevelUpValue)
      .field("reloadLevelLabel", &M::reloadLevelLabel)
      .field("reloadLevelUpValue", &M::reloadLevelUpValue)
      .field("dailyLevelLabel", &M::dailyLevelLabel)
      .field("dailyLevelUpValue", &M::dailyLevelUpValue)
      .field("powerUpgradePriceValue", &M::powerUpgradePriceValue)
      .field("speedUpgradePriceValue", &M::speedUpgradePriceValue)
      .field("reloadUpgradePriceValue", &M::reloadUpgradePriceValue)
      .field("dailyUpgradePriceValue", &M::dailyUpgradePriceValue);
  // The same builder is passed on, so both halves describe one class.
  describeButtonsAndPanels(b);
}

// The second half of the designer fields, and the operations the buttons call.
void MainMenuController::describeButtonsAndPanels(engine::ClassBuilder<MainMenuController>& b) {
  using M = MainMenuController;
  // The strings repeat the members' exact spelling, "reloadUpgradButton" and
  // "UpspecsBgRestriction" included. Data that refers to a field or button operation by name
  // depends on them, so renaming one means changing that data too.
  b.field("powerUpgradeButton", &M::powerUpgradeButton)
      .field("powerUpgradeMaxImage", &M::powerUpgradeMaxImage)
      .field("speedUpgradeButton", &M::speedUpgradeButton)
      .field("speedUpgradeMaxImage", &M::speedUpgradeMaxImage)
      .field("reloadUpgradButton", &M::reloadUpgradButton)
      .field("reloadUpgradMaxImage", &M::reloadUpgradMaxImage)
      .field("dailyUpgradeButton", &M::dailyUpgradeButton)
      .field("dailyUpgradeMaxImage", &M::dailyUpgradeMaxImage)
      .field("playButton", &M::playButton)
      .field("tryThisGunButton", &M::tryThisGunButton)
      .field("buyButton", &M::buyButton)
      .field("buyButtonPriceText", &M::buyButtonPriceText)
      .field("notEnoughCoinsGameObject", &M::notEnoughCoinsGameObject)
      .field("mainMenuPanel", &M::mainMenuPanel)
      .field("loadingPanel", &M::loadingPanel)
      .field("settingsPanel", &M::settingsPanel)
      .field("gunsContainer", &M::gunsContainer)
      .field("musicSliderOn", &M::musicSliderOn)
      .field("musicSliderOff", &M::musicSliderOff)
      .field("gunSelectedDotImage", &M::gunSelectedDotImage)
      .maxCount(1000)
      .field("transparentImage_Tut", &M::transparentImage_Tut)
      .field("playButton_Tut", &M::playButton_Tut)
      .field("specs_Tut", &M::specs_Tut)
      .maxCount(100)
      .field("mainMenuContainer_Tut", &M::mainMenuContainer_Tut)
      .field("fingerTapImage", &M::fingerTapImage)
      .field("specsBgRestriction", &M::specsBgRestriction)
      .field("UpspecsBgRestriction", &M::UpspecsBgRestriction)
      .field("powerUpgradeBtn_Tut", &M::powerUpgradeBtn_Tut)
      .field("speedUpgradeBtn_Tut", &M::speedUpgradeBtn_Tut)
      .field("reloadUpgradeBtn_Tut", &M::reloadUpgradeBtn_Tut)
      .field("timeRewardCurrentText", &M::timeRewardCurrentText)
      .field("timeRewardCurrentBtn", &M::timeRewardCurrentBtn)
      .field("timeRewardCoinsParticle", &M::timeRewardCoinsParticle)
      .field("uiCamera", &M::uiCamera)
      .field("gunScrollReact", &M::gunScrollReact)
      .field("gunNameText", &M::gunNameText)
      .field("detailsPageUrl", &M::detailsPageUrl)
      .field("applicationId", &M::applicationId)
      .field("developerPageUrl", &M::developerPageUrl)
      .field("notEnoughCoinsSeconds", &M::notEnoughCoinsSeconds)
      .range(0.1, 60)
      .field("developerCoinKey", &M::developerCoinKey)
      .field("onTutorialStage", &M::onTutorialStage)
      .method("UpgradePower", &M::UpgradePower)
      .method("UpgradeSpeed", &M::UpgradeSpeed)
      .method("UpgradeReloadTime", &M::UpgradeReloadTime)
      .method("UpgradeDailyTimeReward", &M::UpgradeDailyTimeReward)
      .method("GetDailyTimeReward", &M::GetDailyTimeReward)
      .method("BuyGun", &M::BuyGun)
      .method("ShowRewardedAd", &M::ShowRewardedAd)
      .method("GunLeft", &M::GunLeft)
      .method("GunRight", &M::GunRight)
      .method("LoadGamePlay", &M::LoadGamePlay)
      .method("TryThisGunFree", &M::TryThisGunFree)
      .method("QuitGame", &M::QuitGame)
      .method("RateUs", &M::RateUs)
      .method("MoreGames", &M::MoreGames)
      .method("OpenSettings", &M::OpenSettings)
      .method("CloseSettings", &M::CloseSettings)
      .method("MusicToggle", &M::MusicToggle)
      .method("AddCoins", &M::AddCoins)
      .method("HideNotEnoughCoins", &M::HideNotEnoughCoins)
      .method("UpdateUi", &M::UpdateUi);
}

// ---- lifecycle ---------------------------------------------------------------------------------

void MainMenuController::onCreate() {
  // A second controller that cannot claim the instance stops here, before it registers for rewards
  // or touches the audio and the cursor.
  if (!claimInstance()) return;
  world().service<RewardReceivers>().add(RewardPurpose::MenuCoins, *this, *this);
  UpdateSettings();
  PlayerSettings(world()).apply();
  // The menu is worked with a pointer, so the cursor is shown and released whatever state it was
  // left in.
  engine::Cursor& cursor = engine::Cursor::of(world());
  cursor.visible = true;
  cursor.lockState = engine::CursorLockMode::None;
}

void MainMenuController::onStart() {
  PlayerPrefsHandler prefs(world());
  // A missing key reads as 1 and counts as the first opening. The key is then set to 0, so later
  // starts take the other branch and check the stored time instead of stamping a new one.
  if (prefs.store().getInt(kFirstOpenKey, 1) == 1) {
    world().log().error("OpenedAppFirstTime");
    prefs.store().setInt(kFirstOpenKey, 0);
    DailyTimeReward::StampCollectionNow(world());
  } else {
    (void)DailyTimeReward::RepairStoredTime(world());
  }
  // A stored selection without a gun (an edited save, a shorter gun list) would leave the strip
  // gliding past its end for good.
  const int32_t guns = static_cast<int32_t>(gunSpecifications.size());
  // With three guns and a stored 5, the message gives the range 0 to 2 and gun 0 is selected. With
  // an empty list no index could be valid, so the stored value is left alone and selectedSpec
  // returns null.
  const int32_t selected = currentSelectedGun();
  if (guns > 0 && (selected < 0 || selected >= guns)) {
    world().log().error(fmt::format(
        "main menu: the stored selection \"SelectedGun\" {} has no gun (0 to {}); gun 0 is "
        "selected",
        selected, guns - 1));
    setCurrentSelectedGun(0);
    // The strip keeps its own index and scroll position. Both are reset along with the stored
    // value, or the strip and the panel would disagree about the selection.
    MainMenuSliderHandler::WithInstance(world(), [](auto& s) {
      s.selectedGun = 0;
      s.setContentX(0);
    });
  }
  // Runs after the selection is repaired, so the stage starts from an index that has a gun
  // whenever there are guns; UpdateUi then draws the outcome.
  startTutorialStage();
  UpdateUi();
}

void MainMenuController::onUpdate() {
  PlayerPrefsHandler prefs(world());
  // Labels left behind while nothing was drawn are brought up to date on the first frame shown.
  const bool wereBehind = labelsBehind_;
  // labelsShown overwrites labelsBehind_, so the old value has to be saved before this call. The
  // catch-up redraw happens only on the change from hidden to shown.
  const bool labels = labelsShown();
  if (labels && wereBehind) UpdateUi();
  // Kept in a member because GetDailyTimeReward tests this amount when the button is pressed.
  // Without a time reward it is 0 and nothing can be collected.
  currentRewardToGet_ = dailyTimeReward ? dailyTimeReward->CollectableAmount(world()) : 0;
  if (labels) setText(timeRewardCurrentText, " +{}", currentRewardToGet_);
  // Adds on each frame the key is held, not once per press; saturatingAdd keeps the balance at the
  // integer limit instead of wrapping to a negative number.
  if (developerCoinKey && engine::Input::of(world()).getKey(engine::Key::U))
    prefs.SetCoins(engine::saturatingAdd(prefs.Coins(), kDeveloperCoins));
  // Read after the developer key is handled, so the label and the buttons below use this frame's
  // balance.
  const int32_t coins = prefs.Coins();
  if (labels) setText(coinsText, "{}", coins);
  // Without a gun the buy and play buttons keep their state, whereas refreshButtons still runs and
  // disables the upgrades.
  if (GunSpecifications* gun = selectedSpec()) refreshBuyOrPlay(*gun);
  refreshButtons(coins, labels);
}

// ---- selection and the panel -------------------------------------------------------------------

int32_t MainMenuController::currentSelectedGun() const {
  return world().settings().getInt(kSelectedGunKey, 0);
}

void MainMenuController::setCurrentSelectedGun(int32_t gun) {
  // The default is 0, so comparing values alone would never write the key when gun 0 is chosen on
  // a fresh save. The hasKey test makes that first choice stored as well; later repeats write
  // nothing.
  if (currentSelectedGun() != gun || !world().settings().hasKey(kSelectedGunKey))
    world().settings().setInt(kSelectedGunKey, gun);
}

GunSpecifications* MainMenuController::selectedSpec() const {
  const int32_t i = currentSelectedGun();
  // The index comes from a save and may be negative or past the end. A list entry can also be
  // null, so callers test the returned pointer in either case.
  if (i < 0 || i >= static_cast<int32_t>(gunSpecifications.size())) return nullptr;
  return gunSpecifications[static_cast<size_t>(i)];
}

MainMenuController::StatView MainMenuController::stat(GunStat which) const {
  // Gathers widgets and numbers in one value so that refreshButtons and upgrade apply the same
  // rules to all three statistics. Without a gun the widgets are still filled in, while level, max
  // and price stay 0.
  StatView v;
  GunSpecifications* gun = selectedSpec();
  engine::World& w = world();
  switch (which) {
    case GunStat::Power:
      v = {powerUpgradeButton.get(), powerUpgradeMaxImage.get(), powerUpgradeBtn_Tut.get()};
      // The comma operators join the three assignments into one statement, so all of them depend
      // on this test; a semicolon between them would dereference a null gun.
      if (gun)
        v.level = gun->Powers_CurrentLevel(w), v.max = gun->maxPowerLevels,
        v.price = gun->CurrentPowerUpgradingPrice(w);
      break;
    case GunStat::Speed:
      v = {speedUpgradeButton.get(), speedUpgradeMaxImage.get(), speedUpgradeBtn_Tut.get()};
      if (gun)
        v.level = gun->Speeds_CurrentLevel(w), v.max = gun->maxSpeedLevels,
        v.price = gun->CurrentSpeedUpgradingPrice(w);
      break;
    case GunStat::Reload:
      v = {reloadUpgradButton.get(), reloadUpgradMaxImage.get(), reloadUpgradeBtn_Tut.get()};
      if (gun)
        v.level = gun->Reloads_CurrentLevel(w), v.max = gun->maxReloadLevels,
        v.price = gun->CurrentReloadUpgradingPrice(w);
      break;
  }
  return v;
}

void MainMenuController::refreshBuyOrPlay(GunSpecifications& gun) {
  // Exactly one of the two buttons is shown: buy for a locked gun, play for an unlocked one.
  const bool unlocked = gun.IsGunUnlock(world());
  // Relies on labelsBehind_ being current, which is why onUpdate and UpdateUi call labelsShown
  // before they come here.
  if (!unlocked && !labelsBehind_) setText(buyButtonPriceText, "{}", gun.GunPrice);
  setActive(buyButton, !unlocked);
  setActive(playButton, unlocked);
}

void MainMenuController::refreshButtons(int32_t coins, bool labels) {
  GunSpecifications* gun = selectedSpec();
  const bool unlocked = gun && gun->IsGunUnlock(world());
  for (GunStat which : {GunStat::Power, GunStat::Speed, GunStat::Reload}) {
    const StatView s = stat(which);
    // With 500 coins, a price of 300 and level 2 of 5, an unlocked gun's button is enabled. It is
    // disabled at 299 coins, at level 5, or while the gun is locked.
    const bool can = gun && coins >= s.price && unlocked && s.level < s.max;
    if (s.button) s.button->interactable = can;
    // The tutorial's highlighted copy of the button answers like the button itself and shows
    // the same price (on its child "Price", when it has one).
    if (s.tutorialCopy) {
      if (auto* copy = s.tutorialCopy->getComponent<engine::Button>()) copy->interactable = can;
      // The child is looked up only when labels are written; the copy's interactable state above
      // is updated even with the screen hidden.
      if (engine::Transform* price = labels ? s.tutorialCopy->transform().find("Price") : nullptr)
        if (auto* label = price->gameObject().getComponent<engine::Text>())
          setText(label, "{}", s.price);
    }
    // The badge depends on the level alone, so neither the balance nor a locked gun hides it.
    // Without a gun it is switched off.
    if (s.maxImage) setActive(&s.maxImage->gameObject(), gun && s.level >= s.max);
  }
  // No level limit is tested for the time reward: the balance alone decides.
  setInteractable(
      dailyUpgradeButton,
      dailyTimeReward && coins >= dailyTimeReward->CurrentDailyTimeUpgradingPrice(world()));
}

// Floats in the general format: up to 7 significant digits, no trailing zeros. The same bits
// make the same text, so it is made again only when the value changes.
const std::string& MainMenuController::FloatText::of(float v) {
  // Comparing bits instead of values lets a NaN match itself and stay cached, and keeps 0 and -0,
  // which format differently, apart.
  const uint32_t b = std::bit_cast<uint32_t>(v);
  // The valid flag is needed because the initial bits, 0, are also those of 0.0f; without it a
  // first value of zero would return the empty string.
  if (!valid || bits != b) {
    text = fmt::format("{:.7g}", v);
    bits = b;
    valid = true;
  }
  // The reference points at the cached string, so its content holds until the next call on this
  // same slot with a different value.
  return text;
}

bool MainMenuController::labelsShown() {
  // This is more than a query: it samples the screen and records the result for refreshBuyOrPlay
  // and the next onUpdate.
  labelsBehind_ = !world().service<engine::Screen>().shown;
  return !labelsBehind_;
}

void MainMenuController::UpdateUi() {
  engine::World& w = world();
  const bool labels = labelsShown();
  // The buttons are refreshed even when the labels are not, because their state matters to input
  // as well as to drawing.
  if (GunSpecifications* gun = selectedSpec()) {
    if (labels) updateGunLabels(*gun);
    refreshBuyOrPlay(*gun);
  }
  if (const DailyTimeReward* daily = dailyTimeReward; daily && labels) {
    setText(dailyValue, "{}", daily->CurrentDailyTime(w));
    setText(dailyLevelLabel, "Lv. {}", daily->DailyTime_CurrentLevel(w));
    setText(dailyLevelUpValue, "+{}", daily->initialDailyTimeIncrementalValue);
    setText(dailyUpgradePriceValue, "{}", daily->CurrentDailyTimeUpgradingPrice(w));
  }
  const int32_t selected = currentSelectedGun();
  // With gun 1 selected and three dots, only the middle dot is lit. An index beyond the dots
  // leaves them all dark.
  for (size_t i = 0; i < gunSelectedDotImage.size(); ++i)
    setActive(gunSelectedDotImage[i], static_cast<int32_t>(i) == selected);
}

void MainMenuController::updateGunLabels(GunSpecifications& gun) {
  // A change per level with its sign ("+5", "-20"): a negative increment never shows as "+-".
  auto setSignedChange = [this](const engine::Ref<engine::Text>& t, FloatLabel label, float v) {
    // The sign is written separately and fabs removes it from the number, so an increment of 0.05
    // passed in negated gives "-" and "0.05". A negated zero is not below 0 and shows as "+0".
    setText(t, "{}{}", v < 0 ? "-" : "+", floatTexts_[label].of(std::fabs(v)));
  };
  engine::World& w = world();
  // Each label has its own slot because a slot remembers one value; sharing one between labels
  // would reformat the text on every call.
  setText(powerValue, "{}", floatTexts_[kPower].of(gun.CurrentPower(w)));
  setText(speedValue, "{}", floatTexts_[kSpeed].of(gun.CurrentSpeed(w)));
  setText(reloadValue, "{}", floatTexts_[kReload].of(gun.CurrentReloadTime(w)));
  setText(powerLevelLabel, "Lv. {}/{}", gun.Powers_CurrentLevel(w), gun.maxPowerLevels);
  setText(speedLevelLabel, "Lv. {}/{}", gun.Speeds_CurrentLevel(w), gun.maxSpeedLevels);
  setText(reloadLevelLabel, "Lv. {}/{}", gun.Reloads_CurrentLevel(w), gun.maxReloadLevels);
  // Each speed level lowers the interval between shots, so its change shows as minus.
  setSignedChange(powerLevelUpValue, kPowerUp, gun.initialPowerIncrementalValue);
  setSignedChange(speedLevelUpValue, kSpeedUp, -gun.initialSpeedIncrementalValue);
  setSignedChange(reloadLevelUpValue, kReloadUp, gun.initialReloadTimeIncrementalValue);
  setText(powerUpgradePriceValue, "{}", gun.CurrentPowerUpgradingPrice(w));
  setText(speedUpgradePriceValue, "{}", gun.CurrentSpeedUpgradingPrice(w));
  setText(reloadUpgradePriceValue, "{}", gun.CurrentReloadUpgradingPrice(w));
  setText(gunNameText, "{}{}", gun.gunName, gun.IsGunUnlock(w) ? "" : "  (locked)");
}

// ---- shop ---------------------------------------------------------------------------------------

void MainMenuController::upgrade(GunStat which) {
  PlayerPrefsHandler prefs(world());
  GunSpecifications* gun = selectedSpec();
  // Level and price are taken together before anything changes, so payment and new level belong to
  // the same step. At level 2 with a price of 300, 500 coins become 200 and level 3 is stored.
  const StatView s = stat(which);
  // Guarded here as well as by the buttons' state: a tutorial copy or a stale click must never
  // take coins the balance does not hold, or upgrade a gun that is not bought.
  if (gun && s.level < s.max && s.price >= 0 && prefs.Coins() >= s.price &&
      gun->IsGunUnlock(world())) {
    // The condition above also demands a price of at least 0: a negative one would pass the
    // balance test and add coins here.
    prefs.SetCoins(prefs.Coins() - s.price);
    switch (which) {
      case GunStat::Power: gun->SetPowers_CurrentLevel(world(), s.level + 1); break;
      case GunStat::Speed: gun->SetSpeeds_CurrentLevel(world(), s.level + 1); break;
      case GunStat::Reload: gun->SetReloads_CurrentLevel(world(), s.level + 1); break;
    }
    playSound(true);
  }
  // Redraws after a refused upgrade too; only the sound is tied to success.
  UpdateUi();
  const int32_t level = prefs.CurrentLevel();
  // The tutorial check likewise follows every attempt at these two stored levels, whether or not
  // coins were spent.
  if (level == kPlayStage || level == kUpgradeStage) CheckForPlayButton2ndLevel();
}

void MainMenuController::BuyGun() {
  GunSpecifications* gun = selectedSpec();
  if (!gun) return;
  PlayerPrefsHandler prefs(world());
  if (prefs.Coins() < gun->GunPrice) {
    if (engine::GameObject* message = notEnoughCoinsGameObject.get()) {
      message->setActive(true);
      // The earlier timer must be stopped before a new one starts. With 2.5 seconds and clicks at
      // 0 and 2, the old timer would otherwise close the message at 2.5 instead of 4.5.
      stopRoutine(hideMessage_);
      hideMessage_ = startRoutine(HideNotEnoughCoinsAfter(notEnoughCoinsSeconds));
    }
    return;
  }
  prefs.SetCoins(prefs.Coins() - gun->GunPrice);
  gun->SetIsGunUnlock(world(), true);
  playSound(true);
  UpdateUi();
}

void MainMenuController::HideNotEnoughCoins() {
  // Cancels the pending timer, which could otherwise close a message opened again shortly after
  // this tap.
  stopRoutine(hideMessage_);
  setActive(notEnoughCoinsGameObject, false);
}

engine::Routine MainMenuController::HideNotEnoughCoinsAfter(float seconds) {
  // Suspends without blocking the menu. The line below runs when the wait ends, unless BuyGun or
  // HideNotEnoughCoins has stopped the routine.
  co_await engine::waitRealSeconds(seconds);
  setActive(notEnoughCoinsGameObject, false);
}

void MainMenuController::GetDailyTimeReward() {
  // The amount is the one onUpdate last computed, so it can be a frame old; Collect on the next
  // line has the final word, and a result of 0 or less ends the operation without any effect
  // shown.
  if (!dailyTimeReward || currentRewardToGet_ <= 0) return;
  if (dailyTimeReward->Collect(world()) <= 0) return;
  // Cleared at once so that a second press before the next onUpdate returns early.
  currentRewardToGet_ = 0;
  setText(timeRewardCurrentText, " +0");
  if (engine::ParticleSystem* p = timeRewardCoinsParticle.get()) {
    // The object is activated first so that Play acts on an active particle system.
    p->gameObject().setActive(true);
    p->Play();
  }
}

void MainMenuController::UpgradeDailyTimeReward() {
  // The decision is left to Upgrade: when it returns false, there is neither a redraw nor a sound.
  if (!dailyTimeReward || !dailyTimeReward->Upgrade(world())) return;
  UpdateUi();
  playSound(true);
}

void MainMenuController::ShowRewardedAd() {
  // This only makes the request; the coins are paid when OnRewardEarned arrives with the same
  // purpose.
  RewardedAdsController::AskForRewardedVideo(world(), RewardPurpose::MenuCoins);
}

void MainMenuController::OnRewardEarned(RewardPurpose purpose) {
  if (purpose == RewardPurpose::MenuCoins) RewardedAdWatchedCallBack();
}

void MainMenuController::RewardedAdWatchedCallBack() {
  PlayerPrefsHandler prefs(world());
  // A balance within 1100 of the integer maximum stops at that maximum. No redraw is needed here,
  // since the next onUpdate reads the new balance.
  prefs.SetCoins(engine::saturatingAdd(prefs.Coins(), kVideoReward));
  playSound(true);
}

void MainMenuController::AddCoins() {
  PlayerPrefsHandler prefs(world());
  prefs.SetCoins(engine::saturatingAdd(prefs.Coins(), kAddedCoins));
}

// ---- leaving the menu, the strip, links ------------------------------------------------------

void MainMenuController::GunLeft() {
  // The step moves the strip's own index, while UpdateUi reads the stored selection. The panel
  // therefore shows the neighbouring gun only once that selection has been stored.
  MainMenuSliderHandler::WithInstance(world(), [](auto& s) { --s.selectedGun; });
  UpdateUi();
}

void MainMenuController::GunRight() {
  MainMenuSliderHandler::WithInstance(world(), [](auto& s) { ++s.selectedGun; });
  UpdateUi();
}

void MainMenuController::LoadGamePlay() {
  // Stored before the scene is requested, so the level can find the chosen gun when it loads.
  PlayerPrefsHandler(world()).SetCurrentSelectedGun(currentSelectedGun());
  setActive(gunsContainer, false);
  setActive(loadingPanel, true);
  if (!world().scenes().loadScene(kGamePlayScene))
    world().log().error("main menu: the level cannot start without the \"GamePlay\" scene");
}

void MainMenuController::TryThisGunFree() {
  // Neither the coins nor the unlock flag change: the selected gun goes into the level through
  // LoadGamePlay just as an owned one does.
  playSound(true);
  LoadGamePlay();
}

void MainMenuController::QuitGame() {
  playSound(false);
  world().requestQuit();
}

std::string MainMenuController::rateUsAddress() const {
  // An empty result means there is no page to open, and RateUs reports it as a failure.
  if (detailsPageUrl.empty()) return {};
  // A page without a query gets "?id=...", while one already ending in "?lang=en" gets "&id=...",
  // so existing parameters survive. Encoding the identifier keeps characters such as "&" from
  // splitting the query.
  const char joint = detailsPageUrl.find('?') == std::string::npos ? '?' : '&';
  return fmt::format("{}{}id={}", detailsPageUrl, joint, engine::urlEncode(applicationId));
}

void MainMenuController::RateUs() {
  const std::string address = rateUsAddress();
  // The empty test comes first, so openUrl is not called without an address; both failures log the
  // same message.
  if (address.empty() || !engine::AppServices::of(world()).openUrl(address))
    world().log().error(fmt::format("main menu: cannot open the store page \"{}\"", address));
}

void MainMenuController::MoreGames() {
  if (developerPageUrl.empty() || !engine::AppServices::of(world()).openUrl(developerPageUrl))
    world().log().error(
        fmt::format("main menu: cannot open the publisher's page \"{}\"", developerPageUrl));
}

// ---- settings --------------------------------------------------------------------------------

void MainMenuController::OpenSettings() {
  playSound(false);
  // The gun strip is switched separately from the menu panel, so both must be hidden here and
  // restored in CloseSettings.
  setActive(gunsContainer, false);
  setActive(mainMenuPanel, false);
  setActive(settingsPanel, true);
}

void MainMenuController::CloseSettings() {
  playSound(false);
  setActive(gunsContainer, true);
  setActive(mainMenuPanel, true);
  setActive(settingsPanel, false);
}

void MainMenuController::UpdateSettings() {
  // Without a stored flag music counts as on. The audio pause is the inverse of the flag, and
  // exactly one face of the switch is shown.
  musicFlag_ = PlayerPrefsHandler(world()).GetBool(kMusicFlagKey, true);
  engine::AudioSystem::of(world()).setPaused(!musicFlag_);
  setActive(musicSliderOn, musicFlag_);
  setActive(musicSliderOff, !musicFlag_);
}

void MainMenuController::MusicToggle() {
  PlayerPrefsHandler prefs(world());
  // Toggles the stored value, not musicFlag_, so the result is right even if the store changed
  // since UpdateSettings ran.
  const bool wasOn = prefs.GetBool(kMusicFlagKey, true);
  prefs.SetBool(kMusicFlagKey, !wasOn);
  musicFlag_ = !wasOn;
  // The old state doubles as the new pause state: music that was on is now paused, and the "off"
  // face appears.
  engine::AudioSystem::of(world()).setPaused(wasOn);
  setActive(musicSliderOff, wasOn);
  setActive(musicSliderOn, !wasOn);
  // Played only when switching on, after the audio has been resumed; when switching off it is
  // already paused.
  if (!wasOn) playSound(false);
}

void MainMenuController::playSound(bool upgradeSound) {
  // Both clips belong to the sound manager, so the choice between them is made inside the
  // callback, where the instance is at hand.
  SoundManager::WithInstance(world(), [upgradeSound](SoundManager& s) {
    s.PlayerSound(upgradeSound ? s.upgradeButtonClickSound : s.buttonClickSound);
  });
}

}  // namespace game

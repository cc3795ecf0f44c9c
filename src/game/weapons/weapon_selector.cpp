/*
 * Keeps the player's weapon slots and turns input into weapon changes. On creation it switches the
 * weapon objects off, settles the starting slot and pads the reserve list; on start it draws that
 * slot and builds the overlay's rows. Each frame then refreshes the texts, starts a pending pick,
 * handles the inventory button, runs the open overlay and answers hide requests. Swapping, hiding
 * and drawing are routines that span frames and share currentweapon and hideweapons with onUpdate.
 * onUpdate starts them when a flag differs from its recorded old value, so flag and record must be
 * updated together.
 */
#include "game/weapons/weapon_selector.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/audio/audio.h"
#include "engine/core/saturating.h"
#include "engine/input/input.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "game/state/game_state.h"
#include "game/state/gun_specifications.h"
#include "game/state/level_interfaces.h"
#include "game/state/player_prefs.h"
#include "game/weapons/gun_interface.h"
#include "game/weapons/player_controller.h"

namespace game {

LC_DEFINE_CLASS(weaponselector)

GunInterfaceHandler* findGunInterface(const engine::GameObject& weapon) {
  // Takes the first component that implements the interface and is not marked destroyed, so a gun
  // being torn down is passed over.
  for (engine::Component* c : weapon.components())
    if (auto* g = dynamic_cast<GunInterfaceHandler*>(c); g && !c->isDestroyed()) return g;
  return nullptr;
}

void weaponselector::describe(engine::ClassBuilder<weaponselector>& b) {
  using W = weaponselector;
  b.field("Weapons", &W::Weapons)
      .maxCount(64)
      .field("WeaponsAmmo", &W::WeaponsAmmo)
      .maxCount(64)
      .field("selectInterval", &W::selectInterval)
      .range(0, 60)
      .field("nextselect", &W::nextselect)
      .range(0, 3600)
      .field("switchsound", &W::switchsound)
      .field("myaudioSource", &W::myaudioSource)
      .field("grenadetext", &W::grenadetext)
      .field("currentammo", &W::currentammo)
      .field("AIM", &W::AIM)
      .field("mycanvas", &W::mycanvas)
      .field("uiswitchsound", &W::uiswitchsound)
      .field("uiswitchsound2", &W::uiswitchsound2)
      .field("myaudio", &W::myaudio)
      .field("selectColor", &W::selectColor)
      .field("deselectColor", &W::deselectColor)
      .field("selectedrowColor", &W::selectedrowColor)
      .field("selectedposition", &W::selectedposition)
      .field("vertical1", &W::vertical1)
      .field("vertical2", &W::vertical2)
      .field("horizontal1", &W::horizontal1)
      .field("horizontal2", &W::horizontal2)
      .field("weaponsprites", &W::weaponsprites)
      .maxCount(64)
      .field("weaponspriteprefab", &W::weaponspriteprefab)
      .field("weaponFamilies", &W::weaponFamilies)
      .maxCount(64)
      .method("AutoFireWeaponInHand", &W::AutoFireWeaponInHand)
      .method("playSwithSound", &W::playSwithSound);
}

bool weaponselector::hasWeapon(int32_t slot) const { return weaponObject(slot) != nullptr; }

// The bounds check lets callers pass any index, -1 included: a bad index and an empty slot both
// give nullptr, which the routines and the ammunition code test for.
engine::GameObject* weaponselector::weaponObject(int32_t slot) const {
  if (slot < 0 || slot >= static_cast<int32_t>(Weapons.size())) return nullptr;
  engine::Transform* t = Weapons[static_cast<size_t>(slot)].get();
  return t ? &t->gameObject() : nullptr;
}

engine::GameObject* weaponselector::weaponObjectInHand() const {
  return weaponObject(currentweapon);
}

// The object must also be active, so this gives nullptr while a swap or a hide has the weapon
// switched off, even though currentweapon still names a slot.
GunInterfaceHandler* weaponselector::weaponInHand() const {
  engine::GameObject* w = weaponObjectInHand();
  return w && w->activeInHierarchy() ? findGunInterface(*w) : nullptr;
}

int32_t weaponselector::reserve(int32_t slot) const {
  if (slot < 0 || slot >= static_cast<int32_t>(WeaponsAmmo.size())) return 0;
  return WeaponsAmmo[static_cast<size_t>(slot)];
}

std::string weaponselector::ammoText(int32_t clip, int32_t reserve) {
  return reserve == -1 ? std::string() : fmt::format("{} / {}", clip, reserve);
}

void weaponselector::onCreate() {
  // Without the claim nothing below runs: the registry is not pointed at this object and its
  // weapons are not touched.
  if (!claimInstance()) return;
  GameObjectsContainer::WithInstance(
      world(), [&](GameObjectsContainer& r) { r.weaponSlectorController = this; });
  playercontrol = getComponent<playercontroller>();
  // Every weapon object starts switched off; the selectWeapon routine started in onStart switches
  // the chosen one on.
  for (auto& w : Weapons)
    if (engine::Transform* t = w.get()) t->gameObject().setActive(false);
  grenade = kStartingGrenades;
  canswitch = true;
  const int32_t chosen = PlayerPrefsHandler(world()).CurrentSelectedGun();
  currentweapon = chosen;
  if (!hasWeapon(chosen)) {
    // A gun that has no hand-held weapon yet: the first slot that has one serves.
    const int32_t count = static_cast<int32_t>(Weapons.size());
    // Finds the lowest filled slot. With chosen 5 empty and slots 2 and 4 filled, slot 2 serves.
    // With no filled slot fallback stays -1, currentweapon keeps the chosen index and the lookups
    // give nullptr.
    int32_t fallback = -1;
    for (int32_t i = 0; i < count && fallback < 0; ++i)
      if (hasWeapon(i)) fallback = i;
    if (fallback >= 0) {
      world().log().warning(fmt::format(
          "weaponselector: gun {} has no hand-held weapon; slot {} serves", chosen, fallback));
      currentweapon = fallback;
    }
  }
  HaveWeapons.assign(Weapons.size(), true);
  if (WeaponsAmmo.empty()) WeaponsAmmo.assign(Weapons.size(), 0);
  // Pads a short list with zeros so that each weapon slot has a reserve; entries already set,
  // including a -1, are kept and a longer list is not cut.
  if (WeaponsAmmo.size() < Weapons.size()) WeaponsAmmo.resize(Weapons.size(), 0);
}

void weaponselector::onStart() {
  // Here the slot put away and the slot drawn are the same, so the first weapon appears after the
  // 0.5 second wait of selectWeapon.
  startRoutine(selectWeapon(currentweapon));
  hUI1number = 1;
  hUI2number = 2;
  vUI1number = currentweapon + 1;
  vUI2number = currentweapon + 2;
  inventoryOn_ = oldinventoryOn = false;
  currentrow_ = 0;
  if (engine::GameObject* proto = weaponspriteprefab.get()) {
    engine::Transform* parent = mycanvas ? &mycanvas->transform() : &transform();
    // Five clones of one prefab serve as the overlay's pictures. A clone that fails or has no
    // Image leaves its reference empty, and the later uses test for that.
    for (auto* slot : {&vUI1, &vUI2, &hUI1, &hUI2, &sUI}) {
      engine::GameObject* clone = world().instantiate(*proto, parent, false);
      if (clone) *slot = clone->getComponent<engine::Image>();
    }
    placePicture(vUI1, vertical1, selectedrowColor);
    placePicture(vUI2, vertical2, selectedrowColor);
    placePicture(hUI1, horizontal1, deselectColor);
    placePicture(hUI2, horizontal2, deselectColor);
    placePicture(sUI, selectedposition, selectColor);
  }
  showPictures(false);
  buildCategories();
}

void weaponselector::placePicture(engine::Ref<engine::Image>& slot, const engine::Vec2& at,
                                  const engine::Color& tint) {
  engine::Image* image = slot.get();
  if (!image) return;
  if (auto* r = image->getComponent<engine::RectTransform>()) r->anchoredPosition = at;
  image->color = tint;
}

void weaponselector::showPictures(bool shown) {
  for (auto* slot : {&vUI1, &vUI2, &hUI1, &hUI2, &sUI})
    if (engine::Image* image = slot->get()) image->gameObject().setActive(shown);
}

// The overlay's rows: the bought guns that have a hand-held weapon, one row per family, in slot
// order. The gun in hand counts as bought (it was chosen in the menu).
void weaponselector::buildCategories() {
  // families[i] is the family of categorieslist_[i]; both grow together, which is what makes the
  // found position usable as a row index. With families 3, 7, 3 for slots 0, 1, 2, all bought, the
  // rows become {0, 2} and {1}. A row is created with its first slot, so no row is empty.
  categorieslist_.clear();
  const auto* registry = GameObjectsContainer::Instance(world());
  std::vector<int32_t> families;
  for (int32_t slot = 0; slot < static_cast<int32_t>(Weapons.size()); ++slot) {
    if (!hasWeapon(slot)) continue;
    // Without a registry, or with no specification for a slot, just the gun in hand passes.
    bool bought = slot == currentweapon;
    if (!bought && registry && slot < static_cast<int32_t>(registry->gunSpecifications.size()))
      if (GunSpecifications* g = registry->gunSpecifications[static_cast<size_t>(slot)])
        bought = g->GunPrice == 0 || g->IsGunUnlock(world());
    if (!bought) continue;
    // A slot past the family list gets a number of its own, for example 1005 for slot 5, so that
    // two such slots do not share a row.
    const int32_t family = slot < static_cast<int32_t>(weaponFamilies.size())
                               ? weaponFamilies[static_cast<size_t>(slot)]
                               : 1000 + slot;
    const auto it = std::find(families.begin(), families.end(), family);
    if (it == families.end()) {
      families.push_back(family);
      categorieslist_.push_back({slot});
    } else {
      categorieslist_[static_cast<size_t>(it - families.begin())].push_back(slot);
    }
  }
}

void weaponselector::onUpdate() {
  rebuildAmmoText();
  if (engine::Text* t = grenadetext.get()) t->text = fmt::format("{}", grenade);
  // A pick made in overlaySteps is carried out here, one frame later. It has its own flag because
  // the pick sets both overlay flags to false, so the edge test below does not see it.
  if (closePending_) {
    closePending_ = false;
    startRoutine(selectWeapon(weaponIndex));
  }
  toggleOverlay();
  // Runs once per opening or closing by the inventory button: opening puts the weapon in hand
  // away, closing selects the highlighted slot just as a pick does. The record is brought up to
  // date further down, by overlaySteps or the closed branch.
  if (inventoryOn_ != oldinventoryOn) {
    if (inventoryOn_)
      startRoutine(hidecurrentWeapon(currentweapon));
    else
      startRoutine(selectWeapon(weaponIndex));
  }
  if (inventoryOn_) {
    overlaySteps();
  } else {
    showPictures(false);
    // Written every frame while the overlay is shut, so movement returns on the frame after a pick
    // without a separate step.
    setMovement(true);
    oldinventoryOn = inventoryOn_;
  }
  // A hide request that changes while the overlay is open waits: oldhideweapons is left alone, so
  // the difference is still there once the overlay shuts. If it changes back before then, nothing
  // is started.
  if (hideweapons != oldhideweapons && !inventoryOn_) {
    // Each edge starts its routine once: the state acted upon is recorded at the edge.
    oldhideweapons = hideweapons;
    if (hideweapons)
      startRoutine(hidecurrentWeapon(currentweapon));
    else
      startRoutine(unhidecurrentWeapon(currentweapon));
  }
}

void weaponselector::rebuildAmmoText() {
  const int32_t reserveNow = reserve(currentweapon);
  // The text is formatted and sent to the HUD only when the clip or the reserve has changed. A
  // swap to a slot with the same two numbers needs no rebuild, since the text would be the same.
  if (currentammo == oldAmmo && reserveNow == oldTotalAmmo) return;
  oldAmmo = currentammo;
  oldTotalAmmo = reserveNow;
  ++textRebuilds_;
  const std::string text = ammoText(currentammo, reserveNow);
  withInterface<HudDisplay>(world(), [&](HudDisplay& hud) { hud.setAmmoText(text); });
}

void weaponselector::toggleOverlay() {
  engine::Input& input = engine::Input::of(world());
  if (!input.getButtonDown("Inventory") || !canswitch) return;
  if (playercontroller* p = playercontrol.get(); p && p->climbladder) return;
  // Counts the slots over all rows. The limit applies to opening alone, so an open overlay can
  // still be closed.
  size_t pictures = 0;
  for (const auto& row : categorieslist_) pictures += row.size();
  if (!inventoryOn_ && pictures < 2) return;  // nothing to choose from: the overlay stays shut
  inventoryOn_ = !inventoryOn_;
  if (engine::AudioSource* s = myaudio.get()) s->PlayOneShot(switchsound);
}

void weaponselector::setMovement(bool respondsToInput) {
  if (playercontroller* p = playercontrol.get()) p->respondstoInput = respondsToInput;
}

void weaponselector::overlaySteps() {
  setMovement(false);
  showPictures(true);
  if (categorieslist_.empty()) return;
  engine::Input& input = engine::Input::of(world());
  const float now = world().time().time();
  const int32_t rows = static_cast<int32_t>(categorieslist_.size());
  // Steps are spaced by game time: after a step at 10.0 with an interval of 2, the next one is
  // possible once the time is past 12.0. A held axis therefore moves one picture per interval.
  const bool mayStep = now > nextselect && canswitch && !hideweapons;
  const float h = input.getAxisRaw("Horizontal");
  const float v = input.getAxisRaw("Vertical");
  // The horizontal axis changes the row and wins when both axes are pressed. Left goes to the next
  // row, right to the previous one, and the column returns to the first, since the new row may be
  // shorter.
  if (mayStep && h != 0) {
    currentrow_ += h < 0 ? 1 : -1;
    nextselect = now + selectInterval;
    if (engine::AudioSource* s = myaudio.get()) s->PlayOneShot(uiswitchsound);
    column_ = 0;
  } else if (mayStep && v != 0) {
    column_ += v > 0 ? -1 : 1;
    nextselect = now + selectInterval;
    if (engine::AudioSource* s = myaudio.get()) s->PlayOneShot(uiswitchsound2);
  }
  // Both indices wrap around. With three rows, stepping on from row 2 gives 3 and then 0, and
  // stepping back from row 0 gives -1 and then 2.
  if (currentrow_ >= rows) currentrow_ -= rows;
  if (currentrow_ < 0) currentrow_ = rows - 1;
  currentrow_ = std::clamp(currentrow_, 0, rows - 1);
  const auto& row = categorieslist_[static_cast<size_t>(currentrow_)];
  const int32_t columns = static_cast<int32_t>(row.size());
  if (column_ < 0) column_ = columns - 1;
  if (column_ >= columns) column_ = 0;
  column_ = std::clamp(column_, 0, columns - 1);
  // Adding count before the second remainder keeps the result in 0 to count - 1 for a negative n
  // too. In row 2 of 3 the previews are rows 0 and 1.
  const auto wrap = [](int32_t n, int32_t count) { return ((n % count) + count) % count; };
  hUI1number = wrap(currentrow_ + 1, rows);
  hUI2number = wrap(currentrow_ + 2, rows);
  vUI1number = wrap(column_ + 1, columns);
  vUI2number = wrap(column_ + 2, columns);
  // A row of three or more shows both column previews, of two one, of one none.
  if (engine::Image* i = vUI1.get()) i->gameObject().setActive(columns >= 2);
  // showPictures(true) has switched on all five pictures; these tests switch off the previews that
  // would repeat an entry already shown.
  if (engine::Image* i = vUI2.get()) i->gameObject().setActive(columns >= 3);
  if (engine::Image* i = hUI1.get()) i->gameObject().setActive(rows >= 2);
  if (engine::Image* i = hUI2.get()) i->gameObject().setActive(rows >= 3);
  if (engine::Image* i = sUI.get()) i->color = selectColor;
  setPicture(sUI, currentrow_, column_);
  // The row previews show column 0 because that is where a step into the row lands.
  setPicture(hUI1, hUI1number, 0);
  setPicture(hUI2, hUI2number, 0);
  setPicture(vUI1, currentrow_, vUI1number);
  setPicture(vUI2, currentrow_, vUI2number);
  // Follows the highlight every frame, so both ways of closing the overlay select the picture last
  // shown.
  weaponIndex = row[static_cast<size_t>(column_)];
  // Records the opening, so onUpdate does not start the hide routine again on the next frame.
  oldinventoryOn = inventoryOn_;
  if (input.getButtonDown("Fire1")) {
    playSwithSound();
    inventoryOn_ = false;
    oldinventoryOn = false;
    closePending_ = true;
  }
}

void weaponselector::setPicture(engine::Ref<engine::Image>& image, int32_t row, int32_t column) {
  engine::Image* i = image.get();
  // An index outside the rows or the picture list leaves the previous picture in place.
  if (!i || row < 0 || row >= static_cast<int32_t>(categorieslist_.size())) return;
  const auto& r = categorieslist_[static_cast<size_t>(row)];
  if (column < 0 || column >= static_cast<int32_t>(r.size())) return;
  const int32_t slot = r[static_cast<size_t>(column)];
  if (slot >= 0 && slot < static_cast<int32_t>(weaponsprites.size()))
    i->sprite = weaponsprites[static_cast<size_t>(slot)];
}

void weaponselector::showAIM(bool show) {
  if (engine::GameObject* aim = AIM.get(); aim && aim->activeSelf() != show) aim->setActive(show);
}

void weaponselector::InitCurrentWeaponAmmo(int32_t amountAmmo) {
  if (WeaponsAmmo.empty()) WeaponsAmmo.assign(Weapons.size(), 0);
  if (currentweapon < 0 || currentweapon >= static_cast<int32_t>(WeaponsAmmo.size())) return;
  int32_t& slot = WeaponsAmmo[static_cast<size_t>(currentweapon)];
  // A weapon without a reserve of its own leaves a slot that shows no ammunition (-1) as it is.
  if (amountAmmo == 0) return;
  // A marker of -1 counts as 0 before the addition, so adding 30 gives 30 and not 29. The sum
  // stops at the integer limit instead of overflowing, and a negative amount cannot take the
  // reserve below 0.
  slot = std::max(0, engine::saturatingAdd(std::max(slot, 0), amountAmmo));
}

void weaponselector::UpdateCurrentWeaponAmmo(int32_t amountAmmo) {
  if (currentweapon < 0 || currentweapon >= static_cast<int32_t>(WeaponsAmmo.size())) return;
  // Replaces the reserve rather than adding to it. Negative amounts are stored as 0, so this call
  // does not write the -1 marker.
  WeaponsAmmo[static_cast<size_t>(currentweapon)] = std::max(0, amountAmmo);
}

void weaponselector::PickAmmo(int32_t weaponNumber, int32_t amountAmmo) {
  if (weaponNumber < 0 || weaponNumber >= static_cast<int32_t>(WeaponsAmmo.size())) return;
  int32_t& slot = WeaponsAmmo[static_cast<size_t>(weaponNumber)];
  // A slot that shows no ammunition (-1) keeps showing none.
  if (slot == -1) return;
  // A negative amount adds nothing. 180 with a pickup of 20 becomes 200, and the weapon in hand is
  // sent that total, not the 20; a weapon in another slot gets no message.
  slot = std::max(0, engine::saturatingAdd(slot, std::max(amountAmmo, 0)));
  if (weaponNumber != currentweapon) return;
  if (engine::GameObject* w = weaponObject(weaponNumber))
    w->broadcastMessage("pickAmmo", slot, engine::MessageOptions::RequireReceiver);
}

void weaponselector::playSwithSound() {
  if (engine::AudioSource* s = myaudioSource.get()) s->PlayOneShot(switchsound, 1);
}

// Checks the count alone. The time between throws is tested by mayThrowGrenade, which a weapon has
// to ask before it starts a throw.
bool weaponselector::takeGrenade() {
  if (grenade <= 0) return false;
  --grenade;
  return true;
}

bool weaponselector::mayThrowGrenade() const {
  // lastGrenade starts at -1000, so the first throw is allowed from the start of the level.
  return grenade > 0 && world().time().time() > lastGrenade + kGrenadeIntervalSeconds;
}

void weaponselector::AutoFireWeaponInHand() {
  if (inventoryOn_ || hideweapons) return;
  if (GunInterfaceHandler* g = weaponInHand()) g->AutoFire();
}

// Works in two halves around a wait: retract the old weapon, then switch it off and draw the new
// one. currentweapon changes only after the wait, so for that half second the ammunition calls
// still act on the old slot.
engine::Routine weaponselector::selectWeapon(int32_t index) {
  // The weapon in hand is put away (at level start it is the one drawn again).
  const int32_t away = hasWeapon(currentweapon) ? currentweapon : previousWeapon;
  if (engine::GameObject* w = weaponObject(away))
    w->broadcastMessage("doRetract", {}, engine::MessageOptions::DontRequireReceiver);
  co_await engine::waitSeconds(kSelectSeconds);
  // The object is looked up again because it may have gone during the wait.
  if (engine::GameObject* w = weaponObject(away)) w->setActive(false);
  // A slot without a weapon falls back to the one just put away, so the player gets that one back.
  if (!hasWeapon(index)) index = away;
  currentweapon = index;
  // Put away meanwhile (a ladder): the hide request's end draws it.
  if (hideweapons) co_return;
  if (engine::GameObject* w = weaponObject(index)) {
    w->setActive(true);
    w->broadcastMessage("doNormal", {}, engine::MessageOptions::DontRequireReceiver);
  }
}

// The slot is fixed when the routine is created, so a swap during the wait does not redirect it.
// currentweapon is left alone, which lets the later draw find the same weapon.
engine::Routine weaponselector::hidecurrentWeapon(int32_t index) {
  if (engine::GameObject* w = weaponObject(index))
    w->broadcastMessage("doRetract", {}, engine::MessageOptions::DontRequireReceiver);
  co_await engine::waitSeconds(kHideSeconds);
  if (engine::GameObject* w = weaponObject(index)) w->setActive(false);
}

// Waits as long as the hide does, so a draw requested after a hide also falls due after it, and
// the weapon ends up switched on.
engine::Routine weaponselector::unhidecurrentWeapon(int32_t index) {
  co_await engine::waitSeconds(kHideSeconds);
  if (engine::GameObject* w = weaponObject(index)) {
    w->setActive(true);
    w->broadcastMessage("doNormal", {}, engine::MessageOptions::DontRequireReceiver);
  }
}

}  // namespace game

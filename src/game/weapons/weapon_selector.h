// weaponselector: the on-foot player's weapon inventory. Holds one weapon object per gun index
// and shows the one in hand, keeps every slot's ammunition reserve and the grenade count, writes
// the HUD's ammunition text and the grenade text, shows the crosshair on behalf of the weapon,
// swaps weapons with a retract-then-draw sequence and carries the inventory overlay.
//
// The slot in hand (`currentweapon`) and the overlay's highlighted column are kept apart: the
// HUD reload button, the ammunition bookkeeping, hiding and unhiding always act on the weapon in
// hand; only closing the overlay changes it (to the picked slot).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "game/state/single_instance.h"

namespace engine {
class AudioClip;
class AudioSource;
class Image;
class RectTransform;
class Text;
}  // namespace engine

namespace game {

class GunInterfaceHandler;
class playercontroller;

class weaponselector final : public engine::Component, public SingleInstance<weaponselector> {
  LC_COMPONENT(weaponselector)

 public:
  /// Grenades at the start of a level.
  static constexpr int32_t kStartingGrenades = 10;
  /// Waits of the routines: put away before drawing, and the hide and unhide steps.
  static constexpr float kSelectSeconds = 0.5f;
  static constexpr float kHideSeconds = 0.15f;
  /// Least game time between two grenade throws.
  static constexpr float kGrenadeIntervalSeconds = 1.0f;

  static void describe(engine::ClassBuilder<weaponselector>& b);
  void onCreate() override;
  void onStart() override;
  void onUpdate() override;

  void showAIM(bool show);
  /// Adds a weapon's starting reserve to the slot in hand (zero-filling an empty reserve list).
  void InitCurrentWeaponAmmo(int32_t amountAmmo);
  /// Sets the reserve of the slot in hand.
  void UpdateCurrentWeaponAmmo(int32_t amountAmmo);
  /// Adds to a slot's reserve; the weapon in hand of that slot gets "pickAmmo" with the total.
  void PickAmmo(int32_t weaponNumber, int32_t amountAmmo);
  void playSwithSound();
  engine::Routine hidecurrentWeapon(int32_t index);
  engine::Routine unhidecurrentWeapon(int32_t index);
  engine::Routine selectWeapon(int32_t index);
  /// The auto-fire event, routed by the gameplay scene's listener to the weapon in hand.
  void AutoFireWeaponInHand();

  /// Takes one grenade when one is left (the count never goes below 0); true when taken.
  bool takeGrenade();
  /// A weapon may start a throw: a grenade left and more than a second since the last throw.
  bool mayThrowGrenade() const;
  /// The weapon interface of the weapon in hand, or nullptr.
  GunInterfaceHandler* weaponInHand() const;
  engine::GameObject* weaponObjectInHand() const;
  /// The reserve of a slot (0 outside the list).
  int32_t reserve(int32_t slot) const;
  /// The HUD text for a clip count and a reserve: empty for a reserve of -1, else "20 / 180".
  static std::string ammoText(int32_t clip, int32_t reserve);

  // ---- read access for tests and the bot ----
  bool inventoryOn() const { return inventoryOn_; }
  int32_t highlightedColumn() const { return column_; }
  int32_t currentrow() const { return currentrow_; }
  int32_t textRebuilds() const { return textRebuilds_; }
  const std::vector<std::vector<int32_t>>& categorieslist() const { return categorieslist_; }

  // ---- designer data and the fields the weapons read and write ----
  std::vector<engine::Ref<engine::Transform>> Weapons;  // one per gun index (may be empty)
  std::vector<bool> HaveWeapons;
  std::vector<int32_t> WeaponsAmmo;  // -1: the slot shows no ammunition text
  int32_t grenade = kStartingGrenades;
  float lastGrenade = -1000;  // game time of the last throw (none yet)
  float selectInterval = 2;
  float nextselect = 2;
  int32_t previousWeapon = 0;
  engine::AudioClip* switchsound = nullptr;
  engine::Ref<engine::AudioSource> myaudioSource;
  bool canswitch = true;
  bool hideweapons = false;
  bool oldhideweapons = false;
  engine::Ref<engine::Text> grenadetext;
  int32_t currentammo = 10;
  engine::Ref<engine::GameObject> AIM;
  engine::Ref<engine::RectTransform> mycanvas;
  engine::AudioClip* uiswitchsound = nullptr;
  engine::AudioClip* uiswitchsound2 = nullptr;
  engine::Ref<engine::AudioSource> myaudio;
  engine::Color selectColor{1, 1, 1, 1};
  engine::Color deselectColor{1, 1, 1, 0.5f};
  engine::Color selectedrowColor{1, 1, 1, 0.75f};
  engine::Vec2 selectedposition{0, 0};
  engine::Vec2 vertical1{0, 120}, vertical2{0, 220};
  engine::Vec2 horizontal1{160, 0}, horizontal2{300, 0};
  std::vector<std::string> weaponsprites;  // one picture per slot
  engine::Ref<engine::GameObject> weaponspriteprefab;
  /// Weapon family of each slot (the overlay's rows); slots past the list are a family each.
  std::vector<int32_t> weaponFamilies;
  int32_t currentweapon = 0;
  int32_t weaponIndex = 0;

 private:
  void rebuildAmmoText();
  void toggleOverlay();
  void overlaySteps();
  void buildCategories();
  void placePicture(engine::Ref<engine::Image>& slot, const engine::Vec2& at,
                    const engine::Color& tint);
  void showPictures(bool shown);
  void setPicture(engine::Ref<engine::Image>& image, int32_t row, int32_t column);
  engine::GameObject* weaponObject(int32_t slot) const;
  void setMovement(bool respondsToInput);
  bool hasWeapon(int32_t slot) const;

  engine::Ref<playercontroller> playercontrol;
  int32_t oldAmmo = -1;
  int32_t oldTotalAmmo = -1;
  bool inventoryOn_ = false;
  bool oldinventoryOn = false;
  int32_t currentrow_ = 0;
  int32_t column_ = 0;  // the overlay's highlighted column (never the slot in hand)
  int32_t hUI1number = 1, hUI2number = 2, vUI1number = 1, vUI2number = 2;
  engine::Ref<engine::Image> vUI1, vUI2, hUI1, hUI2, sUI;
  std::vector<std::vector<int32_t>> categorieslist_;  // rows of slots, each a weapon family
  int32_t textRebuilds_ = 0;
  bool closePending_ = false;  // the overlay closed by a pick: select on the next frame
};

}  // namespace game

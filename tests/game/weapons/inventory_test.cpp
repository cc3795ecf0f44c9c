// The weapon inventory: the select routine's timing, reserves and their limits, the ammunition
// text, grenades, the hide request and the overlay that stays shut without a choice.
#include <gtest/gtest.h>

#include <climits>

#include "weapons_fixture.h"

namespace {

using weapons_test::Probe;
using weapons_test::RigOptions;

// Builds rigs with a few weapon slots and drives the inventory through its calls, the buttons and
// time. Probes in the slots note what the inventory tells a weapon, so drawing and pick-ups can be
// checked without a real one. The tests call buildRig() first; the chosen weapon is in hand only
// once its 0.5 s put-away has passed, which is why several advance 0.6 s before they go on. A
// reserve of -1 marks a slot without ammunition and survives pick-ups.
class Inventory : public weapons_test::WeaponsFixture {};

TEST_F(Inventory, TheChosenSlotIsPutAwayThenDrawnHalfASecondAfterTheFirstFrame) {
  buildRig({.slots = 4, .sniperSlot = -1, .chosenGun = 3});
  Probe& chosen = *slots[3]->getComponent<Probe>();
  for (auto* s : slots) EXPECT_FALSE(s->activeSelf()) << s->name();
  EXPECT_EQ(inventory().currentweapon, 3);
  // 0.45 s and then 0.55 s enclose the moment of drawing at 0.5 s.
  advance(0.45f);
  EXPECT_FALSE(slots[3]->activeSelf()) << "drawn only after the 0.5 s put-away";
  advance(0.1f);
  EXPECT_TRUE(slots[3]->activeSelf());
  EXPECT_EQ(chosen.normals, 1);
  for (int i : {0, 1, 2}) EXPECT_FALSE(slots[i]->activeSelf());
}

TEST_F(Inventory, AGunWithoutAHandHeldWeaponFallsBackToTheFirstSlotThatHasOne) {
  // Five slots are numbered 0 to 4, so gun 7 points past them; slot 0 is used and a message is
  // logged.
  buildRig({.slots = 5, .sniperSlot = 4, .chosenGun = 7});
  EXPECT_EQ(inventory().currentweapon, 0);
  EXPECT_TRUE(capture->containsFragment("gun 7 has no hand-held weapon"));
}

TEST_F(Inventory, ReservesAddUpSaturateAndNeverGoBelowZero) {
  buildRig({.slots = 3, .sniperSlot = -1, .chosenGun = 1, .weaponsAmmo = {-1, 0, 50}});
  game::weaponselector& inv = inventory();
  EXPECT_EQ(inv.WeaponsAmmo, (std::vector<int32_t>{-1, 0, 50})) << "designer values are kept";
  inv.InitCurrentWeaponAmmo(200);
  inv.InitCurrentWeaponAmmo(200);
  EXPECT_EQ(inv.reserve(1), 400);
  // 400 + INT_MAX would overflow, so the sum is held at the largest value instead of wrapping
  // round.
  inv.InitCurrentWeaponAmmo(INT_MAX);
  EXPECT_EQ(inv.reserve(1), INT_MAX) << "saturates";
  inv.PickAmmo(2, INT_MAX);
  EXPECT_EQ(inv.reserve(2), INT_MAX) << "saturates";
  inv.PickAmmo(2, -1000);
  EXPECT_EQ(inv.reserve(2), INT_MAX) << "a negative pick-up takes nothing";
  // Unlike the two calls above, this one sets the reserve rather than adding to it, and a negative
  // value becomes 0.
  inv.UpdateCurrentWeaponAmmo(-5);
  EXPECT_EQ(inv.reserve(1), 0);
  inv.PickAmmo(0, 30);
  EXPECT_EQ(inv.reserve(0), -1) << "a slot without ammunition text keeps showing none";
  inv.PickAmmo(9, 30);  // no such slot: nothing
}

TEST_F(Inventory, APickUpForTheSlotInHandHandsTheWeaponItsNewReserve) {
  buildRig({.slots = 3, .sniperSlot = -1, .chosenGun = 1});
  advance(0.6f);
  Probe& inHand = *slots[1]->getComponent<Probe>();
  Probe& other = *slots[2]->getComponent<Probe>();
  inventory().PickAmmo(2, 30);
  EXPECT_TRUE(other.picked.empty()) << "another slot's reserve rises silently";
  EXPECT_EQ(inventory().reserve(2), 30);
  inventory().PickAmmo(1, 25);
  EXPECT_EQ(inHand.picked, (std::vector<int32_t>{25}));
}

TEST_F(Inventory, TheAmmunitionTextIsRebuiltOnlyWhenTheClipOrTheReserveChanges) {
  buildRig({.slots = 2, .sniperSlot = -1, .chosenGun = 1, .weaponsAmmo = {-1, 180}});
  game::weaponselector& inv = inventory();
  inv.currentammo = 20;
  frames(1);
  EXPECT_EQ(level->ammo, "20 / 180");
  // Serves as the base for the last count: the shot and the reload step add one rebuild each, and
  // idle frames none.
  const int rebuilt = inv.textRebuilds();
  frames(3);
  EXPECT_EQ(inv.textRebuilds(), rebuilt) << "nothing changed";
  inv.currentammo = 19;  // a shot
  frames(1);
  EXPECT_EQ(level->ammo, "19 / 180");
  inv.UpdateCurrentWeaponAmmo(170);  // a reload step
  frames(1);
  EXPECT_EQ(level->ammo, "19 / 170");
  EXPECT_EQ(inv.textRebuilds(), rebuilt + 2);
  EXPECT_EQ(game::weaponselector::ammoText(5, -1), "") << "a reserve of -1 shows nothing";
}

TEST_F(Inventory, ASlotWithoutAmmunitionShowsNoText) {
  buildRig({.slots = 2, .sniperSlot = -1, .chosenGun = 0, .weaponsAmmo = {-1, 50}});
  frames(1);
  EXPECT_EQ(level->ammo, "");
  inventory().InitCurrentWeaponAmmo(0);  // a weapon without a reserve of its own
  EXPECT_EQ(inventory().reserve(0), -1);
}

TEST_F(Inventory, GrenadesAreTakenOneAtATimeAndTheCountStopsAtZero) {
  buildRig({.slots = 1, .sniperSlot = -1, .chosenGun = 0});
  game::weaponselector& inv = inventory();
  EXPECT_EQ(inv.grenade, 10);
  // With one left, the first take empties the count and the second is refused instead of taking it
  // to -1.
  inv.grenade = 1;
  EXPECT_TRUE(inv.takeGrenade());
  EXPECT_FALSE(inv.takeGrenade());
  EXPECT_EQ(inv.grenade, 0);
  EXPECT_FALSE(inv.mayThrowGrenade());
}

TEST_F(Inventory, TheOverlayStaysShutWithoutAnotherBoughtWeapon) {
  buildRig({.slots = 3, .sniperSlot = -1, .chosenGun = 1});
  advance(0.6f);
  EXPECT_EQ(inventory().categorieslist().size(), 1u) << "the gun in hand only (the others "
                                                        "cost coins and are not bought)";
  hold("Inventory", true);
  frames(2);
  EXPECT_FALSE(inventory().inventoryOn());
  EXPECT_TRUE(slots[1]->activeSelf());
}

TEST_F(Inventory, TheOverlayBrowsesBoughtWeaponsAndThePickIsDrawn) {
  // Set before buildRig(), so that slots 1 and 2 already count as bought when the rows are put
  // together.
  for (auto& g : guns) g->GunPrice = 0;  // every gun is free, so bought
  buildRig({.slots = 3, .sniperSlot = -1, .chosenGun = 0, .families = {0, 0, 1}});
  advance(0.6f);
  inventory().nextselect = 0;
  // Rebuilt rows: family 0 holds slots 0 and 1, family 1 slot 2.
  ASSERT_EQ(inventory().categorieslist().size(), 2u);
  hold("Inventory", true);
  frames(1);
  hold("Inventory", false);
  ASSERT_TRUE(inventory().inventoryOn());
  advance(0.3f);
  EXPECT_FALSE(slots[0]->activeSelf()) << "the weapon in hand is put away while browsing";
  EXPECT_FALSE(body().respondstoInput) << "the player stands still";
  EXPECT_EQ(inventory().currentweapon, 0) << "the slot in hand does not follow the highlight";
  // Held for a single frame, the axis moves the highlight one column, from 0 to 1.
  axis("Vertical", -1);  // the next column of the first row
  frames(1);
  axis("Vertical", 0);
  EXPECT_EQ(inventory().highlightedColumn(), 1);
  EXPECT_EQ(inventory().weaponIndex, 1);
  EXPECT_EQ(inventory().currentweapon, 0);
  // Fire1 confirms the highlight. The change then goes through the same 0.5 s put-away as at the
  // start, which the 0.7 s below covers.
  hold("Fire1", true);
  frames(1);
  hold("Fire1", false);
  EXPECT_FALSE(inventory().inventoryOn());
  advance(0.7f);
  EXPECT_TRUE(slots[1]->activeSelf());
  EXPECT_EQ(inventory().currentweapon, 1);
  EXPECT_TRUE(body().respondstoInput);
}

}  // namespace

/*
 * Adds each of the menu's classes and the time reward class to the registry it is given; a class
 * that content files should be able to use needs its own line here.
 */
#include "game/menu/register_menu.h"

#include "engine/reflect/class_builder.h"
#include "game/menu/gun_slider.h"
#include "game/menu/main_menu.h"
#include "game/menu/menu_music.h"
#include "game/menu/settings_panel.h"
#include "game/state/daily_time_reward.h"

namespace game {

void registerMenuClasses(engine::ClassRegistry& r) {
  r.add<DailyTimeReward>();
  r.add<MainMenuController>();
  r.add<MainMenuSliderHandler>();
  r.add<GunScalingInUI>();
  r.add<GunStripSlot>();
  r.add<GunStripModel>();
  r.add<GunUISlider>();
  r.add<GunUiSliderUpdate>();
  r.add<SelectionCamMovemoment>();
  r.add<SettingStepper>();
  r.add<KeyBindingsView>();
  r.add<MenuMusic>();
}

}  // namespace game

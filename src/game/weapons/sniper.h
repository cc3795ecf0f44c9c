// sniper: a bolt-action rifle, the first firearm of the shared design (game/weapons/firearm.h).
// After each shot but the last of a clip it works the bolt (ejecting a casing); it reloads in two
// halves (magazine out, refill, magazine in) and ends the reload with the bolt action.
#pragma once

#include "game/weapons/firearm.h"

namespace game {

class sniper final : public Firearm {
  LC_COMPONENT(sniper)

 public:
  static void describe(engine::ClassBuilder<sniper>& b);

 protected:
  void fire() override;
  void reload() override;

 private:
  engine::Routine setfire();
  engine::Routine setreload();
};

}  // namespace game

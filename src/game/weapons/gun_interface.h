// GunInterfaceHandler: what every hand-held weapon offers the rest of the game (the HUD's
// reload button reaches the weapon in hand through it), and the lookup of it on a weapon object.
#pragma once

namespace engine {
class GameObject;
}

namespace game {

class GunInterfaceHandler {
 public:
  /// Reloads on request (nothing when the clip is full or the reserve is empty).
  virtual void Reload() = 0;
  /// Makes the weapon ready.
  virtual void doNormal() = 0;
  /// The auto-fire event reached the weapon in hand (firearms fire; others ignore it).
  virtual void AutoFire() {}

 protected:
  ~GunInterfaceHandler() = default;
};

/// The weapon interface of a component on `weapon` itself (not its children), or nullptr.
GunInterfaceHandler* findGunInterface(const engine::GameObject& weapon);

}  // namespace game

// MenuMusic: starts the menu's music loop a moment after the menu is shown. A synthesised clip's
// samples are made when a source first gets it, which would hold up the menu's first frame; here
// they are made a few frames later.
#pragma once

#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace engine {
class AudioClip;
class AudioSource;
}  // namespace engine

namespace game {

class MenuMusic final : public engine::Component {
  LC_COMPONENT(MenuMusic)

 public:
  static void describe(engine::ClassBuilder<MenuMusic>& b);
  void onStart() override { startRoutine(StartLater()); }

  engine::AudioClip* clip = nullptr;
  engine::Ref<engine::AudioSource> source;
  float delaySeconds = 0.3f;  // real seconds after the menu's first frame

 private:
  engine::Routine StartLater();
};

}  // namespace game

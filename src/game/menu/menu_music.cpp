/*
 * Waits delaySeconds of real time in a routine, then gives the source the clip and plays it
 * looped; with no source or no clip it ends without a sound.
 */
#include "game/menu/menu_music.h"

#include "engine/audio/audio.h"
#include "engine/reflect/class_builder.h"

namespace game {

LC_DEFINE_CLASS(MenuMusic)

void MenuMusic::describe(engine::ClassBuilder<MenuMusic>& b) {
  b.field("clip", &MenuMusic::clip)
      .field("source", &MenuMusic::source)
      .field("delaySeconds", &MenuMusic::delaySeconds)
      .range(0, 60);
}

engine::Routine MenuMusic::StartLater() {
  co_await engine::waitRealSeconds(delaySeconds);
  engine::AudioSource* s = source.get();
  if (!s || !clip) co_return;
  s->setClip(clip);
  s->loop = true;
  s->Play();
}

}  // namespace game

/*
 * Holds the numeric settings to their ranges on both sides: a value is clamped before it is stored
 * and again when it is read. The setters only store, so a new volume or graphics level reaches the
 * world when apply() is called. The look settings are not part of apply() and are had only through
 * their getters.
 */
#include "game/state/player_settings.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/settings/settings_store.h"
#include "game/state/player_prefs.h"

namespace game {

float PlayerSettings::readFloat(const char* key, float lo, float hi) const {
  const float v = world_.settings().getFloat(key, 1.0f);
  // The finite test comes first because std::clamp passes a NaN through unchanged. For the
  // sensitivity, 9 reads as 5 and 0.01 as 0.1, while NaN or infinity reads as 1.
  return std::isfinite(v) ? std::clamp(v, lo, hi) : 1.0f;
}

void PlayerSettings::writeFloat(const char* key, float value, float lo, float hi) const {
  world_.settings().setFloat(key, std::isfinite(value) ? std::clamp(value, lo, hi) : 1.0f);
}

float PlayerSettings::lookSensitivity() const {
  return readFloat(kLookSensitivity, kMinSensitivity, kMaxSensitivity);
}
void PlayerSettings::setLookSensitivity(float value) const {
  writeFloat(kLookSensitivity, value, kMinSensitivity, kMaxSensitivity);
}

// Only a stored 1 reads as inverted, because the default handed to GetBool is false.
bool PlayerSettings::invertLook() const {
  return PlayerPrefsHandler(world_).GetBool(kInvertLook, false);
}
void PlayerSettings::setInvertLook(bool on) const {
  PlayerPrefsHandler(world_).SetBool(kInvertLook, on);
}

float PlayerSettings::musicVolume() const { return readFloat(kMusicVolume, 0, 1); }
void PlayerSettings::setMusicVolume(float value) const { writeFloat(kMusicVolume, value, 0, 1); }
float PlayerSettings::effectsVolume() const { return readFloat(kEffectsVolume, 0, 1); }
void PlayerSettings::setEffectsVolume(float value) const {
  writeFloat(kEffectsVolume, value, 0, 1);
}

int32_t PlayerSettings::graphicsQuality() const {
  // A stored 7 reads as 1 and a stored -3 as 0.
  return std::clamp(world_.settings().getInt(kGraphicsQuality, kHighGraphics), kLowGraphics,
                    kHighGraphics);
}
void PlayerSettings::setGraphicsQuality(int32_t level) const {
  world_.settings().setInt(kGraphicsQuality, std::clamp(level, kLowGraphics, kHighGraphics));
}

void PlayerSettings::apply() const {
  engine::AudioSystem& audio = engine::AudioSystem::of(world_);
  audio.setChannelVolume(engine::AudioChannel::Music, musicVolume());
  audio.setChannelVolume(engine::AudioChannel::Effects, effectsVolume());
  // Assigns a whole preset over the world's quality, so single values changed there earlier are
  // replaced too.
  engine::RenderQuality::of(world_) = graphicsQuality() == kLowGraphics
                                          ? engine::RenderQuality::low()
                                          : engine::RenderQuality::high();
}

}  // namespace game

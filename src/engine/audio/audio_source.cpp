// AudioSource and AudioListener: the playing state of the logical model and its registration
// with the world's audio system.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world_internal.h"

// Keeps the playing state of a source, its main clip plus overlapping one-shots, as positions in
// seconds that move with frame time and not with the sound output. Enabling registers the source
// with the world's AudioSystem, which calls advance once per unfrozen frame and reads the state to
// build its voice requests. Play and PlayOneShot hold the sample data themselves and take a new
// voice id for each start. Listeners only register and unregister.
LC_ENUM_NAMES(engine::AudioChannel, {"Effects", 0}, {"Music", 1})

namespace engine {

LC_DEFINE_CLASS(AudioSource)
LC_DEFINE_CLASS(AudioListener)

namespace {
// Accumulated frame times land a rounding error short of a clip's end; a clip counts as done
// within this much (well under one sample at 48 kHz).
constexpr double kEndTolerance = 1e-5;
}  // namespace

void AudioSource::describe(ClassBuilder<AudioSource>& b) {
  b.field("clip", &AudioSource::clip)
      .field("loop", &AudioSource::loop)
      .field("volume", &AudioSource::volume)
      .range(0, 1)
      .field("pitch", &AudioSource::pitch)
      .range(0, 10)
      .field("playOnAwake", &AudioSource::playOnAwake)
      .field("mute", &AudioSource::mute)
      .field("spatialBlend", &AudioSource::spatialBlend)
      .range(0, 1)
      .field("minDistance", &AudioSource::minDistance)
      .atLeast(0)
      .field("maxDistance", &AudioSource::maxDistance)
      .positive()
      .field("channel", &AudioSource::channel)
      .method("Play", &AudioSource::Play)
      .method("Stop", &AudioSource::Stop)
      .method("Pause", &AudioSource::Pause)
      .method("UnPause", &AudioSource::UnPause);
}

// Prepares the clip now, so that the first Play need not wait for it to be read.
void AudioSource::onCreate() {
  if (clip) AudioSystem::of(world()).prepare(clip);
}

void AudioSource::onEnable() {
  AudioSystem::of(world()).addSource(*this);
  // playOnAwake counts for the first enable only. Since disabling stops everything, a source
  // enabled again stays silent until Play is called.
  if (awoken_) return;
  awoken_ = true;
  if (playOnAwake && clip) Play();
}

void AudioSource::onDisable() {
  Stop();
  // Looked up rather than fetched with of(), which would create a new system if there is none.
  if (AudioSystem* system = world().findService<AudioSystem>()) system->removeSource(*this);
}

uint64_t AudioSource::startFrame() const {
  // Started inside a frame: that frame's own time has already passed, so advancing starts with
  // the next frame. Started between frames: the next frame advances it.
  return WorldInternal::inFrame(world()) ? world().time().frameCount() : 0;
}

// Restarts the clip from 0 even when it is already playing; one-shots carry on, and are resumed if
// they were paused.
void AudioSource::Play() {
  if (!clip) return;
  AudioSystem& system = AudioSystem::of(world());
  system.prepare(clip);
  if (!isActiveAndEnabled()) {
    world().log().warning(fmt::format("audio: cannot play an AudioSource on '{}': it is not active",
                                      gameObject().path()));
    return;
  }
  system.addSource(*this);
  paused_ = false;
  position_ = 0;
  playingData_ = clip->data();
  // advance takes a remainder by the clip's length, so a clip without samples must never count as
  // playing.
  playing_ = playingData_ && !playingData_->samples.empty();
  if (!playing_) {
    playingData_.reset();
    return;
  }
  playFrame_ = startFrame();
  voice_ = system.newVoiceId();
}

// Adds a shot beside the main clip and any earlier shots. It does not lift a pause: on a paused
// source the shot waits for UnPause or Play.
void AudioSource::PlayOneShot(AudioClip* shot, float volumeScale) {
  if (!shot) {
    world().log().warning(
        fmt::format("audio: PlayOneShot on '{}' was given no clip", gameObject().path()));
    return;
  }
  AudioSystem& system = AudioSystem::of(world());
  system.prepare(shot);
  if (!isActiveAndEnabled()) {
    world().log().warning(
        fmt::format("audio: cannot play a one-shot on '{}': the AudioSource is not active",
                    gameObject().path()));
    return;
  }
  std::shared_ptr<const ClipData> data = shot->data();
  if (!data || data->samples.empty()) return;
  system.addSource(*this);
  oneShots_.push_back(
      {std::move(data), std::max(volumeScale, 0.0f), 0, startFrame(), system.newVoiceId()});
}

void AudioSource::Stop() {
  playing_ = false;
  paused_ = false;
  position_ = 0;
  playingData_.reset();
  voice_ = 0;
  oneShots_.clear();
}

// Does nothing on an idle source, so a stray Pause cannot hold back a later one-shot.
void AudioSource::Pause() {
  if (playing_ || !oneShots_.empty()) paused_ = true;
}

void AudioSource::UnPause() { paused_ = false; }

bool AudioSource::isPlaying() const { return !paused_ && (playing_ || !oneShots_.empty()); }

// Ends the main sound without starting the new clip; running one-shots are left alone. Setting the
// same clip again changes nothing.
void AudioSource::setClip(AudioClip* newClip) {
  if (newClip == clip) return;
  clip = newClip;
  playing_ = false;
  position_ = 0;
  playingData_.reset();
  voice_ = 0;
  if (clip) AudioSystem::of(world()).prepare(clip);
}

void AudioSource::advance(float seconds, uint64_t frame) {
  if (paused_) return;
  // Pitch scales the speed through the clip: 0.02 s at pitch 2 moves 0.04 s. A negative pitch
  // counts as 0 and stands still.
  const double step = static_cast<double>(seconds) * std::max(pitch, 0.0f);
  if (playing_ && playFrame_ != frame) {
    position_ += step;
    const double length = playingData_->length();
    if (position_ >= length - kEndTolerance) {
      if (loop) {
        // Keeps the overshoot so that loops stay in time: 1.03 s in a 1 s clip goes on at 0.03. A
        // position just short of the end, such as 0.999995, is left unchanged by fmod, and the
        // next line takes it to 0.
        position_ = std::fmod(position_, length);
        if (position_ >= length - kEndTolerance) position_ = 0;
      } else {
        playing_ = false;
        position_ = 0;
        playingData_.reset();
        voice_ = 0;
      }
    }
  }
  for (Shot& s : oneShots_)
    if (s.startFrame != frame) s.position += step;
  // Shots never loop; removing one also lets go of its hold on the sample data.
  std::erase_if(oneShots_, [](const Shot& s) {
    return s.position >= static_cast<double>(s.data->length()) - kEndTolerance;
  });
}

// ---- AudioListener ---------------------------------------------------------------------------

void AudioListener::describe(ClassBuilder<AudioListener>&) {}

void AudioListener::onEnable() { AudioSystem::of(world()).addListener(*this); }

void AudioListener::onDisable() {
  if (AudioSystem* system = world().findService<AudioSystem>()) system->removeListener(*this);
}

}  // namespace engine

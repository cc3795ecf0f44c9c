// AudioSystem: advances the logical model once per frame and tells the output what to play.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

#include "engine/audio/audio.h"
#include "engine/audio/audio_backend.h"
#include "engine/content/content_library.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/transform.h"

namespace engine {

AudioSystem& AudioSystem::of(World& world) {
  if (AudioSystem* s = world.findService<AudioSystem>()) return *s;
  return create(world, AudioOptions{});
}

AudioSystem& AudioSystem::create(World& world, AudioOptions options) {
  if (AudioSystem* s = world.findService<AudioSystem>()) {
    world.log().warning("audio: the audio system already exists; the new options are ignored");
    return *s;
  }
  auto system = std::make_shared<AudioSystem>(world, std::move(options));
  world.setService(system);
  return *system;
}

AudioSystem::AudioSystem(World& world, AudioOptions options) : world_(world) {
  sources_.reserve(256);  // the sources of a level: one shown in play registers without growing
  if (options.openInBackground && options.mode != AudioDeviceMode::None) {
    Log& log = world.log();  // outlives the world, and so this system and its opening thread
    opening_ = std::async(std::launch::async, [options = std::move(options), &log] {
      return AudioBackend::open(options, log);
    });
  } else {
    backend_ = AudioBackend::open(options, world.log());
  }
  world.addSubsystem(*this);
}

// The world destroys every object (so every source and listener unregisters) before its
// services, and still holds its subsystem list while services go. An output still opening is
// waited for and closed with the system.
AudioSystem::~AudioSystem() {
  takeUpOutput(true);
  world_.removeSubsystem(*this);
}

void AudioSystem::takeUpOutput(bool wait) {
  if (!opening_.valid()) return;
  if (!wait && opening_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  backend_ = opening_.get();
  // A hold of the background that came while it opened applies to the device now.
  if (backend_ && held(AudioHold::Background)) backend_->pauseDevice(true);
}

void AudioSystem::waitForOutput() { takeUpOutput(true); }

void AudioSystem::setVolume(float volume) { volume_ = std::clamp(volume, 0.0f, 1.0f); }

void AudioSystem::setChannelVolume(AudioChannel channel, float volume) {
  const auto i = static_cast<size_t>(channel);
  if (i < std::size(channelVolumes_))
    channelVolumes_[i] = std::isnan(volume) ? 1.0f : std::clamp(volume, 0.0f, 1.0f);
}

float AudioSystem::channelVolume(AudioChannel channel) const {
  const auto i = static_cast<size_t>(channel);
  return i < std::size(channelVolumes_) ? channelVolumes_[i] : 1.0f;
}

AudioListener* AudioSystem::listener() const {
  return listeners_.empty() ? nullptr : listeners_.back();
}

bool AudioSystem::prepare(AudioClip* clip) { return clip && clip->prepare(world_); }

AudioOutput AudioSystem::output() const {
  return backend_ ? backend_->output() : AudioOutput::None;
}

int AudioSystem::voiceCount() const { return backend_ ? backend_->voiceCount() : 0; }

int AudioSystem::voicesInUse() const { return backend_ ? backend_->voicesInUse() : 0; }

bool AudioSystem::renderLoopback(std::span<float> out) { return backend_ && backend_->render(out); }

void AudioSystem::addSource(AudioSource& source) {
  if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end())
    sources_.push_back(&source);
}

void AudioSystem::removeSource(AudioSource& source) { std::erase(sources_, &source); }

void AudioSystem::addListener(AudioListener& listener) {
  removeListener(listener);
  listeners_.push_back(&listener);
}

void AudioSystem::removeListener(AudioListener& listener) { std::erase(listeners_, &listener); }

void AudioSystem::setHeld(AudioHold reason, bool held) {
  const uint8_t bit = static_cast<uint8_t>(reason);
  const uint8_t before = holds_;
  holds_ = static_cast<uint8_t>(held ? holds_ | bit : holds_ & ~bit);
  if (holds_ == before) return;
  driveOutput();
  if (backend_ && reason == AudioHold::Background) backend_->pauseDevice(held);
}

size_t AudioSystem::releaseIdleBuffers() { return backend_ ? backend_->releaseIdleBuffers() : 0; }

void AudioSystem::appEvent(World& world, AppEvent event) {
  switch (event) {
    case AppEvent::WillEnterBackground:
    case AppEvent::DidEnterBackground: setHeld(AudioHold::Background, true); return;
    case AppEvent::DidEnterForeground: setHeld(AudioHold::Background, false); return;
    case AppEvent::LowMemory: {
      const size_t bytes = releaseIdleBuffers();
      world.log().info(fmt::format(
          "audio: low memory: freed {} KiB of sound buffers no voice was playing; the clips "
          "stay decoded (their lengths time the game)",
          (bytes + 1023) / 1024));
      return;
    }
    default: return;
  }
}

void AudioSystem::prepareLoadedClips(World& world) {
  // Once per scene load: a clip first played in play (a hit's cry) would otherwise be read or
  // synthesised in the frame it first sounds. Every clip the content loaded so far, which holds
  // those the new scene and its templates refer to.
  // The clips are read side by side (AudioClip::prepareAll): a scene's first load brings dozens.
  ContentLibrary* library = world.findService<ContentLibrary>();
  if (!library) return;
  std::vector<AudioClip*> clips;
  for (const std::string& path : library->loadedAssets())
    if (auto* clip = dynamic_cast<AudioClip*>(library->asset(path)); clip && !clip->prepared())
      clips.push_back(clip);
  AudioClip::prepareAll(clips, library->root(), world.log());
}

void AudioSystem::lateFrame(World& world) {
  if (clipPreparation_.due(world.scenes().loadCount())) prepareLoadedClips(world);
  if (!frozen()) {
    const float dt = world.time().deltaTime();
    const uint64_t frame = world.time().frameCount();
    for (AudioSource* s : sources_) s->advance(dt, frame);
  }
  driveOutput();
}

void AudioSystem::driveOutput() {
  takeUpOutput(false);
  if (!backend_) return;
  Vec3 listenerPos{0, 0, 0};
  Quat listenerRot{1, 0, 0, 0};
  if (const AudioListener* l = listener()) {
    listenerPos = l->transform().position();
    listenerRot = l->transform().rotation();
  }
  const float timeScale = world_.time().timeScale();
  std::vector<VoiceRequest> requests;
  for (const AudioSource* s : sources_) {
    if (s->paused_ || s->mute || (!s->playing_ && s->oneShots_.empty())) continue;
    const float volume = std::clamp(s->volume, 0.0f, 1.0f) * channelVolume(s->channel);
    const Spatial sp = spatialize(listenerPos, listenerRot, s->transform().position(),
                                  s->spatialBlend, s->minDistance, s->maxDistance);
    const float pitch = std::max(s->pitch, 0.0f) * timeScale;
    if (s->playing_)
      requests.push_back({s->voice_, s->playingData_, static_cast<float>(s->position_), s->loop,
                          volume * sp.gain, pitch, sp.position});
    for (const AudioSource::Shot& shot : s->oneShots_)
      requests.push_back({shot.voice, shot.data, static_cast<float>(shot.position), false,
                          volume * shot.volumeScale * sp.gain, pitch, sp.position});
  }
  backend_->update(requests, volume_, frozen());
}

}  // namespace engine

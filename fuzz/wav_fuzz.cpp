// Fuzzes the WAV decoder that sound files of the content go through (engine::decodeWav).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/audio/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::ClipData clip;
  std::string error;
  if (engine::decodeWav(std::span<const uint8_t>(data, size), clip, error)) (void)clip.length();
  return 0;
}

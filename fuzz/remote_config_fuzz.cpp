// Fuzzes the remote configuration's parser: the document fetched over the network or kept in
// the data folder, read into integers by key within its limits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ads/remote_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> problems;
  std::string error;
  const engine::RemoteConfigLimits limits;
  if (auto values = engine::parseRemoteConfig(text, limits, problems, error)) {
    if (values->size() > limits.maxKeys) __builtin_trap();
    for (const auto& [key, value] : *values)
      if (key.size() > limits.maxKeyBytes) __builtin_trap();
  }
  return 0;
}

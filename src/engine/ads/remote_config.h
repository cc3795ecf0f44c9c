// The remote configuration: integers by key (the ad networks' order), answered from the last
// document fetched over HTTP(S) when an address is configured, else from the copy kept in the
// data folder, else from the caller's defaults. A fetched document that parses replaces the
// copy (written whole or not at all), so a later run without a network keeps the last order.
//
//   engine::RemoteConfig& rc = engine::RemoteConfig::of(world);
//   rc.start(dataFolder, url);                        // once; reads the copy, starts the fetch
//   co_await engine::waitUntil([&] { return rc.poll(); });
//   int32_t first = rc.getInt("AdPriority0", 0);
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/http.h"

namespace engine {

/// Limits of a configuration document.
struct RemoteConfigLimits {
  size_t maxBytes = 64u << 10;
  int maxDepth = 2;  // one object of numbers (a nested value is reported, not read)
  size_t maxKeys = 256;
  size_t maxKeyBytes = 128;
};

/// The integers of a document {"key": whole number, ...}. A value that is not a whole 32-bit
/// number, an over-long key or a key past the count is skipped with a line in `problems`
/// (naming the key). Nullopt with `error` set when the text is not such an object at all.
[[nodiscard]] std::optional<std::map<std::string, int32_t, std::less<>>> parseRemoteConfig(
    std::string_view text, const RemoteConfigLimits& limits, std::vector<std::string>& problems,
    std::string& error);

class RemoteConfig {
 public:
  static RemoteConfig& of(World& world) { return world.service<RemoteConfig>(); }
  /// The copy of the last fetched document, in the data folder.
  static constexpr const char* kFileName = "RemoteConfig.json";
  enum class Source { Defaults, SavedCopy, Network };

  /// Reads the saved copy from `dataFolder` (if any) and, when `url` is an http(s) address,
  /// starts one fetch. Later calls do nothing: the configuration is read once per run.
  void start(World& world, const std::filesystem::path& dataFolder, std::string_view url,
             HttpLimits limits = {64u << 10, 10, 3});
  /// True once the answer is settled (no fetch, or the fetch finished); applies the fetched
  /// document the first time it sees it finished. Call once per frame while waiting.
  bool poll();
  int32_t getInt(std::string_view key, int32_t defaultValue) const;
  Source source() const { return source_; }
  bool started() const { return started_; }

 private:
  void apply(World& world, std::string_view text, std::string_view from, Source source);

  World* world_ = nullptr;
  bool started_ = false;
  std::filesystem::path file_;
  HttpTransfer transfer_;
  bool fetching_ = false;
  std::string url_;
  Source source_ = Source::Defaults;
  std::map<std::string, int32_t, std::less<>> values_;
};

}  // namespace engine

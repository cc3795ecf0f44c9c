/*
 * Answers integers by key from a document read from disk first and then replaced by one fetched
 * over HTTP. start() applies the saved copy and begins the fetch; poll() applies the fetched
 * document once and writes it back to disk. Both go through apply(), which replaces the values
 * whole or leaves them untouched.
 */
#include "engine/ads/remote_config.h"

#include <fmt/format.h>

#include "engine/core/files.h"
#include "engine/core/json_text.h"

namespace engine {

// `error` explains a rejected document; `problems` lists entries skipped in an accepted one.
std::optional<std::map<std::string, int32_t, std::less<>>> parseRemoteConfig(
    std::string_view text, const RemoteConfigLimits& limits, std::vector<std::string>& problems,
    std::string& error) {
  std::optional<nlohmann::json> doc =
      parseJsonText(text, JsonLimits{limits.maxBytes, limits.maxDepth}, error);
  if (!doc) return std::nullopt;
  if (!doc->is_object()) {
    error = "is not an object of keys and whole numbers";
    return std::nullopt;
  }
  std::map<std::string, int32_t, std::less<>> out;
  for (const auto& [key, value] : doc->items()) {
    if (key.size() > limits.maxKeyBytes) {
      problems.push_back(
          fmt::format("a key of {} bytes is longer than {} bytes", key.size(), limits.maxKeyBytes));
      continue;
    }
    // Counts accepted keys, not skipped ones. The JSON library iterates an object in sorted key
    // order, so the keys kept are the first by name, not by place in the text. Breaking off gives
    // one message for all the rest.
    if (out.size() >= limits.maxKeys) {
      problems.push_back(
          fmt::format("more than {} keys; \"{}\" and the rest are ignored", limits.maxKeys, key));
      break;
    }
    // The range is checked at 64 bits before narrowing: 4294967297 would otherwise turn into 1.
    // Unsigned values are compared as unsigned, since 18446744073709551615 read as signed would be
    // -1 and pass. 3.0 is a floating-point value and is refused.
    const bool whole = value.is_number_integer() &&
                       (value.is_number_unsigned() ? value.get<uint64_t>() <= INT32_MAX
                                                   : value.get<int64_t>() >= INT32_MIN &&
                                                         value.get<int64_t>() <= INT32_MAX);
    if (!whole) {
      problems.push_back(fmt::format("\"{}\": expected a whole number from {} to {}, found {}", key,
                                     INT32_MIN, INT32_MAX, describeJsonValue(value)));
      continue;
    }
    out[key] = value.get<int32_t>();
  }
  return out;
}

void RemoteConfig::start(World& world, const std::filesystem::path& dataFolder,
                         std::string_view url, HttpLimits limits) {
  if (started_) return;
  started_ = true;
  world_ = &world;
  if (!dataFolder.empty()) {
    // Set even when no copy exists yet, because poll() writes the fetched document there.
    file_ = dataFolder / kFileName;
    std::string error;
    std::error_code ec;
    if (std::filesystem::exists(file_, ec)) {
      if (std::optional<std::string> text = readFileBytes(file_, limits.maxBytes, error))
        apply(world, *text, file_.string(), Source::SavedCopy);
      else
        world.log().error(fmt::format("remote configuration: {}: {}", file_.string(), error));
    }
  }
  if (url.empty()) return;
  if (!isHttpUrl(url)) {
    world.log().error(
        fmt::format("remote configuration: \"{}\" is not an http or https address", url));
    return;
  }
  url_ = std::string(url);
  transfer_ = Http::of(world).get({url_, limits});
  fetching_ = true;
}

bool RemoteConfig::poll() {
  if (!fetching_) return true;
  if (!transfer_.done()) return false;
  // Cleared before the answer is handled, so later polls return true at once and the document is
  // applied one time.
  fetching_ = false;
  const HttpResponse& r = transfer_.response();
  World& world = *world_;
  if (!r.ok() || r.status < 200 || r.status >= 300) {
    world.log().warning(fmt::format(
        "remote configuration: {}: {}; {}", url_,
        r.ok() ? fmt::format("status {}", r.status) : r.error,
        source_ == Source::SavedCopy ? "the saved copy answers" : "the defaults answer"));
    return true;
  }
  // Copied because `r` refers into transfer_, which the next line replaces; `r` must not be used
  // after that.
  const std::string body = r.body;
  transfer_ = {};
  apply(world, body, url_, Source::Network);
  // The source is Network just when apply() accepted the document, so a body that does not parse
  // cannot overwrite a good copy.
  if (source_ == Source::Network && !file_.empty()) {
    std::string error;
    if (!writeFileAtomically(file_, body, error))
      world.log().warning(
          fmt::format("remote configuration: cannot keep a copy in {}: {}", file_.string(), error));
  }
  return true;
}

void RemoteConfig::apply(World& world, std::string_view text, std::string_view from,
                         Source source) {
  std::vector<std::string> problems;
  std::string error;
  auto values = parseRemoteConfig(text, RemoteConfigLimits{}, problems, error);
  for (const std::string& p : problems)
    world.log().error(fmt::format("remote configuration: {}: {}", from, p));
  if (!values) {
    world.log().error(fmt::format("remote configuration: {}: {}; ignored", from, error));
    return;
  }
  // Nothing is merged: with {"a":1,"b":2} saved and {"a":3} fetched, "b" falls back to the
  // caller's default.
  values_ = std::move(*values);
  source_ = source;
}

int32_t RemoteConfig::getInt(std::string_view key, int32_t defaultValue) const {
  const auto it = values_.find(key);
  return it == values_.end() ? defaultValue : it->second;
}

}  // namespace engine

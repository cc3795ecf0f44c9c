// Reading a whole file from outside the program (content, the player's files) with a size
// limit, so that a huge or endless file (a device, a pipe) fails with an error instead of
// exhausting memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

/// The bytes of the regular file at `path`, or nullopt with `error` set to a short reason
/// ("not found", "is not a regular file", "larger than 16777216 bytes (20000000 bytes)",
/// "cannot be read"). Stops reading once the file has shown itself larger than `maxBytes`.
[[nodiscard]] std::optional<std::string> readFileText(const std::filesystem::path& path,
                                                      size_t maxBytes, std::string& error);

}  // namespace engine

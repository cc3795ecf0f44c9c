// Files the program keeps for itself (caches, downloads): reads with a size limit, and writes
// that replace a file whole or not at all.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

/// The bytes of the regular file at `path`, or nullopt with `error` set to a short reason ("not
/// found", "is not a regular file", "larger than 1048576 bytes", "cannot be read").
[[nodiscard]] std::optional<std::string> readFileBytes(const std::filesystem::path& path,
                                                       size_t maxBytes, std::string& error);

/// Replaces the file at `path` with `bytes`: written and flushed to a temporary file beside it,
/// then renamed over it, so a crash at any moment leaves either the old file or the new one.
/// False with `error` set when it cannot be written (the old file, if any, is kept).
[[nodiscard]] bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                       std::string& error);

}  // namespace engine

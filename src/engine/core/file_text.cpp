/*
 * Reads a whole regular file into memory under a byte limit. The limit is tested before opening,
 * to refuse large files cheaply, and again on the bytes really read.
 */
#include "engine/core/file_text.h"

#include <fmt/format.h>

#include <fstream>

namespace engine {

std::optional<std::string> readFileText(const std::filesystem::path& path, size_t maxBytes,
                                        std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) {
    error = "not found";
    return std::nullopt;
  }
  if (!fs::is_regular_file(status)) {
    error = "is not a regular file";
    return std::nullopt;
  }
  const uintmax_t size = fs::file_size(path, ec);
  // A failed size query is let through, since the read loop enforces the limit itself.
  if (!ec && size > maxBytes) {
    error = fmt::format("larger than {} bytes ({} bytes)", maxBytes, size);
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot be read";
    return std::nullopt;
  }
  // Read in pieces up to one byte past the limit: the file may have grown since its size was
  // taken.
  std::string text;
  char buffer[64 * 1024];
  while (in && text.size() <= maxBytes) {
    in.read(buffer, sizeof buffer);
    // The last read usually comes up short, so gcount gives the valid bytes. The text can pass the
    // limit by at most one buffer before the loop stops.
    text.append(buffer, static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) {
    error = "cannot be read";
    return std::nullopt;
  }
  if (text.size() > maxBytes) {
    error = fmt::format("larger than {} bytes", maxBytes);
    return std::nullopt;
  }
  return text;
}

}  // namespace engine

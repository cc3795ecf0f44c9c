#include "engine/core/files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace engine {

namespace fs = std::filesystem;

std::optional<std::string> readFileBytes(const fs::path& path, size_t maxBytes,
                                         std::string& error) {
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
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot be read";
    return std::nullopt;
  }
  // Read in pieces up to one byte past the limit: the size seen before may have changed.
  std::string bytes;
  char buffer[64 * 1024];
  while (in && bytes.size() <= maxBytes) {
    in.read(buffer, sizeof buffer);
    bytes.append(buffer, static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) {
    error = "cannot be read";
    return std::nullopt;
  }
  if (bytes.size() > maxBytes) {
    error = fmt::format("larger than {} bytes", maxBytes);
    return std::nullopt;
  }
  return bytes;
}

namespace {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool writeFileAtomically(const fs::path& path, std::string_view bytes, std::string& error) {
  // The temporary name is unique to the process, so two runs sharing a folder never write into
  // each other's half file.
  const fs::path temp = path.string() + fmt::format(".tmp{}", ::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = fmt::format("cannot create {}: {}", temp.string(), std::strerror(errno));
    return false;
  }
  // Flushed before the rename: otherwise a power loss could leave the new name on empty data.
  const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  const int writeErrno = errno;
  ::close(fd);
  if (!written) {
    error = fmt::format("cannot write {}: {}", temp.string(), std::strerror(writeErrno));
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    error = fmt::format("cannot replace {}: {}", path.string(), std::strerror(errno));
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace engine

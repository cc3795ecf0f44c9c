// The files kept beside a settings database: moved-aside copies and the owner of the
// write-ahead log.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include "engine/settings/settings_sqlite.h"

namespace engine::settings_detail {
namespace {

namespace fs = std::filesystem;

// Written beside the write-ahead log: the identity of the database whose log it is.
constexpr std::string_view kWalOwnerSuffix = "-wal-owner";
constexpr size_t kWalHeaderBytes = 32;
// A leftover journal next to a fresh database would be replayed into it, so they move together.
constexpr std::string_view kCompanionSuffixes[] = {"-wal", "-shm", "-journal", kWalOwnerSuffix};

// Local time to the second, so two calls within one second give the same text; unusedName tells
// them apart with a counter.
std::string timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// Checks the companion names too, so that moveAside cannot rename a log over one kept earlier.
// symlink_status does not follow links, so a dangling link also counts as taken.
bool nameTaken(const fs::path& candidate) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(candidate, ec))) return true;
  for (std::string_view suffix : kCompanionSuffixes) {
    if (fs::exists(fs::symlink_status(withSuffix(candidate, suffix), ec))) return true;
  }
  return false;
}

std::string errnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

/// Writes all of `text` to `fd`; false (errno set) on failure.
bool writeAll(int fd, std::string_view text) {
  // One write may accept only part of the text: if 20 of 33 bytes go out, the next pass sends the
  // other 13.
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

// Appends to the name as plain text, with no separator and the extension kept: "s.db" with "-wal"
// gives "s.db-wal".
fs::path withSuffix(const fs::path& path, std::string_view suffix) {
  fs::path result = path;
  result += suffix;
  return result;
}

// For "s.db" and ".damaged" the name is "s.db.damaged-" plus the time; if that is taken, "-2",
// then "-3" and so on is added. Nothing is created here.
fs::path unusedName(const fs::path& path, std::string_view stem) {
  const fs::path base = withSuffix(path, concat(stem, "-", timestamp()));
  fs::path target = base;
  for (int counter = 2; nameTaken(target); ++counter) {
    target = withSuffix(base, concat("-", std::to_string(counter)));
  }
  return target;
}

// The main file goes first, so if its rename fails nothing has changed. Each companion keeps its
// suffix after the new name, which lets SQLite still find the log beside the moved database.
std::variant<fs::path, std::string> moveAside(const fs::path& path) {
  const fs::path target = unusedName(path, ".damaged");
  std::error_code ec;
  fs::rename(path, target, ec);
  if (ec) return ec.message();
  for (std::string_view suffix : kCompanionSuffixes) {
    const fs::path companion = withSuffix(path, suffix);
    if (!fs::exists(fs::symlink_status(companion, ec))) continue;
    fs::rename(companion, withSuffix(target, suffix), ec);
    // A companion that cannot be moved is deleted, since it must not stay beside a new database at
    // the old path. If that fails too, the error is returned although the main file has already
    // moved.
    if (ec) fs::remove(companion, ec);
    if (ec) return concat("cannot move \"", companion.string(), "\": ", ec.message());
  }
  return target;
}

// A log of 32 bytes is only a header and gives false; 33 bytes give true. A missing or unreadable
// log also gives false.
bool walHasFrames(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(withSuffix(path, "-wal"), ec);
  return !ec && size > kWalHeaderBytes;
}

// A missing file and an empty one both give an empty string. Other failures are returned with the
// damage flag false, as they say nothing about the database's content.
std::variant<std::string, OpenError> readWalOwner(const fs::path& path) {
  const fs::path file = withSuffix(path, kWalOwnerSuffix);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::string();
    return OpenError{false, concat("cannot read \"", file.string(), "\": ", errnoText(errno))};
  }
  char buffer[64];
  ssize_t got = 0;
  do {
    got = ::read(fd, buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  const int error = errno;
  ::close(fd);
  if (got < 0) {
    return OpenError{false, concat("cannot read \"", file.string(), "\": ", errnoText(error))};
  }
  // An identity of 32 digits and its newline take 33 bytes, so one read into the 64-byte buffer
  // holds them. Stripping the line end gives back the text that writeWalOwner was passed.
  std::string text(buffer, static_cast<size_t>(got));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Writes a temporary file and renames it over the old one, so a reader finds either the old
// identity or the new one whole.
std::optional<std::string> writeWalOwner(const fs::path& path, std::string_view identity) {
  const fs::path file = withSuffix(path, kWalOwnerSuffix);
  const fs::path temporary = withSuffix(file, ".tmp");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return concat("cannot create \"", temporary.string(), "\": ", errnoText(errno));
  // The content is synced before the rename; otherwise a crash could leave the final name on an
  // empty file.
  const bool written = writeAll(fd, concat(identity, "\n")) && ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  std::error_code ec;
  if (!written) {
    fs::remove(temporary, ec);
    return concat("cannot write \"", temporary.string(), "\": ", errnoText(error));
  }
  fs::rename(temporary, file, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return concat("cannot rename \"", temporary.string(), "\": ", ec.message());
  }
  // The rename itself must be durable before the log receives a write.
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

// Moves only the log; the database and its other companions stay. Under the new name SQLite no
// longer takes it for this database's log. A missing log makes the rename fail and returns its
// message.
std::variant<fs::path, std::string> setWalAside(const fs::path& path) {
  const fs::path target = unusedName(path, ".foreign-wal");
  std::error_code ec;
  fs::rename(withSuffix(path, "-wal"), target, ec);
  if (ec) return ec.message();
  return target;
}

}  // namespace engine::settings_detail

/*
 * Takes an exclusive flock on a file inside a folder and hands it back as an object owning the
 * descriptor. Acquiring makes the folder if needed, opens the file, locks it and reports a failure
 * as a status with a message. The lock then lasts as long as that descriptor, which moves from
 * object to object and is closed by the last owner; the lock file itself stays on disk.
 */
#include "engine/settings/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace engine {
namespace {

std::string errnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

FolderLockResult failure(FolderLockStatus status, std::string message) {
  FolderLockResult result;
  result.status = status;
  result.message = std::move(message);
  return result;
}

}  // namespace

FolderLockResult FolderLock::acquire(const std::filesystem::path& folder) {
  const std::string name = "\"" + folder.string() + "\"";
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) std::filesystem::create_directories(folder, ec);
  if (ec) {
    return failure(FolderLockStatus::Failed,
                   "cannot create the data folder " + name + ": " + ec.message());
  }
  if (!std::filesystem::is_directory(folder, ec)) {
    return failure(FolderLockStatus::Failed, "the data folder " + name + " is not a folder");
  }
  const std::filesystem::path file = folder / kFileName;
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  int error = errno;
  // On a read-only folder an existing lock file still locks: flock needs no write access.
  if (fd < 0 && (error == EACCES || error == EROFS || error == EPERM)) {
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // ENOENT only says there was no file to fall back on, so the first error is kept: a read-only
    // folder without a lock file reports EROFS or EACCES.
    if (fd < 0 && errno != ENOENT) error = errno;
  }
  if (fd < 0) {
    return failure(FolderLockStatus::Failed,
                   "cannot open the lock file \"" + file.string() + "\": " + errnoText(error));
  }
  int rc = 0;
  do {
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK; only an interrupting
    // signal repeats the call.
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Saved first because close may overwrite errno.
    error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
      return failure(FolderLockStatus::InUse,
                     "another Last Convoy is using the data folder " + folder.string());
    }
    return failure(FolderLockStatus::Failed,
                   "cannot lock the data folder " + name + ": " + errnoText(error));
  }
  FolderLockResult result;
  result.status = FolderLockStatus::Acquired;
  result.lock = FolderLock(fd);
  return result;
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    // Without this the old descriptor would leak and keep its folder locked.
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FolderLock::~FolderLock() { release(); }

// Can be repeated: fd_ is -1 after the first call, so the destructor then closes nothing.
void FolderLock::release() {
  // Closing the only descriptor of the open file releases its flock.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace engine

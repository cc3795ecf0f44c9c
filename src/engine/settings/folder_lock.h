// An exclusive lock on a data folder, so that a second instance of the game cannot write the
// same saved progress. Advisory (flock on a lock file in the folder): the operating system
// releases it when the holder exits or dies.
#pragma once

#include <filesystem>
#include <string>

namespace engine {

struct FolderLockResult;

/// Holds the lock while it lives (move-only RAII); an empty one holds nothing.
class FolderLock {
 public:
  /// Name of the lock file inside the folder.
  static constexpr const char* kFileName = "lastconvoy.lock";

  /// Creates the folder if needed and takes its lock without waiting.
  [[nodiscard]] static FolderLockResult acquire(const std::filesystem::path& folder);

  FolderLock() = default;
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  bool held() const { return fd_ >= 0; }
  /// Releases the lock now (it is released on destruction otherwise).
  void release();

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

enum class FolderLockStatus {
  Acquired,  ///< `lock` holds the folder
  InUse,     ///< another holder has it (another instance of the game)
  Failed,    ///< the folder or its lock file could not be made or opened
};

struct [[nodiscard]] FolderLockResult {
  FolderLockStatus status = FolderLockStatus::Failed;
  FolderLock lock;
  /// One line saying why the lock was not taken (names the folder); empty when acquired.
  std::string message;
};

}  // namespace engine

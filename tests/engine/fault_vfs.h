// A fault-injecting SQLite VFS for tests: it wraps the default VFS and makes one kind of call
// fail with a chosen result code after a chosen number of calls, so disk faults (a full disk,
// I/O errors, locks, files that cannot be opened) are repeatable and need no root.
#pragma once

#include <sqlite3.h>

#include <array>
#include <optional>
#include <string>

namespace engine::testing {

enum class VfsCall {
  Open,
  Read,
  Write,
  Truncate,
  Sync,
  FileSize,
  Lock,
  ShmMap,
  ShmLock,
  Delete,
  Access
};
inline constexpr size_t kVfsCallKinds = 11;
const char* vfsCallName(VfsCall call);

struct VfsFault {
  VfsCall call = VfsCall::Read;
  int code = SQLITE_IOERR;   ///< returned instead of making the call
  int skip = 0;              ///< matching calls that pass before the first failure
  bool once = false;         ///< only that call fails; otherwise every later one too
  std::string fileFragment;  ///< only files whose name contains this (empty: every file)
};

/// Registered under its name while it lives (not as the default); open databases through it
/// with SettingsOpenOptions::vfs. Sleeps return at once, so lock retries cost no time, and
/// syncs do not reach the disk.
class FaultVfs {
 public:
  explicit FaultVfs(std::string name = "lc-fault-vfs");
  ~FaultVfs();
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  const std::string& name() const { return name_; }
  /// Starts failing as `fault` says; counts start again from zero.
  void arm(const VfsFault& fault);
  void disarm() { fault_.reset(); }
  /// Calls of a kind since construction or the last resetCounts().
  int calls(VfsCall call) const { return calls_[static_cast<size_t>(call)]; }
  void resetCounts() { calls_.fill(0); }
  /// Calls failed since the last arm().
  int failures() const { return failures_; }

  /// The result to return instead of making `call` on `file`, or SQLITE_OK to make it.
  int check(VfsCall call, const char* file);
  sqlite3_vfs* real() const { return real_; }

 private:
  std::string name_;
  sqlite3_vfs* real_;
  sqlite3_vfs vfs_{};
  std::optional<VfsFault> fault_;
  int matched_ = 0;
  int failures_ = 0;
  std::array<int, kVfsCallKinds> calls_{};
};

}  // namespace engine::testing

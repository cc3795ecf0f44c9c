/*
 * Puts a layer between SQLite and its default VFS that can answer chosen calls with an error code
 * instead of making them. SQLite enters through the static functions, which find their FaultVfs
 * through the file or the VFS's pAppData and, for the kinds in VfsCall, ask check() first. A
 * non-zero answer goes straight back to SQLite; otherwise the call is forwarded with the real file
 * or real VFS as its argument. Closing, unlocking and similar calls are forwarded without a check.
 * The fault and its counters live in the FaultVfs, so all files opened through it share them.
 */
#include "engine/fault_vfs.h"

#include <cstring>
#include <stdexcept>

namespace engine::testing {
namespace {

/// Our file, with the real VFS's file right after it in the same allocation.
struct File {
  // Must stay the first member: SQLite only knows the sqlite3_file at this address, and of() casts
  // it back to File.
  sqlite3_file base;
  FaultVfs* owner;
  // Only the pointer is kept. SQLite keeps the name valid until xClose, and passes null for some
  // temporary files, which check() allows for.
  const char* name;
  // The memory behind this object exists because the constructor adds the real VFS's szOsFile to
  // the size SQLite allocates.
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
// The real file starts sizeof(File) bytes into the allocation, so a size that is no multiple of 8
// would misalign its pointers and 64-bit fields.
static_assert(sizeof(File) % 8 == 0, "the real file must stay aligned");

File* of(sqlite3_file* file) { return reinterpret_cast<File*>(file); }
// The constructor stores the FaultVfs in pAppData, which is what makes this cast valid.
FaultVfs* of(sqlite3_vfs* vfs) { return static_cast<FaultVfs*>(vfs->pAppData); }
const sqlite3_io_methods& realMethods(sqlite3_file* file) { return *of(file)->real()->pMethods; }

// SQLITE_OK is zero, so callers can write `if (int rc = failed(...)) return rc;` and go on to the
// real call otherwise.
int failed(sqlite3_file* file, VfsCall call) {
  return of(file)->owner->check(call, of(file)->name);
}

// Not subject to faults, so the real file's handle is released even while a fault is armed.
int xClose(sqlite3_file* file) { return realMethods(file).xClose(of(file)->real()); }
int xRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  if (int rc = failed(file, VfsCall::Read)) return rc;
  return realMethods(file).xRead(of(file)->real(), buffer, amount, offset);
}
int xWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  if (int rc = failed(file, VfsCall::Write)) return rc;
  return realMethods(file).xWrite(of(file)->real(), buffer, amount, offset);
}
int xTruncate(sqlite3_file* file, sqlite3_int64 size) {
  if (int rc = failed(file, VfsCall::Truncate)) return rc;
  return realMethods(file).xTruncate(of(file)->real(), size);
}
// Syncs are counted and may fail, but never reach the disk: these tests are about faults, not
// power loss, and thousands of real syncs would make them slow.
int xSync(sqlite3_file* file, int) { return failed(file, VfsCall::Sync); }
int xFileSize(sqlite3_file* file, sqlite3_int64* size) {
  if (int rc = failed(file, VfsCall::FileSize)) return rc;
  return realMethods(file).xFileSize(of(file)->real(), size);
}
int xLock(sqlite3_file* file, int level) {
  if (int rc = failed(file, VfsCall::Lock)) return rc;
  return realMethods(file).xLock(of(file)->real(), level);
}
int xUnlock(sqlite3_file* file, int level) {
  return realMethods(file).xUnlock(of(file)->real(), level);
}
int xCheckReservedLock(sqlite3_file* file, int* out) {
  return realMethods(file).xCheckReservedLock(of(file)->real(), out);
}
int xFileControl(sqlite3_file* file, int op, void* arg) {
  return realMethods(file).xFileControl(of(file)->real(), op, arg);
}
int xSectorSize(sqlite3_file* file) { return realMethods(file).xSectorSize(of(file)->real()); }
int xDeviceCharacteristics(sqlite3_file* file) {
  return realMethods(file).xDeviceCharacteristics(of(file)->real());
}
int xShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  if (int rc = failed(file, VfsCall::ShmMap)) return rc;
  return realMethods(file).xShmMap(of(file)->real(), region, size, extend, out);
}
int xShmLock(sqlite3_file* file, int offset, int n, int flags) {
  // The same method takes and releases shared-memory locks. Only taking one is counted and can
  // fail; a release goes straight through.
  if ((flags & SQLITE_SHM_LOCK) != 0) {
    if (int rc = failed(file, VfsCall::ShmLock)) return rc;
  }
  return realMethods(file).xShmLock(of(file)->real(), offset, n, flags);
}
void xShmBarrier(sqlite3_file* file) { realMethods(file).xShmBarrier(of(file)->real()); }
int xShmUnmap(sqlite3_file* file, int deleteFlag) {
  return realMethods(file).xShmUnmap(of(file)->real(), deleteFlag);
}
int xFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  *out = nullptr;
  // xFetch and xUnfetch exist only from version 3 of the method table, and the real file may have
  // an older one. OK with a null page tells SQLite to read the ordinary way through xRead.
  if (realMethods(file).iVersion < 3) return SQLITE_OK;
  return realMethods(file).xFetch(of(file)->real(), offset, amount, out);
}
int xUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  if (realMethods(file).iVersion < 3) return SQLITE_OK;
  return realMethods(file).xUnfetch(of(file)->real(), offset, page);
}

// Entries are positional and must follow the member order of sqlite3_io_methods. The leading 3
// announces that xFetch and xUnfetch are present, which is why those two check the real file's
// version themselves.
constexpr sqlite3_io_methods kMethods = {3,
                                         xClose,
                                         xRead,
                                         xWrite,
                                         xTruncate,
                                         xSync,
                                         xFileSize,
                                         xLock,
                                         xUnlock,
                                         xCheckReservedLock,
                                         xFileControl,
                                         xSectorSize,
                                         xDeviceCharacteristics,
                                         xShmMap,
                                         xShmLock,
                                         xShmBarrier,
                                         xShmUnmap,
                                         xFetch,
                                         xUnfetch};

int vfsOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  File* ours = of(file);
  // Cleared before the check, so that after an injected open failure SQLite sees no methods and
  // does not call xClose on a file that was never opened.
  ours->base.pMethods = nullptr;
  FaultVfs* self = of(vfs);
  if (int rc = self->check(VfsCall::Open, name)) return rc;
  ours->owner = self;
  ours->name = name;
  // The memory may hold anything at this point. With null here, a non-null value after xOpen can
  // only come from the real VFS.
  ours->real()->pMethods = nullptr;
  const int rc = self->real()->xOpen(self->real(), name, ours->real(), flags, outFlags);
  // SQLite closes a file whose methods are set, even after a failed open.
  if (ours->real()->pMethods != nullptr) ours->base.pMethods = &kMethods;
  // The real result is returned even when it is an error; whether SQLite then closes the file
  // depends on the methods set above.
  return rc;
}
int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  if (int rc = of(vfs)->check(VfsCall::Delete, name)) return rc;
  // The real VFS has to be passed as the first argument, not ours: its functions expect their own
  // structure and their own pAppData.
  return of(vfs)->real()->xDelete(of(vfs)->real(), name, syncDir);
}
int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  if (int rc = of(vfs)->check(VfsCall::Access, name)) return rc;
  return of(vfs)->real()->xAccess(of(vfs)->real(), name, flags, out);
}
int vfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return of(vfs)->real()->xFullPathname(of(vfs)->real(), name, size, out);
}
void* vfsDlOpen(sqlite3_vfs* vfs, const char* name) {
  return of(vfs)->real()->xDlOpen(of(vfs)->real(), name);
}
void vfsDlError(sqlite3_vfs* vfs, int size, char* out) {
  of(vfs)->real()->xDlError(of(vfs)->real(), size, out);
}
void (*vfsDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  return of(vfs)->real()->xDlSym(of(vfs)->real(), handle, symbol);
}
void vfsDlClose(sqlite3_vfs* vfs, void* handle) {
  of(vfs)->real()->xDlClose(of(vfs)->real(), handle);
}
int vfsRandomness(sqlite3_vfs* vfs, int size, char* out) {
  return of(vfs)->real()->xRandomness(of(vfs)->real(), size, out);
}
// Reports the full time as slept without waiting, so SQLite's busy handling counts its retries as
// usual but finishes at once.
int vfsSleep(sqlite3_vfs*, int microseconds) { return microseconds; }
int vfsCurrentTime(sqlite3_vfs* vfs, double* out) {
  return of(vfs)->real()->xCurrentTime(of(vfs)->real(), out);
}
int vfsGetLastError(sqlite3_vfs* vfs, int size, char* out) {
  return of(vfs)->real()->xGetLastError(of(vfs)->real(), size, out);
}
// Present only from version 2 of sqlite3_vfs, hence the version check in the constructor.
int vfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return of(vfs)->real()->xCurrentTimeInt64(of(vfs)->real(), out);
}

}  // namespace

const char* vfsCallName(VfsCall call) {
  // Indexed by the enum's value, so the order must match VfsCall: Delete is 9 and gives "delete".
  // A new kind needs a name here and a higher kVfsCallKinds, which also sizes the call counters.
  static constexpr const char* kNames[kVfsCallKinds] = {
      "open", "read",    "write",    "truncate", "sync",  "file-size",
      "lock", "shm-map", "shm-lock", "delete",   "access"};
  return kNames[static_cast<size_t>(call)];
}

// A null name asks SQLite for its current default VFS, which is the one wrapped.
FaultVfs::FaultVfs(std::string name) : name_(std::move(name)), real_(sqlite3_vfs_find(nullptr)) {
  if (real_ == nullptr || real_->iVersion < 2) throw std::runtime_error("no default SQLite VFS");
  vfs_.iVersion = 2;
  // SQLite allocates this many bytes per open file: our File first, then room for the real one.
  vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
  vfs_.mxPathname = real_->mxPathname;
  // Points into name_, and SQLite keeps the address of vfs_ itself, so neither may move while
  // registered. The deleted copy operations ensure that for the object.
  vfs_.zName = name_.c_str();
  vfs_.pAppData = this;
  vfs_.xOpen = vfsOpen;
  vfs_.xDelete = vfsDelete;
  vfs_.xAccess = vfsAccess;
  vfs_.xFullPathname = vfsFullPathname;
  vfs_.xDlOpen = vfsDlOpen;
  vfs_.xDlError = vfsDlError;
  vfs_.xDlSym = vfsDlSym;
  vfs_.xDlClose = vfsDlClose;
  vfs_.xRandomness = vfsRandomness;
  vfs_.xSleep = vfsSleep;
  vfs_.xCurrentTime = vfsCurrentTime;
  vfs_.xGetLastError = vfsGetLastError;
  vfs_.xCurrentTimeInt64 = vfsCurrentTimeInt64;
  // The 0 registers it without making it the default, so only databases that ask for it by name
  // are affected.
  if (sqlite3_vfs_register(&vfs_, 0) != SQLITE_OK) throw std::runtime_error("cannot register");
}

// Open connections keep using the VFS, so they must be closed before this object goes.
FaultVfs::~FaultVfs() { sqlite3_vfs_unregister(&vfs_); }

// Restarts the matching and failure counts but leaves the per-kind call counts, which only
// resetCounts() clears.
void FaultVfs::arm(const VfsFault& fault) {
  fault_ = fault;
  matched_ = 0;
  failures_ = 0;
}

int FaultVfs::check(VfsCall call, const char* file) {
  // Counted before any fault is considered, so calls() includes failed calls and works with
  // nothing armed.
  ++calls_[static_cast<size_t>(call)];
  if (!fault_ || fault_->call != call) return SQLITE_OK;
  // With a fragment set, a file without a name never matches. Files that do not match also leave
  // the skip count untouched.
  if (!fault_->fileFragment.empty() &&
      (file == nullptr || std::strstr(file, fault_->fileFragment.c_str()) == nullptr)) {
    return SQLITE_OK;
  }
  const int index = matched_++;
  // With skip = 2, matching calls 0 and 1 pass and call 2 fails. With once set, call 3 and later
  // pass again; without it they fail too, until disarm() or another arm().
  if (index < fault_->skip || (fault_->once && index > fault_->skip)) return SQLITE_OK;
  ++failures_;
  return fault_->code;
}

}  // namespace engine::testing

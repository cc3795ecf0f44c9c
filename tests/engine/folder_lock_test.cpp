// The data folder's lock: one holder at a time, released with its holder, even a killed one.
#include "engine/settings/folder_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/settings_test_support.h"

namespace engine {
namespace {

using FolderLockTest = TempDirTest;

TEST_F(FolderLockTest, OneHolderAtATime) {
  // The test creates neither level, so acquire() has to make the whole path before it can place
  // its lock file.
  const fs::path folder = dir_ / "data" / "nested";
  FolderLockResult first = FolderLock::acquire(folder);
  ASSERT_EQ(first.status, FolderLockStatus::Acquired) << first.message;
  EXPECT_TRUE(first.lock.held());
  EXPECT_TRUE(fs::is_regular_file(folder / FolderLock::kFileName));

  // A second open of the lock file conflicts even within one process.
  FolderLockResult second = FolderLock::acquire(folder);
  EXPECT_EQ(second.status, FolderLockStatus::InUse);
  EXPECT_FALSE(second.lock.held());
  EXPECT_EQ(second.message, "another Last Convoy is using the data folder " + folder.string());

  // Ownership moves; only releasing the last owner frees the folder.
  FolderLock moved = std::move(first.lock);
  // Reading the moved-from lock is intended: it must report that it holds nothing, or two objects
  // would claim the same folder.
  EXPECT_FALSE(first.lock.held());
  EXPECT_TRUE(moved.held());
  // This failed attempt is destroyed at once and must not release the lock that `moved` still
  // holds.
  EXPECT_EQ(FolderLock::acquire(folder).status, FolderLockStatus::InUse);
  moved.release();
  EXPECT_FALSE(moved.held());
  FolderLockResult third = FolderLock::acquire(folder);
  EXPECT_EQ(third.status, FolderLockStatus::Acquired) << third.message;
}

TEST_F(FolderLockTest, AKilledHolderReleasesIt) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The child takes the lock and reports through the pipe. The parent waits for that byte, since
  // otherwise it could try the folder before the child holds it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    FolderLockResult held = FolderLock::acquire(dir_);
    const char state = held.status == FolderLockStatus::Acquired ? 'y' : 'n';
    // _exit ends the child without running the test's teardown or gtest's own exit work, which
    // belong to the parent.
    if (write(ready[1], &state, 1) != 1) _exit(2);
    pause();  // killed here, holding the lock
    _exit(0);
  }
  // With the parent's copy of the write end closed, read() returns 0 if the child dies early,
  // instead of blocking forever.
  close(ready[1]);
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  close(ready[0]);
  ASSERT_EQ(state, 'y');
  EXPECT_EQ(FolderLock::acquire(dir_).status, FolderLockStatus::InUse);
  kill(child, SIGKILL);
  int status = 0;
  // kill() does not wait for the process to end. Only after waitpid() is the child surely gone and
  // its descriptors closed, so the next acquire cannot race with it.
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  FolderLockResult after = FolderLock::acquire(dir_);
  EXPECT_EQ(after.status, FolderLockStatus::Acquired) << after.message;
}

TEST_F(FolderLockTest, AFileInPlaceOfTheFolderFails) {
  writeFile(dir_ / "data", "not a folder");
  FolderLockResult result = FolderLock::acquire(dir_ / "data");
  EXPECT_EQ(result.status, FolderLockStatus::Failed);
  EXPECT_FALSE(result.lock.held());
  EXPECT_NE(result.message.find((dir_ / "data").string()), std::string::npos) << result.message;
  // The failed attempt must not replace or empty the file it found.
  EXPECT_EQ(readFile(dir_ / "data"), "not a folder");
}

TEST_F(FolderLockTest, AReadOnlyFolderWithItsLockFileStillLocks) {
  // Root may write in spite of the permissions set below, so the case would prove nothing.
  if (geteuid() == 0) GTEST_SKIP() << "running as root: folder permissions are not enforced";
  { ASSERT_EQ(FolderLock::acquire(dir_).status, FolderLockStatus::Acquired); }
  // The acquire above created the lock file and let go of it at the end of its statement. From
  // here on the file cannot be opened for writing.
  fs::permissions(dir_ / FolderLock::kFileName, fs::perms::owner_read, fs::perm_options::replace);
  // The execute bit is still needed to reach files inside; without the write bit no new file can
  // be created, so the lock must work on the existing one, opened for reading.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  FolderLockResult first = FolderLock::acquire(dir_);
  EXPECT_EQ(first.status, FolderLockStatus::Acquired) << first.message;
  EXPECT_EQ(FolderLock::acquire(dir_).status, FolderLockStatus::InUse);
}

}  // namespace
}  // namespace engine

// The settings store under disk faults (a full disk, I/O errors, locks, files that cannot be
// opened or written) and with a write-ahead log that belongs to another database: a save is
// never moved aside, lost or mixed with another one.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <bit>
#include <functional>
#include <map>
#include <memory>

#include "engine/core/log.h"
#include "engine/fault_vfs.h"
#include "engine/settings/settings_store.h"
#include "engine/settings_test_support.h"

namespace engine {
namespace {

using testing::FaultVfs;
using testing::VfsCall;
using testing::VfsFault;
using Values = std::map<std::string, SettingValue>;

const Values kSaved = {{"Coins", 5000}, {"ratio", 0.5f}, {"name", std::string("Rook")}};

// The empty suffix is the database itself; then come SQLite's log, its shared-memory index, and
// the record of which database the log belongs to. That record has to travel with its log, as a
// log without one is a separate case in these tests.
constexpr const char* kCompanions[] = {"", "-wal", "-shm", "-wal-owner"};

/// Copies the database and its companion files as they are now (a crash image if a
/// connection is open).
void copySave(const fs::path& db, const fs::path& intoDb) {
  for (const char* suffix : kCompanions) {
    const fs::path from = db.string() + suffix;
    // Missing companions are skipped, since a cleanly closed save may have no log. copy_file
    // refuses to replace an existing file, so the target folder must not hold an earlier copy.
    if (fs::exists(from)) fs::copy_file(from, intoDb.string() + suffix);
  }
}

// Writes each entry through the setter for its type. saved starts as false, so a type without a
// branch here fails the assertion instead of being skipped. The assertion ends this function
// alone; callers see it through HasFatalFailure.
void writeValues(SettingsStore& store, const Values& values) {
  for (const auto& [key, value] : values) {
    bool saved = false;
    if (const auto* i = std::get_if<int32_t>(&value)) saved = store.setInt(key, *i);
    if (const auto* f = std::get_if<float>(&value)) saved = store.setFloat(key, *f);
    if (const auto* t = std::get_if<std::string>(&value)) saved = store.setString(key, *t);
    ASSERT_TRUE(saved) << key;
  }
}

/// A save as the game leaves it when it quits.
void makeCleanSave(const fs::path& db, const Values& values) {
  Log quiet;
  quiet.clearSinks();
  auto store = SqliteSettingsStore::open(db, quiet);
  writeValues(*store, values);
}

/// A save as a killed game leaves it: the writes only in the write-ahead log.
void makeCrashImage(const fs::path& db, const Values& values) {
  const fs::path scratch = db.parent_path() / "scratch";
  fs::create_directory(scratch);
  Log quiet;
  quiet.clearSinks();
  auto store = SqliteSettingsStore::open(scratch / "settings.db", quiet);
  writeValues(*store, values);
  // An SQLite log starts with a 32-byte header, so a larger file has frames in it and the image
  // really depends on its log.
  ASSERT_GT(fs::file_size(scratch / "settings.db-wal"), 32u);
  // Copy before the reset below: closing the last connection makes SQLite fold the log into the
  // main file, and the result would be a clean save.
  copySave(scratch / "settings.db", db);
  store.reset();
  fs::remove_all(scratch);
}

/// A save written by builds before the database identity: the same table, created inside the
/// write-ahead log, and no record of the log's owner. A crash image keeps the log.
void makeOlderBuildSave(const fs::path& db, const Values& values, bool crashImage) {
  const fs::path scratch = db.parent_path() / "scratch-old";
  fs::create_directory(scratch);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((scratch / "settings.db").c_str(), &raw), SQLITE_OK);
  // One script run in a single call. The journal mode is set first so that the table itself is
  // created in the log. Keys and texts are pasted between single quotes without escaping, so the
  // fixtures must not contain a quote.
  std::string sql =
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value NOT "
      "NULL) WITHOUT ROWID;"
      "PRAGMA user_version = 1;";
  // The second column is the type tag: 1 for an integer, 2 for a float, 3 for a text.
  for (const auto& [key, value] : values) {
    if (const auto* i = std::get_if<int32_t>(&value)) {
      sql += "INSERT INTO settings VALUES('" + key + "', 1, " + std::to_string(*i) + ");";
    } else if (const auto* f = std::get_if<float>(&value)) {
      // A float is stored as the integer value of its bit pattern, which keeps it exact: 0.5f has
      // the bits 0x3F000000 and is written as 1056964608.
      sql += "INSERT INTO settings VALUES('" + key + "', 2, " +
             std::to_string(std::bit_cast<uint32_t>(*f)) + ");";
    } else {
      sql +=
          "INSERT INTO settings VALUES('" + key + "', 3, '" + std::get<std::string>(value) + "');";
    }
  }
  EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  // With the connection still open, the log holds the table and rows; after the close below, the
  // main file holds them. The two branches differ only in which side of the close they copy.
  if (crashImage) copySave(scratch / "settings.db", db);
  sqlite3_close(raw);  // checkpoints the log into the main file
  if (!crashImage) copySave(scratch / "settings.db", db);
  fs::remove_all(scratch);
}

enum class Fixture { Clean, Crashed, OlderBuildCrashed };

// The makers use fatal assertions, which return from the maker but not from the test, so a test
// has to check HasFatalFailure after this call before it relies on the files.
void makeFixture(Fixture fixture, const fs::path& db) {
  switch (fixture) {
    case Fixture::Clean: return makeCleanSave(db, kSaved);
    case Fixture::Crashed: return makeCrashImage(db, kSaved);
    case Fixture::OlderBuildCrashed: return makeOlderBuildSave(db, kSaved, true);
  }
}

/// What is saved next to the database, by file (an empty log holds nothing).
std::map<std::string, std::string> snapshot(const fs::path& db) {
  std::map<std::string, std::string> files;
  // The shared-memory file is left out: it is an index SQLite can rebuild from the log, so its
  // bytes may change without the save changing.
  for (const char* suffix : {"", "-wal", "-wal-owner"}) {
    const fs::path file = db.string() + suffix;
    // Dropping empty files makes a save with a zero-length log compare equal to one with no log.
    if (fs::exists(file) && fs::file_size(file) > 0) files[suffix] = readFile(file);
  }
  return files;
}

/// Reopens without faults (through `vfs`, disarmed, when given): the save must be all there.
void expectSaveIntact(const fs::path& db, Log& log, std::optional<bool> probeSaved,
                      const FaultVfs* vfs = nullptr) {
  LogCapture capture(log);
  SettingsOpenOptions options;
  if (vfs != nullptr) options.vfs = vfs->name();
  auto store = SqliteSettingsStore::open(db, log, options);
  EXPECT_EQ(store->status(), SettingsStatus::Persistent) << store->problem();
  EXPECT_EQ(capture.count(LogLevel::Error), 0);
  Values values = store->all();
  // A probe that is found must be 7 whatever probeSaved says, because a write reported as failed
  // may still have reached the disk; it is then taken out so the rest can be compared with kSaved.
  // A missing probe fails the check just when probeSaved is true.
  if (auto probe = values.find("probe"); probe != values.end()) {
    EXPECT_EQ(probe->second, SettingValue(7));
    values.erase(probe);
  } else {
    EXPECT_FALSE(probeSaved.value_or(false)) << "a write reported as saved is missing";
  }
  EXPECT_EQ(values, kSaved);
}

// ---------------------------------------------------------------------------------------------
// Faults at start-up, each with what the player gets.

struct StartupFault {
  const char* name;
  Fixture fixture;
  std::optional<VfsFault> fault;
  /// Puts a real obstacle in place; what it returns holds it until the session ends.
  std::function<std::shared_ptr<void>(const fs::path& db)> obstacle;
  bool needsPermissions;  // root ignores file permissions
  SettingsStatus expected;
  const char* reason;  // in the one error
};
void PrintTo(const StartupFault& c, std::ostream* os) { *os << c.name; }

class StartupFaultTest : public TempDirTest, public ::testing::WithParamInterface<StartupFault> {
 protected:
  FaultVfs vfs_;
};

TEST_P(StartupFaultTest, KeepsTheFileAndPlaysOnWhatCouldBeRead) {
  const StartupFault& c = GetParam();
  if (c.needsPermissions && geteuid() == 0) {
    GTEST_SKIP() << "running as root: permissions are not enforced; the fault-injection cases "
                    "cover these faults";
  }
  makeFixture(c.fixture, dbPath());
  if (HasFatalFailure()) return;
  const auto before = snapshot(dbPath());
  {
    // Declared before the store, so it is destroyed after it: the obstacle is still in place while
    // the store closes. Cases without an obstacle leave it null.
    std::shared_ptr<void> held = c.obstacle ? c.obstacle(dbPath()) : nullptr;
    if (c.fault) vfs_.arm(*c.fault);
    SettingsOpenOptions options;
    options.vfs = vfs_.name();
    options.busyTimeoutMs = 1;
    LogCapture capture(log_);
    auto store = SqliteSettingsStore::open(dbPath(), log_, options);

    EXPECT_EQ(store->status(), c.expected);
    EXPECT_FALSE(store->persistent());
    EXPECT_EQ(store->all(), c.expected == SettingsStatus::ReadOnly ? kSaved : Values{});
    ASSERT_EQ(capture.count(LogLevel::Error), 1);
    EXPECT_EQ(store->problem(), capture.records().back().message);
    EXPECT_NE(store->problem().find(dbPath().string()), std::string::npos) << store->problem();
    EXPECT_NE(store->problem().find(c.reason), std::string::npos) << store->problem();

    capture.clear();
    EXPECT_FALSE(store->setInt("Coins", 1));
    EXPECT_FALSE(store->deleteAll());
    EXPECT_EQ(capture.count(LogLevel::Error), 2);
    EXPECT_TRUE(capture.containsFragment("cannot save \"Coins\""));
    vfs_.disarm();
  }
  EXPECT_TRUE(damagedFiles().empty());
  EXPECT_TRUE(filesNamed(".foreign-wal").empty());
  // DirectoryInItsPlace leaves a folder at this path, which has no bytes to compare. For the rest,
  // the database, log and owner record must match the earlier snapshot exactly.
  if (fs::is_regular_file(dbPath())) {
    EXPECT_EQ(snapshot(dbPath()), before);
  }
  // Injected faults are gone once disarmed, so the save must open normally through the default
  // VFS. False is passed because the session had its writes refused.
  if (c.obstacle == nullptr) expectSaveIntact(dbPath(), log_, false);
}

std::shared_ptr<void> holdExclusiveLock(const fs::path& db) {
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  // In write-ahead mode BEGIN EXCLUSIVE still lets others read, so the exclusive locking mode has
  // to be set first to keep another connection out entirely.
  EXPECT_EQ(sqlite3_exec(raw, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  return std::shared_ptr<void>(raw, [](void* db) {
    sqlite3_exec(static_cast<sqlite3*>(db), "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(static_cast<sqlite3*>(db));
  });
}

std::shared_ptr<void> makeReadOnly(const fs::path& target) {
  fs::permissions(target, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // A shared_ptr made from a null pointer and a deleter still runs the deleter when its last copy
  // goes, so this restores the permission without holding an object. The path is captured by value
  // because a caller may pass a temporary such as parent_path().
  return std::shared_ptr<void>(nullptr, [target](void*) {
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
  });
}

// A case expects ReadOnly when the saved values can still be read and MemoryOnly when they cannot.
// The 3 in ReadsFailAfterTheFirstPages lets three reads succeed first. ReadOnlyFolder differs from
// ReadOnlyFile in that no new file, such as a log, can be created beside the database.
INSTANTIATE_TEST_SUITE_P(
    Faults, StartupFaultTest,
    ::testing::Values(
        // Bringing an older build's save up to date writes; a full disk refuses it.
        StartupFault{"DiskFullWhileAnOlderSaveIsUpdated", Fixture::OlderBuildCrashed,
                     VfsFault{VfsCall::Write, SQLITE_FULL}, nullptr, false,
                     SettingsStatus::ReadOnly, "full"},
        StartupFault{"DiskFullForTheLogsSharedMemory", Fixture::Clean,
                     VfsFault{VfsCall::ShmMap, SQLITE_FULL}, nullptr, false,
                     SettingsStatus::ReadOnly, "full"},
        StartupFault{"EveryReadFails", Fixture::Crashed, VfsFault{VfsCall::Read, SQLITE_IOERR_READ},
                     nullptr, false, SettingsStatus::MemoryOnly, "disk I/O error"},
        StartupFault{"ReadsFailAfterTheFirstPages", Fixture::Clean,
                     VfsFault{VfsCall::Read, SQLITE_IOERR_READ, 3}, nullptr, false,
                     SettingsStatus::MemoryOnly, "I/O error"},
        StartupFault{"FileCannotBeOpened", Fixture::Clean,
                     VfsFault{VfsCall::Open, SQLITE_CANTOPEN, 0, false, "settings.db"}, nullptr,
                     false, SettingsStatus::MemoryOnly, "unable to open"},
        StartupFault{"LockedByAnotherProgram", Fixture::Crashed,
                     VfsFault{VfsCall::Lock, SQLITE_BUSY}, nullptr, false,
                     SettingsStatus::MemoryOnly, "locked"},
        StartupFault{"AnotherConnectionHoldsAnExclusiveLock", Fixture::Clean, std::nullopt,
                     holdExclusiveLock, false, SettingsStatus::MemoryOnly, "locked"},
        StartupFault{"DirectoryInItsPlace", Fixture::Clean, std::nullopt,
                     [](const fs::path& db) -> std::shared_ptr<void> {
                       // Nothing needs undoing here, so the holder returned is null. The obstacle
                       // function itself is still set, and that is what makes the test skip the
                       // final reopening.
                       fs::remove(db);
                       fs::create_directory(db);
                       return nullptr;
                     },
                     false, SettingsStatus::MemoryOnly, "unable to open"},
        StartupFault{"ReadOnlyFile", Fixture::Clean, std::nullopt, makeReadOnly, true,
                     SettingsStatus::ReadOnly, "read-only"},
        StartupFault{"ReadOnlyFolder", Fixture::Clean, std::nullopt,
                     [](const fs::path& db) { return makeReadOnly(db.parent_path()); }, true,
                     SettingsStatus::ReadOnly, "readonly database"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Every kind of call failing at every point of a session, once or from then on.

struct FaultKind {
  VfsCall call;
  int code;
};
constexpr FaultKind kFaultKinds[] = {
    {VfsCall::Open, SQLITE_CANTOPEN},       {VfsCall::Open, SQLITE_IOERR},
    {VfsCall::Read, SQLITE_IOERR_READ},     {VfsCall::Write, SQLITE_FULL},
    {VfsCall::Write, SQLITE_IOERR_WRITE},   {VfsCall::Truncate, SQLITE_IOERR_TRUNCATE},
    {VfsCall::Sync, SQLITE_IOERR_FSYNC},    {VfsCall::FileSize, SQLITE_IOERR_FSTAT},
    {VfsCall::Lock, SQLITE_BUSY},           {VfsCall::Lock, SQLITE_IOERR_LOCK},
    {VfsCall::ShmMap, SQLITE_IOERR_SHMMAP}, {VfsCall::ShmMap, SQLITE_FULL},
    {VfsCall::ShmLock, SQLITE_BUSY},        {VfsCall::Delete, SQLITE_IOERR_DELETE},
    {VfsCall::Access, SQLITE_IOERR_ACCESS},
};

struct Session {
  SettingsStatus status;
  Values values;
  std::string problem;
  int openErrors;
  bool wrote;
  int writeErrors;
};

/// What the game does with its save: open, one write, quit.
Session runSession(const fs::path& db, Log& log, const FaultVfs& vfs) {
  LogCapture capture(log);
  SettingsOpenOptions options;
  options.vfs = vfs.name();
  options.busyTimeoutMs = 1;
  auto store = SqliteSettingsStore::open(db, log, options);
  // Braced initialisers are evaluated in order, and all of these are read before the write, so
  // openErrors covers just the opening. The last two members get their real values below.
  Session session{
      store->status(), store->all(), store->problem(), capture.count(LogLevel::Error), false, 0};
  session.wrote = store->setInt("probe", 7);
  // The capture counts the whole session, so the errors of opening are subtracted: 1 at opening
  // and 2 in total give 1 for the write.
  session.writeErrors = capture.count(LogLevel::Error) - session.openErrors;
  // Returning closes the store while the fault is still armed, as the sweep disarms afterwards;
  // failures during closing are thus covered too.
  return session;
}

// The rules for a session, with or without a fault: the values are complete or absent, not
// partial; a store that is not persistent has logged one error naming the file and refuses the
// write; a refused write logs at least one error, in a persistent store as well.
void checkSession(const Session& s, const fs::path& db) {
  EXPECT_LE(s.openErrors, 1);
  if (s.status == SettingsStatus::MemoryOnly) {
    EXPECT_TRUE(s.values.empty());
  } else {
    EXPECT_EQ(s.values, kSaved);
  }
  if (s.status == SettingsStatus::Persistent) {
    EXPECT_EQ(s.openErrors, 0) << s.problem;
  } else {
    EXPECT_EQ(s.openErrors, 1);
    EXPECT_NE(s.problem.find(db.string()), std::string::npos) << s.problem;
    EXPECT_FALSE(s.wrote);
  }
  if (!s.wrote) {
    EXPECT_GE(s.writeErrors, 1) << "a failed write must be logged";
  }
}

struct SweepCase {
  const char* name;
  Fixture fixture;
};
void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

class DiskFaultSweepTest : public TempDirTest, public ::testing::WithParamInterface<SweepCase> {
 protected:
  FaultVfs vfs_;
};

TEST_P(DiskFaultSweepTest, NoFaultMovesLosesOrMixesTheSave) {
  const fs::path source = dir_ / "source" / "settings.db";
  fs::create_directories(source.parent_path());
  makeFixture(GetParam().fixture, source);
  if (HasFatalFailure()) return;
  const fs::path work = dir_ / "work";
  const fs::path db = work / "settings.db";
  // Removing the folder clears what the previous session left, which copySave would otherwise
  // collide with or the checks below would find.
  const auto fresh = [&] {
    fs::remove_all(work);
    fs::create_directories(work);
    copySave(source, db);
  };
  // A session without faults tells how many calls of each kind there are to fail.
  fresh();
  vfs_.resetCounts();
  checkSession(runSession(db, log_, vfs_), db);
  std::array<int, testing::kVfsCallKinds> counts{};
  for (size_t i = 0; i < counts.size(); ++i) counts[i] = vfs_.calls(static_cast<VfsCall>(i));

  int sessions = 0;
  for (const FaultKind& kind : kFaultKinds) {
    for (const bool once : {true, false}) {
      // With 5 calls of a kind in the clean session, skip runs from 0 to 4 and fails the first to
      // the fifth in turn, which makes 10 sessions for that row, counting both values of once. A
      // kind that was not called gets none.
      for (int skip = 0; skip < counts[static_cast<size_t>(kind.call)]; ++skip) {
        SCOPED_TRACE(::testing::Message()
                     << vfsCallName(kind.call) << " fails with " << sqlite3_errstr(kind.code)
                     << " after " << skip << " calls" << (once ? ", once" : ""));
        fresh();
        vfs_.arm(VfsFault{kind.call, kind.code, skip, once});
        const Session session = runSession(db, log_, vfs_);
        vfs_.disarm();
        ++sessions;
        checkSession(session, db);
        EXPECT_TRUE(filesNamed(".damaged").empty());
        EXPECT_TRUE(filesNamed(".foreign-wal").empty());
        expectSaveIntact(db, log_, session.wrote, &vfs_);
        if (HasFailure()) return;
      }
    }
  }
  RecordProperty("sessions", sessions);
  // Guards the sweep itself: if the counts came back as zero, the loops would do nothing and the
  // test would pass without testing.
  EXPECT_GT(sessions, 100);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DiskFaultSweepTest,
                         ::testing::Values(SweepCase{"CleanSave", Fixture::Clean},
                                           SweepCase{"CrashImage", Fixture::Crashed},
                                           SweepCase{"OlderBuildCrashImage",
                                                     Fixture::OlderBuildCrashed}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A write-ahead log beside the database that is not its own.

const Values kOther = {{"Coins", 90}, {"SelectedGun", 3}};

struct LogCase {
  const char* name;
  /// Builds the folder from saves made in `parts`; returns the values the store must show.
  std::function<Values(const fs::path& db, const fs::path& parts)> arrange;
  bool setAside;  // the log is someone else's
};
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class WalOwnerTest : public TempDirTest, public ::testing::WithParamInterface<LogCase> {};

/// Moves the files of one save made in `from` to `db`, the given companions only.
void take(const fs::path& from, const fs::path& db, std::initializer_list<const char*> suffixes) {
  // rename throws when the source is missing, so a fixture that did not produce a companion the
  // case asks for fails here and not later with a misleading result.
  for (const char* suffix : suffixes) {
    fs::rename(from.string() + suffix, db.string() + suffix);
  }
}

fs::path makeIn(const fs::path& parts, const char* name,
                const std::function<void(const fs::path&)>& make) {
  // A folder per save lets both use the name settings.db and keeps the scratch folders of the
  // makers apart.
  const fs::path db = parts / name / "settings.db";
  fs::create_directories(db.parent_path());
  make(db);
  return db;
}

TEST_P(WalOwnerTest, ReplaysOnlyItsOwnLog) {
  const fs::path parts = dir_ / "parts";
  fs::create_directories(parts);
  const Values expected = GetParam().arrange(dbPath(), parts);
  if (HasFatalFailure()) return;
  const std::string wal = readFile(dbPath().string() + "-wal");
  ASSERT_GT(wal.size(), 32u) << "the case needs a log with writes in it";

  {  // An inspection sets nothing aside and shows the same values.
    LogCapture capture(log_);
    SettingsOpenOptions options;
    options.readOnly = true;
    auto reader = SqliteSettingsStore::open(dbPath(), log_, options);
    EXPECT_EQ(reader->status(), SettingsStatus::ReadOnly) << reader->problem();
    EXPECT_EQ(reader->all(), expected);
    // A foreign log is reported once, and its bytes stay where they are; the database's own log is
    // replayed without a warning.
    EXPECT_EQ(capture.count(LogLevel::Warning), GetParam().setAside ? 1 : 0);
    EXPECT_TRUE(sameBytes(readFile(dbPath().string() + "-wal"), wal));
  }
  LogCapture capture(log_);
  auto store = open();
  EXPECT_EQ(store->status(), SettingsStatus::Persistent) << store->problem();
  EXPECT_EQ(store->all(), expected);
  EXPECT_EQ(capture.count(LogLevel::Error), 0);
  const auto aside = filesNamed(".foreign-wal");
  if (GetParam().setAside) {
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(sameBytes(readFile(aside.front()), wal));
    EXPECT_TRUE(capture.containsFragment(aside.front().string()));
  } else {
    EXPECT_TRUE(aside.empty());
  }
  EXPECT_TRUE(damagedFiles().empty());
  // A further write and a second session show that the matter is settled: the new value is kept
  // and nothing more is logged, not even a warning about the log.
  ASSERT_TRUE(store->setInt("after", 1));
  store.reset();

  LogCapture again(log_);
  Values later = expected;
  later["after"] = 1;
  EXPECT_EQ(open()->all(), later);
  EXPECT_TRUE(again.records().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Logs, WalOwnerTest,
    ::testing::Values(
        // A player copies another settings.db over theirs; their old log is still there.
        LogCase{"AnotherSaveCopiedOverTheOldLog",
                [](const fs::path& db, const fs::path& parts) {
                  const fs::path old =
                      makeIn(parts, "old", [](const fs::path& p) { makeCrashImage(p, kSaved); });
                  const fs::path other =
                      makeIn(parts, "other", [](const fs::path& p) { makeCleanSave(p, kOther); });
                  take(other, db, {""});
                  take(old, db, {"-wal", "-shm", "-wal-owner"});
                  return kOther;
                },
                true},
        LogCase{"AnotherSaveCopiedOverAnOlderBuildsLog",
                [](const fs::path& db, const fs::path& parts) {
                  const fs::path old = makeIn(
                      parts, "old", [](const fs::path& p) { makeOlderBuildSave(p, kSaved, true); });
                  const fs::path other =
                      makeIn(parts, "other", [](const fs::path& p) { makeCleanSave(p, kOther); });
                  take(other, db, {""});
                  // The older fixture has no owner record to move, so the log must be recognised
                  // as foreign without one.
                  take(old, db, {"-wal", "-shm"});
                  return kOther;
                },
                true},
        LogCase{"AnOlderBuildsSaveCopiedOverTheLog",
                [](const fs::path& db, const fs::path& parts) {
                  const fs::path old =
                      makeIn(parts, "old", [](const fs::path& p) { makeCrashImage(p, kSaved); });
                  const fs::path other = makeIn(parts, "other", [](const fs::path& p) {
                    // False folds the rows into the main file, so this database comes without an
                    // identity while the log beside it has an owner record.
                    makeOlderBuildSave(p, kOther, false);
                  });
                  take(other, db, {""});
                  take(old, db, {"-wal", "-shm", "-wal-owner"});
                  return kOther;
                },
                true},
        // The ordinary crash: the log is the database's own and every write in it counts.
        LogCase{"ItsOwnCrashImage",
                [](const fs::path& db, const fs::path&) {
                  makeCrashImage(db, kSaved);
                  return kSaved;
                },
                false},
        LogCase{"AnOlderBuildsCrashImage",
                [](const fs::path& db, const fs::path&) {
                  // Like the foreign older log above, this one has no owner record, yet here it
                  // must be replayed: a missing record alone may not decide the matter.
                  makeOlderBuildSave(db, kSaved, true);
                  return kSaved;
                },
                false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine

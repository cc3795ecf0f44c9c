/*
 * Checks the settings stores through their public calls, from typed reads and writes to recovery
 * from a broken file. One set of contract tests runs against both the in-memory and the SQLite
 * store, so the two must behave alike for callers. The SQLite tests then work in sessions: write,
 * close the store by destroying it, change the file or its folder if needed, and open it again to
 * see what really reached the disk. Log records are captured around the calls under test, because
 * how many messages appear and what they name is part of the expected behaviour. The last group
 * sets environment variables to check how the default data folder is chosen.
 */
#include "engine/settings/settings_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include "engine/core/log.h"
#include "engine/settings_test_support.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Behaviour shared by both stores.

using StoreFactory = std::function<std::unique_ptr<SettingsStore>(const fs::path& db, Log& log)>;

// One store under test. The factory gets both the database path and the log, though an
// implementation may ignore them.
struct StoreKind {
  const char* name;
  StoreFactory make;
};
// GoogleTest finds this overload through the argument's namespace. Without it, a failing parameter
// would be printed as raw bytes.
void PrintTo(const StoreKind& c, std::ostream* os) { *os << c.name; }

class StoreContractTest : public TempDirTest, public ::testing::WithParamInterface<StoreKind> {
 protected:
  void SetUp() override {
    // The base set-up must come first, as dbPath() and log_ are inherited from it. A fatal failure
    // there only leaves the base method, so it has to be checked before a store is opened.
    TempDirTest::SetUp();
    if (HasFatalFailure()) return;
    store_ = GetParam().make(dbPath(), log_);
  }
  std::unique_ptr<SettingsStore> store_;
};

TEST_P(StoreContractTest, AbsentKeysYieldTheCallersDefaults) {
  EXPECT_EQ(store_->getInt("missing", -7), -7);
  EXPECT_EQ(store_->getFloat("missing", 2.5f), 2.5f);
  EXPECT_EQ(store_->getString("missing", "fallback"), "fallback");
  EXPECT_EQ(store_->getInt("missing"), 0);
  EXPECT_EQ(store_->getString("missing"), "");
  EXPECT_FALSE(store_->hasKey("missing"));
  // An empty result from find() tells an absent key from one whose stored value happens to equal
  // the default.
  EXPECT_FALSE(store_->find("missing"));
  EXPECT_TRUE(store_->all().empty());
}

// Reads never convert between types: the int 12 read as a float gives the caller's 1.5, not 12.0.
// The defaults differ from the stored values, so a conversion would show up.
TEST_P(StoreContractTest, ReadUnderAnotherTypeYieldsTheDefault) {
  ASSERT_TRUE(store_->setInt("count", 12));
  ASSERT_TRUE(store_->setFloat("volume", 0.75f));
  ASSERT_TRUE(store_->setString("name", "Rook"));

  EXPECT_EQ(store_->getInt("count", 1), 12);
  EXPECT_EQ(store_->getFloat("count", 1.5f), 1.5f);
  EXPECT_EQ(store_->getString("count", "d"), "d");

  EXPECT_EQ(store_->getFloat("volume", 1.5f), 0.75f);
  EXPECT_EQ(store_->getInt("volume", 9), 9);
  EXPECT_EQ(store_->getString("volume", "d"), "d");

  EXPECT_EQ(store_->getString("name", "d"), "Rook");
  EXPECT_EQ(store_->getInt("name", 9), 9);
  EXPECT_EQ(store_->getFloat("name", 1.5f), 1.5f);
}

// The type belongs to the value and not to the key. Writing text over an int leaves a single
// entry, and the int is no longer readable.
TEST_P(StoreContractTest, OverwriteReplacesValueAndType) {
  ASSERT_TRUE(store_->setInt("k", 1));
  ASSERT_TRUE(store_->setInt("k", 2));
  EXPECT_EQ(store_->getInt("k"), 2);
  ASSERT_TRUE(store_->setString("k", "text now"));
  EXPECT_EQ(store_->getInt("k", -1), -1);
  EXPECT_TRUE(sameValue(store_->find("k"), std::string("text now")));
  EXPECT_EQ(store_->all().size(), 1u);
}

TEST_P(StoreContractTest, DeleteKeyAndDeleteAll) {
  ASSERT_TRUE(store_->setInt("a", 1));
  ASSERT_TRUE(store_->setFloat("b", 2.0f));
  ASSERT_TRUE(store_->setString("c", "3"));

  EXPECT_TRUE(store_->deleteKey("b"));
  // Deleting a key that was never set counts as success, so callers need not check for it first.
  EXPECT_TRUE(store_->deleteKey("never-set"));
  EXPECT_FALSE(store_->hasKey("b"));
  EXPECT_EQ(store_->getFloat("b", -1.0f), -1.0f);
  EXPECT_EQ((std::map<std::string, SettingValue>{{"a", 1}, {"c", std::string("3")}}),
            store_->all());

  EXPECT_TRUE(store_->deleteAll());
  EXPECT_TRUE(store_->all().empty());
  ASSERT_TRUE(store_->setInt("a", 5));
  EXPECT_EQ(store_->getInt("a"), 5);
}

TEST_P(StoreContractTest, AllListsEveryKeySortedWithItsValue) {
  ASSERT_TRUE(store_->setString("zeta", "last"));
  ASSERT_TRUE(store_->setInt("alpha", 1));
  ASSERT_TRUE(store_->setFloat("mid", 0.5f));
  // The keys were written out of order, while a std::map orders them by key. Comparing whole maps
  // also checks each value's type, since variants holding different alternatives are unequal.
  const std::map<std::string, SettingValue> expected{
      {"alpha", 1}, {"mid", 0.5f}, {"zeta", std::string("last")}};
  EXPECT_EQ(store_->all(), expected);
}

// Reads between all kinds of changes see exactly what was last written: a key read as absent
// and then set, a value read and then overwritten (with another type too), deleted, cleared
// with everything else. The model is a plain map; the keys are few so that every operation
// meets keys read before.
TEST_P(StoreContractTest, ReadsBetweenChangesSeeTheLastWrite) {
  const std::string keys[] = {"coins", "gun3CurrentPower", "x", "IsGunUnlockPistol"};
  std::map<std::string, SettingValue> model;
  // The fixed seed makes each run repeat the same steps. The first step draws 54236 % 4 = 0, the
  // key "coins", then 42756 % 12 = 0, a setInt.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    // Takes the high half of the state, because the low bits of such a generator repeat after very
    // short cycles. The unsigned multiplication wraps at 32 bits by design.
    return (seed >> 16) % n;
  };
  for (int step = 0; step < 600; ++step) {
    const std::string& key = keys[next(4)];
    // Only 0 to 4 can change anything. Draws 5 to 11 leave the store as it is, so the checks below
    // also read the same state repeatedly.
    const uint32_t op = next(12);
    SCOPED_TRACE(testing::Message() << "step " << step << ", op " << op << ", key " << key);
    if (op == 0) {
      ASSERT_TRUE(store_->setInt(key, static_cast<int32_t>(next(1000))));
      model[key] = store_->getInt(key);
    } else if (op == 1) {
      const float v = static_cast<float>(next(1000)) / 8;
      // Dividing by 8 is exact in binary, for example 999 / 8 = 124.875, so the comparisons below
      // need no tolerance.
      ASSERT_TRUE(store_->setFloat(key, v));
      model[key] = v;
    } else if (op == 2) {
      // The length runs from 0 to 39, so a stored empty string also occurs and must still count as
      // present.
      const std::string v(next(40), 'a');  // past the short-text size too
      ASSERT_TRUE(store_->setString(key, v));
      model[key] = v;
    } else if (op == 3) {
      ASSERT_TRUE(store_->deleteKey(key));
      model.erase(key);
    } else if (op == 4 && next(4) == 0) {
      // Needs op 4 and then a second draw of one in four, about one step in 48, which lets the
      // model fill up between clears.
      ASSERT_TRUE(store_->deleteAll());
      model.clear();
    }
    for (const std::string& k : keys) {
      const auto it = model.find(k);
      // A null pointer stands for an absent key in all the checks that follow.
      const SettingValue* want = it == model.end() ? nullptr : &it->second;
      EXPECT_EQ(store_->hasKey(k), want != nullptr) << k;
      // At most one of these three pointers is set. A typed read whose pointer is null must return
      // its default, whether the key is absent or holds another type.
      const auto* i = want ? std::get_if<int32_t>(want) : nullptr;
      const auto* f = want ? std::get_if<float>(want) : nullptr;
      const auto* t = want ? std::get_if<std::string>(want) : nullptr;
      // The defaults lie outside what the steps write: numbers are never negative and texts
      // consist only of the letter a. A default can therefore not pass for a stored value.
      EXPECT_EQ(store_->getInt(k, -1), i ? *i : -1) << k;
      EXPECT_EQ(store_->getFloat(k, -1.5f), f ? *f : -1.5f) << k;
      EXPECT_EQ(store_->getString(k, "none"), t ? *t : "none") << k;
      if (want)
        EXPECT_TRUE(sameValue(store_->find(k), *want)) << k;
      else
        EXPECT_FALSE(store_->find(k)) << k;
    }
    // Catches extra or lost entries. It is fatal, so the run stops at the first step where store
    // and model part ways instead of repeating the failure in later steps.
    ASSERT_EQ(store_->all(), model);
  }
}

// The final lambda turns each name into the test's suffix, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Stores, StoreContractTest,
    ::testing::Values(StoreKind{"Memory",
                                [](const fs::path&, Log&) -> std::unique_ptr<SettingsStore> {
                                  return std::make_unique<MemorySettingsStore>();
                                }},
                      StoreKind{"Sqlite",
                                [](const fs::path& db, Log& log) -> std::unique_ptr<SettingsStore> {
                                  return SqliteSettingsStore::open(db, log);
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Persistence.

using SqliteSettingsTest = TempDirTest;

TEST_F(SqliteSettingsTest, ValuesSurviveReopenExactly) {
  // Values that a careless round trip would change. Negative zero equals zero under ==, a NaN does
  // not even equal itself, and 3.0 must not return as an int. Strings with an embedded NUL are
  // built with an explicit length, or they would end at the NUL. The UTF-8 literal is split before
  // the "e", because a hex escape swallows every hex digit that follows it.
  const std::vector<std::pair<std::string, SettingValue>> cases = {
      {"int.min", std::numeric_limits<int32_t>::min()},
      {"int.max", std::numeric_limits<int32_t>::max()},
      {"int.zero", 0},
      {"float.tenth", 0.1f},
      {"float.negative-zero", -0.0f},
      {"float.nan-payload", std::bit_cast<float>(uint32_t{0x7fc01234})},
      {"float.infinity", -std::numeric_limits<float>::infinity()},
      {"float.denormal", std::numeric_limits<float>::denorm_min()},
      {"float.max", std::numeric_limits<float>::max()},
      {"float.whole", 3.0f},
      {"text.empty", std::string()},
      {"text.embedded-nul", std::string("a\0b", 3)},
      {"text.utf8", std::string("Stra\xc3\x9f"
                                "e \xe2\x86\x92 \xf0\x9f\x9a\x9a")},
      {"text.longest", std::string(SettingsLimits{}.maxTextBytes, 'x')},
      {"", std::string("empty key")},
      {std::string("key\0nul", 7), 42},
  };
  {
    // This store lives only in the inner block. It is closed before the second open, which
    // therefore has to read the values from the file.
    auto store = open();
    ASSERT_TRUE(store->persistent());
    for (const auto& [key, value] : cases) {
      const bool saved = std::visit(
          [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // The branches must be resolved at compile time: with a plain if, passing a string to
            // setInt would have to compile too.
            if constexpr (std::is_same_v<T, int32_t>) return store->setInt(key, v);
            if constexpr (std::is_same_v<T, float>) return store->setFloat(key, v);
            if constexpr (std::is_same_v<T, std::string>) return store->setString(key, v);
          },
          value);
      ASSERT_TRUE(saved) << key;
    }
  }
  // Capturing starts before the open, so a complaint about any of the stored rows would be seen.
  LogCapture capture(log_);
  auto store = open();
  EXPECT_TRUE(capture.records().empty());
  EXPECT_EQ(store->all().size(), cases.size());
  for (const auto& [key, value] : cases) EXPECT_TRUE(sameValue(store->find(key), value)) << key;
}

// Three sessions on one file, each closed by its block before the next begins. The retyped key
// must come back only as the float 2.5, with no trace of the int 2.
TEST_F(SqliteSettingsTest, OverwritesAndDeletesSurviveReopen) {
  {
    auto store = open();
    ASSERT_TRUE(store->setInt("kept", 1));
    ASSERT_TRUE(store->setInt("retyped", 2));
    ASSERT_TRUE(store->setFloat("retyped", 2.5f));
    ASSERT_TRUE(store->setString("removed", "gone"));
    ASSERT_TRUE(store->deleteKey("removed"));
  }
  {
    auto store = open();
    EXPECT_EQ(store->all(), (std::map<std::string, SettingValue>{{"kept", 1}, {"retyped", 2.5f}}));
    ASSERT_TRUE(store->deleteAll());
    ASSERT_TRUE(store->setString("after-clear", "x"));
  }
  auto store = open();
  EXPECT_EQ(store->all(), (std::map<std::string, SettingValue>{{"after-clear", std::string("x")}}));
}

TEST_F(SqliteSettingsTest, CreatesMissingParentFolders) {
  // Neither "a" nor "b" exists yet, so opening has to create more than one level.
  const fs::path nested = dir_ / "a" / "b" / "settings.db";
  {
    auto store = SqliteSettingsStore::open(nested, log_);
    ASSERT_TRUE(store->persistent());
    EXPECT_EQ(store->path(), nested);
    ASSERT_TRUE(store->setInt("x", 1));
  }
  EXPECT_TRUE(fs::is_regular_file(nested));
  EXPECT_EQ(SqliteSettingsStore::open(nested, log_)->getInt("x"), 1);
}

// SQLite treats a zero-length file as an empty database, so it must not be moved aside or
// reported.
TEST_F(SqliteSettingsTest, EmptyFileIsANewDatabaseNotADamagedOne) {
  writeFile(dbPath(), "");
  LogCapture capture(log_);
  auto store = open();
  EXPECT_TRUE(store->persistent());
  EXPECT_TRUE(capture.records().empty());
  EXPECT_TRUE(damagedFiles().empty());
  EXPECT_TRUE(store->setInt("x", 1));
}

TEST_F(SqliteSettingsTest, UndecodableRowIsSkippedWithAWarning) {
  { open()->setInt("good", 7); }
  // The rows are added behind the store's back, after the temporary store above was closed.
  // 4294967296 is 2^32, which does not fit an int32_t; cut to 32 bits it would wrongly read as 0.
  execSql(dbPath(),
          "INSERT INTO settings VALUES('bad-int', 1, 'not a number');"
          "INSERT INTO settings VALUES('big-int', 1, 4294967296);"
          "INSERT INTO settings VALUES('bad-type', 9, 1);");
  LogCapture capture(log_);
  auto store = open();
  EXPECT_EQ(store->all(), (std::map<std::string, SettingValue>{{"good", 7}}));
  // Three bad rows produce a single warning, which has to name the keys. The file itself stays in
  // place, since the good row is still usable.
  EXPECT_EQ(capture.count(LogLevel::Warning), 1);
  EXPECT_EQ(capture.count(LogLevel::Error), 0);
  EXPECT_TRUE(capture.containsFragment("\"bad-int\""));
  EXPECT_TRUE(capture.containsFragment("\"bad-type\""));
  EXPECT_TRUE(damagedFiles().empty());
}

// A write that cannot be saved reports it, stays in effect for this session, and does not
// break later writes.
TEST_F(SqliteSettingsTest, FailedWriteLogsTheKeyAndReturnsFalse) {
  auto store = open();
  ASSERT_TRUE(store->setInt("volume", 3));

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(dbPath().c_str(), &other), SQLITE_OK);
  // Takes SQLite's write lock at once and holds it until the rollback. The store's own connection
  // can then not write, which makes its saves fail.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    LogCapture capture(log_);
    EXPECT_EQ(store->getInt("volume"), 3);
    EXPECT_FALSE(store->setInt("volume", 4));
    EXPECT_EQ(store->getInt("volume"), 4) << "in effect for this session";
    EXPECT_FALSE(store->deleteKey("volume"));
    // One error for the failed set and one for the failed delete.
    EXPECT_EQ(capture.count(LogLevel::Error), 2);
    EXPECT_TRUE(capture.containsFragment("\"volume\""));
  }
  // The failed delete holds for this session as well, although the row is still in the file.
  EXPECT_FALSE(store->hasKey("volume"));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  ASSERT_TRUE(store->setInt("later", 1));
  store.reset();
  // For "volume" the session went from 3 to 4 to deleted, but neither change was saved, so the
  // file still says 3. The later successful write does not carry the failed ones along.
  EXPECT_EQ(open()->all(), (std::map<std::string, SettingValue>{{"later", 1}, {"volume", 3}}));
}

// ---------------------------------------------------------------------------------------------
// Damaged databases.

struct DamageCase {
  const char* name;
  // Returns void because the ASSERT macros used inside some of these functions need that. A fatal
  // failure leaves only the function itself, so the test checks for one after the call.
  std::function<void(const fs::path& db)> damage;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedDatabaseTest : public TempDirTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedDatabaseTest, IsMovedAsideWithOneErrorAndTheStoreStartsEmpty) {
  GetParam().damage(dbPath());
  if (HasFatalFailure()) return;
  const bool isFile = fs::is_regular_file(dbPath());
  // The bytes must be read before open(), which moves the file away.
  const std::string original = isFile ? readFile(dbPath()) : "";
  {
    LogCapture capture(log_);
    auto store = open();
    // Fatal, because front() on an empty list would be undefined.
    ASSERT_EQ(capture.records().size(), 1u);
    const LogRecord& line = capture.records().front();
    EXPECT_EQ(line.level, LogLevel::Error);

    const auto moved = damagedFiles();
    ASSERT_EQ(moved.size(), 1u);
    if (isFile) {
      // The damaged file must be kept byte for byte, so its content can still be examined or
      // rescued.
      EXPECT_TRUE(sameBytes(readFile(moved.front()), original));
    }
    // The one message must give both the original path and the place the file was moved to.
    EXPECT_NE(line.message.find(dbPath().string()), std::string::npos) << line.message;
    EXPECT_NE(line.message.find(moved.front().string()), std::string::npos) << line.message;

    EXPECT_TRUE(store->persistent());
    EXPECT_TRUE(store->all().empty());
    EXPECT_TRUE(store->setString("fresh", "start"));
  }
  // A second open must find a healthy database and log nothing, so the damage is dealt with once
  // and not at every start.
  LogCapture capture(log_);
  auto store = open();
  EXPECT_TRUE(capture.records().empty());
  EXPECT_EQ(store->getString("fresh"), "start");
}

// The cases run from bytes that are no database at all to sound SQLite files with the wrong
// content. All must end the same way: moved aside, one error, an empty store.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedDatabaseTest,
    ::testing::Values(
        DamageCase{"GarbageBytes", [](const fs::path& db) { writeFile(db, garbage(8192, 1)); }},
        DamageCase{"ValidHeaderThenGarbage",
                   [](const fs::path& db) {
                     // The length 16 keeps the closing NUL that belongs to the header text. With
                     // the 4080 bytes of garbage the file comes to 4096 bytes.
                     writeFile(db, std::string("SQLite format 3\0", 16) + garbage(4080, 2));
                   }},
        DamageCase{"CorruptedPage",
                   [](const fs::path& db) {
                     fillSettings(db, 400);
                     // With no write-ahead log left over, the main file holds all rows, so
                     // damaging it cannot be masked by newer pages elsewhere.
                     ASSERT_FALSE(fs::exists(db.string() + "-wal"));
                     std::string bytes = readFile(db);
                     ASSERT_GT(bytes.size(), 5 * 4096u);
                     // Overwrites bytes 4096 to 8191 and leaves the header in front intact. The
                     // size check above ensures that this range exists.
                     bytes.replace(4096, 4096, garbage(4096, 3));
                     writeFile(db, bytes);
                   }},
        // Readable, but the header disagrees with the pages: only an integrity check sees it.
        DamageCase{"WrongFreelistCount",
                   [](const fs::path& db) {
                     fillSettings(db, 50);
                     std::string bytes = readFile(db);
                     ASSERT_GT(bytes.size(), 100u);
                     // Big-endian order puts the lowest byte last, so changing this one byte is
                     // enough to claim three free pages.
                     bytes[39] = 3;  // header bytes 36-39: number of free pages (big-endian)
                     writeFile(db, bytes);
                   }},
        DamageCase{"ForeignTables",
                   [](const fs::path& db) {
                     execSql(db, "CREATE TABLE scores(name TEXT, points INTEGER);");
                   }},
        DamageCase{"SettingsTableWithOtherColumns",
                   [](const fs::path& db) {
                     // The table name and the version look right, so only a check of the columns
                     // can tell that this is not a settings database.
                     execSql(db,
                             "CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT);"
                             "PRAGMA user_version = 1;");
                   }},
        DamageCase{"NewerSchemaVersion",
                   [](const fs::path& db) {
                     // The table itself is valid here, and only the raised version number makes
                     // the file unacceptable.
                     fillSettings(db, 1);
                     execSql(db, "PRAGMA user_version = 2;");
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// SQLite ties the -wal and -shm files to the database by name. Left behind, they would sit beside
// the new database, so they must move under the damaged file's new name with their suffixes kept.
TEST_F(SqliteSettingsTest, DamagedFileTakesItsJournalFilesAlong) {
  writeFile(dbPath(), garbage(4096, 4));
  const std::string wal = garbage(5000, 5);
  writeFile(dbPath().string() + "-wal", wal);
  writeFile(dbPath().string() + "-shm", garbage(32768, 6));

  auto store = open();
  const auto moved = damagedFiles();
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_TRUE(sameBytes(readFile(moved.front().string() + "-wal"), wal));
  EXPECT_TRUE(fs::exists(moved.front().string() + "-shm"));
  ASSERT_TRUE(store->setInt("x", 1));
  store.reset();
  EXPECT_EQ(open()->getInt("x"), 1);
}

TEST_F(SqliteSettingsTest, SecondDamagedFileDoesNotReplaceTheFirst) {
  const std::string first = garbage(4096, 7);
  const std::string second = garbage(4096, 8);
  writeFile(dbPath(), first);
  // Opening moves the garbage aside, and the reset closes the new store at once, so the path can
  // be overwritten with the second garbage file.
  open().reset();
  writeFile(dbPath(), second);
  open().reset();

  auto moved = damagedFiles();
  ASSERT_EQ(moved.size(), 2u);
  std::vector<std::string> contents{readFile(moved[0]), readFile(moved[1])};
  // Nothing here relies on which moved file is listed first, so both sides are sorted before
  // comparing.
  std::sort(contents.begin(), contents.end());
  std::vector<std::string> expected{first, second};
  std::sort(expected.begin(), expected.end());
  // Comparing inside EXPECT_TRUE keeps thousands of raw bytes out of a failure message.
  EXPECT_TRUE(contents == expected) << "a moved-aside file was overwritten";
}

// ---------------------------------------------------------------------------------------------
// No usable folder: the store keeps working from memory.

struct UnwritableCase {
  const char* name;
  /// Prepares the obstacle and returns the database path to open.
  std::function<fs::path(const fs::path& dir)> prepare;
  bool needsPermissions;  // root ignores folder permissions
};
void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.name; }

class UnwritableFolderTest : public TempDirTest,
                             public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableFolderTest, FallsBackToMemoryWithALoggedError) {
  // Checked before the folder is prepared. Root could write into the read-only folder, so the
  // fallback would not happen.
  if (GetParam().needsPermissions && geteuid() == 0) GTEST_SKIP() << "root ignores permissions";
  const fs::path db = GetParam().prepare(dir_);
  LogCapture capture(log_);
  auto store = SqliteSettingsStore::open(db, log_);

  EXPECT_FALSE(store->persistent());
  EXPECT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.count(LogLevel::Error), 1);
  EXPECT_TRUE(capture.containsFragment(db.parent_path().string()));

  // Every change reports false because nothing reaches the disk, yet later reads in this session
  // follow it.
  EXPECT_FALSE(store->setInt("volume", 8));  // not saved...
  EXPECT_EQ(store->getInt("volume"), 8);     // ...but in effect
  EXPECT_FALSE(store->deleteKey("volume"));
  EXPECT_FALSE(store->hasKey("volume"));
  EXPECT_FALSE(fs::exists(db));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UnwritableFolderTest,
    ::testing::Values(UnwritableCase{"ParentIsAFile",
                                     [](const fs::path& dir) {
                                       // A regular file stands where a folder is needed, so "sub"
                                       // cannot be created below it. This obstacle works for root
                                       // too.
                                       writeFile(dir / "blocker", "x");
                                       return dir / "blocker" / "sub" / "settings.db";
                                     },
                                     false},
                      UnwritableCase{"ReadOnlyFolder",
                                     [](const fs::path& dir) {
                                       fs::create_directory(dir / "locked");
                                       // Read and execute still allow listing and lookups, so the
                                       // existence check at the end of the test works. Without
                                       // write permission no file can be created.
                                       fs::permissions(dir / "locked", fs::perms::owner_read |
                                                                           fs::perms::owner_exec);
                                       return dir / "locked" / "settings.db";
                                     },
                                     true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// defaultDataDirectory

struct DataDirCase {
  const char* name;
  const char* xdgDataHome;  // nullptr: unset
  // May be nullptr for unset as well, which the cases keep apart from an empty string.
  const char* home;
  fs::path expected;
};
void PrintTo(const DataDirCase& c, std::ostream* os) { *os << c.name; }

class DefaultDataDirectoryTest : public ::testing::TestWithParam<DataDirCase> {
 protected:
  // The environment belongs to the whole process, so the old values are kept here and put back in
  // TearDown, or later tests would see the changed ones.
  void SetUp() override {
    for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      // Copies the text, because the pointer from getenv may become invalid once the variable is
      // changed. An empty optional records that it was unset.
      saved_.emplace_back(name,
                          value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    // A variable that was unset before is removed again and not left as an empty string.
    for (const auto& [name, value] : saved_) set(name.c_str(), value ? value->c_str() : nullptr);
  }
  static void set(const char* name, const char* value) {
    if (value != nullptr) {
      // The final 1 tells setenv to replace an existing value; with 0 it would keep the old one.
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_P(DefaultDataDirectoryTest, FollowsTheEnvironment) {
  set("XDG_DATA_HOME", GetParam().xdgDataHome);
  set("HOME", GetParam().home);
  EXPECT_EQ(defaultDataDirectory(), GetParam().expected);
}

// XDG_DATA_HOME counts only as an absolute path; empty or relative values are passed over in
// favour of HOME. If HOME is unset or empty too, the result is a folder relative to the working
// directory. "EmptyHome" combines both rejected values.
INSTANTIATE_TEST_SUITE_P(
    Environment, DefaultDataDirectoryTest,
    ::testing::Values(
        DataDirCase{"XdgWins", "/data/xdg", "/home/pat", "/data/xdg/lastconvoy"},
        DataDirCase{"RelativeXdgIgnored", "data/xdg", "/home/pat",
                    "/home/pat/.local/share/lastconvoy"},
        DataDirCase{"EmptyXdgIgnored", "", "/home/pat", "/home/pat/.local/share/lastconvoy"},
        DataDirCase{"NoXdg", nullptr, "/home/pat", "/home/pat/.local/share/lastconvoy"},
        DataDirCase{"NoHome", nullptr, nullptr, "lastconvoy-data"},
        DataDirCase{"EmptyHome", "relative", "", "lastconvoy-data"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine

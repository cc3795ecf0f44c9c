// The settings store and what a file holds: unreadable rows (kept in a copy before anything
// writes over them), size caps on writes and loads, and files of arbitrary bytes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>

#include "engine/core/log.h"
#include "engine/fault_vfs.h"
#include "engine/settings/settings_store.h"
#include "engine/settings_test_support.h"

namespace engine {
namespace {

using Values = std::map<std::string, SettingValue>;

/// One row as SQL quotes it ("type|value"), read directly; empty if the key is absent.
std::string rawRow(const fs::path& db, const std::string& key) {
  // Opens the file with plain SQLite, past the store, so a test sees what is really on disk.
  // quote() keeps the storage class visible: integer 8 under tag 1 reads 1|8, while the text bad
  // reads 1|'bad'.
  sqlite3* raw = nullptr;
  std::string row;
  if (sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(raw,
                       "SELECT quote(type) || '|' || quote(value) FROM settings WHERE key = ?1", -1,
                       &statement, nullptr);
    sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(statement) == SQLITE_ROW) {
      row = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  // Outside the if, because SQLite normally hands out a connection even when opening fails, and
  // that one must be closed too; closing a null handle does nothing.
  sqlite3_close(raw);
  return row;
}

int64_t rowCount(const fs::path& db) {
  sqlite3* raw = nullptr;
  // Stays -1 when the file or table cannot be read, which an assertion cannot mistake for the 0 of
  // an empty table.
  int64_t count = -1;
  if (sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(raw, "SELECT count(*) FROM settings", -1, &statement, nullptr);
    if (sqlite3_step(statement) == SQLITE_ROW) count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
  }
  sqlite3_close(raw);
  return count;
}

// ---------------------------------------------------------------------------------------------
// A damaged row reads as the default; a copy of the file is kept before anything writes over it.

struct DamagedRow {
  const char* name;
  std::string key;
  std::string value;  // SQL for the type and value columns
  const char* why;    // in the warning
};
void PrintTo(const DamagedRow& c, std::ostream* os) { *os << c.name; }

class DamagedRowTest : public TempDirTest, public ::testing::WithParamInterface<DamagedRow> {};

const Values kGood = {{"good", 7}, {"other", std::string("x")}};

TEST_P(DamagedRowTest, ReadsAsTheDefaultAndIsCopiedBeforeItIsWrittenOver) {
  const DamagedRow& c = GetParam();
  {
    auto store = open();
    ASSERT_TRUE(store->setInt("good", 7));
    ASSERT_TRUE(store->setString("other", "x"));
  }
  // Inserted with SQL, past the checks of the store's setters, once the store above has been
  // closed by the end of its block.
  execSql(dbPath(), "INSERT INTO settings VALUES('" + c.key + "', " + c.value + ")");
  const std::string original = rawRow(dbPath(), c.key);
  ASSERT_FALSE(original.empty());
  // A key above the cap is refused by setInt, so the 300-byte key cannot be overwritten directly;
  // for that case deleteAll is the write that would destroy the row.
  const bool writable = c.key.size() <= SettingsLimits{}.maxKeyBytes;
  {
    LogCapture capture(log_);
    auto store = open();
    ASSERT_TRUE(store->persistent());
    EXPECT_EQ(store->all(), kGood);
    EXPECT_EQ(store->getInt(c.key, -5), -5);
    EXPECT_EQ(store->getFloat(c.key, 2.5f), 2.5f);
    EXPECT_EQ(store->getString(c.key, "default"), "default");
    EXPECT_FALSE(store->hasKey(c.key));
    EXPECT_EQ(capture.count(LogLevel::Error), 0);
    ASSERT_EQ(capture.count(LogLevel::Warning), 1);
    EXPECT_TRUE(capture.containsFragment(c.why)) << capture.records().front().message;
    EXPECT_TRUE(capture.containsFragment(dbPath().string()));

    // Writing other keys writes over nothing.
    ASSERT_TRUE(store->setInt("good", 8));
    EXPECT_TRUE(filesNamed(".damaged-rows-").empty());

    capture.clear();
    ASSERT_TRUE(writable ? store->setInt(c.key, 42) : store->deleteAll());
    const auto copies = filesNamed(".damaged-rows-");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(rawRow(copies.front(), c.key), original);
    // good is already 8, not the 7 it was when the store opened: the copy is made just before the
    // overwrite, not at load time.
    EXPECT_EQ(rawRow(copies.front(), "good"), "1|8");
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_TRUE(capture.containsFragment(copies.front().string()));

    // Once per session: the copy holds every damaged row already.
    capture.clear();
    ASSERT_TRUE(writable ? store->setInt(c.key, 43) : store->deleteAll());
    EXPECT_EQ(filesNamed(".damaged-rows-").size(), 1u);
    EXPECT_TRUE(capture.records().empty());
  }
  LogCapture capture(log_);
  auto store = open();
  EXPECT_TRUE(capture.records().empty());
  // For a key within the cap the last write, 43, has replaced the damaged row. For the long key
  // deleteAll has emptied the store. Either way the damage is gone, so this session logs nothing.
  const Values expected =
      writable ? Values{{"good", 8}, {"other", std::string("x")}, {c.key, 43}} : Values{};
  EXPECT_EQ(store->all(), expected);
}

// 4294967296 is 2 to the power 32 and does not fit a 32-bit integer. Floats are kept as their
// unsigned 32-bit pattern stored as an integer, so both a real 1.5 and a negative pattern are
// damage. The 70000-character text and the 300-byte key exceed the default caps of 65536 and 256.
INSTANTIATE_TEST_SUITE_P(
    Rows, DamagedRowTest,
    ::testing::Values(
        DamagedRow{"IntegerStoredAsText", "coins", "1, 'not a number'",
                   "an integer stored as a text"},
        DamagedRow{"IntegerOutOfRange", "coins", "1, 4294967296", "out of range"},
        DamagedRow{"FloatStoredAsReal", "ratio", "2, 1.5", "a float stored as a real number"},
        DamagedRow{"FloatPatternOutOfRange", "ratio", "2, -1", "out of range"},
        DamagedRow{"TextStoredAsInteger", "name", "3, 12", "a text stored as an integer"},
        DamagedRow{"TextStoredAsBlob", "name", "3, x'00ff10'", "a text stored as a blob"},
        DamagedRow{"UnknownTypeTag", "level", "9, 1", "unknown type tag 9"},
        DamagedRow{"TypeTagNotANumber", "level", "'int', 1", "type tag is not a number"},
        DamagedRow{"TextLongerThanTheCap", "name", "3, printf('%.*c', 70000, 'x')",
                   "longer than 65536 bytes"},
        DamagedRow{"KeyLongerThanTheCap", std::string(300, 'k'), "1, 5",
                   "a key longer than 256 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

using DamagedCopyTest = TempDirTest;

TEST_F(DamagedCopyTest, AnEarlierCopyIsNeverOverwritten) {
  { ASSERT_TRUE(open()->setInt("good", 1)); }
  execSql(dbPath(), "INSERT INTO settings VALUES('a', 1, 'bad')");
  { ASSERT_TRUE(open()->setInt("a", 2)); }
  const auto first = filesNamed(".damaged-rows-");
  ASSERT_EQ(first.size(), 1u);
  const std::string firstBytes = readFile(first.front());

  // The row for a now holds a valid 2, so b is the sole damage in this round, and a new session
  // may make a copy again.
  execSql(dbPath(), "INSERT INTO settings VALUES('b', 1, 'bad')");
  { ASSERT_TRUE(open()->setInt("b", 3)); }
  const auto both = filesNamed(".damaged-rows-");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_TRUE(sameBytes(readFile(first.front()), firstBytes));
  // The order of the listing is not relied on: the second copy is whichever path is not the first.
  const fs::path second = both[0] == first.front() ? both[1] : both[0];
  EXPECT_EQ(rawRow(second, "b"), "1|'bad'");
  EXPECT_EQ(rawRow(second, "a"), "1|2");
}

TEST_F(DamagedCopyTest, NoCopyNoOverwrite) {
  { ASSERT_TRUE(open()->setInt("good", 1)); }
  execSql(dbPath(), "INSERT INTO settings VALUES('a', 1, 'bad')");
  testing::FaultVfs vfs;
  SettingsOpenOptions options;
  options.vfs = vfs.name();
  {
    // Opened before the fault is armed, so loading works and the failure comes when the copy is
    // opened. The fault is not limited to one hit, so both writes below meet it.
    auto store = SqliteSettingsStore::open(dbPath(), log_, options);
    vfs.arm({testing::VfsCall::Open, SQLITE_CANTOPEN, 0, false, ".damaged-rows-"});
    LogCapture capture(log_);
    // Without a copy the damaged row may not be replaced, so the write is refused even though the
    // database itself is writable.
    EXPECT_FALSE(store->setInt("a", 2));
    EXPECT_FALSE(store->deleteAll());
    EXPECT_EQ(capture.count(LogLevel::Error), 2);
    EXPECT_TRUE(capture.containsFragment("cannot save \"a\""));
    EXPECT_TRUE(capture.containsFragment("keep a copy"));
    vfs.disarm();
  }
  EXPECT_TRUE(filesNamed(".damaged-rows-").empty());
  // Read directly from the file: both the damaged row and the good one are as they were, so
  // deleteAll removed nothing either.
  EXPECT_EQ(rawRow(dbPath(), "a"), "1|'bad'");
  EXPECT_EQ(rawRow(dbPath(), "good"), "1|1");
}

// ---------------------------------------------------------------------------------------------
// Caps on writes, for both stores.

const SettingsLimits kSmall{/*maxKeyBytes=*/8, /*maxTextBytes=*/16, /*maxKeys=*/4,
                            /*maxTotalBytes=*/60};

struct CappedStore {
  const char* name;
  std::function<std::unique_ptr<SettingsStore>(const fs::path& db, Log& log,
                                               const SettingsLimits& limits)>
      make;
  bool logs;
};
void PrintTo(const CappedStore& c, std::ostream* os) { *os << c.name; }

class WriteCapTest : public TempDirTest, public ::testing::WithParamInterface<CappedStore> {};

TEST_P(WriteCapTest, WritesBeyondTheCapsAreRefusedAndChangeNothing) {
  auto store = GetParam().make(dbPath(), log_, kSmall);
  LogCapture capture(log_);
  int refused = 0;
  // Counts the refusals so that the number of logged errors can be compared with it at the end.
  const auto refuse = [&](bool result) {
    EXPECT_FALSE(result);
    ++refused;
  };
  // Exactly at the 8-byte key cap. An integer counts as 4 bytes beside its key, so this entry
  // takes 12 of the 60.
  EXPECT_TRUE(store->setInt("12345678", 1));
  refuse(store->setInt("123456789", 1));  // key of 9 bytes
  EXPECT_TRUE(store->setString("t", std::string(16, 'x')));
  refuse(store->setString("t", std::string(17, 'y')));
  EXPECT_EQ(store->getString("t"), std::string(16, 'x'));
  // 12 + 17 bytes so far; two more keys reach the count cap.
  EXPECT_TRUE(store->setFloat("f", 0.5f));
  EXPECT_TRUE(store->setString("s", "small"));
  // By size it would fit, 40 + 5 = 45 of 60 bytes, so the refusal comes from the cap of four keys.
  refuse(store->setInt("n", 1));       // a fifth key
  EXPECT_TRUE(store->setInt("f", 2));  // overwriting at the cap is fine
  // 12 + 17 + 5 + 6 = 40 bytes; a longer "s" makes 51 of the 60 allowed.
  EXPECT_TRUE(store->setString("s", std::string(16, 's')));
  EXPECT_TRUE(store->deleteKey("12345678"));                 // 39 bytes
  refuse(store->setString("longer", std::string(16, 'l')));  // 39 + 22 = 61 bytes
  // 6 key bytes and 14 text bytes bring the total to 39 + 20 = 59, and the key count is back at
  // four, so both caps are respected.
  EXPECT_TRUE(store->setString("longer", std::string(14, 'l')));
  EXPECT_EQ(store->all().size(), 4u);
  EXPECT_FALSE(store->hasKey("123456789"));
  EXPECT_FALSE(store->hasKey("n"));
  if (GetParam().logs) {
    EXPECT_EQ(capture.count(LogLevel::Error), refused);
    EXPECT_TRUE(capture.containsFragment("\"123456789\""));
    EXPECT_TRUE(capture.containsFragment("longer than 16 bytes"));
  }
}

TEST_P(WriteCapTest, DefaultCapsFitTheLongestKeyAndText) {
  auto store = GetParam().make(dbPath(), log_, SettingsLimits{});
  LogCapture capture(log_);
  EXPECT_TRUE(store->setString(std::string(256, 'k'), std::string(64 * 1024, 'v')));
  EXPECT_FALSE(store->setInt(std::string(257, 'k'), 1));
  EXPECT_FALSE(store->setString("k", std::string(64 * 1024 + 1, 'v')));
  EXPECT_FALSE(store->setString("k", std::string(size_t{1} << 20, 'v')));
  EXPECT_EQ(store->all().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, WriteCapTest,
    ::testing::Values(CappedStore{"Memory",
                                  [](const fs::path&, Log&, const SettingsLimits& limits)
                                      -> std::unique_ptr<SettingsStore> {
                                    return std::make_unique<MemorySettingsStore>(limits);
                                  },
                                  false},
                      CappedStore{"Sqlite",
                                  [](const fs::path& db, Log& log, const SettingsLimits& limits)
                                      -> std::unique_ptr<SettingsStore> {
                                    SettingsOpenOptions options;
                                    options.limits = limits;
                                    return SqliteSettingsStore::open(db, log, options);
                                  },
                                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Caps on loading: a file holding more is read only up to them, and kept as it is.

using LoadCapTest = TempDirTest;

TEST_F(LoadCapTest, TwoMillionRowsLoadTheFirstTenThousand) {
  { ASSERT_TRUE(open()->setInt("key0", 0)); }
  // i runs from 1 to 1999999 and key0 exists already, which makes 2000000 rows. The number is
  // padded to seven digits so that text order equals number order, and key0000005 falls among the
  // rows read first.
  execSql(dbPath(),
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1999999)"
          " INSERT INTO settings SELECT printf('key%07d', i), 1, i FROM n");
  ASSERT_EQ(rowCount(dbPath()), 2000000);
  {
    LogCapture capture(log_);
    auto store = open();
    ASSERT_TRUE(store->persistent());
    EXPECT_EQ(store->all().size(), 10000u);
    EXPECT_EQ(store->getInt("key0000005", -1), 5);
    // The store stays persistent although it read only part of the file, so the shortfall is
    // reported as an error and through problem().
    ASSERT_EQ(capture.count(LogLevel::Error), 1);
    EXPECT_TRUE(capture.containsFragment("holds more than 10000 keys"));
    EXPECT_EQ(store->problem(), capture.records().front().message);
    EXPECT_TRUE(store->setInt("key0000005", 55));  // a key that was read
    EXPECT_FALSE(store->setInt("key1999999", 1));  // one that was not: it may be on disk
  }
  EXPECT_EQ(rowCount(dbPath()), 2000000);
  EXPECT_EQ(rawRow(dbPath(), "key1999999"), "1|1999999");
  EXPECT_EQ(rawRow(dbPath(), "key0000005"), "1|55");
}

TEST_F(LoadCapTest, TotalBytesBeyondTheCapStopTheLoad) {
  {
    auto store = open();
    for (const char* key : {"a", "b", "c", "d", "e"})
      ASSERT_TRUE(store->setString(key, "0123456789"));
  }
  SettingsOpenOptions options;
  // Two entries take 22 bytes and a third would make 33.
  options.limits.maxTotalBytes = 25;  // room for two entries of 11 bytes
  LogCapture capture(log_);
  auto store = SqliteSettingsStore::open(dbPath(), log_, options);
  EXPECT_EQ(store->all(),
            (Values{{"a", std::string("0123456789")}, {"b", std::string("0123456789")}}));
  EXPECT_EQ(capture.count(LogLevel::Error), 1);
  EXPECT_TRUE(capture.containsFragment("holds more than 25 bytes"));
  // The new entry would fit in the cap, 22 + 2 = 24 bytes, but the file holds entries that were
  // not read, so it is refused.
  EXPECT_FALSE(store->setString("f", "x"));
  EXPECT_TRUE(store->deleteAll());  // the copy is kept first
  EXPECT_EQ(filesNamed(".damaged-rows-").size(), 1u);
  // All five rows are in the copy, including the three that were not loaded and that deleteAll has
  // just removed.
  EXPECT_EQ(rowCount(filesNamed(".damaged-rows-").front()), 5);
}

// ---------------------------------------------------------------------------------------------
// Files of arbitrary bytes, as a fuzzer would make them: opening and reading never crashes,
// hangs or allocates without bound, in either mode.

constexpr int64_t kHugeBytes = 300 * 1000 * 1000;

struct ArbitraryFile {
  const char* name;
  std::function<void(const fs::path& db)> make;
  bool damaged;     // moved aside when opened for writing
  size_t readable;  // values that can be read
};
void PrintTo(const ArbitraryFile& c, std::ostream* os) { *os << c.name; }

class ArbitraryFileTest : public TempDirTest,
                          public ::testing::WithParamInterface<ArbitraryFile> {};

/// Opens and reads everything; returns the most memory SQLite held meanwhile.
int64_t openAndReadAll(const fs::path& db, Log& log, bool readOnly, SettingsStatus& status,
                       size_t& values, int& errors) {
  LogCapture capture(log);
  // Passing 1 resets the high-water mark to the memory in use now, so the value returned at the
  // end covers this open and read, not earlier tests.
  sqlite3_memory_highwater(1);
  SettingsOpenOptions options;
  options.readOnly = readOnly;
  auto store = SqliteSettingsStore::open(db, log, options);
  for (const auto& [key, value] : store->all()) {
    if (store->find(key) != value) ADD_FAILURE() << "value of " << key << " differs";
  }
  status = store->status();
  values = store->all().size();
  errors = capture.count(LogLevel::Error);
  return sqlite3_memory_highwater(0);
}

TEST_P(ArbitraryFileTest, OpensWithinBoundsInEitherMode) {
  const ArbitraryFile& c = GetParam();
  c.make(dbPath());
  if (HasFatalFailure()) return;
  // Larger files are not loaded for a byte comparison, which would take 300 MB for HugeValue; for
  // them the size check stands in. An empty file also gives an empty string here and is covered by
  // its size.
  const std::string before = fs::file_size(dbPath()) < 1000000 ? readFile(dbPath()) : "";
  const auto size = fs::file_size(dbPath());
  // 32 MiB is far below the 300,000,000 bytes of the huge value, so a store that let SQLite read
  // it into memory would fail the test.
  constexpr int64_t kBound = 32 * 1024 * 1024;

  SettingsStatus status;
  size_t values = 0;
  int errors = 0;
  // The read-only pass goes first because it must leave the file as it is; the writable pass moves
  // a damaged file aside, and there would be nothing left to inspect.
  EXPECT_LT(openAndReadAll(dbPath(), log_, true, status, values, errors), kBound);
  EXPECT_EQ(status, c.damaged ? SettingsStatus::MemoryOnly : SettingsStatus::ReadOnly);
  EXPECT_EQ(values, c.damaged ? 0 : c.readable);
  EXPECT_EQ(errors, c.damaged ? 1 : 0);
  EXPECT_EQ(fs::file_size(dbPath()), size);
  if (!before.empty()) {
    EXPECT_TRUE(sameBytes(readFile(dbPath()), before));
  }
  EXPECT_TRUE(damagedFiles().empty());

  EXPECT_LT(openAndReadAll(dbPath(), log_, false, status, values, errors), kBound);
  // Persistent even for a damaged file: it has been set aside and a new, empty store takes its
  // place, with one error to tell.
  EXPECT_EQ(status, SettingsStatus::Persistent);
  EXPECT_EQ(values, c.damaged ? 0 : c.readable);
  EXPECT_EQ(errors, c.damaged ? 1 : 0);
  EXPECT_EQ(damagedFiles().size(), c.damaged ? 1u : 0u);
  {
    auto store = open();
    ASSERT_TRUE(store->setInt("after", 1));
  }
  EXPECT_EQ(open()->getInt("after"), 1);
}

// A file of zero bytes is a valid empty SQLite database, hence not damaged.
INSTANTIATE_TEST_SUITE_P(
    Files, ArbitraryFileTest,
    ::testing::Values(
        ArbitraryFile{"ZeroBytes", [](const fs::path& db) { writeFile(db, ""); }, false, 0},
        ArbitraryFile{"RandomBytes", [](const fs::path& db) { writeFile(db, garbage(20000, 11)); },
                      true, 0},
        ArbitraryFile{"HeaderThenRandomBytes",
                      [](const fs::path& db) {
                        // The explicit length 20 is needed because the literal contains zero
                        // bytes, at which a plain C string would end. With the 8172 random bytes
                        // the file is 8192 bytes long.
                        writeFile(db, std::string("SQLite format 3\0\x10\0\x01\x01", 20) +
                                          garbage(8172, 12));
                      },
                      true, 0},
        ArbitraryFile{"TruncatedDatabase",
                      [](const fs::path& db) {
                        fillSettings(db, 400);
                        const std::string bytes = readFile(db);
                        // A file made of whole pages is cut inside a page, since the extra 100
                        // bytes move the cut off a page boundary.
                        writeFile(db, bytes.substr(0, bytes.size() / 2 + 100));
                      },
                      true, 0},
        ArbitraryFile{"BytesFlippedInsideAValidDatabase",
                      [](const fs::path& db) {
                        fillSettings(db, 400);
                        // The loop starts at 4096, which leaves the first page and its header
                        // valid, so the damage lies further in. XOR with a non-zero constant
                        // changes the byte whatever its value.
                        std::string bytes = readFile(db);
                        // The type byte of every page after the first.
                        for (size_t at = 4096; at < bytes.size(); at += 4096) bytes[at] ^= 0x5a;
                        writeFile(db, bytes);
                      },
                      true, 0},
        // Never runs: only the store's own tables are accepted.
        ArbitraryFile{"TriggerThatNeverEnds",
                      [](const fs::path& db) {
                        // Filled before the trigger exists; an insert into settings with it in
                        // place would start the endless recursive query.
                        fillSettings(db, 3);
                        execSql(db,
                                "CREATE TABLE sink(x);"
                                "CREATE TRIGGER forever AFTER INSERT ON settings BEGIN"
                                " INSERT INTO sink WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL"
                                " SELECT i + 1 FROM n) SELECT i FROM n; END;");
                      },
                      true, 0},
        ArbitraryFile{"HugeValue",
                      [](const fs::path& db) {
                        fillSettings(db, 3);
                        // Rollback journal: the value is written once, not into a log first.
                        execSql(db,
                                "PRAGMA journal_mode=DELETE;"
                                "INSERT INTO settings VALUES('huge', 3, CAST(zeroblob(" +
                                    std::to_string(kHugeBytes) + ") AS TEXT))");
                        // Confirms that the value is in the main file. It counts as an oversized
                        // row, not as a damaged file: the three ordinary settings stay readable
                        // and no error is logged.
                        ASSERT_GT(static_cast<int64_t>(fs::file_size(db)), kHugeBytes);
                      },
                      false, 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine

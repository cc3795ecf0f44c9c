// Kills a writing process at random moments and checks that every write it acknowledged is on
// disk with its exact value. The writer is tests/helpers/settings_writer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/settings/settings_store.h"
#include "support/launch.h"
#include "support/temp_folder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Keep in sync with tests/helpers/settings_writer.cpp.
constexpr int kSlots = 50;

std::string keyOf(int n) {
  static constexpr const char* kPrefix[] = {"i", "f", "t"};
  return std::string(kPrefix[n % 3]).append(std::to_string(n % kSlots));
}

SettingValue valueOf(int n) {
  switch (n % 3) {
    case 0: return n;
    case 1: return static_cast<float>(n) * 0.5f;
    default: return std::string("v").append(std::to_string(n));
  }
}

bool sameValue(const SettingValue& a, const SettingValue& b) {
  if (a.index() != b.index()) return false;
  if (const float* f = std::get_if<float>(&a)) {
    return std::bit_cast<uint32_t>(*f) == std::bit_cast<uint32_t>(std::get<float>(b));
  }
  return a == b;
}

std::string describe(const SettingValue& value) {
  return std::visit(
      [](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return "\"" + v + "\"";
        } else {
          return std::to_string(v);
        }
      },
      value);
}

/// What the database may hold for one key.
struct Expectation {
  std::optional<SettingValue> acked;   // the last acknowledged write
  std::vector<SettingValue> inFlight;  // writes cut off by a kill after it: each may have landed

  bool allows(const SettingValue* stored) const {
    if (stored == nullptr) return !acked.has_value();
    if (acked && sameValue(*stored, *acked)) return true;
    return std::any_of(inFlight.begin(), inFlight.end(),
                       [&](const SettingValue& v) { return sameValue(*stored, v); });
  }
};

/// When to kill the writer: after it acknowledged `acks` writes, or after `delay`.
struct KillPlan {
  bool byAcks;
  int acks;
  std::chrono::microseconds delay;
};

struct WriterRun {
  std::vector<int> acked;
  int status = 0;
};

/// Collects complete lines from `pending` as acknowledged indices.
void takeLines(std::string& pending, std::vector<int>& acked) {
  size_t start = 0;
  for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
    acked.push_back(std::atoi(pending.substr(start, end - start).c_str()));
  }
  pending.erase(0, start);
}

/// Reads what is available; returns false at end of file.
bool readSome(int fd, std::string& pending) {
  char buffer[4096];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) pending.append(buffer, static_cast<size_t>(got));
  return got > 0 || (got < 0 && errno == EINTR);
}

WriterRun runAndKill(const fs::path& writer, const fs::path& db, int first, int count,
                     const KillPlan& plan) {
  std::vector<std::string> args = testing_support::launchArguments(writer.string());
  args.insert(args.end(), {db.string(), std::to_string(first), std::to_string(count)});
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  WriterRun run;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed";
    return run;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string pending;
  bool open = pid > 0;
  while (open) {
    if (plan.byAcks && static_cast<int>(run.acked.size()) >= plan.acks) break;
    int timeout = -1;
    if (!plan.byAcks) {
      const auto left = plan.delay - (std::chrono::steady_clock::now() - start);
      if (left <= left.zero()) break;
      timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    pollfd poll_fd{fds[0], POLLIN, 0};
    if (poll(&poll_fd, 1, timeout) > 0) open = readSome(fds[0], pending);
    takeLines(pending, run.acked);
  }
  if (pid > 0) kill(pid, SIGKILL);
  while (readSome(fds[0], pending)) {
  }
  takeLines(pending, run.acked);  // a line cut short by the kill stays in `pending`: not acked
  close(fds[0]);
  if (pid > 0) waitpid(pid, &run.status, 0);
  return run;
}

class SettingsKillTest : public ::testing::Test {
 protected:
  SettingsKillTest() { log_.clearSinks(); }

  bool anyDamagedFile() const {
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().filename().string().find(".damaged-") != std::string::npos) return true;
    }
    return false;
  }

  testing_support::TempFolder folder_{"settings-kill"};
  const fs::path dir_ = folder_.path();
  Log log_;
};

TEST_F(SettingsKillTest, AcknowledgedWritesSurviveSigkill) {
  ASSERT_FALSE(dir_.empty());
  const fs::path writer = fs::path(LC_TEST_BINARY_DIR) / "tests" / "helpers" / "settings_writer";
  ASSERT_TRUE(fs::exists(writer)) << writer;
  const fs::path db = dir_ / "settings.db";

  const char* seedText = std::getenv("LC_KILL_TEST_SEED");
  const unsigned seed = seedText != nullptr
                            ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10))
                            : std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "LC_KILL_TEST_SEED=" << seed);
  std::mt19937 random(seed);

  // Per key: its last acknowledged value, and the writes in flight at a kill since then.
  std::map<std::string, Expectation> model;
  constexpr int kRounds = 48;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    // Two writers in a row make the second one start on a database left by a killed process.
    const int writers = std::uniform_int_distribution(1, 2)(random);
    for (int w = 0; w < writers; ++w) {
      const int first = std::uniform_int_distribution(0, 600)(random);
      const int count = std::uniform_int_distribution(50, 400)(random);
      // A writer starts in a few milliseconds and then writes every few dozen microseconds, so
      // delays up to 12 ms land in its start-up as well as among its writes.
      KillPlan plan{std::uniform_int_distribution(0, 1)(random) == 0,
                    std::uniform_int_distribution(0, count)(random),
                    std::chrono::microseconds(std::uniform_int_distribution(0, 12000)(random))};
      const WriterRun run = runAndKill(writer, db, first, count, plan);
      const bool killed = WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL;
      ASSERT_TRUE(killed || (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0))
          << "writer failed with status " << run.status;
      for (size_t i = 0; i < run.acked.size(); ++i) {
        ASSERT_EQ(run.acked[i], first + static_cast<int>(i)) << "acknowledgements out of order";
        model[keyOf(run.acked[i])] = Expectation{valueOf(run.acked[i]), {}};
      }
      const int inFlight = first + static_cast<int>(run.acked.size());
      if (killed && inFlight < first + count) {
        model[keyOf(inFlight)].inFlight.push_back(valueOf(inFlight));
      }
    }

    LogCapture capture(log_);
    auto store = SqliteSettingsStore::open(db, log_);
    ASSERT_TRUE(store->persistent());
    ASSERT_EQ(capture.count(LogLevel::Error), 0) << capture.records().front().message;
    ASSERT_FALSE(capture.containsFragment("damaged"));
    ASSERT_FALSE(anyDamagedFile());

    const auto actual = store->all();
    for (const auto& [key, value] : actual)
      ASSERT_TRUE(model.contains(key)) << "never written: " << key;
    for (auto& [key, expectation] : model) {
      const auto it = actual.find(key);
      ASSERT_TRUE(expectation.allows(it == actual.end() ? nullptr : &it->second))
          << key << " is " << (it == actual.end() ? "missing" : describe(it->second))
          << ", expected " << (expectation.acked ? describe(*expectation.acked) : "nothing");
      // Whatever a killed write left is now settled on disk.
      expectation = Expectation{it == actual.end() ? std::nullopt : std::optional(it->second), {}};
    }
  }
}

}  // namespace
}  // namespace engine

// Running the game's executable (or any shell command) as a child process from a test: its exit
// code and everything it wrote, with a time limit so that a hung game fails its test instead of
// hanging the suite; and a fixture for tests that run the game on a data folder of their own.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace testing_support {

/// Long enough for the longest bot run under the sanitizers; a run past it has hung.
inline constexpr std::chrono::seconds kProcessTimeout{300};

/// How a child process is run; the defaults suit every run of the game.
struct ProcessOptions {
  std::chrono::seconds timeout = kProcessTimeout;  ///< killed, and the test failed, past this
  std::vector<std::string> unsetVariables;         ///< removed from the child's environment
};

/// What a child process left behind.
struct ProcessResult {
  int code = -1;          ///< its exit status; -1 when it did not exit by itself
  std::string output;     ///< its stdout and stderr together, in the order written
  bool timedOut = false;  ///< killed for running past the time limit
  int signal = 0;         ///< the signal that ended it, 0 when it exited
};

/// Runs `command` with /bin/sh, stdin empty. A time-out or a death by a signal also fails the
/// running test, so that a check of a non-zero exit code cannot pass on a hang or a crash.
[[nodiscard]] ProcessResult runCommand(const std::string& command,
                                       const ProcessOptions& options = {});

/// The start of a shell command line that runs the game's executable of this build.
[[nodiscard]] std::string gameCommand();

/// Runs the game's executable with the shell words `args`.
[[nodiscard]] ProcessResult runGame(const std::string& args, const ProcessOptions& options = {});

/// A test that runs the game on a data folder of its own (`dir / "data"`), in a temporary folder
/// `dir` that also takes its reports and inputs.
class GameRunFixture : public ::testing::Test {
 protected:
  explicit GameRunFixture(const std::string& prefix) : folder_(prefix), dir(folder_.path()) {}

  /// The words that point the game at the data folder `dir / folder`, and its promotion's
  /// descriptor at a closed loopback port (tests never reach past this machine).
  [[nodiscard]] std::string data(const std::string& folder = "data") const;
  /// Runs the game with the shell words `args`.
  [[nodiscard]] ProcessResult run(const std::string& args, const ProcessOptions& options = {}) {
    return runGame(args, options);
  }

 private:
  TempFolder folder_;

 protected:
  const std::filesystem::path dir;
};

}  // namespace testing_support

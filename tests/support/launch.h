// Starting the project's own executables (the game, the settings writer) from a test: directly
// in a native build, and in a cross build through the emulator that also runs the test
// executables (CMake's CMAKE_CROSSCOMPILING_EMULATOR, written by tests/CMakeLists.txt).
#pragma once

#include <string>
#include <vector>

#include "test_launcher.h"  // LC_TEST_LAUNCHER: the emulator's words, or nothing

namespace testing_support {

/// The argument vector that runs `program` on this machine.
inline std::vector<std::string> launchArguments(const std::string& program) {
  std::vector<std::string> words{LC_TEST_LAUNCHER};
  words.push_back(program);
  return words;
}

/// The same as the start of a shell command line, each word quoted for the shell.
inline std::string launchCommand(const std::string& program) {
  std::string command;
  for (const std::string& word : launchArguments(program)) {
    if (!command.empty()) command += ' ';
    command += '\'';
    for (char c : word) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += '\'';
  }
  return command;
}

}  // namespace testing_support

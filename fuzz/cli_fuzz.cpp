// Fuzzes the command line: the input is the arguments after the program name, separated by NUL
// bytes (as the kernel hands them over, so no argument holds a NUL). Only the parsing runs:
// app::parseCommandLine decides what would run and never starts the game or a tool command.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.h"

namespace {

// Far more than any real command line; keeps one run quick.
constexpr size_t kMaxArguments = 64;

}  // namespace

// Relative paths in the arguments (checked for existence, never written by the parser) resolve
// inside a scratch folder of this process, not wherever the fuzzer was started.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string dir = (std::filesystem::temp_directory_path() / "lc-fuzz-cli-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) {
    std::perror("cli_fuzz: scratch folder");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words{"lastconvoy"};
  std::string word;
  for (size_t i = 0; i < size && words.size() <= kMaxArguments; ++i) {
    if (data[i] == '\0') {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  if (!word.empty() && words.size() <= kMaxArguments) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);  // argv[argc] is null, as main() receives it
  std::ostringstream out, err;
  (void)app::parseCommandLine(static_cast<int>(words.size()), argv.data(), out, err);
  return 0;
}

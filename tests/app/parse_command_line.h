// The executable's command line parsed in-process, for the tests of its options.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/cli.h"

namespace testing_support {

/// What the parse made of a command line, and what it wrote to stdout and stderr.
struct Parsed {
  app::ParseResult result;
  std::string out, err;
};

/// Parses `args` after the program's name; the shipped content folder is always named, so the
/// parse does not depend on where the tests run.
inline Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "lastconvoy");
  args.insert(args.end(), {"--content-dir", LC_TEST_CONTENT_DIR});
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  app::ParseResult r = app::parseCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
  return {std::move(r), out.str(), err.str()};
}

}  // namespace testing_support

/*
 * Gives a test a scratch folder, emptied on construction and deleted with its contents on
 * destruction.
 */
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <system_error>

namespace testing_support {

namespace fs = std::filesystem;

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TempFolder::TempFolder(const std::string& prefix) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test ? test->name() : "outside-a-test";
  for (char& c : name)  // a parameterised test's name has a slash
    if (c == '/') c = '-';
  // Two live folders in one test need different prefixes: the same prefix gives the same path, and
  // the second would empty the first.
  path_ =
      fs::temp_directory_path() / ("lc-" + prefix + "-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempFolder::~TempFolder() {
  // The error_code overloads keep filesystem errors from throwing out of the destructor, which
  // would terminate the process.
  std::error_code ec;
  // A test may leave a folder read-only; give it back before removing what it holds.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  // Increment opens the current directory to descend, so its permissions must be restored first,
  // within the loop body.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

}  // namespace testing_support

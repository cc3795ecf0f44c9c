// Scratch files for tests: a folder of the test's own that goes when the test ends, and the
// bytes of a file.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

/// The whole contents of a file (empty when it cannot be read).
[[nodiscard]] std::string readFile(const std::filesystem::path& file);

/// An empty folder of its own for the running test, removed with all it holds when this ends:
/// lc-<prefix>-<process id>-<test name> in the system's temporary folder.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support

/*
 * Resolves the running program's folder through Linux's /proc and looks for the content from
 * there, trying the installed layout before walking up the parent folders.
 */
#include "app/paths.h"

#include <unistd.h>

#include <array>

namespace app {

namespace fs = std::filesystem;

fs::path executableDirectory() {
  std::array<char, 4096> buf{};
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  // readlink writes no terminating zero, so the path is cut by the returned length. On failure the
  // working directory stands in.
  if (n <= 0) return fs::current_path();
  return fs::path(std::string(buf.data(), static_cast<size_t>(n))).parent_path();
}

std::optional<fs::path> findContentDirectory() {
  const fs::path exe = executableDirectory();
  std::error_code ec;
  const fs::path installed = exe / ".." / "share" / "lastconvoy" / "content";
  if (fs::exists(installed / "build.json", ec)) return fs::weakly_canonical(installed, ec);
  for (fs::path dir = exe; !dir.empty(); dir = dir.parent_path()) {
    if (fs::exists(dir / "content" / "build.json", ec)) return dir / "content";
    // A root folder is its own parent, so without this stop the walk would never end.
    if (dir == dir.root_path()) break;
  }
  return std::nullopt;
}

fs::path settingsDatabase(const fs::path& dataDir) { return dataDir / "settings.db"; }

}  // namespace app

// Where the executable finds its content and keeps its data.
#pragma once

#include <filesystem>
#include <optional>

namespace app {

/// Folder of the running executable.
std::filesystem::path executableDirectory();
/// The content folder: the installed share/lastconvoy/content beside the executable, or the
/// nearest "content" folder with a build.json up from the executable (a source checkout).
std::optional<std::filesystem::path> findContentDirectory();
/// Path of the settings database inside a data folder.
std::filesystem::path settingsDatabase(const std::filesystem::path& dataDir);

}  // namespace app

// Opening the saved progress of a data folder for the game: the folder's lock first, so that a
// second instance cannot write the same progress, then its settings database.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "engine/settings/folder_lock.h"
#include "engine/settings/settings_store.h"

namespace engine {
class Log;
}

namespace app {

struct SavedProgress {
  engine::FolderLock lock;  // held for as long as the store may write
  std::unique_ptr<engine::SqliteSettingsStore> store;
};

/// Locks `dataDir` and opens its settings. Returns nothing, after logging one line, when another
/// instance holds the folder. When the lock cannot be taken for another reason (a read-only
/// folder, say) it logs that and opens the settings for reading only.
[[nodiscard]] std::optional<SavedProgress> openSavedProgress(const std::filesystem::path& dataDir,
                                                             engine::Log& log);

}  // namespace app

/*
 * Takes the folder's lock before opening its database, and lets the lock's status decide between
 * refusing, reading only and full access.
 */
#include "app/saved_progress.h"

#include "app/paths.h"
#include "engine/core/log.h"

namespace app {

std::optional<SavedProgress> openSavedProgress(const std::filesystem::path& dataDir,
                                               engine::Log& log) {
  engine::FolderLockResult locked = engine::FolderLock::acquire(dataDir);
  if (locked.status == engine::FolderLockStatus::InUse) {
    log.error(locked.message);
    return std::nullopt;
  }
  engine::SettingsOpenOptions options;
  if (locked.status == engine::FolderLockStatus::Failed) {
    log.error(locked.message + "; saved progress is read-only this session");
    options.readOnly = true;
  }
  // Members are destroyed in reverse order, so the store goes first and the lock is still held
  // while it closes.
  SavedProgress saved{std::move(locked.lock), nullptr};
  saved.store = engine::SqliteSettingsStore::open(settingsDatabase(dataDir), log, options);
  return saved;
}

}  // namespace app

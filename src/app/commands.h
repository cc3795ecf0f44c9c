// The tool commands of the executable: saved-progress inspection and the content check.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

namespace app {

/// "prefs dump|get KEY|set KEY VALUE|reset" on the settings database of `dataDir`.
/// `type` is "int", "float", "text" or empty (then the key's known type, its stored type, or
/// inferred from VALUE). Returns the exit code; output goes to `out`, errors to `err`.
int prefsCommand(const std::filesystem::path& dataDir, const std::string& action,
                 const std::string& key, const std::string& value, const std::string& type,
                 std::ostream& out, std::ostream& err);

/// Loads every content file and prints every problem; exit code 1 if there is any.
int contentCheckCommand(const std::filesystem::path& contentDir, std::ostream& out);

}  // namespace app

// Paths that content gives (template and asset references, scene names, picture and sound
// files) name files inside the content folder and nothing else. Every place that turns a content
// text into a file path goes through resolveContentFile.
//
// The rule: a path is relative, written with "/" between its segments, with no empty segment,
// no NUL byte, no backslash and no colon; "." segments are dropped and ".." segments remove the
// segment before them but may never climb out of the content folder. When a file is opened, it
// must also lie inside the folder once symbolic links are followed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct TypeOps;

/// The lexically normalised form of `relative` ("a/./b" gives "a/b", "a/../b" gives "b"), or
/// nullopt with `why` set to the broken rule ("is an absolute path", "climbs out of the content
/// folder with \"..\"", ...).
std::optional<std::string> normaliseContentPath(std::string_view relative, std::string& why);

/// The file that `relative` names under `root`, or nullopt with `why` set when the path breaks
/// the rule or resolves (through symbolic links) to a place outside `root`. The file need not
/// exist: opening a missing one fails as usual.
std::optional<std::filesystem::path> resolveContentFile(const std::filesystem::path& root,
                                                        std::string_view relative,
                                                        std::string& why);

/// Codec of a text field that names a content file ("pictures/ring.png"; "" for none): a path
/// that breaks the rule is a content error at that field and leaves the field as it was.
/// Declare such fields with ClassBuilder::field(name, member, contentFileOps()).
const TypeOps& contentFileOps();

}  // namespace engine

/*
 * Turns path text from content into a normalised relative path, and for opening into a file under
 * the root. The text rules run first and touch no files; only resolveContentFile then asks the
 * file system about links. The field codec applies the text rules alone, so a field loaded through
 * it holds either "" or a normalised path. A refusal returns nullopt with a phrase in `why` that
 * callers can put after the path.
 */
#include "engine/content/content_path.h"

#include <fmt/format.h>

#include <vector>

#include "engine/core/json_text.h"
#include "engine/reflect/class_info.h"
#include "engine/reflect/content_node.h"
#include "engine/reflect/contexts.h"

namespace engine {

namespace fs = std::filesystem;

std::optional<std::string> normaliseContentPath(std::string_view relative, std::string& why) {
  if (relative.empty()) {
    why = "is empty";
    return std::nullopt;
  }
  if (relative.find('\0') != std::string_view::npos) {
    why = "holds a NUL byte";
    return std::nullopt;
  }
  if (relative.front() == '/') {
    why = "is an absolute path";
    return std::nullopt;
  }
  // A backslash separates folders on some systems and a colon names a drive: neither belongs in
  // a portable content path.
  if (relative.find('\\') != std::string_view::npos) {
    why = "holds a backslash (use \"/\" between folders)";
    return std::nullopt;
  }
  if (relative.find(':') != std::string_view::npos) {
    why = "holds a colon";
    return std::nullopt;
  }
  // A stack of views into `relative`: "a/b/../c" pushes a and b, pops b, then pushes c, giving
  // "a/c".
  std::vector<std::string_view> kept;
  size_t start = 0;
  for (;;) {
    const size_t slash = relative.find('/', start);
    // For the last segment `slash` is npos, and substr clamps the huge length to the end of the
    // text. After "a/" the start equals the size, which yields an empty segment and a refusal.
    const std::string_view segment = relative.substr(start, slash - start);
    if (segment.empty()) {
      why = "has an empty segment (\"//\" or a \"/\" at the end)";
      return std::nullopt;
    }
    if (segment == "..") {
      // Checked at each step, not on the final depth: "../a" is refused even though it names as
      // many folders as it leaves.
      if (kept.empty()) {
        why = "climbs out of the content folder with \"..\"";
        return std::nullopt;
      }
      kept.pop_back();
    } else if (segment != ".") {
      kept.push_back(segment);
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // Reached by "." or "a/..", where every segment was dropped or removed.
  if (kept.empty()) {
    why = "names the content folder itself";
    return std::nullopt;
  }
  std::string out;
  for (std::string_view s : kept) {
    if (!out.empty()) out += '/';
    out += s;
  }
  return out;
}

namespace {
// True if `inner` is `outer` or lies below it (both absolute and free of "." and "..").
bool isWithin(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}
}  // namespace

std::optional<fs::path> resolveContentFile(const fs::path& root, std::string_view relative,
                                           std::string& why) {
  const std::optional<std::string> normal = normaliseContentPath(relative, why);
  if (!normal) return std::nullopt;
  // Joining with an absolute path would discard `root`, so the text must have passed
  // normaliseContentPath first.
  const fs::path candidate = root / *normal;
  // Symbolic links may point anywhere: compare where the file really is with where the folder
  // really is. weakly_canonical resolves the part of the path that exists.
  std::error_code ec;
  const fs::path realRoot = fs::weakly_canonical(fs::absolute(root, ec), ec);
  if (ec) return candidate;  // no such folder: nothing to escape to, the open fails
  const fs::path realFile = fs::weakly_canonical(fs::absolute(candidate, ec), ec);
  if (ec || !isWithin(realFile, realRoot)) {
    why = "leads out of the content folder through a symbolic link";
    return std::nullopt;
  }
  // The unresolved path is returned; the canonical forms serve only the comparison.
  return candidate;
}

const TypeOps& contentFileOps() {
  static const TypeOps ops{
      "content file path",
      [](void* dst, const ContentNode& node, LoadContext& ctx) {
        if (!node.isString()) {
          ctx.error(fmt::format("expected a file path in the content folder, found {} {}",
                                node.kindName(), node.describe()));
          return false;
        }
        std::string text = node.asString();
        // Handled before normaliseContentPath, which refuses empty text, because here "" means
        // that no file is set.
        if (text.empty()) {
          static_cast<std::string*>(dst)->clear();
          return true;
        }
        std::string why;
        std::optional<std::string> normal = normaliseContentPath(text, why);
        if (!normal) {
          ctx.error(
              fmt::format("the file path {} {}; files are named relative to the content "
                          "folder and stay inside it",
                          describeJsonValue(nlohmann::json(text)), why));
          return false;
        }
        *static_cast<std::string*>(dst) = std::move(*normal);
        return true;
      },
      [](void* dst, const void* src, const CloneContext&) {
        *static_cast<std::string*>(dst) = *static_cast<const std::string*>(src);
      }};
  return ops;
}

}  // namespace engine

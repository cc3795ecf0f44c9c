// Fuzzes the quick JSON reader against the JSON library: whatever text the quick reader takes
// must be text the library reads into the same document, value types included; whatever it
// declines goes to the library, so only acceptance is checked here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/json_text.h"

namespace {

using json = nlohmann::json;

// Compares two documents without recursion (the input's nesting is the fuzzer's choice).
bool sameDocument(const json& a, const json& b) {
  std::vector<std::pair<const json*, const json*>> pending{{&a, &b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (x->type() != y->type() || x->size() != y->size()) return false;
    if (x->is_object()) {
      for (auto i = x->begin(), j = y->begin(); i != x->end(); ++i, ++j) {
        if (i.key() != j.key()) return false;
        pending.emplace_back(&*i, &*j);
      }
    } else if (x->is_array()) {
      for (size_t i = 0; i < x->size(); ++i) pending.emplace_back(&(*x)[i], &(*y)[i]);
    } else if (x->is_number_float()) {
      // Bit for bit: -0.0 and 0.0 are different documents to a loader that writes them back.
      const double p = x->get<double>(), q = y->get<double>();
      if (std::memcmp(&p, &q, sizeof p) != 0) return false;
    } else if (*x != *y) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr int kDepth = 64;
  const std::optional<json> quick = engine::readPlainJson(text, kDepth);
  if (!quick) return 0;
  if (engine::jsonNestingDepth(text, kDepth) > kDepth) std::abort();  // took text too deep
  const json library = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (library.is_discarded() || !sameDocument(*quick, library)) std::abort();
  return 0;
}

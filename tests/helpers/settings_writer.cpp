// Writes settings in a loop for the kill test: settings_writer <db path> <first index> <count>.
// Index n writes one key of a type chosen by n % 3 into one of kSlots slots, so runs over
// overlapping ranges overwrite each other's keys. After each write returns, n is printed on
// its own line and flushed: every printed index is a write the store claims to be durable.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/settings/settings_store.h"

namespace {

// Keep in sync with settings_kill_test.cpp.
constexpr int kSlots = 50;

bool parse(const char* text, int& value) {
  const std::string_view view(text);
  auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  return error == std::errc() && end == view.data() + view.size() && value >= 0;
}

bool writeIndex(engine::SettingsStore& store, int n) {
  const std::string slot = std::to_string(n % kSlots);
  switch (n % 3) {
    case 0: return store.setInt("i" + slot, n);
    case 1: return store.setFloat("f" + slot, static_cast<float>(n) * 0.5f);
    default: return store.setString("t" + slot, std::string("v").append(std::to_string(n)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  int first = 0;
  int count = 0;
  if (argc != 4 || !parse(argv[2], first) || !parse(argv[3], count)) {
    std::fprintf(stderr, "usage: settings_writer <db path> <first index> <count>\n");
    return 64;
  }
  engine::Log log;
  auto store = engine::SqliteSettingsStore::open(argv[1], log);
  if (!store->persistent()) return 2;
  for (int n = first; n < first + count; ++n) {
    if (!writeIndex(*store, n)) return 3;
    std::printf("%d\n", n);
    std::fflush(stdout);
  }
  return 0;
}

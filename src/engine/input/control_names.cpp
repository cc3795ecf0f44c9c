// Names of keys and controller controls as bindings files and scripts write them.
#include <array>
#include <string>

#include "engine/input/input.h"

namespace engine {

namespace {

// clang-format off
constexpr std::array<std::string_view, static_cast<size_t>(Key::Count)> kKeyNames = {
    "None",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R",
    "S", "T", "U", "V", "W", "X", "Y", "Z",
    "Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4", "Alpha5", "Alpha6", "Alpha7", "Alpha8",
    "Alpha9",
    "Escape", "Space", "Tab", "Enter", "Backspace",
    "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt",
    "UpArrow", "DownArrow", "LeftArrow", "RightArrow",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};

// A name's position is its enum value, so "Back" at index 9 must match ControllerButton::Back. A
// value inserted in the enum needs its name at the same place. The array takes its size from
// Count, so a forgotten name still compiles and leaves an empty string at the end.
constexpr std::array<std::string_view, static_cast<size_t>(ControllerButton::Count)>
    kButtonNames = {"A",          "B",          "X",     "Y",      "LeftShoulder",
                    "RightShoulder", "LeftStick", "RightStick", "Start", "Back",
                    "DpadUp",     "DpadDown",   "DpadLeft", "DpadRight"};

constexpr std::array<std::string_view, static_cast<size_t>(ControllerAxis::Count)> kAxisNames = {
    "LeftX", "LeftY", "RightX", "RightY", "LeftTrigger", "RightTrigger"};
// clang-format on

template <class E, size_t N>
std::optional<E> lookUp(const std::array<std::string_view, N>& names, std::string_view name,
                        size_t first) {
  // The match is exact and case-sensitive: "leftx" does not find "LeftX". Starting at `first`
  // hides the entries before it from the search.
  for (size_t i = first; i < N; ++i)
    if (names[i] == name) return static_cast<E>(i);
  return std::nullopt;
}

}  // namespace

std::string_view keyName(Key key) {
  const auto i = static_cast<size_t>(key);
  // Key::Count and values past it also read "None", a name keyFromName refuses, so the result does
  // not always convert back.
  return i < kKeyNames.size() ? kKeyNames[i] : std::string_view("None");
}

std::optional<Key> keyFromName(std::string_view name) {
  return lookUp<Key>(kKeyNames, name, 1);  // "None" is not a key one can bind
}

std::string_view controllerButtonName(ControllerButton b) {
  const auto i = static_cast<size_t>(b);
  // "?" is not in the table, so controllerButtonFromName turns it into nothing rather than into a
  // wrong button.
  return i < kButtonNames.size() ? kButtonNames[i] : std::string_view("?");
}

std::optional<ControllerButton> controllerButtonFromName(std::string_view name) {
  return lookUp<ControllerButton>(kButtonNames, name, 0);
}

std::string_view controllerAxisName(ControllerAxis a) {
  const auto i = static_cast<size_t>(a);
  return i < kAxisNames.size() ? kAxisNames[i] : std::string_view("?");
}

std::optional<ControllerAxis> controllerAxisFromName(std::string_view name) {
  return lookUp<ControllerAxis>(kAxisNames, name, 0);
}

}  // namespace engine

// Input: named virtual buttons and axes, keys, the primary pointer and touches, per world.
//
// Sources (keyboard and mouse, game controller, touch screen, scripted timelines) queue events
// between frames; at the start of each frame Input folds them into that frame's state, so every
// query during the frame sees the same answer. Raw controls reach the game's virtual names
// ("Fire1", "Horizontal", ...) through a bindings table loaded from JSON. On-screen controls
// write virtual state directly (setVirtualButton / setVirtualAxis). Details and the frame flow
// are in docs/services/input.md.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/core/hash.h"
#include "engine/core/math.h"
#include "engine/scene/world.h"

namespace engine {

class Log;

// ---- raw controls -------------------------------------------------------------------------------

/// Keyboard keys. Escape is also the phone's back key.
// clang-format off
enum class Key : uint8_t {
  None,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  Escape, Space, Tab, Enter, Backspace,
  LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
  UpArrow, DownArrow, LeftArrow, RightArrow,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Count
};
// clang-format on

/// Name of a key as written in bindings and scripts ("W", "LeftShift", "Alpha1").
std::string_view keyName(Key key);
/// The key of a name, or nothing for an unknown name.
std::optional<Key> keyFromName(std::string_view name);

/// Game controller buttons, by position (A bottom, B right, X left, Y top).
enum class ControllerButton : uint8_t {
  A,
  B,
  X,
  Y,
  LeftShoulder,
  RightShoulder,
  LeftStick,
  RightStick,
  Start,
  Back,
  DpadUp,
  DpadDown,
  DpadLeft,
  DpadRight,
  Count
};
/// Controller axes. In Input, stick y is positive upwards; triggers run 0..1.
enum class ControllerAxis : uint8_t {
  LeftX,
  LeftY,
  RightX,
  RightY,
  LeftTrigger,
  RightTrigger,
  Count
};
/// Mouse movement axes (pixels moved this frame; y positive upwards).
enum class MouseAxis : uint8_t { X, Y, Count };

std::string_view controllerButtonName(ControllerButton b);
std::optional<ControllerButton> controllerButtonFromName(std::string_view name);
std::string_view controllerAxisName(ControllerAxis a);
std::optional<ControllerAxis> controllerAxisFromName(std::string_view name);

inline constexpr int kMouseButtonCount = 5;  // 0 left, 1 right, 2 middle, 3 and 4 side buttons

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Canceled };

/// One finger on the screen this frame.
struct Touch {
  int fingerId = -1;
  Vec2 position{0, 0};       // pixels, origin bottom-left
  Vec2 deltaPosition{0, 0};  // movement since the last frame
  TouchPhase phase = TouchPhase::Began;
};

// ---- events -------------------------------------------------------------------------------------
// Positions are pixels with the origin at the bottom-left of the screen.

struct KeyEvent {
  Key key;
  bool down;
};
struct PointerButtonEvent {
  int button;  // 0 left, 1 right, 2 middle
  bool down;
  Vec2 position;
};
/// The pointer moved to `position` (the move counts towards the mouse axes).
struct PointerMoveEvent {
  Vec2 position;
};
/// Relative mouse movement while the cursor is locked (the position stays).
struct MouseMotionEvent {
  Vec2 delta;
};
/// `phase` is Began, Moved, Ended or Canceled (Stationary is derived, never queued).
struct TouchEvent {
  int fingerId;
  TouchPhase phase;
  Vec2 position;
};
struct ControllerButtonEvent {
  ControllerButton button;
  bool down;
};
struct ControllerAxisEvent {
  ControllerAxis axis;
  float value;  // sticks -1..1 with y positive upwards, triggers 0..1
};
/// A virtual button held or let go by a script (or any code that wants next-frame timing).
struct VirtualButtonEvent {
  std::string name;
  bool down;
};
struct VirtualAxisEvent {
  std::string name;
  float value;
};

using InputEvent =
    std::variant<KeyEvent, PointerButtonEvent, PointerMoveEvent, MouseMotionEvent, TouchEvent,
                 ControllerButtonEvent, ControllerAxisEvent, VirtualButtonEvent, VirtualAxisEvent>;

// ---- bindings -----------------------------------------------------------------------------------

/// A raw control: a key, a mouse button or axis, a controller button or axis.
struct Control {
  enum class Kind : uint8_t { Key, MouseButton, MouseAxis, ControllerButton, ControllerAxis };
  Kind kind = Kind::Key;
  int code = 0;  // the Key, mouse button index, MouseAxis, ControllerButton or ControllerAxis
  friend bool operator==(const Control&, const Control&) = default;
};

/// Maps one control to a virtual name. The control's value (1 held, 0 not; an axis's value) is
/// multiplied by `scale`; controller axes below `deadZone` read 0 and the rest is rescaled.
struct Binding {
  std::string name;
  Control control;
  float scale = 1;
  float deadZone = 0;
};

/// How getAxis follows the raw value of a name: it moves towards it at `smoothing` units per
/// second (0: no smoothing), and with `snap` jumps to 0 first when the raw value turns to the
/// other side.
struct AxisSettings {
  float smoothing = 3;
  bool snap = true;
};

/// One problem in a bindings (or script) file.
struct InputFileError {
  std::string file;
  std::string entry;  // "bindings[3]", "axes.Horizontal", empty for the whole file
  std::string message;
  /// "file: entry: message".
  std::string text() const;
};

/// Limits of a bindings file (the shipped one is about 2 KB and 3 levels deep).
inline constexpr size_t kMaxBindingsFileBytes = 1u << 20;
inline constexpr int kMaxBindingsJsonDepth = 16;
/// Limits of an input script file.
inline constexpr size_t kMaxScriptFileBytes = 16u << 20;
inline constexpr int kMaxScriptJsonDepth = 16;

/// The table from raw controls to virtual names.
class BindingTable {
 public:
  /// Reads a bindings file's text into this table (added to what it holds). Bad entries are
  /// appended to `errors` and skipped; false when the text is not a bindings object at all.
  [[nodiscard]] bool parse(std::string_view json, std::string_view file,
                           std::vector<InputFileError>& errors);
  /// Every name `other` binds loses its bindings here and takes `other`'s; axis settings too.
  void overrideWith(const BindingTable& other);
  void add(Binding binding) { bindings_.push_back(std::move(binding)); }
  void setAxisSettings(const std::string& name, AxisSettings s) { axes_[name] = s; }
  const std::vector<Binding>& bindings() const { return bindings_; }
  /// Settings of an axis name (the defaults when the table has none for it).
  AxisSettings axisSettings(std::string_view name) const;
  const std::unordered_map<std::string, AxisSettings>& allAxisSettings() const { return axes_; }
  /// Names bound to `control`, in table order.
  std::vector<std::string> namesBoundTo(const Control& control) const;

 private:
  std::vector<Binding> bindings_;
  std::unordered_map<std::string, AxisSettings> axes_;
};

/// Loads the default bindings file and, if `userFile` is given and exists, the player's copy
/// over it. Each problem of the defaults is logged as an error with its file and entry and
/// returned. A player's file with any problem (unreadable, too large, too deep, not JSON, a bad
/// entry) is ignored as a whole with one error naming it, and the defaults stay. False when the
/// defaults could not be read at all (the table then holds only the player's bindings).
[[nodiscard]] bool loadBindingFiles(const std::filesystem::path& defaults,
                                    const std::optional<std::filesystem::path>& userFile,
                                    BindingTable& out, Log& log,
                                    std::vector<InputFileError>* errors = nullptr);

// ---- sources ------------------------------------------------------------------------------------

class Input;

/// Something that produces input events; Input pumps every source at the start of each frame.
class InputSource {
 public:
  virtual ~InputSource() = default;
  /// Queues the events that arrived since the last frame (Input::queue).
  virtual void pump(Input& input) = 0;
};

/// Translates keyboard and mouse events as a window reports them (pixels from the top-left
/// corner) into input events; they wait here until the next frame.
class KeyboardMouseSource final : public InputSource {
 public:
  void keyDown(Key key) { pending_.push_back(KeyEvent{key, true}); }
  void keyUp(Key key) { pending_.push_back(KeyEvent{key, false}); }
  void buttonDown(int button, Vec2 windowPosition);
  void buttonUp(int button, Vec2 windowPosition);
  void moved(Vec2 windowPosition);
  /// Relative movement while the cursor is locked (y positive downwards, as windows report it).
  void movedRelative(Vec2 windowDelta) { pending_.push_back(MouseMotionEvent{windowDelta}); }
  /// Flips positions to the bottom-left origin with the screen's height, and queues.
  void pump(Input& input) override;

 private:
  // Positions still from the top-left. Kept apart from InputEvent (no texts inside).
  std::vector<std::variant<KeyEvent, PointerButtonEvent, PointerMoveEvent, MouseMotionEvent>>
      pending_;
};

/// Translates a game controller's buttons and axes. Axis values come as controllers report
/// them: sticks -1..1 with y positive downwards, triggers 0..1; repeats of a value are dropped.
class ControllerSource final : public InputSource {
 public:
  void buttonDown(ControllerButton b);
  void buttonUp(ControllerButton b);
  void axisMoved(ControllerAxis axis, float value);
  /// The controller was unplugged: every button up, every axis back to 0.
  void disconnected();
  void pump(Input& input) override;

 private:
  std::vector<std::variant<ControllerButtonEvent, ControllerAxisEvent>> pending_;
  float last_[static_cast<int>(ControllerAxis::Count)] = {};
  bool held_[static_cast<int>(ControllerButton::Count)] = {};
};

/// Translates touch screen fingers (pixels from the top-left corner, as devices report them).
class TouchScreenSource final : public InputSource {
 public:
  void fingerDown(int fingerId, Vec2 windowPosition);
  void fingerMoved(int fingerId, Vec2 windowPosition);
  void fingerUp(int fingerId, Vec2 windowPosition);
  void fingerCanceled(int fingerId, Vec2 windowPosition);
  void pump(Input& input) override;

 private:
  std::vector<TouchEvent> pending_;  // positions still from the top-left
};

/// A timeline of inputs for tests, the bot and replays. Steps happen on a frame number or at a
/// game time, both counted from the first frame the script runs (frame 0, time 0); steps due on
/// the same frame are queued in the order they were written. Positions are pixels from the
/// bottom-left corner.
class ScriptedInput final : public InputSource {
 public:
  /// The following steps happen on this frame of the script.
  ScriptedInput& atFrame(uint64_t frame);
  /// The following steps happen on the first frame at least `seconds` of game time after the
  /// script's first frame.
  ScriptedInput& atTime(double seconds);

  ScriptedInput& press(std::string name) { return add(VirtualButtonEvent{std::move(name), true}); }
  ScriptedInput& release(std::string name) {
    return add(VirtualButtonEvent{std::move(name), false});
  }
  ScriptedInput& axis(std::string name, float value) {
    return add(VirtualAxisEvent{std::move(name), value});
  }
  ScriptedInput& keyDown(Key key) { return add(KeyEvent{key, true}); }
  ScriptedInput& keyUp(Key key) { return add(KeyEvent{key, false}); }
  ScriptedInput& pointerDown(Vec2 position, int button = 0) {
    return add(PointerButtonEvent{button, true, position});
  }
  ScriptedInput& pointerMove(Vec2 position) { return add(PointerMoveEvent{position}); }
  ScriptedInput& pointerUp(Vec2 position, int button = 0) {
    return add(PointerButtonEvent{button, false, position});
  }
  ScriptedInput& touchBegin(int finger, Vec2 position) {
    return add(TouchEvent{finger, TouchPhase::Began, position});
  }
  ScriptedInput& touchMove(int finger, Vec2 position) {
    return add(TouchEvent{finger, TouchPhase::Moved, position});
  }
  ScriptedInput& touchEnd(int finger, Vec2 position) {
    return add(TouchEvent{finger, TouchPhase::Ended, position});
  }
  /// Any event at the current step time.
  ScriptedInput& add(InputEvent event);

  /// Reads a script file: {"steps": [{"frame": 3, "press": "Fire1"}, {"time": 0.5, ...}]}.
  /// Bad steps are appended to `errors` and skipped; nothing when the text is not a script.
  [[nodiscard]] static std::optional<ScriptedInput> fromJson(std::string_view json,
                                                             std::string_view file,
                                                             std::vector<InputFileError>& errors);
  /// Reads a script file from disk (a missing or unreadable file is reported as an error).
  [[nodiscard]] static std::optional<ScriptedInput> fromFile(const std::filesystem::path& path,
                                                             std::vector<InputFileError>& errors);

  /// True once every step was queued.
  bool finished() const { return done_ == steps_.size(); }
  size_t stepCount() const { return steps_.size(); }
  void pump(Input& input) override;

 private:
  struct Step {
    bool byTime = false;
    uint64_t frame = 0;
    double time = 0;
    InputEvent event;
    bool fired = false;
  };
  void sortPending();

  std::vector<Step> steps_;
  bool nextByTime_ = false;
  uint64_t nextFrame_ = 0;
  double nextTime_ = 0;
  bool started_ = false;
  uint64_t frame_ = 0;
  double startTime_ = 0;
  size_t done_ = 0;
  // Unfired steps by due frame and by due time (indices into steps_), rebuilt after additions.
  std::vector<size_t> byFrame_, byTime_;
  size_t frameCursor_ = 0, timeCursor_ = 0;
  bool dirty_ = false;
};

// ---- cursor -------------------------------------------------------------------------------------

enum class CursorLockMode : uint8_t { None, Locked, Confined };

/// Cursor lock and visibility wanted by the game; the window applies them.
struct Cursor {
  CursorLockMode lockState = CursorLockMode::None;
  bool visible = true;
  static Cursor& of(World& world) { return world.service<Cursor>(); }
};

// ---- the service --------------------------------------------------------------------------------

/// Who holds a virtual button or axis set by code (an on-screen control passes its address).
using InputHolder = uintptr_t;

class Input final : public Subsystem {
 public:
  /// The world's input service (created and registered on first use).
  static Input& of(World& world);
  Input() = default;
  ~Input() override;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Sources and events.
  /// Adds a source pumped at the start of every frame, in the order added.
  InputSource& addSource(std::unique_ptr<InputSource> source);
  template <class T, class... A>
  T& addSource(A&&... args) {
    return static_cast<T&>(addSource(std::make_unique<T>(std::forward<A>(args)...)));
  }
  void removeSource(const InputSource& source);
  /// Queues an event for the next fold. A control changes at most once per frame: the first
  /// event that would change a control again stops the fold, and it and everything after it
  /// wait for the next frame (so a quick tap is down for one frame and up the next).
  void queue(InputEvent event);
  size_t queuedEvents() const { return queue_.size(); }

  // Bindings.
  void setBindings(BindingTable table);
  const BindingTable& bindings() const { return table_; }

  // Virtual state written by on-screen controls; takes effect at once.
  /// Holds or lets go of a virtual button on behalf of `holder`; held while any holder holds.
  void setVirtualButton(std::string_view name, bool pressed, InputHolder holder = 0);
  /// Sets `holder`'s share of a virtual axis (the shares add up, like sticks, within [-1, 1]);
  /// 0 removes it.
  void setVirtualAxis(std::string_view name, float value, InputHolder holder = 0);
  /// Sets `holder`'s movement this frame on a virtual axis: added unclamped, like the mouse's
  /// movement (on-screen look areas). It stays until set again; 0 removes it.
  void setVirtualMotion(std::string_view name, float value, InputHolder holder = 0);
  /// Lets go of every virtual button and axis `holder` set.
  void releaseHolder(InputHolder holder);

  // Virtual names.
  bool getButton(std::string_view name) const;
  /// Held now and not at the end of the last frame.
  bool getButtonDown(std::string_view name) const;
  bool getButtonUp(std::string_view name) const;
  /// The raw value smoothed as the name's AxisSettings say.
  float getAxis(std::string_view name) const;
  /// Sum of the bound controls and virtual shares: the part from keys, buttons, sticks and
  /// on-screen controls clamped to [-1, 1], plus the mouse movement part.
  float getAxisRaw(std::string_view name) const;
  /// Values above this (in magnitude) make an axis name count as a held button.
  static constexpr float kPressThreshold = 0.1f;

  // Keys.
  bool getKey(Key key) const;
  bool getKeyDown(Key key) const;
  bool getKeyUp(Key key) const;

  // Primary pointer (the mouse, or the first finger on a touch screen).
  bool getMouseButton(int button) const;
  bool getMouseButtonDown(int button) const;
  bool getMouseButtonUp(int button) const;
  /// Pixels, origin bottom-left of the screen.
  Vec2 mousePosition() const { return mousePosition_; }
  /// Mouse movement this frame in pixels (moves and locked-cursor motion; not touches).
  Vec2 mouseDelta() const { return mouseDelta_; }
  /// True when the primary pointer last came from a finger (from a touch's start until the
  /// mouse moves or presses again).
  bool pointerFromTouch() const { return pointerFromTouch_; }

  // Touches.
  int touchCount() const { return static_cast<int>(touches_.size()); }
  /// The i-th touch of this frame; logs and returns a touch with fingerId -1 when out of range.
  Touch getTouch(int index) const;
  /// The touch of a finger this frame, if it is on the screen (or just left it).
  std::optional<Touch> touchByFinger(int fingerId) const;

  // Controller.
  bool getControllerButton(ControllerButton b) const;
  float getControllerAxis(ControllerAxis a) const;

  void beginFrame(World& world) override;
  const char* profileName() const override { return "input"; }
  /// WillEnterBackground: every key, mouse button and finger still down is let go (a finger is
  /// canceled) in the next frame, since their releases may never be reported.
  void appEvent(World& world, AppEvent event) override;
  World* world() const { return world_; }

 private:
  struct NameState;
  struct Fold;
  NameState& nameState(std::string_view name);
  const NameState* findName(std::string_view name) const;
  void fold();
  bool apply(const InputEvent& e, Fold& f);
  bool applyTouch(const TouchEvent& e, Fold& f);
  void computeNames();
  void compose(NameState& s) const;
  void setShare(std::string_view name, float value, InputHolder holder, bool motion);
  bool mouseHeld(int button) const;

  World* world_ = nullptr;
  std::vector<std::unique_ptr<InputSource>> sources_;
  std::vector<InputEvent> queue_;
  BindingTable table_;
  std::vector<uint32_t> bindingNames_;  // name index of each binding of table_

  struct NameState {
    std::string name;
    float deviceRaw = 0;  // keys, buttons, sticks (clamped part)
    float mouseRaw = 0;   // mouse movement part (not clamped)
    bool deviceHeld = false;
    std::vector<InputHolder> holders;  // virtual button holders
    struct Share {
      InputHolder holder;
      float value;
      bool motion;  // unclamped, like mouse movement
    };
    std::vector<Share> shares;  // virtual axis shares
    AxisSettings settings;
    float raw = 0, smoothedBefore = 0, smoothed = 0;
    bool held = false, wasHeld = false;
    // Composed with its smoothed value at its raw one, bit for bit: composing again from the
    // same parts gives the same values, so a frame in which no part changed leaves it.
    bool atRest = false;
  };
  std::vector<NameState> names_;
  std::unordered_map<std::string, uint32_t, TextKeyHash, std::equal_to<>> nameIndex_;
  mutable std::vector<std::string> warned_;
  float dt_ = 0;

  static constexpr int kKeys = static_cast<int>(Key::Count);
  static constexpr int kButtons = static_cast<int>(ControllerButton::Count);
  static constexpr int kAxes = static_cast<int>(ControllerAxis::Count);
  bool keys_[kKeys] = {}, prevKeys_[kKeys] = {};
  bool mouse_[kMouseButtonCount] = {}, prevMouse_[kMouseButtonCount] = {};
  bool touchPointer_ = false;  // the primary pointer's button 0 held by a finger
  int pointerFinger_ = -1;
  bool pointerFromTouch_ = false;
  Vec2 mousePosition_{0, 0}, mouseDelta_{0, 0};
  bool pad_[kButtons] = {};
  float padAxes_[kAxes] = {};
  // The controls as computeNames last read them. While they read the same (bit for bit), the
  // names' device parts it made from them stand: only the binding table changes those too, and
  // setBindings forgets the reading. Most frames (a bot's, an idle player's) change no control.
  struct ControlReading {
    bool keys[kKeys] = {};
    bool mouse[kMouseButtonCount] = {};
    bool touchPointer = false;
    bool pad[kButtons] = {};
    float padAxes[kAxes] = {};
    Vec2 mouseDelta{0, 0};
  };
  ControlReading reading_;
  bool readingValid_ = false;
  // True (and the reading taken) when the controls differ from the reading.
  bool controlsChanged();

  struct TouchRecord {
    Touch touch;
    Vec2 frameStart{0, 0};
  };
  std::vector<TouchRecord> touches_;
};

}  // namespace engine

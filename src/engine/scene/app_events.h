// Application events: the system sending the app to the background and bringing it back, asking
// it to free memory, and ending it. The platform layer turns its own events into these and posts
// them to the world (World::postAppEvent) between frames; the world's subsystems
// (Subsystem::appEvent) and every active component that implements AppEventReceiver hear them.
// The order and the guarantees are in docs/architecture.md ("Application events").
#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

enum class AppEvent : uint8_t {
  WillEnterBackground,  // about to leave the screen (a call, the home button, minimised)
  DidEnterBackground,   // off the screen: nothing runs until WillEnterForeground
  WillEnterForeground,  // about to come back
  DidEnterForeground,   // back on the screen; frames run again
  LowMemory,            // the system is short of memory: free what can be rebuilt
  Terminating,          // the system ends the app; the last frame has run
};

/// "WillEnterBackground", ... as the log writes them.
std::string_view appEventName(AppEvent event);

/// Implemented by components that react to application events. Called between frames, in
/// creation order, on components that are enabled on active objects.
class AppEventReceiver {
 public:
  virtual ~AppEventReceiver() = default;
  virtual void onAppEvent(AppEvent event) = 0;
};

/// Where the app is in its background cycle (World::appState()).
enum class AppState : uint8_t {
  Foreground,          // the normal state
  EnteringBackground,  // after WillEnterBackground
  Background,          // after DidEnterBackground
  EnteringForeground,  // after WillEnterForeground
};

}  // namespace engine

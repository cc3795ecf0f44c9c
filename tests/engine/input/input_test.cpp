// Input: frame folding (down/held/up timing), axes, touches and the pointer, device translators.
#include "engine/input/input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/screen.h"
#include "support/world_fixture.h"

namespace {

using engine::Input;
using engine::Key;
using engine::ScriptedInput;
using engine::TouchPhase;
using engine::Vec2;

// A small table of bindings the cases below drive through each kind of control.
engine::BindingTable testBindings() {
  using K = engine::Control::Kind;
  engine::BindingTable t;
  t.add({"Reload", {K::Key, static_cast<int>(Key::R)}});
  t.add({"Horizontal", {K::Key, static_cast<int>(Key::D)}});
  // The same name with a scale of -1 makes A the opposite of D: held together they add up to 0.
  t.add({"Horizontal", {K::Key, static_cast<int>(Key::A)}, -1});
  t.add({"Horizontal",
         {K::ControllerAxis, static_cast<int>(engine::ControllerAxis::LeftX)},
         1,
         0.19f});
  // The scale is 1, yet the tests push the stick to a negative LeftY and expect a positive
  // Vertical. The flip is therefore made outside this table, and a scale of -1 here would undo it.
  t.add(
      {"Vertical", {K::ControllerAxis, static_cast<int>(engine::ControllerAxis::LeftY)}, 1, 0.19f});
  // Fire1 has two controls of different kinds, so the same name can be driven by the mouse, by a
  // finger acting as the pointer and by the trigger.
  t.add({"Fire1", {K::MouseButton, 0}});
  t.add({"Fire1", {K::ControllerAxis, static_cast<int>(engine::ControllerAxis::RightTrigger)}});
  t.add({"Jump", {K::ControllerButton, static_cast<int>(engine::ControllerButton::A)}});
  t.add({"Mouse X", {K::MouseAxis, static_cast<int>(engine::MouseAxis::X)}, 0.1f});
  // The two values are the smoothing in units per second and whether to snap to 0 on reversal.
  t.setAxisSettings("Horizontal", {3, true});
  // Without smoothing the full value can be read on the frame it arrives, which the exact
  // comparisons on Mouse X and Fire1 depend on.
  t.setAxisSettings("Mouse X", {0, false});
  t.setAxisSettings("Fire1", {0, false});
  return t;
}

// Each test gets a world whose Input uses the small table above and already has an empty script
// attached. A test may fill the script, queue events directly or add further sources before it
// runs frames.
class InputTest : public testing_support::WorldFixture {
 protected:
  InputTest() : input(Input::of(*world)), script(input.addSource<ScriptedInput>()) {
    input.setBindings(testBindings());
  }
  // Members are initialised in the order they are declared, and script is created through input,
  // so input has to stay first.
  Input& input;
  ScriptedInput& script;
};

// ---- down / held / up timing -----------------------------------------------------------------

struct Driver {
  // The label names the generated test; name is the virtual control that is read back.
  const char* label;
  const char* name;
  // These add steps to the script at the moment last chosen with atFrame, so they don't set a time
  // themselves.
  std::function<void(ScriptedInput&)> press, release;
};

// The fixture already derives from the Google Test base class, so only the parameter interface is
// added. TestWithParam would bring that base in a second time.
class ButtonTiming : public InputTest, public ::testing::WithParamInterface<Driver> {};

TEST_P(ButtonTiming, DownAndUpLastExactlyOneFrameEach) {
  const Driver& d = GetParam();
  // atFrame moves the script's writing position: what is added next is due then, until another
  // atFrame or atTime is called.
  script.atFrame(2);
  d.press(script);
  script.atFrame(5);
  d.release(script);
  std::string seen;  // per frame: D(own)+held, H(eld), U(p), . (nothing)
  for (int f = 0; f < 8; ++f) {
    frames(1);
    const bool held = input.getButton(d.name), down = input.getButtonDown(d.name),
               up = input.getButtonUp(d.name);
    // D needs both down and held, so a down reported without held can't pass for it. With the
    // press on frame 2 and the release on frame 5, the frames read: 0 and 1 nothing, 2 down, 3 and
    // 4 held, 5 up, 6 and 7 nothing.
    seen += down && held ? 'D' : held ? 'H' : up ? 'U' : '.';
    EXPECT_FALSE(down && up) << "frame " << f;
  }
  EXPECT_EQ(seen, "..DHHU..") << d.label;
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfControl, ButtonTiming,
    ::testing::Values(
        Driver{"virtual", "Melee", [](ScriptedInput& s) { s.press("Melee"); },
               [](ScriptedInput& s) { s.release("Melee"); }},
        Driver{"key", "Reload", [](ScriptedInput& s) { s.keyDown(Key::R); },
               [](ScriptedInput& s) { s.keyUp(Key::R); }},
        Driver{"mouse", "Fire1",
               [](ScriptedInput& s) {
                 // No button is given, so the default one is used, and it has to be button 0 for
                 // Fire1 to react.
                 s.pointerDown({10, 10});
               },
               [](ScriptedInput& s) {
                 s.pointerUp({10, 10});
               }},
        Driver{"controller", "Jump",
               [](ScriptedInput& s) {
                 s.add(engine::ControllerButtonEvent{engine::ControllerButton::A, true});
               },
               [](ScriptedInput& s) {
                 s.add(engine::ControllerButtonEvent{engine::ControllerButton::A, false});
               }},
        Driver{"trigger axis", "Fire1",
               [](ScriptedInput& s) {
                 // A trigger has no press event of its own. 0.8 makes the button go down by being
                 // above the axis threshold, and the later 0 lets it go.
                 s.add(engine::ControllerAxisEvent{engine::ControllerAxis::RightTrigger, 0.8f});
               },
               [](ScriptedInput& s) {
                 s.add(engine::ControllerAxisEvent{engine::ControllerAxis::RightTrigger, 0});
               }},
        Driver{"touch pointer", "Fire1",
               [](ScriptedInput& s) {
                 // No binding mentions touches. The first finger acts as mouse button 0, and that
                 // is what fires Fire1.
                 s.touchBegin(3, {10, 10});
               },
               [](ScriptedInput& s) {
                 s.touchEnd(3, {10, 10});
               }}),
    [](const auto& info) {
      // Google Test accepts only letters, digits and underscores in the names of parameterised
      // tests, so the space in "trigger axis" has to go.
      std::string n = info.param.label;
      for (char& c : n)
        if (c == ' ') c = '_';
      return n;
    });

// Keys are read directly here, without a name bound to them: Escape isn't in the test table.
TEST_F(InputTest, KeysReportDownHeldAndUpOnTheirFrames) {
  script.atFrame(0).keyDown(Key::Escape).atFrame(1).keyUp(Key::Escape);
  frames(1);
  EXPECT_TRUE(input.getKeyDown(Key::Escape));
  EXPECT_TRUE(input.getKey(Key::Escape));
  EXPECT_FALSE(input.getKeyDown(Key::Tab));
  frames(1);
  EXPECT_TRUE(input.getKeyUp(Key::Escape));
  EXPECT_FALSE(input.getKey(Key::Escape));
  frames(1);
  EXPECT_FALSE(input.getKeyUp(Key::Escape));
}

TEST_F(InputTest, ATapWithinOneFrameIsDownThenUpAndLaterEventsWait) {
  // If both R events were folded into one frame, the press would be lost to code that polls once a
  // frame. The release is held back to the next frame instead, and what was queued behind it waits
  // too, so the order of events is kept.
  input.queue(engine::KeyEvent{Key::R, true});
  input.queue(engine::KeyEvent{Key::R, false});
  input.queue(engine::KeyEvent{Key::D, true});  // after the release: must not jump ahead of it
  frames(1);
  EXPECT_TRUE(input.getButtonDown("Reload"));
  EXPECT_FALSE(input.getKey(Key::D));
  frames(1);
  EXPECT_TRUE(input.getButtonUp("Reload"));
  EXPECT_TRUE(input.getKeyDown(Key::D));
  // The queue must be empty again: a tap delays events by a frame but doesn't leave them behind.
  EXPECT_EQ(input.queuedEvents(), 0u);
}

TEST_F(InputTest, RepeatedDownEventsDoNotRestartTheButton) {
  // A held key can send further down events, as keyboard repeat does. Only the change from
  // released to held may set the down state.
  script.atFrame(0).keyDown(Key::R).atFrame(1).keyDown(Key::R);
  frames(1);
  EXPECT_TRUE(input.getButtonDown("Reload"));
  frames(1);
  EXPECT_TRUE(input.getButton("Reload"));
  EXPECT_FALSE(input.getButtonDown("Reload"));
}

// ---- axes ------------------------------------------------------------------------------------

struct AxisCase {
  // The value is a raw axis value between -1 and 1; pressed says whether a button read of the same
  // name must then be true.
  float value;
  bool pressed;
};

class AxisAsButton : public InputTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(AxisAsButton, CountsAsPressedOnlyAboveTheThreshold) {
  // Aim isn't in the test table, so the scripted value arrives without a scale or dead zone and is
  // compared with the threshold as it is.
  script.atFrame(0).axis("Aim", GetParam().value);
  frames(1);
  EXPECT_FLOAT_EQ(input.getAxisRaw("Aim"), GetParam().value);
  EXPECT_EQ(input.getButton("Aim"), GetParam().pressed);
  EXPECT_EQ(input.getButtonDown("Aim"), GetParam().pressed);
}

// The limit is 0.1 and is itself not enough: 0.1 reads as released and 0.1001 as pressed. The
// magnitude counts, so -0.5 is pressed as well.
INSTANTIATE_TEST_SUITE_P(Threshold, AxisAsButton,
                         ::testing::Values(AxisCase{0.1f, false}, AxisCase{0.1001f, true},
                                           AxisCase{0.05f, false}, AxisCase{-0.5f, true},
                                           AxisCase{1.0f, true}));

TEST_F(InputTest, KeyboardAxisMovesTowardsItsTargetAndSnapsWhenReversed) {
  script.atFrame(0).keyDown(Key::D);
  frames(1);
  EXPECT_FLOAT_EQ(input.getAxisRaw("Horizontal"), 1);
  EXPECT_NEAR(input.getAxis("Horizontal"), 3.0f / 60, 1e-5f);  // 3 units per second
  // Together with the first frame this makes ten steps of 0.05, which is 0.5.
  frames(9);
  EXPECT_NEAR(input.getAxis("Horizontal"), 0.5f, 1e-4f);
  // Twenty-five steps would add up to 1.25, so reading exactly 1 shows that the value stops at its
  // target.
  frames(15);
  EXPECT_FLOAT_EQ(input.getAxis("Horizontal"), 1);
  // Reversing jumps to 0 first, then moves on towards -1.
  input.queue(engine::KeyEvent{Key::D, false});
  // Without the snap the value would creep down from 1 and read 0.95 after this frame, not -0.05.
  input.queue(engine::KeyEvent{Key::A, true});
  frames(1);
  EXPECT_NEAR(input.getAxis("Horizontal"), -3.0f / 60, 1e-5f);
  // Both held: the raw value cancels out but the name still counts as held.
  input.queue(engine::KeyEvent{Key::D, true});
  frames(1);
  EXPECT_FLOAT_EQ(input.getAxisRaw("Horizontal"), 0);
  // Whether a name is held depends on its controls and not on their sum. Otherwise two opposite
  // keys would read as released.
  EXPECT_TRUE(input.getButton("Horizontal"));
}

TEST_F(InputTest, MouseMovementFeedsItsAxisForOneFrameUnsmoothedAndUnclamped) {
  // The first move only gives the second one a position to start from. By the second frame the
  // pointer has gone 30 pixels to the right.
  script.atFrame(0).pointerMove({100, 100}).atFrame(1).pointerMove({130, 100});
  frames(2);
  EXPECT_FLOAT_EQ(input.getAxis("Mouse X"), 3.0f);  // 30 px x 0.1
  EXPECT_EQ(input.mouseDelta(), Vec2(30, 0));
  // Mouse movement belongs to the frame it happened in, so the axis falls back to 0 as soon as a
  // frame brings none.
  frames(1);
  EXPECT_FLOAT_EQ(input.getAxis("Mouse X"), 0);
  // Locked-cursor motion counts too, without moving the pointer.
  input.queue(engine::MouseMotionEvent{{-20, 5}});
  frames(1);
  EXPECT_FLOAT_EQ(input.getAxisRaw("Mouse X"), -2.0f);
  EXPECT_EQ(input.mousePosition(), Vec2(130, 100));
}

TEST_F(InputTest, VirtualHoldersAndSharesCombine) {
  frames(1);
  // The last argument identifies the holder. Each holder's press is kept separately, so two
  // on-screen controls can hold the same name without one letting go for the other.
  input.setVirtualButton("Fire1", true, 1);
  input.setVirtualButton("Fire1", true, 2);
  EXPECT_TRUE(input.getButtonDown("Fire1"));  // takes effect within the frame
  input.setVirtualButton("Fire1", false, 1);
  frames(1);
  EXPECT_TRUE(input.getButton("Fire1"));  // holder 2 still holds it
  // Releasing a holder acts at once, as pressing does: the up state is read without a frame in
  // between.
  input.releaseHolder(2);
  EXPECT_FALSE(input.getButton("Fire1"));
  EXPECT_TRUE(input.getButtonUp("Fire1"));

  // Two shares of 0.75 make 1.5, which is clamped to 1. The clamp applies to the sum and not to
  // the stored shares, so when holder 8 goes back to 0 the full 0.75 of holder 7 is left.
  input.setVirtualAxis("Horizontal", 0.75f, 7);
  input.setVirtualAxis("Horizontal", 0.75f, 8);
  EXPECT_FLOAT_EQ(input.getAxisRaw("Horizontal"), 1.0f);  // shares add up, clamped
  input.setVirtualAxis("Horizontal", 0, 8);
  EXPECT_FLOAT_EQ(input.getAxisRaw("Horizontal"), 0.75f);

  // Movement shares (look areas) add up unclamped, like the mouse.
  input.setVirtualMotion("Mouse X", 2.5f, 7);
  // An ordinary share and a movement share on the same name are added together: 2.5 + 0.75 = 3.25,
  // well beyond the clamp that applies to Horizontal.
  input.setVirtualAxis("Mouse X", 0.75f, 8);
  EXPECT_FLOAT_EQ(input.getAxisRaw("Mouse X"), 3.25f);
  // Letting go of holder 7 removes its movement and leaves holder 8's share alone.
  input.releaseHolder(7);
  EXPECT_FLOAT_EQ(input.getAxisRaw("Mouse X"), 0.75f);
}

// Frames without a new event keep what is held; a small move of a stick and a new table of
// bindings are read at once, though no key or button changed.
TEST_F(InputTest, HeldControlsAreReadThroughTheBindingsAsTheyAreNow) {
  using K = engine::Control::Kind;
  auto& pad = input.addSource<engine::ControllerSource>();
  script.atFrame(0).keyDown(Key::D);
  pad.axisMoved(engine::ControllerAxis::LeftY, -0.595f);
  frames(1);
  // Kept to compare against exactly. The next stick position changes the result by only about
  // 0.001, so a loose comparison could hide either a drift or a missed update.
  const float vertical = input.getAxisRaw("Vertical");
  frames(5);
  EXPECT_FLOAT_EQ(input.getAxisRaw("Horizontal"), 1);
  EXPECT_EQ(input.getAxisRaw("Vertical"), vertical);
  pad.axisMoved(engine::ControllerAxis::LeftY, -0.596f);
  frames(1);
  EXPECT_GT(input.getAxisRaw("Vertical"), vertical) << "pushed up a little further";
  // D now steers left and Reload is the held key's too: with no event since.
  engine::BindingTable table = testBindings();
  // This is added beside the existing binding of D, not in its place. Both count, so the sum is 1
  // - 2 = -1.
  table.add({"Horizontal", {K::Key, static_cast<int>(Key::D)}, -2});
  table.add({"Reload", {K::Key, static_cast<int>(Key::D)}});
  // No frame runs between this call and the checks after it, so what is held has to be worked out
  // again from the new table straight away.
  input.setBindings(std::move(table));
  EXPECT_FLOAT_EQ(input.getAxisRaw("Horizontal"), -1) << "1 - 2, clamped";
  EXPECT_TRUE(input.getButton("Reload"));
  // The values must also survive ordinary frames in which no event arrives.
  frames(2);
  EXPECT_FLOAT_EQ(input.getAxisRaw("Horizontal"), -1);
  EXPECT_TRUE(input.getButton("Reload"));
}

TEST_F(InputTest, ControllerSticksHaveADeadZoneAndTriggersAreAxes) {
  auto& pad = input.addSource<engine::ControllerSource>();
  // 0.1 lies inside the dead zone of 0.19 and must read as exactly 0, not merely as something
  // small.
  pad.axisMoved(engine::ControllerAxis::LeftX, 0.1f);
  pad.axisMoved(engine::ControllerAxis::LeftY, -0.595f);  // pushed up
  pad.axisMoved(engine::ControllerAxis::RightTrigger, 0.6f);
  frames(1);
  EXPECT_FLOAT_EQ(input.getAxisRaw("Horizontal"), 0);
  EXPECT_NEAR(input.getAxisRaw("Vertical"), 0.5f, 1e-5f);  // (0.595 - 0.19) / 0.81, up positive
  EXPECT_FLOAT_EQ(input.getAxis("Fire1"), 0.6f);
  EXPECT_TRUE(input.getButtonDown("Fire1"));
  // A disconnected controller can't report its releases, so the source has to let go of the stick
  // and the trigger itself. The trigger's release shows as a normal up state on the next frame.
  pad.disconnected();
  frames(1);
  EXPECT_FLOAT_EQ(input.getAxisRaw("Vertical"), 0);
  EXPECT_TRUE(input.getButtonUp("Fire1"));
}

// ---- touches and the pointer -----------------------------------------------------------------

TEST_F(InputTest, TheFirstFingerDrivesThePointerAndTouchesReportTheirPhases) {
  // Finger 5 lands first and so owns the pointer, while finger 7 is only a touch. Nothing is
  // scripted for frame 3, which shows the state of two resting fingers.
  script.atFrame(0).touchBegin(5, {100, 200});
  script.atFrame(1).touchBegin(7, {900, 300});
  script.atFrame(2).touchMove(5, {120, 210}).touchMove(7, {950, 300});
  script.atFrame(4).touchEnd(5, {125, 215});
  frames(1);
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.getTouch(0).phase, TouchPhase::Began);
  EXPECT_TRUE(input.getMouseButtonDown(0));
  EXPECT_TRUE(input.pointerFromTouch());
  EXPECT_EQ(input.mousePosition(), Vec2(100, 200));

  frames(1);  // the second finger does not take the pointer
  ASSERT_EQ(input.touchCount(), 2);
  // A touch that began last frame and hasn't moved since becomes Stationary, since Began lasts one
  // frame.
  EXPECT_EQ(input.getTouch(0).phase, TouchPhase::Stationary);
  EXPECT_EQ(input.getTouch(1).fingerId, 7);
  EXPECT_EQ(input.mousePosition(), Vec2(100, 200));
  EXPECT_TRUE(input.getMouseButton(0));
  EXPECT_FALSE(input.getMouseButtonDown(0));

  frames(1);
  EXPECT_EQ(input.getTouch(0).phase, TouchPhase::Moved);
  // The delta is measured from the previous frame's position: (120, 210) - (100, 200) = (20, 10).
  EXPECT_EQ(input.getTouch(0).deltaPosition, Vec2(20, 10));
  EXPECT_EQ(input.getTouch(1).deltaPosition, Vec2(50, 0));
  EXPECT_EQ(input.mousePosition(), Vec2(120, 210));
  EXPECT_EQ(input.mouseDelta(), Vec2(0, 0));  // finger moves do not turn the camera

  frames(1);
  // With no new move the delta has to go back to zero. A stale one would keep dragging whatever
  // follows the finger.
  EXPECT_EQ(input.getTouch(0).deltaPosition, Vec2(0, 0));
  EXPECT_EQ(input.getTouch(0).phase, TouchPhase::Stationary);

  frames(1);  // the ended touch is listed for its last frame
  ASSERT_EQ(input.touchCount(), 2);
  EXPECT_EQ(input.getTouch(0).phase, TouchPhase::Ended);
  EXPECT_TRUE(input.getMouseButtonUp(0));
  EXPECT_EQ(input.mousePosition(), Vec2(125, 215));

  frames(1);
  ASSERT_EQ(input.touchCount(), 1);
  // The ended touch has left the list, so finger 7 moves from index 1 to 0. Code that follows a
  // finger over several frames has to go by fingerId and not by index.
  EXPECT_EQ(input.getTouch(0).fingerId, 7);
  // Finger 7 is still down but doesn't inherit the pointer from finger 5, so no new press appears
  // out of nowhere.
  EXPECT_FALSE(input.getMouseButton(0));
  EXPECT_TRUE(input.pointerFromTouch());
  input.queue(engine::PointerMoveEvent{{1, 1}});  // a mouse takes the pointer back
  frames(1);
  EXPECT_FALSE(input.pointerFromTouch());
}

TEST_F(InputTest, AFingerThatLiftsInItsFirstFrameEndsOnTheNext) {
  input.queue(engine::TouchEvent{1, TouchPhase::Began, {50, 50}});
  // As with a key tapped within one frame, the end is held back so that both phases can be seen,
  // each on its own frame.
  input.queue(engine::TouchEvent{1, TouchPhase::Ended, {50, 50}});
  frames(1);
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.getTouch(0).phase, TouchPhase::Began);
  EXPECT_TRUE(input.getMouseButtonDown(0));
  frames(1);
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.getTouch(0).phase, TouchPhase::Ended);
  EXPECT_TRUE(input.getMouseButtonUp(0));
}

TEST_F(InputTest, ThePointerPassesToANewFingerOnlyAfterItsUpFrame) {
  input.queue(engine::TouchEvent{1, TouchPhase::Began, {10, 10}});
  frames(1);
  input.queue(engine::TouchEvent{1, TouchPhase::Ended, {10, 10}});
  // Finger 2 lands in the frame in which finger 1 lifts. Handing the pointer over at once would
  // put an up and a down of button 0 in one frame and move the position of the release from (10,
  // 10) to (500, 500).
  input.queue(engine::TouchEvent{2, TouchPhase::Began, {500, 500}});
  frames(1);
  EXPECT_TRUE(input.getMouseButtonUp(0));
  EXPECT_EQ(input.mousePosition(), Vec2(10, 10));
  frames(1);
  EXPECT_TRUE(input.getMouseButtonDown(0));
  EXPECT_EQ(input.mousePosition(), Vec2(500, 500));
}

// Leaving the screen, a phone cancels the fingers and a desktop may never report the release
// of a key held while the window was minimised.
TEST_F(InputTest, WhatIsHeldWhenTheAppLeavesIsLetGoOnTheNextFrame) {
  input.queue(engine::KeyEvent{Key::R, true});
  input.queue(engine::PointerButtonEvent{1, true, {5, 5}});
  // Finger 7 comes first and therefore holds mouse button 0. Finger 8 is there to be lifting
  // already when the app leaves.
  input.queue(engine::TouchEvent{7, TouchPhase::Began, {300, 200}});
  input.queue(engine::TouchEvent{8, TouchPhase::Began, {600, 200}});
  frames(1);
  input.queue(engine::TouchEvent{8, TouchPhase::Ended, {600, 200}});  // already lifting
  // Leaving arrives as two events. Held controls must be let go once, not once for each event, and
  // the empty queue further down confirms that nothing is left over.
  world->postAppEvent(engine::AppEvent::WillEnterBackground);
  world->postAppEvent(engine::AppEvent::DidEnterBackground);
  frames(1);
  EXPECT_TRUE(input.getButtonUp("Reload"));
  EXPECT_TRUE(input.getMouseButtonUp(1));
  EXPECT_TRUE(input.getMouseButtonUp(0)) << "the finger that drove the pointer";
  // The lookup by finger can come back empty, so it is asserted before the result is dereferenced.
  ASSERT_TRUE(input.touchByFinger(7));
  EXPECT_EQ(input.touchByFinger(7)->phase, TouchPhase::Canceled);
  EXPECT_EQ(input.touchByFinger(8)->phase, TouchPhase::Ended) << "its own end, not a cancel";
  frames(1);
  EXPECT_EQ(input.touchCount(), 0);
  EXPECT_EQ(input.queuedEvents(), 0u);
  // Nothing is held, so coming back and leaving again lets go of nothing.
  world->postAppEvent(engine::AppEvent::DidEnterForeground);
  world->postAppEvent(engine::AppEvent::WillEnterBackground);
  EXPECT_EQ(input.queuedEvents(), 0u);
}

TEST_F(InputTest, StepsDueOnTheSameFrameRunInTheOrderWritten) {
  // Written first, due by time; then one due by frame: the press must come before the release.
  script.atTime(0).press("Jump").atFrame(0).release("Jump");
  // At 60 frames per second, 0.05 s falls on frame 3.
  script.atFrame(3).release("Crouch").atTime(0.05).press("Crouch");  // both due on frame 3
  // Both Jump steps are due on frame 0. The press is folded in first and the release then waits
  // for frame 1, as for a tap.
  frames(1);
  EXPECT_TRUE(input.getButtonDown("Jump"));
  frames(1);
  EXPECT_TRUE(input.getButtonUp("Jump"));
  frames(2);
  EXPECT_TRUE(input.getButtonDown("Crouch"));
  // This frame tells the two orders apart. Had the press run before the release, the release would
  // have been held back to this frame and Crouch would now be up.
  frames(1);
  EXPECT_TRUE(input.getButton("Crouch"));  // the release came first and changed nothing
  EXPECT_TRUE(script.finished());
}

TEST_F(InputTest, OutOfRangeTouchAndStrayEventsAreReportedNotFatal) {
  frames(1);
  // An index out of range gives back a touch with the finger id -1 and logs the call, so a caller
  // can tell it from a real one.
  EXPECT_EQ(input.getTouch(0).fingerId, -1);
  EXPECT_TRUE(capture->containsFragment("getTouch(0) with 0 touches"));
  // A move for a finger that never began must not create a touch, or one without a Began phase
  // would appear in the list.
  input.queue(engine::TouchEvent{9, TouchPhase::Moved, {1, 1}});  // finger never went down
  input.queue(engine::PointerButtonEvent{17, true, {1, 1}});
  frames(1);
  EXPECT_EQ(input.touchCount(), 0);
  EXPECT_TRUE(capture->containsFragment("mouse button 17 dropped"));
}

// ---- device translators ----------------------------------------------------------------------

TEST_F(InputTest, TranslatorsFlipWindowCoordinatesToTheBottomLeftOrigin) {
  // The flip subtracts y from the screen height, so the height has to be set before positions are
  // translated. With 1080, the window's y of 90 becomes 990.
  world->service<engine::Screen>().height = 1080;
  auto& km = input.addSource<engine::KeyboardMouseSource>();
  auto& touch = input.addSource<engine::TouchScreenSource>();
  km.moved({100, 80});
  // The button event carries its own position, and as the later event it decides where the pointer
  // ends up: (110, 990), not the (100, 1000) of the move before it.
  km.buttonDown(1, {110, 90});
  km.keyDown(Key::LeftShift);
  frames(1);
  EXPECT_EQ(input.mousePosition(), Vec2(110, 990));
  EXPECT_TRUE(input.getMouseButtonDown(1));
  EXPECT_TRUE(input.getKeyDown(Key::LeftShift));
  // A relative movement only changes its sign. Subtracting it from the height, as is done for a
  // position, would give a jump of about a screen.
  km.movedRelative({4, 10});  // window y grows downwards: moving the mouse up is negative there
  frames(1);
  EXPECT_EQ(input.mouseDelta(), Vec2(4, -10));

  touch.fingerDown(2, {300, 1000});
  frames(1);
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.getTouch(0).position, Vec2(300, 80));
  // A cancelled finger is reported with its own phase, so a game can tell it from a finger that
  // was lifted on purpose.
  touch.fingerCanceled(2, {300, 1000});
  frames(1);
  EXPECT_EQ(input.getTouch(0).phase, TouchPhase::Canceled);
}

TEST_F(InputTest, UnknownNamesReadAsReleasedAndWarnOnce) {
  frames(1);
  EXPECT_FALSE(input.getButton("Fier1"));
  EXPECT_FLOAT_EQ(input.getAxis("Fier1"), 0);
  // The name was read once as a button and once as an axis, yet one warning is expected. A
  // misspelt name read every frame would otherwise flood the log.
  EXPECT_EQ(capture->count(engine::LogLevel::Warning), 1);
  EXPECT_TRUE(capture->containsFragment("\"Fier1\""));
}

}  // namespace

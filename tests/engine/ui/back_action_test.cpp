// Going back with Escape: the back action on top runs, once per press.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui_fixture.h"

namespace {

using ui_testing::UiFixture;

// Each back action built here appends its name to a shared list when it runs, so a test presses
// Escape and reads from that list which actions ran and in what order. Other checks ask the event
// system directly for the action on top. Tests take actions out of play by deactivating their
// objects or disabling the component, which uncovers the next one below. The quit test stands
// apart and needs no key press.
class Back : public UiFixture {
 public:
  engine::BackAction& action(engine::Component& parent, const std::string& name) {
    engine::GameObject& o = make(name, &parent.transform());
    o.addComponent<engine::RectTransform>();
    auto& a = o.addComponent<engine::BackAction>();
    // The name is captured by value because the reference may be to a temporary that is gone by
    // the time Escape is pressed.
    a.onBack.addListener([this, name] { ran.push_back(name); });
    return a;
  }
  // Includes the release, so a following call counts as a new press.
  void escape() {
    step(engine::KeyEvent{engine::Key::Escape, true});
    step(engine::KeyEvent{engine::Key::Escape, false});
  }
  std::vector<std::string> ran;
};

TEST_F(Back, TheActionOnTopRunsOncePerPress) {
  engine::Canvas& menu = makeCanvas("Menu", 0);
  engine::Canvas& popup = makeCanvas("Popup", 10);
  engine::BackAction& quit = action(menu, "AskToQuit");
  engine::BackAction& panel = action(popup, "ClosePanel");
  escape();
  EXPECT_EQ(ran, (std::vector<std::string>{"ClosePanel"})) << "the higher canvas is on top";
  panel.gameObject().setActive(false);
  escape();
  escape();
  EXPECT_EQ(ran, (std::vector<std::string>{"ClosePanel", "AskToQuit", "AskToQuit"}));
  // Disables only the component while its object stays active; the panel above was taken out
  // through its object instead.
  quit.setEnabled(false);
  escape();
  EXPECT_EQ(ran.size(), 3u) << "no active action: Escape does nothing";
  EXPECT_EQ(events.topBackAction(), nullptr);
}

TEST_F(Back, WithinACanvasTheLaterInDrawOrderIsOnTop) {
  engine::Canvas& canvas = makeCanvas();
  // Draw order here is Play, First, FirstChild, Second. The test removes actions from the end of
  // that order, so each check exposes the next one down.
  engine::BackAction& root = action(canvas, "Play");
  engine::BackAction& first = action(canvas, "First");
  engine::BackAction& child = action(first, "FirstChild");
  engine::BackAction& second = action(canvas, "Second");
  EXPECT_EQ(events.topBackAction(), &second);
  second.gameObject().setActive(false);
  EXPECT_EQ(events.topBackAction(), &child) << "a child is drawn over its parent";
  child.gameObject().setActive(false);
  EXPECT_EQ(events.topBackAction(), &first);
  first.gameObject().setActive(false);
  EXPECT_EQ(events.topBackAction(), &root);
  // An action outside every canvas comes below those on canvases.
  engine::GameObject& loose = make("Loose");
  auto& outside = loose.addComponent<engine::BackAction>();
  // The loose action was created last, yet the canvas one still wins.
  EXPECT_EQ(events.topBackAction(), &root);
  root.gameObject().setActive(false);
  EXPECT_EQ(events.topBackAction(), &outside);
}

TEST_F(Back, AnActionThatOpensAnotherPanelDoesNotRunItInTheSamePress) {
  engine::Canvas& canvas = makeCanvas();
  engine::BackAction& play = action(canvas, "Pause");
  engine::BackAction& pause = action(canvas, "Resume");
  pause.gameObject().setActive(false);
  // Runs in addition to the recording listener from action(). The swap happens during the press,
  // so looking up the top action again within that press would also record "Resume".
  play.onBack.addListener([&] {
    play.gameObject().setActive(false);
    pause.gameObject().setActive(true);
  });
  pause.onBack.addListener([&] {
    pause.gameObject().setActive(false);
    play.gameObject().setActive(true);
  });
  escape();
  EXPECT_EQ(ran, (std::vector<std::string>{"Pause"}));
  escape();
  EXPECT_EQ(ran, (std::vector<std::string>{"Pause", "Resume"}));
  EXPECT_TRUE(play.gameObject().activeSelf());
}

TEST_F(Back, QuitApplicationAsksTheWorldToQuit) {
  engine::GameObject& o = make("Quit");
  auto& quit = o.addComponent<engine::QuitApplication>();
  EXPECT_FALSE(world->quitRequested());
  // Only raises a request on the world, so the test carries on and can read it.
  quit.Quit();
  EXPECT_TRUE(world->quitRequested());
}

}  // namespace

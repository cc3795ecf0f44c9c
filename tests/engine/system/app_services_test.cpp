// Application services: what a world has when nobody installed them, and the desktop's
// headless form, which never starts a browser.
#include <gtest/gtest.h>

#include "engine/system/app_services.h"
#include "support/world_fixture.h"

namespace {

class AppServicesTest : public testing_support::WorldFixture {};

TEST_F(AppServicesTest, WithoutServicesNothingOpensAndThereIsNoFolder) {
  engine::AppServices& none = engine::AppServices::of(*world);
  EXPECT_FALSE(none.openUrl("https://store.example/details?id=x"));
  EXPECT_TRUE(none.persistentDataPath().empty());
  EXPECT_TRUE(
      capture->contains("app: no browser here; not opening https://store.example/details?id=x"));
}

TEST_F(AppServicesTest, TheInstalledServicesAnswerAndHeadlessOnlyLogs) {
  engine::AppServices::install(
      *world, std::make_shared<engine::DesktopAppServices>(log, "some/data/folder", false));
  engine::AppServices& desk = engine::AppServices::of(*world);
  EXPECT_EQ(desk.persistentDataPath(), "some/data/folder");
  EXPECT_TRUE(desk.openUrl("https://store.example/details?id=x"));
  EXPECT_TRUE(capture->contains("app: headless, not opening https://store.example/details?id=x"));
}

}  // namespace

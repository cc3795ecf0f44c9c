// Navigation classes in content files: every field loads under its name, a loaded environment
// builds its mesh and walks its agents, and content check refuses settings that build no mesh.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/content/content_library.h"
#include "engine/reflect/engine_classes.h"
#include "engine/scene/transform.h"
#include "nav_test_support.h"

namespace {

using engine::Vec3;

// Runs the content library on files held in memory: each test adds its own scenes/Level.json to
// the build.json given here, then loads or checks it.
class NavigationContent : public nav_testing::NavFixture {
 protected:
  NavigationContent() {
    engine::registerEngineClasses(registry);
    engine::registerNavigationClasses(registry);
    // The scene below names TestBlock as a class, so it must be registered like the engine's own
    // classes.
    registry.add<nav_testing::TestBlock>();
    lib = std::make_shared<engine::ContentLibrary>(*world, registry, "/nonexistent-content");
    world->setService(lib);
    // A layer's number is its place in this list: "Ground" is fourth, so it is layer 3, and
    // "Props" is layer 5.
    lib->addFile("build.json", R"({"scenes": ["Level"],
                                  "layers": ["Default", "", "", "Ground", "", "Props"]})");
  }
  engine::ClassRegistry registry;
  std::shared_ptr<engine::ContentLibrary> lib;
};

TEST_F(NavigationContent, FieldsLoadAndTheLoadedLevelWalks) {
  lib->addFile("scenes/Level.json", R"({"objects": [
    {"name": "Environment", "components": [
      {"class": "NavMeshSurface", "layers": ["Ground"], "agentRadius": 0.4, "agentHeight": 1.8,
       "agentMaxClimb": 0.3, "agentMaxSlope": 40, "cellSize": 0.2, "cellHeight": 0.1,
       "tileSize": 48, "buildOnStart": true}],
     "children": [
       {"name": "Ground", "layer": "Ground", "position": [0, -0.5, 0],
        "components": [{"class": "TestBlock", "size": [30, 1, 30]}]},
       {"name": "Crate", "layer": "Props", "position": [0, 1, 0],
        "components": [{"class": "TestBlock", "size": [4, 2, 4]}]}]},
    {"name": "Zombie", "position": [-5, 0, -5], "components": [
      {"class": "NavMeshAgent", "speed": 5, "angularSpeed": 200, "acceleration": 12,
       "stoppingDistance": 1.5, "radius": 0.3, "height": 1.7, "autoBraking": false}]}
  ]})");
  // The project comes first, since build.json holds the scene list and the layer names the scene
  // refers to.
  ASSERT_TRUE(lib->loadProject());
  ASSERT_TRUE(world->scenes().loadScene("Level"));
  // The surface builds in a start pass, so its mesh exists only after frames have run.
  frames(2);
  ASSERT_TRUE(lib->errors().empty()) << lib->errors().front().text();

  auto* s = world->findObjectOfType<engine::NavMeshSurface>();
  ASSERT_NE(s, nullptr);
  // Layer 3 is "Ground" in build.json; the mask must come from the name, not from the order in the
  // scene.
  EXPECT_EQ(s->layers, engine::LayerMask::only(3));
  EXPECT_FLOAT_EQ(s->agentRadius, 0.4f);
  EXPECT_FLOAT_EQ(s->agentHeight, 1.8f);
  EXPECT_FLOAT_EQ(s->agentMaxClimb, 0.3f);
  EXPECT_FLOAT_EQ(s->agentMaxSlope, 40);
  EXPECT_FLOAT_EQ(s->cellSize, 0.2f);
  EXPECT_FLOAT_EQ(s->cellHeight, 0.1f);
  EXPECT_EQ(s->tileSize, 48);
  EXPECT_TRUE(s->buildOnStart);
  EXPECT_TRUE(s->hasMesh()) << "built right after the load";

  auto* a = world->findObjectOfType<engine::NavMeshAgent>();
  ASSERT_NE(a, nullptr);
  EXPECT_FLOAT_EQ(a->speed, 5);
  EXPECT_FLOAT_EQ(a->angularSpeed, 200);
  EXPECT_FLOAT_EQ(a->acceleration, 12);
  EXPECT_FLOAT_EQ(a->stoppingDistance, 1.5f);
  EXPECT_FLOAT_EQ(a->radius, 0.3f);
  EXPECT_FLOAT_EQ(a->height, 1.7f);
  EXPECT_FALSE(a->autoBraking);

  // The crate is on a layer the surface leaves out, so it does not block the way.
  Vec3 on;
  // The crate covers x and z from -2 to 2. Had it been baked in, the nearest floor would be more
  // than 2 away, far beyond the 0.3 allowed here.
  EXPECT_TRUE(nav().samplePosition({0, 0, 0}, 0.3f, on));
  ASSERT_TRUE(a->SetDestination({5, 0, 5}));
  // The stopping distance of 1.5 plus 0.1 of slack. pathPending() is asked first, so a remaining
  // distance read before the path is found does not pass for an arrival.
  EXPECT_TRUE(runUntil([&] { return !a->pathPending() && a->remainingDistance() <= 1.6f; }, 10));
}

struct SurfaceCase {
  // Pasted into the component after its class, so it holds one or more members separated by
  // commas, without a comma at the end.
  const char* settings;  // JSON members of the NavMeshSurface
  const char* problem;   // after "scenes/Level.json: Environment: "
};

class SurfaceSettings : public NavigationContent,
                        public ::testing::WithParamInterface<SurfaceCase> {};

// Only checks the content; the scene is never loaded, so the problem must be found from the
// settings alone.
TEST_P(SurfaceSettings, ThatBuildNoMeshAreReportedByContentCheck) {
  // The first part stops inside the component object. The closing text ends, in order, the
  // component, its list, the object, the object list and the file.
  lib->addFile("scenes/Level.json", std::string(R"({"objects": [{"name": "Environment",
      "components": [{"class": "NavMeshSurface", )") +
                                        GetParam().settings + "}]}]}");
  // Must come before checkAll(), which would otherwise not know the navigation rules.
  engine::addNavigationContentChecks(*lib);
  std::vector<std::string> found;
  for (const engine::ContentError& e : lib->checkAll()) found.push_back(e.text());
  // Asks for exactly one error with exactly this text, so a setting that is reported twice fails
  // as well.
  EXPECT_THAT(found, ::testing::ElementsAre(std::string("scenes/Level.json: Environment: ") +
                                            GetParam().problem));
}

// The first four cases each put one value outside its range. In the last, a height of 50 in cells
// of 0.01 makes the agent 5000 cells tall, which only a check of the values together can find.
INSTANTIATE_TEST_SUITE_P(
    Cases, SurfaceSettings,
    ::testing::Values(
        SurfaceCase{R"("cellSize": 0)",
                    "NavMeshSurface.cellSize: must be from 0.01 to 10, found 0"},
        SurfaceCase{R"("agentRadius": -1)",
                    "NavMeshSurface.agentRadius: must be above 0 and at most 20, found -1"},
        SurfaceCase{R"("agentHeight": 1e6)",
                    "NavMeshSurface.agentHeight: must be above 0 and at most 50, found 1000000"},
        SurfaceCase{R"("tileSize": 4)", "NavMeshSurface.tileSize: must be from 8 to 1024, found 4"},
        // Each value allowed, together too fine for the agent.
        SurfaceCase{R"("agentHeight": 50, "cellHeight": 0.01)",
                    "NavMeshSurface: no navigation mesh can be built: the agent is too large for "
                    "the cell size"}));

}  // namespace

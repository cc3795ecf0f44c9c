// Render data without a GL context: material properties, mesh assets from content, line
// geometry, the render environment in force, and fog visibility.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/content/content_library.h"
#include "engine/reflect/engine_classes.h"
#include "engine/render/render.h"
#include "engine/scene/scene_manager.h"
#include "support/world_fixture.h"

namespace {

using engine::Color;
using engine::Material;
using engine::ShaderKind;
using engine::Vec3;

// Exercises render data on the CPU side. Materials, fog and lines are set up directly in code and
// compared with worked values. The RenderContent tests go through the content library instead:
// JSON text is added as files, the project is loaded, and then assets, templates or scenes are
// asked for and inspected. The bad-mesh cases also call the renderer, reading its statistics and
// the captured log rather than pixels.
struct PropertyCase {
  ShaderKind shader;
  bool color, emission;
};

class MaterialProperties : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(MaterialProperties, ExistOnlyForTheirShaderAndSetOnlyWhenTheyExist) {
  Material m;
  m.shader = GetParam().shader;
  EXPECT_EQ(m.hasProperty("_Color"), GetParam().color);
  EXPECT_EQ(m.hasProperty("_EmissionColor"), GetParam().emission);
  EXPECT_TRUE(m.hasProperty("_MainTex"));
  EXPECT_FALSE(m.hasProperty("_Glossiness"));
  const Color grey{0.5f, 0.5f, 0.5f, 1};
  EXPECT_EQ(m.setColor("_Color", grey), GetParam().color);
  // A missing property reads as transparent black, while the refused write leaves the color field
  // at its default. UnlitTextured therefore gives {0, 0, 0, 0} here and Color{} on the next check.
  EXPECT_EQ(m.getColor("_Color"), (GetParam().color ? grey : Color{0, 0, 0, 0}));
  EXPECT_EQ(m.color, (GetParam().color ? grey : Color{}));
  EXPECT_EQ(m.setColor("_EmissionColor", grey), GetParam().emission);
  // _MainTex exists for each shader tested, yet it does not take a colour: existence alone does
  // not let the write through.
  EXPECT_FALSE(m.setColor("_MainTex", grey));
}

INSTANTIATE_TEST_SUITE_P(Shaders, MaterialProperties,
                         ::testing::Values(PropertyCase{ShaderKind::Lit, true, true},
                                           PropertyCase{ShaderKind::Unlit, true, false},
                                           PropertyCase{ShaderKind::Transparent, true, true},
                                           PropertyCase{ShaderKind::UnlitTransparent, true, false},
                                           PropertyCase{ShaderKind::UnlitTextured, false, false}));

// Content comes from strings given to addFile, and the path supplies the name:
// assets/render/Tetra.json is asked for as render/Tetra, templates/Zombie.json as Zombie. Tests
// add their files first, then call loadProject, then ask for content. build.json lists the scene
// names used with load.
class RenderContent : public testing_support::WorldFixture {
 protected:
  RenderContent() {
    engine::registerEngineClasses(registry);
    engine::registerRenderClasses(registry);
    lib = std::make_shared<engine::ContentLibrary>(*world, registry, "/nonexistent-content");
    world->setService(lib);
    lib->addFile("build.json", R"({"scenes": ["Main", "Other"]})");
  }
  // A failed ASSERT_TRUE returns from this helper alone, so the calling test carries on after a
  // failed load.
  void load(const std::string& scene, engine::LoadMode mode = engine::LoadMode::Single) {
    ASSERT_TRUE(world->scenes().loadScene(scene, mode));
    frames(1);
  }
  engine::ClassRegistry registry;
  std::shared_ptr<engine::ContentLibrary> lib;
};

TEST_F(RenderContent, EnemyFlashChangesOnlyThatRenderersMaterialInstance) {
  lib->addFile("templates/Zombie.json", R"({"name": "Zombie", "components": [
    {"class": "MeshFilter", "primitive": "Capsule"},
    {"class": "MeshRenderer", "materials": [{"shader": "Lit", "color": "#208020"}]}]})");
  ASSERT_TRUE(lib->loadProject());
  engine::GameObject* proto = lib->templateRoot("Zombie");
  ASSERT_NE(proto, nullptr);
  auto* a = world->instantiate(*proto)->getComponent<engine::MeshRenderer>();
  auto* b = world->instantiate(*proto)->getComponent<engine::MeshRenderer>();
  const Color original = a->material().getColor("_Color");
  // The write must reach a's own material instance. If the instances shared the template's
  // material, b and proto would turn grey as well.
  ASSERT_TRUE(a->material().setColor("_Color", {0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(b->material().getColor("_Color"), original);
  EXPECT_EQ(proto->getComponent<engine::MeshRenderer>()->material().getColor("_Color"), original);
  ASSERT_TRUE(a->material().setColor("_Color", original));
  EXPECT_EQ(a->material().color, original);
  EXPECT_TRUE(lib->errors().empty());
}

TEST_F(RenderContent, MeshAssetsReadTrianglesWithOutwardNormalsOrAShapeWithParameters) {
  // A tetrahedron without normals: faces clockwise seen from outside.
  lib->addFile("assets/render/Tetra.json", R"({"class": "Mesh",
    "positions": [[0, 0, 0], [1, 0, 0], [0, 0, 1], [0, 1, 0]],
    "colors": ["#ff0000", "#00ff00", "#0000ff", "#ffffff"],
    "indices": [0, 1, 2,  0, 3, 1,  0, 2, 3,  1, 3, 2]})");
  lib->addFile(
      "assets/render/Pole.json",
      R"({"class": "Mesh", "shape": "Capsule", "radius": 0.2, "height": 3, "segments": 6})");
  ASSERT_TRUE(lib->loadProject());
  auto* tetra = lib->asset<engine::Mesh>("render/Tetra");
  ASSERT_NE(tetra, nullptr);
  ASSERT_TRUE(tetra->error().empty()) << tetra->error();
  const engine::MeshData& m = tetra->data();
  // The file has no normals, so they have to follow from the winding. For face 0, 1, 2 the cross
  // product of the edges (1, 0, 0) and (0, 0, 1) is (0, -1, 0), which points away from the centre;
  // the reverse index order would point inward.
  ASSERT_EQ(m.normals.size(), 4u);
  const Vec3 centre(0.25f, 0.25f, 0.25f);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_GT(glm::dot(m.normals[i], m.positions[i] - centre), 0) << "vertex " << i;
  EXPECT_EQ(tetra->vertexColors()[1], (Color{0, 1, 0, 1}));
  auto* pole = lib->asset<engine::Mesh>("render/Pole");
  ASSERT_NE(pole, nullptr);
  // The height includes the rounded ends, so the size is 3 and not 3.4. The width is twice the
  // radius, 2 * 0.2 = 0.4.
  EXPECT_NEAR(pole->bounds().size().y, 3, 1e-4f);
  EXPECT_NEAR(pole->bounds().size().z, 0.4f, 1e-4f);
  EXPECT_TRUE(lib->errors().empty());
}

// fields is JSON spliced in after three fixed positions, and problem is text that the mesh's error
// must contain.
struct BadMesh {
  const char* name;
  const char* fields;
  const char* problem;
};

class BadMeshes : public RenderContent, public ::testing::WithParamInterface<BadMesh> {};

TEST_P(BadMeshes, AreReportedOnceAndDrawNothing) {
  lib->addFile("assets/render/Bad.json",
               std::string(R"({"class": "Mesh", "positions": [[0,0,0],[1,0,0],[0,1,0]], )") +
                   GetParam().fields + "}");
  // The camera looks at the inside of the triangle from z = -3, so a count of zero instances comes
  // from the mesh error and not from the object being out of view.
  lib->addFile("scenes/Main.json", R"({"objects": [
    {"name": "Camera", "position": [0.3, 0.3, -3], "components": [{"class": "Camera"}]},
    {"name": "Thing", "components": [{"class": "MeshFilter", "mesh": "asset:render/Bad"},
                                     {"class": "MeshRenderer"}]}]})");
  ASSERT_TRUE(lib->loadProject());
  load("Main");
  auto* mesh = lib->asset<engine::Mesh>("render/Bad");
  ASSERT_NE(mesh, nullptr);
  EXPECT_THAT(mesh->error(), ::testing::HasSubstr(GetParam().problem));
  engine::Renderer& r = engine::Renderer::of(*world);
  r.render();
  r.render();
  EXPECT_EQ(r.stats().meshInstances, 0);
  // One error in total, across loading and both renders: drawing again must not log again.
  EXPECT_EQ(capture->count(engine::LogLevel::Error), 1);
  EXPECT_TRUE(capture->containsFragment("render/Bad"));
}

// Three positions allow indices 0 to 2, so 3 is one too far. Normals and colours must match the
// positions in number: one normal is too few, four colours are too many.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadMeshes,
    ::testing::Values(
        BadMesh{"IndexPastTheEnd", R"("indices": [0, 1, 3])", "past the last position"},
        BadMesh{"PartialTriangle", R"("indices": [0, 1])", "whole number of triangles"},
        BadMesh{"FewerNormals", R"("indices": [0, 1, 2], "normals": [[0,0,-1]])", "normals"},
        BadMesh{"MoreColors",
                R"("indices": [0, 1, 2], "colors": ["#ffffff","#ffffff","#ffffff","#ffffff"])",
                "colors"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderContent, TheActiveScenesEnvironmentWinsAndCodeMayChangeTheSkyAfterwards) {
  lib->addFile("assets/render/Dusk.json", R"({"class": "Skybox", "topColor": [0.1, 0.1, 0.3]})");
  lib->addFile("scenes/Main.json", R"({"objects": [{"name": "Env", "components": [
    {"class": "RenderEnvironment", "fogEnabled": true, "fogEnd": 40,
     "ambientColor": [0.2, 0.2, 0.2]}]}]})");
  lib->addFile("scenes/Other.json", R"({"objects": [{"name": "Env2", "components": [
    {"class": "RenderEnvironment", "fogEnabled": false, "skybox": "asset:render/Dusk"}]}]})");
  ASSERT_TRUE(lib->loadProject());
  load("Main");
  engine::RenderSettings& s = engine::RenderSettings::of(*world);
  EXPECT_TRUE(s.fogEnabled);
  EXPECT_EQ(s.fogEnd, 40);
  load("Other", engine::LoadMode::Additive);
  EXPECT_TRUE(s.fogEnabled) << "the additive scene is not the active one";
  const engine::Skybox* dusk = lib->asset<engine::Skybox>("render/Dusk");
  EXPECT_TRUE(world->scenes().setActiveScene(world->scenes().getSceneByName("Other")));
  frames(1);
  EXPECT_FALSE(s.fogEnabled);
  EXPECT_EQ(s.skybox, dusk);
  // The settings hold a plain pointer to this local. Loading Main below replaces it before the
  // local goes out of scope.
  engine::Skybox night;
  s.skybox = &night;  // the game's sky component
  frames(3);
  EXPECT_EQ(s.skybox, &night) << "the environment does not overwrite code every frame";
  load("Main");  // single load: Other goes away, Main's environment applies again
  EXPECT_TRUE(s.fogEnabled);
  EXPECT_EQ(s.skybox, nullptr);
  // No frame runs between the destruction and the checks, so the defaults have to be back at once.
  world->destroyNow(*world->find("Env"));
  EXPECT_FALSE(s.fogEnabled) << "back to the defaults without an environment";
  EXPECT_EQ(s.ambientColor, engine::RenderSettings{}.ambientColor);
}

struct FogCase {
  engine::FogMode mode;
  float start, end, density, distance, visibility;
};

class Fog : public ::testing::TestWithParam<FogCase> {};

TEST_P(Fog, VisibilityFallsWithDistance) {
  engine::RenderSettings s;
  s.fogEnabled = true;
  s.fogMode = GetParam().mode;
  s.fogStart = GetParam().start;
  s.fogEnd = GetParam().end;
  s.fogDensity = GetParam().density;
  EXPECT_NEAR(s.fogVisibility(GetParam().distance), GetParam().visibility, 1e-4f);
  s.fogEnabled = false;
  EXPECT_EQ(s.fogVisibility(GetParam().distance), 1.0f);
}

// Linear fog is (end - distance) / (end - start) held between 0 and 1: at 35 it is (60 - 35) / 50
// = 0.5, while 5 gives 1.1 and 90 gives -0.6 before limiting. Equal start and end would divide by
// zero, and past them the expected value is 0. Exponential fog is exp(-density * distance), so
// exp(-0.05 * 20) = 0.3679.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fog,
    ::testing::Values(FogCase{engine::FogMode::Linear, 10, 60, 0, 5, 1},
                      FogCase{engine::FogMode::Linear, 10, 60, 0, 35, 0.5f},
                      FogCase{engine::FogMode::Linear, 10, 60, 0, 90, 0},
                      FogCase{engine::FogMode::Linear, 20, 20, 0, 25, 0},
                      FogCase{engine::FogMode::Exponential, 0, 0, 0.05f, 20, 0.3679f},
                      FogCase{engine::FogMode::Exponential, 0, 0, 0.05f, 0, 1}));

class Lines : public testing_support::WorldFixture {};

TEST_F(Lines, PointsAreWorldOrLocalAndOutOfRangeWritesAreRefused) {
  engine::GameObject& o = make("Tracer");
  o.transform().setPosition({10, 0, 0});
  o.transform().setEulerAngles({0, 90, 0});
  auto& line = o.addComponent<engine::LineRenderer>();
  line.setPositionCount(2);
  EXPECT_TRUE(line.setPosition(0, {0, 1, 0}));
  EXPECT_TRUE(line.setPosition(1, {0, 0, 5}));
  EXPECT_EQ(line.worldPosition(1), Vec3(0, 0, 5));
  // The stored points stay the same and their reading changes: (0, 0, 5) turns into (5, 0, 0), and
  // the object's x of 10 makes it 15.
  line.useWorldSpace = false;
  const Vec3 local = line.worldPosition(1);
  EXPECT_NEAR(local.x, 15, 1e-4f);  // turned 90 degrees: local +z is world +x
  EXPECT_NEAR(local.z, 0, 1e-4f);
  EXPECT_FALSE(line.setPosition(2, {1, 1, 1}));
  EXPECT_EQ(capture->count(engine::LogLevel::Error), 1);
  line.setPositionCount(-3);
  EXPECT_EQ(line.positionCount(), 0);
}

TEST_F(Lines, RibbonFacesTheViewerWithWidthAndColourBlendedAlongItsLength) {
  auto& line = make("Tracer").addComponent<engine::LineRenderer>();
  // The uneven spacing tells blending by length from blending by index. The middle point lies 3 of
  // 4 units along, so its width is 0.4 * (1 - 0.75) = 0.1; by index it would be half way, with
  // width 0.2.
  line.positions = {{0, 0, 0}, {0, 0, 3}, {0, 0, 4}};
  line.startWidth = 0.4f;
  line.endWidth = 0.0f;
  line.startColor = {1, 0, 0, 1};
  line.endColor = {0, 0, 1, 0};
  const Vec3 viewer(0, 10, 2);
  std::vector<engine::LineVertex> v;
  line.buildGeometry(viewer, v);
  ASSERT_EQ(v.size(), 12u);  // two segments, two triangles each
  // Corners of the first segment's start: 0.4 apart, across the line and across the view.
  const Vec3 across = v[5].position - v[0].position;
  EXPECT_NEAR(glm::length(across), 0.4f, 1e-5f);
  EXPECT_NEAR(glm::dot(across, Vec3(0, 0, 1)), 0, 1e-5f);
  // The view direction is taken from the segment's midpoint, (0, 10, 0.5) before normalising.
  // Being at right angles to it and to the line leaves the x axis.
  EXPECT_NEAR(glm::dot(across, glm::normalize(viewer - Vec3(0, 0, 1.5f))), 0, 1e-5f);
  // The middle point is 3/4 of the way along: width 0.1, colour three quarters blue.
  EXPECT_NEAR(glm::length(v[2].position - v[1].position), 0.1f, 1e-5f);
  EXPECT_NEAR(v[1].color.b, 0.75f, 1e-5f);
  EXPECT_NEAR(v[1].color.a, 0.25f, 1e-5f);
  line.positions.resize(1);
  // Emptied so that the 12 earlier vertices cannot be mistaken for output: a single point makes no
  // segment.
  v.clear();
  line.buildGeometry(viewer, v);
  EXPECT_TRUE(v.empty());
}

}  // namespace

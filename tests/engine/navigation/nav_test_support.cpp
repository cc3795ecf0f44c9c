/*
 * Builds the pieces of a navigation test level: block() gives an object a TestBlock whose
 * triangles a surface can bake, and surface() and agent() add the components that build the mesh
 * and walk on it.
 */
#include "nav_test_support.h"

#include "engine/reflect/class_builder.h"
#include "engine/scene/transform.h"

namespace nav_testing {

LC_DEFINE_CLASS(TestBlock)

void TestBlock::describe(engine::ClassBuilder<TestBlock>& b) {
  b.field("size", &TestBlock::size)
      .field("isStatic", &TestBlock::isStatic)
      .field("broken", &TestBlock::broken);
}

void TestBlock::appendWorldTriangles(engine::MeshData& out) const {
  out.append(engine::makeBox(size), transform().localToWorld());
  // Written straight into `out`, so 9999 counts from the first vertex of the whole mesh, not of
  // this box.
  if (broken) out.indices.insert(out.indices.end(), {0, 1, 9999});
}

engine::GameObject& NavFixture::block(const std::string& name, engine::Vec3 center,
                                      engine::Vec3 size) {
  engine::GameObject& o = make(name);
  o.transform().setPosition(center);
  o.addComponent<TestBlock>().size = size;
  return o;
}

engine::NavMeshSurface& NavFixture::surface(const std::string& name) {
  return make(name).addComponent<engine::NavMeshSurface>();
}

engine::NavMeshAgent& NavFixture::agent(engine::Vec3 position, const std::string& name) {
  engine::GameObject& o = make(name);
  // Set before the component is added, so the agent finds its object already in place.
  o.transform().setPosition(position);
  return o.addComponent<engine::NavMeshAgent>();
}

}  // namespace nav_testing

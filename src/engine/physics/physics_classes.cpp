// Class descriptions of the physics components and assets, and their registration.
#include "engine/geometry/primitive_names.h"
#include "engine/physics/physics.h"
#include "engine/reflect/class_builder.h"

// Same names as everywhere else the primitive kinds appear in content.

namespace engine {

// Describes the physics classes to the reflection system: each describe function binds content
// names to member pointers and attaches limits to the field named just before. The collider
// classes pull in the shared Collider fields through base, and registerPhysicsClasses then adds
// the classes to the registry it is given.
LC_DEFINE_CLASS(Collider)
LC_DEFINE_CLASS(BoxCollider)
LC_DEFINE_CLASS(SphereCollider)
LC_DEFINE_CLASS(CapsuleCollider)
LC_DEFINE_CLASS(MeshCollider)
LC_DEFINE_CLASS(CharacterController)
LC_DEFINE_CLASS(Rigidbody)
LC_DEFINE_CLASS(PhysicsSettings)

void Collider::describe(ClassBuilder<Collider>& b) {
  b.field("isTrigger", &Collider::isTrigger).field("center", &Collider::center);
}

void BoxCollider::describe(ClassBuilder<BoxCollider>& b) {
  b.base<Collider>().field("size", &BoxCollider::size).atLeast(0);
}

void SphereCollider::describe(ClassBuilder<SphereCollider>& b) {
  b.base<Collider>().field("radius", &SphereCollider::radius).atLeast(0);
}

void CapsuleCollider::describe(ClassBuilder<CapsuleCollider>& b) {
  b.base<Collider>()
      .field("radius", &CapsuleCollider::radius)
      .atLeast(0)
      .field("height", &CapsuleCollider::height)
      .atLeast(0)
      .field("direction", &CapsuleCollider::direction)
      .range(0, 2);
}

// The mesh's version counter is not described here, though shapeKeyOf compares it together with
// primitive.
void MeshCollider::describe(ClassBuilder<MeshCollider>& b) {
  b.base<Collider>().field("primitive", &MeshCollider::primitive);
}

// isTrigger comes along with the base, but shapeKeyOf masks it out for a character, so setting it
// does not change the shape key.
void CharacterController::describe(ClassBuilder<CharacterController>& b) {
  b.base<Collider>()
      .field("height", &CharacterController::height)
      .atLeast(0)
      .field("radius", &CharacterController::radius)
      .atLeast(0)
      .field("stepOffset", &CharacterController::stepOffset)
      .atLeast(0)
      .field("slopeLimit", &CharacterController::slopeLimit)
      .range(0, 180)
      .field("skinWidth", &CharacterController::skinWidth)
      .atLeast(0);
}

void Rigidbody::describe(ClassBuilder<Rigidbody>& b) {
  // Zero is excluded for mass, unlike for the drags, because Bullet treats a body of mass 0 as
  // static.
  b.field("mass", &Rigidbody::mass)
      .positive()
      .field("drag", &Rigidbody::drag)
      .atLeast(0)
      .field("angularDrag", &Rigidbody::angularDrag)
      .atLeast(0)
      .field("useGravity", &Rigidbody::useGravity)
      .field("isKinematic", &Rigidbody::isKinematic)
      .method("WakeUp", &Rigidbody::WakeUp);
}

void LayerPair::describe(ClassBuilder<LayerPair>& b) {
  b.field("a", &LayerPair::a).field("b", &LayerPair::b);
}

void PhysicsSettings::describe(ClassBuilder<PhysicsSettings>& b) {
  // Layers run from 0 to 31, so 32 * 32 = 1024 entries are enough to list every ordered pair once.
  b.field("gravity", &PhysicsSettings::gravity)
      .field("ignoredLayerPairs", &PhysicsSettings::ignoredLayerPairs)
      .maxCount(32 * 32);
}

// A new class needs an add here besides its LC_DEFINE_CLASS and describe; LayerPair has only a
// describe.
void registerPhysicsClasses(ClassRegistry& registry) {
  registry.add<Collider>();
  registry.add<BoxCollider>();
  registry.add<SphereCollider>();
  registry.add<CapsuleCollider>();
  registry.add<MeshCollider>();
  registry.add<CharacterController>();
  registry.add<Rigidbody>();
  registry.add<PhysicsSettings>();
}

}  // namespace engine

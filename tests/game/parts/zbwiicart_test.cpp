// The cart from the disc's storage in the part scene on the real physics
// device: on a slope of 20 degrees it glides on its wheels where a crate of
// its size stays, and lying on its back it holds like the crate; "Type" 1
// gives its railing collision (a ball rests on it) and type 0 lets the ball
// through; a wheel's contact is asked for friction 0 and another shape's is
// left alone; each cart switches the railing in its own copy of the
// set-up; the skeleton in use while running is the device's. A cart and a
// crate handed each other's model instance leave them alone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "game/parts/zbwiicart.h"
#include "game/parts/zbwiicrate.h"
#include "support/game/partscene.h"

namespace zbwiicarttest {

constexpr float kSlope = 20.0f * 3.14159265f / 180.0f;

struct CartScene : PartScene {
    CartScene() {
        for (const char* path : {"Parts/cart.ovs", "Parts/crate.ovs", "Parts/partdesc.ovs"}) UseDiscStorage(path);
    }
    // A part of the class standing at the point, turned by the angle.
    ZBWiiPart* Place(const char* className, const FVector2& at, float angle) {
        ZBWiiPart* part = Spawn(className, 0, 0);
        if (!part) return nullptr;
        part->SetPosition(FVector3(at.x, at.y, 0.0f));
        part->SetRotation(FQuaternion(0.0f, 0.0f, std::sin(angle / 2.0f), std::cos(angle / 2.0f)));
        return part;
    }
    // A point on the slope's surface, d along it from its middle, lifted by h.
    static FVector2 OnSlope(float d, float h) {
        const float c = std::cos(kSlope), s = std::sin(kSlope);
        // The block's top face lies 0.5 from its centre along the turned up axis.
        return FVector2(d * c - (0.5f + h) * s, d * s + (0.5f + h) * c);
    }
};

FGeometry::Shape* Railing(FPhysicsSetup* setup, int i) {
    FGeometry* geometry = setup && setup->GetBodyCount() > 0 ? setup->GetGeometry(0) : nullptr;
    const int index = geometry ? geometry->FindShape(FName(ZBWiiCart::RailingShapeName(i))) : -1;
    return index >= 0 ? geometry->GetShape(index) : nullptr;
}

FPhysicsSetup* SetupOf(ZBWiiPart* part) {
    FModelInstance* instance = part->GetModelInstance();
    return instance && instance->IsKindOf(FSkeletalModelInstance::StaticGetClass())
               ? static_cast<FSkeletalModelInstance*>(instance)->GetPhysicsSetup()
               : nullptr;
}

TEST(CartTest, OnASlopeTheCartGlidesOnItsWheelsWhereACrateOrTheCartOnItsBackHolds) {
    CartScene scene;
    // A slope 12 units long, its top surface rising to the right.
    scene.Block(FVector2(0.0f, 0.0f), FVector2(6.0f, 0.5f), kSlope);
    ZBWiiPart* onWheels = scene.Place("ZBWiiCart", CartScene::OnSlope(-2.0f, 0.01f), kSlope);
    ZBWiiPart* onBack = scene.Place("ZBWiiCart", CartScene::OnSlope(0.5f, 0.56f), kSlope + 3.14159265f);
    ZBWiiPart* crate = scene.Place("ZBWiiCrate", CartScene::OnSlope(3.0f, 0.41f), kSlope);
    ASSERT_NE(onWheels, nullptr);
    ASSERT_NE(onBack, nullptr);
    ASSERT_NE(crate, nullptr);
    auto along = [](ZBWiiPart* part, const FVector3& from) {
        const FVector3 to = part->GetPosition();
        return std::hypot(to.x - from.x, to.y - from.y);
    };
    const FVector3 wheelsFrom = onWheels->GetPosition();
    const FVector3 backFrom = onBack->GetPosition();
    const FVector3 crateFrom = crate->GetPosition();
    scene.Start();
    for (int i = 0; i < 60; i++) scene.Step();
    const float wheels = along(onWheels, wheelsFrom);
    const float back = along(onBack, backFrom);
    const float still = along(crate, crateFrom);
    const bool wheelContact = static_cast<ZBWiiCart*>(onWheels)->GetWheelContact() != 0;
    scene.Stop();
    // A second of gliding down a slope of 20 degrees without friction goes
    // about 1.7 units (less with the damping); the other two hardly move.
    EXPECT_GT(wheels, 0.8f);
    EXPECT_LT(still, 0.2f);
    EXPECT_LT(back, 0.2f);
    EXPECT_TRUE(wheelContact);
    EXPECT_LT(onWheels->GetPosition().x, wheelsFrom.x + 1e-3f);
}

TEST(CartTest, TypeOneGivesTheRailingCollisionAndTypeZeroLetsABallThrough) {
    const struct {
        int32_t type;
        bool onRailing;
    } kCases[] = {{1, true}, {0, false}, {3, true}, {2, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        CartScene scene;
        scene.Box();
        ZBWiiCart* cart = static_cast<ZBWiiCart*>(scene.Place("ZBWiiCart", FVector2(0.0f, 0.0f), 0.0f));
        ASSERT_NE(cart, nullptr);
        cart->Customize(FName("Type"), ZBWiiPart::CustomizeValue{c.type});
        EXPECT_EQ(cart->GetCustomizeValue(FName("Type")), c.onRailing ? 1 : 0);
        FModelInstance::Part* railing = cart->GetModelInstance()->GetPart(0, cart->GetRailingMesh());
        ASSERT_NE(railing, nullptr);
        EXPECT_EQ((railing->GetPartFlags() & FModel::PART_VISIBLE) != 0, c.onRailing);
        for (int i = 0; i < ZBWiiCart::RAILING_SHAPES; i++) {
            FGeometry::Shape* shape = Railing(SetupOf(cart), i);
            ASSERT_NE(shape, nullptr) << i;
            EXPECT_EQ((shape->Flags & FGeometry::SHAPE_IGNORE) == 0, c.onRailing) << i;
        }
        ZBWiiPart* ball = scene.LooseBall(FVector2(0.0f, 2.0f), 0.15f, 0.5f, 0.0f);
        scene.Start();
        for (int i = 0; i < 60; i++) scene.Step();
        const float y = ball->GetPosition().y;
        scene.Stop();
        // On the top rail (1.05 up) or on the base (0.55 up).
        if (c.onRailing) {
            EXPECT_NEAR(y, 1.2f, 0.05f);
        } else {
            EXPECT_NEAR(y, 0.7f, 0.05f);
        }
    }
}

TEST(CartTest, EachCartSwitchesItsOwnCopyOfTheSetUp) {
    CartScene scene;
    ZBWiiCart* first = static_cast<ZBWiiCart*>(scene.Place("ZBWiiCart", FVector2(-2.0f, 1.0f), 0.0f));
    ZBWiiCart* second = static_cast<ZBWiiCart*>(scene.Place("ZBWiiCart", FVector2(2.0f, 1.0f), 0.0f));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    FPhysicsSetup* loaded = static_cast<FSkeletalModel*>(first->GetModel())->GetPhysicsSetup();
    ASSERT_NE(SetupOf(first), loaded);
    ASSERT_NE(SetupOf(first), SetupOf(second));
    first->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
    for (int i = 0; i < ZBWiiCart::RAILING_SHAPES; i++) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(Railing(SetupOf(first), i)->Flags & FGeometry::SHAPE_IGNORE);
        EXPECT_TRUE(Railing(SetupOf(second), i)->Flags & FGeometry::SHAPE_IGNORE);
        EXPECT_TRUE(Railing(loaded, i)->Flags & FGeometry::SHAPE_IGNORE);
    }
    // Both wheels found in body 0, apart from the railing's shapes.
    EXPECT_GE(first->GetWheelShape(0), 0);
    EXPECT_GE(first->GetWheelShape(1), 0);
    EXPECT_NE(first->GetWheelShape(0), first->GetWheelShape(1));
}

TEST(CartTest, AWheelsContactIsAskedForFrictionZeroAndAnotherShapesIsLeftAlone) {
    CartScene scene;
    scene.Box();
    ZBWiiCart* cart = static_cast<ZBWiiCart*>(scene.Place("ZBWiiCart", FVector2(0.0f, 0.0f), 0.0f));
    ASSERT_NE(cart, nullptr);
    scene.Start();
    const struct {
        int32_t shape;
        bool wheel;
    } kCases[] = {{cart->GetWheelShape(0), true}, {cart->GetWheelShape(1), true}, {0, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.shape);
        FPhysicsDevice::Contact contact;
        contact.OwnShape = c.shape;
        cart->Contact(nullptr, &contact);
        EXPECT_EQ(cart->GetWheelContact(), c.wheel ? 1 : 0);
        FPhysicsDevice::ContactModify request;
        request.Flags = FPhysicsDevice::ContactModify::USE_RESTITUTION;
        request.Friction = 0.7f;
        cart->ContactModify(nullptr, &request);
        if (c.wheel) {
            EXPECT_EQ(request.Flags, uint32_t(FPhysicsDevice::ContactModify::USE_FRICTION));
            EXPECT_EQ(request.Friction, 0.0f);
        } else {
            EXPECT_EQ(request.Flags, uint32_t(FPhysicsDevice::ContactModify::USE_RESTITUTION));
            EXPECT_EQ(request.Friction, 0.7f);
        }
    }
    // While running the instance draws with the device's skeleton; after
    // Stop with the cart's own again.
    auto* instance = static_cast<FSkeletalModelInstance*>(cart->GetModelInstance());
    EXPECT_NE(instance->GetSkeleton(), cart->GetOwnSkeleton());
    scene.Stop();
    EXPECT_EQ(instance->GetSkeleton(), cart->GetOwnSkeleton());
}

// What a model instance holds that the cart's type or the crate's type and
// colour would change: every part's flags and shader, and the kind's own
// members (the simple one's material, the skeletal one's skeleton, set-up and
// the railing shapes' flags in it).
struct InstanceState {
    std::vector<uint32_t> flags;
    std::vector<FShader*> shaders;
    const void* material = nullptr;
    const void* skeleton = nullptr;
    const void* setup = nullptr;
    std::vector<uint8_t> railing;

    explicit InstanceState(FModelInstance* instance) {
        for (int i = 0; i < instance->GetPartCount(0); i++) {
            flags.push_back(instance->GetPart(0, i)->GetPartFlags());
            shaders.push_back(instance->GetPart(0, i)->GetShader());
        }
        if (instance->IsKindOf(FSimpleModelInstance::StaticGetClass())) {
            material = static_cast<FSimpleModelInstance*>(instance)->GetMaterial();
        } else {
            auto* skeletal = static_cast<FSkeletalModelInstance*>(instance);
            skeleton = skeletal->GetSkeleton();
            setup = skeletal->GetPhysicsSetup();
            for (int i = 0; i < ZBWiiCart::RAILING_SHAPES; i++) {
                FGeometry::Shape* shape = Railing(skeletal->GetPhysicsSetup(), i);
                railing.push_back(shape ? shape->Flags : 0xFF);
            }
        }
    }
    bool operator==(const InstanceState& o) const {
        return flags == o.flags && shaders == o.shaders && material == o.material && skeleton == o.skeleton &&
               setup == o.setup && railing == o.railing;
    }
};

TEST(CartTest, ACartAndACrateHandedEachOthersInstanceLeaveItAloneOnTypeAndColour) {
    CartScene scene;
    auto* cart = static_cast<ZBWiiCart*>(scene.Place("ZBWiiCart", FVector2(-2.0f, 1.0f), 0.0f));
    auto* crate = static_cast<ZBWiiCrate*>(scene.Place("ZBWiiCrate", FVector2(2.0f, 1.0f), 0.0f));
    ASSERT_NE(cart, nullptr);
    ASSERT_NE(crate, nullptr);
    FModelInstance* skeletal = cart->GetModelInstance();
    FModelInstance* simple = crate->GetModelInstance();
    ASSERT_TRUE(skeletal && skeletal->IsKindOf(FSkeletalModelInstance::StaticGetClass()));
    ASSERT_TRUE(simple && simple->IsKindOf(FSimpleModelInstance::StaticGetClass()));
    skeletal->AddRef();
    simple->AddRef();
    cart->SetModelInstance(simple);
    crate->SetModelInstance(skeletal);
    const InstanceState simpleBefore(simple);
    const InstanceState skeletalBefore(skeletal);
    ASSERT_EQ(skeletalBefore.railing, std::vector<uint8_t>(ZBWiiCart::RAILING_SHAPES, skeletalBefore.railing[0]));
    ASSERT_TRUE(skeletalBefore.railing[0] & FGeometry::SHAPE_IGNORE);
    // Each value is kept, but nothing is written into an instance of the
    // other kind.
    cart->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
    crate->Customize(FName("Type"), ZBWiiPart::CustomizeValue{2});
    crate->Customize(FName("Color"), ZBWiiPart::CustomizeValue{3});
    EXPECT_EQ(cart->GetCustomizeValue(FName("Type")), 1);
    EXPECT_EQ(crate->GetCustomizeValue(FName("Type")), 2);
    EXPECT_EQ(crate->GetCustomizeValue(FName("Color")), 3);
    EXPECT_TRUE(InstanceState(simple) == simpleBefore);
    EXPECT_TRUE(InstanceState(skeletal) == skeletalBefore);
    // Given back their own, the values held reach them.
    cart->SetModelInstance(skeletal);
    crate->SetModelInstance(simple);
    skeletal->Release();
    simple->Release();
    cart->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
    crate->Customize(FName("Type"), ZBWiiPart::CustomizeValue{2});
    for (int i = 0; i < ZBWiiCart::RAILING_SHAPES; i++) {
        EXPECT_FALSE(Railing(SetupOf(cart), i)->Flags & FGeometry::SHAPE_IGNORE) << i;
    }
    FModelInstance::Part* metal = simple->GetPart(0, crate->GetPartIndex(ZBWiiCrate::PART_METAL));
    ASSERT_NE(metal, nullptr);
    EXPECT_TRUE(metal->GetPartFlags() & FModel::PART_VISIBLE);
    EXPECT_EQ(metal->GetShader(), crate->GetShader(2, 3));
}

}  // namespace zbwiicarttest

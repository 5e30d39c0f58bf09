// The basketball, the bowling ball and the weight from the disc's storages
// in the part scene: what each does once its resources are in (who dresses
// its colour and makes itself ready, the weight's "Rope" slot before its
// output), the bowling ball keeping its rotation, the basketball's five
// wind points following their tags, and the wind of a cone set off the
// balls' centres under zero gravity turning the basketball but not the
// bowling ball.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/math/matrix4.h"
#include "engine/physics/physicsdevice.h"
#include "game/parts/zbwiibasketball.h"
#include "game/parts/zbwiibowlingball.h"
#include "game/parts/zbwiiweight.h"
#include "game/systems/zbwiiwindvalue.h"
#include "support/game/partscene.h"

namespace zbwiibasketballtest {

using V = ZBWiiSystemValue;

struct BallScene : PartScene {
    explicit BallScene(uint32_t gravity = 0) : PartScene(gravity) {
        for (const char* path : {"Parts/basketball.ovs", "Parts/bowlingball.ovs", "Parts/weight.ovs",
                                 "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
};

// Where the matrix puts the origin.
FVector3 OriginOf(const FMatrix4& matrix) {
    const FVector3 zero(0.0f, 0.0f, 0.0f);
    FVector3 at;
    FtVec3TransformCoord(&at, &zero, &matrix);
    return at;
}

FShader* ShaderOfPart0(ZBWiiPart* part) {
    FModelInstance* instance = part->GetModelInstance();
    FModelInstance::Part* first = instance ? instance->GetPart(0, 0) : nullptr;
    return first ? first->GetShader() : nullptr;
}

TEST(LooseBallsTest, OnlyTheBasketballDressesItsColourAndMakesItselfReadyWhenItsResourcesArrive) {
    BallScene scene;
    const struct {
        const char* className;
        bool readyByItself;
    } kCases[] = {{"ZBWiiBasketball", true}, {"ZBWiiBowlingBall", false}, {"ZBWiiWeight", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.className);
        // Made as the level reader makes a part, before the modes see it.
        FEntity* entity = scene.level->SpawnEntity(FClass::StaticFindClass(c.className), FName("Fresh"), nullptr,
                                                   FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        ASSERT_NE(entity, nullptr);
        ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
        ASSERT_NE(part->GetModelInstance(), nullptr);
        EXPECT_EQ(bool(part->GetEntityFlags() & FEntity::FLAG_TICKABLE), c.readyByItself);
        // The fifth colour (the default) on the basketball; the others keep
        // their model's own shader until a colour is chosen.
        EXPECT_EQ(ShaderOfPart0(part) == part->GetColorShader(4), c.readyByItself);
        part->Customize(FName("Color"), ZBWiiPart::CustomizeValue{7});
        EXPECT_EQ(ShaderOfPart0(part), part->GetColorShader(2));
        part->Destroy(1);
    }
}

TEST(LooseBallsTest, TheWeightsRopeSlotComesBeforeItsOutputAndOnlyTheBowlingBallKeepsItsRotation) {
    BallScene scene;
    ZBWiiPart* weight = scene.Spawn("ZBWiiWeight", 8, 8);
    ASSERT_NE(weight, nullptr);
    ASSERT_EQ(weight->GetConnectSlotCount(), 2);
    EXPECT_EQ(weight->GetConnectSlotSystem(0), FName("Rope"));
    EXPECT_EQ(weight->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_EQ(weight->GetConnectSlotExtra(0), -1);
    EXPECT_GE(weight->GetConnectSlotTagID(0), 0);
    EXPECT_EQ(weight->GetConnectSlotTagID(0), weight->GetModel()->FindTag(FName("Rope")));
    EXPECT_EQ(weight->GetConnectSlotSystem(1), FName("Info"));
    EXPECT_EQ(weight->GetConnectSlotType(1), uint32_t(ZBWiiPart::SLOT_PLUG));

    ZBWiiPart* bowling = scene.Spawn("ZBWiiBowlingBall", 16, 8);
    ASSERT_NE(bowling, nullptr);
    const FQuaternion before = bowling->GetRotation();
    bowling->RotateTo(1.0f);
    EXPECT_EQ(bowling->GetRotation().z, before.z);
    EXPECT_EQ(bowling->GetRotation().w, before.w);
    weight->RotateTo(3.14159265f / 2.0f);
    EXPECT_NEAR(std::fabs(weight->GetRotation().z), std::sqrt(0.5f), 1e-4f);
}

TEST(LooseBallsTest, TheFiveWindPointsFollowTheirTagsAndForgetTheirWindEachStep) {
    BallScene scene;
    ZBWiiBasketball* ball = static_cast<ZBWiiBasketball*>(scene.Spawn("ZBWiiBasketball", 8, 12));
    ASSERT_NE(ball, nullptr);
    ZBWiiWindValue* wind = static_cast<ZBWiiWindValue*>(ball->GetSystemValue(FName("WindSystem")));
    ASSERT_NE(wind, nullptr);
    ASSERT_EQ(wind->GetReceiverShapeCount(), ZBWiiBasketball::WIND_POINTS);
    ball->SetPosition(FVector3(1.5f, 2.0f, 0.0f));
    ball->SetRotation(FQuaternion(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)));  // a quarter turn
    ball->UpdateTransform();
    for (int i = 0; i < ZBWiiBasketball::WIND_POINTS; i++) {
        V::Shape* point = ball->GetWindReceiver(i);
        ASSERT_EQ(wind->GetReceiverShape(i), point);
        EXPECT_EQ(point->GetShapeFlags() & V::SHAPE_ACTIVE, V::SHAPE_ACTIVE);
        EXPECT_EQ(ball->GetWindTag(i), ball->GetModel()->FindTag(FName(("Wind" + std::to_string(i + 1)).c_str())));
        ASSERT_GE(ball->GetWindTag(i), 0);
        auto* data = static_cast<ZBWiiWindValue::WindReceiverData*>(point->GetShapeData());
        ASSERT_NE(data, nullptr);
        data->ForceX = 3.0f;
        data->ForceY = -2.0f;
    }
    ball->Tick(1.0f / 60.0f, nullptr, 0);
    for (int i = 0; i < ZBWiiBasketball::WIND_POINTS; i++) {
        SCOPED_TRACE(i);
        const FVector3 local = OriginOf(ball->GetModelInstance()->GetTagTransform(ball->GetWindTag(i)));
        FVector3 expected;
        FtVec3TransformCoord(&expected, &local, &ball->GetTransform());
        const FVector3 at = OriginOf(ball->GetWindReceiver(i)->GetTransform());
        EXPECT_NEAR(at.x, expected.x, 1e-5f);
        EXPECT_NEAR(at.y, expected.y, 1e-5f);
        auto* data = static_cast<ZBWiiWindValue::WindReceiverData*>(ball->GetWindReceiver(i)->GetShapeData());
        EXPECT_EQ(data->ForceX, 0.0f);
        EXPECT_EQ(data->ForceY, 0.0f);
    }
    // The points are spread over the ball (turned with it): not all at its centre.
    const FVector3 second = OriginOf(ball->GetWindReceiver(1)->GetTransform());
    EXPECT_NEAR(second.x, 1.5f, 1e-4f);
    EXPECT_NEAR(std::fabs(second.y - 2.0f), 0.3f, 1e-4f);
}

TEST(LooseBallsTest, WindOffTheCentreMovesAndTurnsTheBasketballButOnlyMovesTheBowlingBall) {
    BallScene scene(2);  // no gravity
    ZBWiiPart* basketball = scene.Spawn("ZBWiiBasketball", 32, 16);
    ZBWiiPart* bowling = scene.Spawn("ZBWiiBowlingBall", 32, 40);
    ASSERT_NE(basketball, nullptr);
    ASSERT_NE(bowling, nullptr);
    // A fixed fan blowing along +x, its axis 0.3 above each ball's centre.
    ZBWiiPart* fan = scene.Block(FVector2(-6.0f, 0.0f), FVector2(0.1f, 0.1f));
    ZBWiiWindValue* wind = new (fan, FName::NONE, FName::NONE, 1) ZBWiiWindValue();
    wind->SetSystemName(FName("WindSystem"));
    for (ZBWiiPart* ball : {basketball, bowling}) {
        const FVector3 at = ball->GetPosition();
        V::ConeShape* cone = new V::ConeShape();
        FMatrix4 place;
        FtMatrixTranslation(&place, at.x - 1.5f, at.y + 0.3f, 0.0f);
        cone->SetTransform(place);
        ZBWii2DCone shape;
        shape.SetDirection(FVector2(1.0f, 0.0f));
        shape.SetRadius(4.0f);
        shape.SetNearRadius(0.5f);
        shape.SetApertureAngle(0.78539816f);
        cone->SetCone(shape);
        auto* blow = new ZBWiiWindValue::WindSourceData();
        blow->Strength = 30.0f;
        cone->SetShapeData(blow);
        blow->Release();
        cone->SetShapeFlags(V::SHAPE_ACTIVE | V::SHAPE_REACHED);
        wind->AddSourceShape(cone);
        cone->Release();
    }
    fan->AddSystemValue(FName("WindSystem"), wind);
    wind->Release();
    const FVector3 basketballFrom = basketball->GetPosition();
    const FVector3 bowlingFrom = bowling->GetPosition();
    scene.Start();
    for (int i = 0; i < 40; i++) scene.Step();
    const float spinBasketball = scene.Physics()->GetAngularVelocity(basketball, -1).z;
    const float spinBowling = scene.Physics()->GetAngularVelocity(bowling, -1).z;
    const FVector3 basketballTo = basketball->GetPosition();
    const FVector3 bowlingTo = bowling->GetPosition();
    scene.Stop();
    EXPECT_GT(basketballTo.x - basketballFrom.x, 0.05f);
    EXPECT_GT(bowlingTo.x - bowlingFrom.x, 0.001f);
    EXPECT_GT(std::fabs(spinBasketball), 0.05f);
    EXPECT_LT(std::fabs(spinBowling), 1e-4f);
    // Stop put both back where they stood.
    EXPECT_EQ(basketball->GetPosition().x, basketballFrom.x);
    EXPECT_EQ(bowling->GetPosition().x, bowlingFrom.x);
}

}  // namespace zbwiibasketballtest

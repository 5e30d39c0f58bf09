// The arm from the disc's storage in the part scene: built with both models,
// their swing from the clips, the tool table and the sources; steered on the
// real device by its player's "Acceleration" (the target after successive
// values, the speed rule as a table, freezing after it is let go, the
// mirrored arm swinging the other way, a turned arm swinging and drawn
// turned with it); the fist pushing a box; the needle
// pricking a balloon double and a real sand bag only near its tip; the match heating
// a fire receiver and lighting a light sensor only while running; the
// ventilator pushing a wind receiver and its fan turning in the editor; the
// record in both byte orders and a damaged one; and a level of arms run
// twice alike.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/name.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiarm.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/zbwiisandbag.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiilightvalue.h"
#include "game/systems/zbwiiwindvalue.h"
#include "support/game/lightdouble.h"
#include "support/game/partdouble.h"
#include "support/game/partscene.h"
#include "support/game/recordbytes.h"
#include "support/game/userdouble.h"

namespace zbwiiarmtest {

using S = ZBWiiSkeletalDevice;
using V = ZBWiiSystemValue;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kRange = 120.0f * kPi / 180.0f;

struct ArmScene : PartScene {
    explicit ArmScene(uint32_t gravity = VURorAvuveDezi::GRAVITY_NORMAL) : PartScene(gravity) {
        for (const char* path : {"Parts/arm.ovs", "Parts/partdesc.ovs", "Systems/fire.ovs", "Systems/wind.ovs"}) {
            UseDiscStorage(path);
        }
    }
    // An arm whose root stands at (x, y).
    ZBWiiArm* Arm(float x = 0.0f, float y = 3.0f) {
        auto* arm = static_cast<ZBWiiArm*>(Spawn("ZBWiiArm", 32, 12));
        if (arm) arm->SetPosition(FVector3(x, y, 0.0f));
        return arm;
    }
};

void Customize(ZBWiiPart* part, const char* key, int32_t value) {
    ZBWiiPart::CustomizeValue v;
    v.Value = value;
    part->Customize(FName(key), v);
}

bool Drawn(ZBWiiArm::Model* model, int32_t part) {
    FModelInstance::Part* found = part >= 0 ? model->Instance->GetPart(0, part) : nullptr;
    return found && (found->GetPartFlags() & 0x20);
}

// The forearm's turn from its upright start (radians, anticlockwise).
float ForearmAngle(ZBWiiArm* arm) {
    ZBWiiArm::Model* model = arm->GetCurrentModel();
    FSkeleton* skeleton = model->Instance->GetSkeleton();
    const FMatrix4 m = skeleton->GetBoneTransform(model->MovingBone);
    return std::atan2(m.m[1][0], m.m[0][0]);
}

FInputMap::EventArgs Accelerate(ZBWiiUserData* from, float x) {
    FInputMap::EventArgs args{};
    args.User = from->GetUser();
    args.Vector[0] = x;
    return args;
}

TEST(ArmTest, IsBuiltWithBothModelsTheirSwingAndTheToolTable) {
    ArmScene scene;
    ZBWiiArm* arm = scene.Arm();
    ASSERT_NE(arm, nullptr);
    EXPECT_NE(arm->GetDescription(), nullptr);
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        SCOPED_TRACE(mirrored);
        ZBWiiArm::Model* model = arm->GetModel(mirrored);
        ASSERT_NE(model, nullptr);
        ASSERT_NE(model->Instance, nullptr);
        ASSERT_NE(model->Animation, nullptr);
        EXPECT_EQ(model->Animation->GetSkeleton(), model->Skeleton);
        EXPECT_NEAR(model->SwingRange, kRange, 1e-3f);
        EXPECT_FLOAT_EQ(model->Duration(), 1.0f);
        for (int i = 0; i < ZBWiiArm::Model::PART_COUNT; i++) EXPECT_GE(model->Parts[i], 0) << i;
        for (int32_t bone : model->GeometryBones) EXPECT_GT(bone, 0);
        EXPECT_GT(model->RotorBone, 0);
        EXPECT_GT(model->GlintBone, 0);
        ASSERT_NE(model->GlintShader, nullptr);
        EXPECT_EQ(model->GlintShader->EmissiveColor.a, 0.0f);
    }
    EXPECT_EQ(arm->GetCurrentModel(), arm->GetModel(0));
    EXPECT_EQ(arm->GetModelInstance(), arm->GetModel(0)->Instance);
    EXPECT_GE(arm->GetNeedleTag(), 0);
    EXPECT_GE(arm->GetFireTag(), 0);
    EXPECT_GE(arm->GetWindTag(), 0);
    EXPECT_TRUE(arm->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_TRUE(arm->GetEntityFlags() & FEntity::FLAG_TICK_EDITOR);
    EXPECT_EQ(arm->GetCustomizeValue(FName("Color")), 4);

    // The sources: fire 0.75, light 1.5 of 100, wind cone of 30; none emits.
    ASSERT_TRUE(arm->GetFireShape() && arm->GetLightShape() && arm->GetWindShape());
    EXPECT_EQ(arm->GetFireShape()->GetRadius(), 0.75f);
    EXPECT_EQ(arm->GetLightShape()->GetRadius(), 1.5f);
    EXPECT_EQ(static_cast<ZBWiiLightValue::SourceData*>(arm->GetLightShape()->GetShapeData())->Intensity, 100.0f);
    EXPECT_EQ(static_cast<ZBWiiWindValue::WindSourceData*>(arm->GetWindShape()->GetShapeData())->Strength, 30.0f);
    EXPECT_EQ(arm->GetWindShape()->GetCone().GetRadius(), 5.0f);
    for (V::Shape* shape : {static_cast<V::Shape*>(arm->GetFireShape()), static_cast<V::Shape*>(arm->GetLightShape()),
                            static_cast<V::Shape*>(arm->GetWindShape())}) {
        EXPECT_EQ(shape->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE));
    }
    ASSERT_NE(arm->GetFireEmitter(), nullptr);
    ASSERT_NE(arm->GetWindEmitter(), nullptr);

    // The tool table: parts shown, the moving body enabled, its shapes.
    using M = ZBWiiArm::Model;
    const struct {
        int32_t value;
        int32_t tool;
        std::vector<int32_t> shown;
        int geometry;  // index into GeometryBones
        const char* ignored;
        const char* used;
    } tools[] = {
        {0, 0, {M::PART_HAND_FIST}, 1, nullptr, nullptr},
        {6, 1, {M::PART_HAND_GRAB, M::PART_NEEDLE, M::PART_NEEDLE_BB}, 2, "GeoMatch", "GeoNeedle"},
        {7, 2, {M::PART_HAND_GRAB, M::PART_MATCH}, 2, "GeoNeedle", "GeoMatch"},
        {-2, 3, {M::PART_HAND_HOLD, M::PART_TENNIS_RACKET}, 0, "GeoVentilator", "GeoTennis"},
        {4, 4, {M::PART_HAND_HOLD, M::PART_VENTILATOR, M::PART_VENTILATOR_FAN}, 0, "GeoTennis", "GeoVentilator"},
    };
    for (const auto& t : tools) {
        SCOPED_TRACE(t.value);
        Customize(arm, "Type", t.value);
        EXPECT_EQ(arm->GetToolType(), t.tool);
        for (int mirrored = 0; mirrored < 2; mirrored++) {
            M* model = arm->GetModel(mirrored);
            for (int part = M::PART_VENTILATOR; part < M::PART_COUNT; part++) {
                bool listed = false;
                for (int32_t s : t.shown) listed = listed || s == part;
                EXPECT_EQ(Drawn(model, model->Parts[part]), listed) << part;
            }
            EXPECT_EQ(model->MovingBone, model->GeometryBones[t.geometry]);
            FPhysicsSetup* setup = model->Instance->GetPhysicsSetup();
            for (int32_t bone : model->GeometryBones) {
                EXPECT_EQ((setup->GetBodyFlags(bone) & FPhysicsSetup::BODY_DISABLED) != 0, bone != model->MovingBone);
            }
            FGeometry* geometry = setup->GetGeometry(model->MovingBone);
            if (t.ignored) {
                EXPECT_TRUE(geometry->GetShape(geometry->FindShape(FName(t.ignored)))->Flags & FGeometry::SHAPE_IGNORE);
                EXPECT_FALSE(geometry->GetShape(geometry->FindShape(FName(t.used)))->Flags & FGeometry::SHAPE_IGNORE);
            }
            // The hinge from the mount to the tool's body at the hinge tag.
            auto* hinge = static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(setup->GetJointCount() - 1));
            EXPECT_EQ(hinge->BodyIndices[0], 0);
            EXPECT_EQ(hinge->BodyIndices[1], model->MovingBone);
            EXPECT_NEAR(hinge->Anchors[0].y, 0.6f, 1e-5f);
            EXPECT_NEAR(hinge->Anchors[1].y, 0.0f, 1e-5f);
            EXPECT_EQ(hinge->MaxMotorForce, 10000.0f);
            EXPECT_TRUE(hinge->JointFlags & FPhysicsSetup::JOINT_LIMITS);
        }
        // Only the match's flame and the ventilator's wind are let out.
        EXPECT_EQ(arm->GetFireEmitter()->IsEnabled(), t.tool == 2);
        EXPECT_EQ(arm->GetWindEmitter()->IsEnabled(), t.tool == 4);
    }
    // The mount in the colour: 9 gives 4.
    Customize(arm, "Color", 9);
    EXPECT_EQ(arm->GetCustomizeValue(FName("Color")), 4);
    Customize(arm, "Color", 1);
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        M* model = arm->GetModel(mirrored);
        for (int part : {M::PART_JOINT, M::PART_ROD1, M::PART_ROD2}) {
            EXPECT_EQ(model->Instance->GetPart(0, model->Parts[part])->GetShader(), arm->GetColorShader(1));
        }
    }
    // Flipped: the mirrored model is the part's.
    Customize(arm, "Flip", 1);
    EXPECT_EQ(arm->GetCurrentModel(), arm->GetModel(1));
    EXPECT_EQ(arm->GetModelInstance(), arm->GetModel(1)->Instance);
    // Hidden, no emitter runs.
    Customize(arm, "Type", 2);
    arm->Show(0);
    EXPECT_FALSE(arm->GetFireEmitter()->IsEnabled());
    arm->Show(1);
    EXPECT_TRUE(arm->GetFireEmitter()->IsEnabled());
}

TEST(ArmTest, TheHingesLimitsKeepTheForearmInItsSwingFromAnyPosition) {
    ArmScene scene;
    ZBWiiArm* arm = scene.Arm();
    ASSERT_NE(arm, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Clip positions (seconds) and the limits of the normal and mirrored
    // hinge about that pose.
    const struct {
        float position;
        float kept;
    } cases[] = {{0.0f, 0.0f}, {0.25f, 0.25f}, {2.0f, 0.99f}, {-1.0f, 0.0f}, {nan, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        for (int mirrored = 0; mirrored < 2; mirrored++) {
            ZBWiiArm::Model* model = arm->GetModel(mirrored);
            model->UpdateAnimation(c.position);
            EXPECT_FLOAT_EQ(model->AnimPosition, c.kept);
            FPhysicsSetup* setup = model->Instance->GetPhysicsSetup();
            auto* hinge = static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(setup->GetJointCount() - 1));
            const float s = kRange * c.kept;
            EXPECT_NEAR(hinge->LowerLimit, mirrored ? -s : s - kRange, 1e-3f);
            EXPECT_NEAR(hinge->UpperLimit, mirrored ? kRange - s : s, 1e-3f);
            // The skeleton stands at the position: turned by s either way.
            const FMatrix4 m = model->Skeleton->GetBoneTransform(model->MovingBone);
            EXPECT_NEAR(std::atan2(m.m[1][0], m.m[0][0]), mirrored ? s : -s, 1e-3f);
        }
    }
}

TEST(ArmTest, TheDriveSpeedFollowsTheDifferenceWithinItsBounds) {
    const struct {
        float difference;
        float speed;
    } cases[] = {{0.0f, 0.0f},  {0.005f, 0.0f}, {-0.0099f, 0.0f}, {0.0101f, 0.1515f}, {0.2f, 3.0f},
                 {-0.5f, -7.5f}, {1.0f, 10.0f}, {-3.0f, -10.0f}, {std::numeric_limits<float>::infinity(), 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.difference);
        EXPECT_NEAR(ZBWiiArm::DriveSpeed(c.difference), c.speed, 1e-5f);
    }
}

TEST(ArmTest, ThePlayersRemoteSteersTheForearmWhichFreezesOnceLetGo) {
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        SCOPED_TRACE(mirrored ? "mirrored" : "normal");
        ArmScene scene(VURorAvuveDezi::GRAVITY_NONE);
        ZBWiiArm* arm = scene.Arm();
        ASSERT_NE(arm, nullptr);
        Customize(arm, "Flip", mirrored);
        Customize(arm, "InteractiveID", 1);
        ZBWiiUserData* player = AttachUserData(scene.game, 0);
        ZBWiiUserData* other = AttachUserData(scene.game, 1);
        player->SetPartCurrent(arm, -1);
        scene.Start();
        FRevoluteJoint2D* hinge = arm->GetHinge();
        ASSERT_NE(hinge, nullptr);
        EXPECT_FALSE(hinge->Flags & FRevoluteJoint2D::FLAG_MOTOR);
        arm->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
        EXPECT_EQ(arm->GetDriveState(), ZBWiiArm::DRIVE_REQUESTED);
        scene.Step();
        EXPECT_EQ(arm->GetDriveState(), ZBWiiArm::DRIVE_DRIVEN);
        EXPECT_TRUE(hinge->Flags & FRevoluteJoint2D::FLAG_MOTOR);
        // The target moves a quarter of the way to the goal each time; the
        // mirrored arm reads the remote the other way round.
        const float sign = mirrored ? 1.0f : -1.0f;
        const struct {
            float a;
            float target;
        } values[] = {{0.4f, 0.1f}, {0.4f, 0.175f}, {5.0f, 0.38125f}, {-0.2f, 0.28594f}};
        FInputMap::EventArgs ignored = Accelerate(other, sign);
        arm->Acceleration(nullptr, &ignored);
        EXPECT_EQ(arm->GetTarget(), 0.0f);
        for (const auto& v : values) {
            FInputMap::EventArgs args = Accelerate(player, sign * v.a);
            arm->Acceleration(nullptr, &args);
            EXPECT_NEAR(arm->GetTarget(), v.target, 1e-4f) << v.a;
        }
        FInputMap::EventArgs nan = Accelerate(player, std::numeric_limits<float>::quiet_NaN());
        arm->Acceleration(nullptr, &nan);
        EXPECT_NEAR(arm->GetTarget(), 0.28594f, 1e-4f);
        // Driven to the target: clockwise for the normal arm, anticlockwise
        // for the mirrored one.
        for (int i = 0; i < 120; i++) scene.Step();
        const float goal = kRange * arm->GetTarget();
        EXPECT_NEAR(ForearmAngle(arm), mirrored ? goal : -goal, 0.03f);
        EXPECT_NEAR(arm->GetCurrentModel()->AnimPosition, arm->GetTarget(), 0.03f);
        // Let go: it settles and freezes, the motor off.
        arm->InteractionStop();
        EXPECT_EQ(arm->GetBaseTarget(), arm->GetTarget());
        EXPECT_EQ(arm->GetDriveState(), ZBWiiArm::DRIVE_SETTLING);
        for (int i = 0; i < 10; i++) scene.Step();
        EXPECT_EQ(arm->GetDriveState(), ZBWiiArm::DRIVE_IDLE);
        EXPECT_FALSE(hinge->Flags & FRevoluteJoint2D::FLAG_MOTOR);
        const float frozen = ForearmAngle(arm);
        for (int i = 0; i < 30; i++) scene.Step();
        EXPECT_NEAR(ForearmAngle(arm), frozen, 1e-4f);
        // The stop brings back the pose the run started from.
        scene.Stop();
        EXPECT_EQ(arm->GetCurrentModel()->AnimPosition, 0.0f);
        EXPECT_NEAR(ForearmAngle(arm), 0.0f, 1e-4f);
        DetachUserData();
    }
}

TEST(ArmTest, TheFistPushesABoxAsItSwings) {
    ArmScene scene(VURorAvuveDezi::GRAVITY_NONE);
    ZBWiiArm* arm = scene.Arm(0.0f, 3.0f);
    // A box to the right of the fist's way down.
    ZBWiiPart* box = scene.LooseBox(FVector2(1.2f, 3.2f), FVector2(0.15f, 0.15f), 0.5f);
    ASSERT_TRUE(arm && box);
    Customize(arm, "InteractiveID", 1);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    player->SetPartCurrent(arm, -1);
    scene.Start();
    arm->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    for (int i = 0; i < 8; i++) {
        FInputMap::EventArgs args = Accelerate(player, -1.5f);
        arm->Acceleration(nullptr, &args);
    }
    for (int i = 0; i < 60; i++) scene.Step();
    EXPECT_GT(box->GetPosition().x, 1.5f);
    scene.Stop();
    DetachUserData();
}

// A turned arm swings as an upright one does, its whole swing turned with
// it: driven to the same target, the racket's body has turned as far
// clockwise, and the racket is drawn where its body is, about the hinge
// 0.6 above the root (the racket's middle 1.35 beyond the hinge), all of
// it turned about the root by the part's angle. Each part of the arm is
// carried whole by one bone; its palette entry places it.
TEST(ArmTest, ATurnedArmSwingsAndIsDrawnTurnedWithThePart) {
    using M = ZBWiiArm::Model;
    auto turn = [](float a, const FVector2& v) {
        return FVector2(std::cos(a) * v.x - std::sin(a) * v.y, std::sin(a) * v.x + std::cos(a) * v.y);
    };
    float upright = 0.0f;
    for (float angle : {0.0f, kPi / 2.0f, -kPi / 4.0f, kPi}) {
        SCOPED_TRACE(angle);
        ArmScene scene(VURorAvuveDezi::GRAVITY_NONE);
        ZBWiiArm* arm = scene.Arm(0.0f, 3.0f);
        ASSERT_NE(arm, nullptr);
        arm->SetRotation(FQuaternion(0.0f, 0.0f, std::sin(0.5f * angle), std::cos(0.5f * angle)));
        Customize(arm, "Type", 3);
        Customize(arm, "InteractiveID", 1);
        ZBWiiUserData* player = AttachUserData(scene.game, 0);
        player->SetPartCurrent(arm, -1);
        M* model = arm->GetCurrentModel();
        auto* racket = static_cast<FSkeletalModelInstance::SkeletalPart*>(
            model->Instance->GetPart(0, model->Parts[M::PART_TENNIS_RACKET]));
        const int32_t bone = racket->GetBoneIndex();
        ASSERT_EQ(bone, model->MovingBone);
        // Where the racket's middle is drawn, from the root.
        auto drawn = [&] {
            arm->UpdateTransform();
            arm->PreDraw(0);
            FMatrix4 placed;
            FtMatrixMultiply(&placed, &racket->GetSkinPalettePtr()[bone], &arm->GetTransform());
            return FVector2(placed.m[0][3] - arm->GetPosition().x, placed.m[1][3] - arm->GetPosition().y);
        };
        const FVector2 before = drawn();
        EXPECT_NEAR(before.x, turn(angle, FVector2(0.0f, 1.95f)).x, 1e-3f);
        EXPECT_NEAR(before.y, turn(angle, FVector2(0.0f, 1.95f)).y, 1e-3f);
        scene.Start();
        arm->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
        for (int i = 0; i < 3; i++) {
            FInputMap::EventArgs args = Accelerate(player, -1.0f);
            arm->Acceleration(nullptr, &args);
        }
        for (int i = 0; i < 120; i++) scene.Step();
        const float turned = scene.Physics()->GetAngle(arm, bone).z;
        if (angle == 0.0f) {
            upright = turned;
            EXPECT_LT(upright, -0.5f) << "it swung clockwise";
        } else {
            EXPECT_NEAR(turned, upright, 0.03f);
        }
        const FVector2 inArm = turn(turned, FVector2(0.0f, 1.35f));
        const FVector2 expected = turn(angle, FVector2(inArm.x, 0.6f + inArm.y));
        const FVector2 now = drawn();
        EXPECT_NEAR(now.x, expected.x, 0.02f);
        EXPECT_NEAR(now.y, expected.y, 0.02f);
        scene.Stop();
        DetachUserData();
    }
}

// The sand bag is the real one: its class hands the needle its action when
// it is registered and takes it back when it goes, so a second scene in the
// same process (the classes registered again) pricks it just the same.
TEST(ArmTest, TheNeedlePricksBalloonsAndSandBagsOnlyNearItsTip) {
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run == 0 ? "first scene" : "second scene");
        ArmScene scene;
        scene.UseDiscStorage("Parts/sandbag.ovs");
        ZBWiiArm* arm = scene.Arm(0.0f, 3.0f);
        ASSERT_NE(arm, nullptr);
        FClass* balloonClass = MakeClassDouble<ZBWiiTestPart>("ZBWiiBalloon");
        ZBWiiClassLookup::Clear();
        static int bursts = 0;
        bursts = 0;
        ZBWiiArm::SetNeedleAction("ZBWiiBalloon", [](ZBWiiPart*, const FVector3&) { bursts++; });
        auto* balloon = static_cast<ZBWiiPart*>(scene.level->SpawnEntity(
            balloonClass, FName("Balloon"), nullptr, FVector3(0, 5, 0), FQuaternion(0, 0, 0, 1), -1));
        // The bag beside the needle, held where it is: its leak points are
        // placed by its first step.
        auto* sandbag = static_cast<ZBWiiSandbag*>(scene.Spawn("ZBWiiSandbag", 32, 8));
        ASSERT_TRUE(balloon && sandbag);
        sandbag->SetPosition(FVector3(1.2f, 4.4f, 0.0f));
        ZBWiiPart* crate = scene.LooseBox(FVector2(3.0f, 3.0f), FVector2(0.2f, 0.2f));
        scene.Start();
        scene.Physics()->EnableGravity(sandbag, -1, 0);
        scene.Step();
        const FVector3 tip = arm->NeedleTip();
        EXPECT_NEAR(tip.x, 0.0f, 1e-4f);
        EXPECT_NEAR(tip.y, 3.0f + 0.6f + 1.55f, 1e-4f);
        auto open = [&] {
            std::vector<int> leaks;
            for (int i = 0; i < ZBWiiSandbag::LEAK_COUNT; i++) {
                if (sandbag->GetLeak(i).state != ZBWiiSandbag::SSandbagLeak::Closed) leaks.push_back(i);
            }
            return leaks;
        };
        const struct {
            const char* name;
            int32_t tool;
            ZBWiiPart* other;
            FVector2 offset;
            int bursts;
            bool leak;
        } cases[] = {
            {"balloon at the tip", 1, balloon, {0.0f, 0.1f}, 1, false},
            {"balloon just inside", 1, balloon, {0.4f, 0.0f}, 1, false},
            {"balloon just outside", 1, balloon, {0.42f, 0.0f}, 0, false},
            {"sand bag down the needle", 1, sandbag, {0.0f, -0.5f}, 0, false},
            {"a crate", 1, crate, {0.0f, 0.0f}, 0, false},
            {"the match", 2, balloon, {0.0f, 0.0f}, 0, false},
            {"the fist", 0, sandbag, {0.0f, 0.0f}, 0, false},
            {"sand bag at the tip", 1, sandbag, {0.2f, -0.1f}, 0, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            Customize(arm, "Type", c.tool);
            bursts = 0;
            FPhysicsDevice::Contact contact;
            contact.pOther = c.other;
            contact.Position = FVector3(tip.x + c.offset.x, tip.y + c.offset.y, 0.0f);
            arm->Contact(c.other, &contact);
            EXPECT_EQ(bursts, c.bursts);
            if (!c.leak) {
                EXPECT_TRUE(open().empty());
                continue;
            }
            // The hole opens at the leak point nearest the struck point.
            int nearest = 0;
            float best = 1e30f;
            for (int i = 0; i < ZBWiiSandbag::LEAK_COUNT; i++) {
                const FVector3 p = sandbag->GetLeak(i).position;
                const float d = (p.x - contact.Position.x) * (p.x - contact.Position.x) +
                                (p.y - contact.Position.y) * (p.y - contact.Position.y) + p.z * p.z;
                if (d < best) {
                    best = d;
                    nearest = i;
                }
            }
            EXPECT_EQ(open(), std::vector<int>{nearest});
        }
        scene.Stop();
        ZBWiiArm::SetNeedleAction("ZBWiiBalloon", nullptr);
        balloon->Destroy(1);
        scene.level->Empty();
        ZBWiiClassLookup::Clear();
        FreeClassDouble(balloonClass);
    }
}

TEST(ArmTest, TheMatchHeatsAndLightsOnlyWhileRunningAndTheVentilatorBlows) {
    ArmScene scene(VURorAvuveDezi::GRAVITY_NONE);
    ZBWiiArm* arm = scene.Arm(0.0f, 3.0f);
    ASSERT_NE(arm, nullptr);
    Customize(arm, "Type", 2);
    // A fire receiver and a light sensor at the match's head.
    const FVector2 head(0.0f, 3.0f + 0.6f + 1.5f);
    ZBWiiPart* burner = scene.Spawn("ZBWiiTestPart", 32, 40);
    auto* fire = new (burner, FName::NONE, FName::NONE, 0) ZBWiiFireValue();
    burner->AddSystemValue(FName("FireSystem"), fire);
    fire->Release();
    auto* hot = new V::CircleShape();
    FMatrix4 place;
    FtMatrixTranslation(&place, head.x + 0.3f, head.y, 0.0f);
    hot->SetTransform(place);
    hot->SetRadius(0.2f);
    hot->SetShapeFlags(V::SHAPE_ACTIVE);
    auto* heat = new ZBWiiFireValue::Data();
    hot->SetShapeData(heat);
    heat->Release();
    fire->AddReceiverShape(hot);
    hot->Release();
    ZBWiiPart* eye = scene.Block(FVector2(head.x + 1.0f, head.y), FVector2(0.05f, 0.05f));
    LightSensor sensor = AddSensor(eye);

    // In the editor the sources follow the match but do not emit.
    arm->Tick(1.0f / 60.0f, nullptr, 0);
    EXPECT_NEAR(arm->GetFireShape()->GetTransform().m[1][3], head.y, 1e-4f);
    EXPECT_EQ(arm->GetFireShape()->GetShapeFlags() & V::SHAPE_REACHED, 0u);
    scene.Start();
    EXPECT_TRUE(arm->GetFireShape()->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_TRUE(arm->GetLightShape()->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_FALSE(arm->GetWindShape()->GetShapeFlags() & V::SHAPE_REACHED);
    float heated = 0.0f, lit = 0.0f;
    for (int i = 0; i < 10; i++) {
        scene.Step();
        heated += heat->Heat;
        heat->Heat = 0.0f;
        lit += sensor.Read();
    }
    EXPECT_GT(heated, 0.0f);
    EXPECT_GT(lit, 0.0f);
    scene.Stop();
    EXPECT_EQ(arm->GetFireShape()->GetShapeFlags() & V::SHAPE_REACHED, 0u);
    EXPECT_EQ(arm->GetLightShape()->GetShapeFlags() & V::SHAPE_REACHED, 0u);

    // The ventilator: the fan turns at 20 a second in the editor too, and
    // while running a box in its cone is blown along +x.
    Customize(arm, "Type", 4);
    const float spin = arm->GetSpinAngle();
    arm->Tick(0.5f, nullptr, 0);
    EXPECT_NEAR(arm->GetSpinAngle() - spin, 10.0f, 1e-4f);
    ZBWiiPart* sail = scene.LooseBox(FVector2(2.0f, 3.0f + 0.6f + 1.15f), FVector2(0.2f, 0.2f), 0.2f);
    auto* wind = new (sail, FName::NONE, FName::NONE, 0) ZBWiiWindValue();
    sail->AddSystemValue(FName("WindSystem"), wind);
    wind->Release();
    auto* point = new V::PointShape();
    point->SetShapeFlags(V::SHAPE_ACTIVE);
    auto* record = new ZBWiiWindValue::WindReceiverData();
    point->SetShapeData(record);
    record->Release();
    wind->AddReceiverShape(point);
    point->Release();
    // The receiver point rides on the box.
    auto follow = [&] {
        FMatrix4 at;
        FtMatrixTranslation(&at, sail->GetPosition().x, sail->GetPosition().y, 0.0f);
        point->SetTransform(at);
    };
    follow();
    scene.Start();
    EXPECT_TRUE(arm->GetWindShape()->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_TRUE(arm->GetWindEmitter()->IsEnabled());
    for (int i = 0; i < 40; i++) {
        scene.Step();
        follow();
    }
    EXPECT_GT(sail->GetPosition().x, 2.3f);
    scene.Stop();
}

TEST(ArmTest, RecordsKeepTheirFieldsInBothByteOrders) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        ArmScene scene;
        ZBWiiArm* arm = scene.Arm();
        arm->RotateToGrid(3);
        Customize(arm, "InteractiveID", 0xA);
        Customize(arm, "Type", 3);
        Customize(arm, "Flip", 1);
        Customize(arm, "Color", 2);
        arm->GetCurrentModel()->UpdateAnimation(0.5f);
        const std::vector<uint8_t> bytes = RecordBytes(arm, !little);
        ASSERT_EQ(bytes.size(), 4u + 11u);
        const std::vector<uint8_t> tail =
            little ? std::vector<uint8_t>{0x03, 0x00, 0x0A, 0x00, 3, 1, 2, 0x00, 0x00, 0x00, 0x3F}
                   : std::vector<uint8_t>{0x00, 0x03, 0x00, 0x0A, 3, 1, 2, 0x3F, 0x00, 0x00, 0x00};
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.end()), tail);
        ZBWiiArm* copy = scene.Arm();
        ASSERT_EQ(ReadRecordBytes(copy, bytes, !little), 1);
        EXPECT_EQ(copy->GetRotationStep(), 3u);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 0xAu);
        EXPECT_EQ(copy->GetToolType(), 3);
        EXPECT_EQ(copy->GetFlipped(), 1);
        EXPECT_EQ(copy->GetColor(), 2);
        EXPECT_EQ(copy->GetCurrentModel(), copy->GetModel(1));
        EXPECT_EQ(copy->GetCurrentModel()->AnimPosition, 0.5f);
        EXPECT_EQ(RecordBytes(copy, !little), bytes);

        // A tool byte of 9 keeps no tool: every geometry body disabled.
        std::vector<uint8_t> odd = bytes;
        odd[8] = 9;
        ZBWiiArm* none = scene.Arm();
        ASSERT_EQ(ReadRecordBytes(none, odd, !little), 1);
        EXPECT_EQ(none->GetToolType(), 9);
        FPhysicsSetup* setup = none->GetCurrentModel()->Instance->GetPhysicsSetup();
        for (int32_t bone : none->GetCurrentModel()->GeometryBones) {
            EXPECT_TRUE(setup->GetBodyFlags(bone) & FPhysicsSetup::BODY_DISABLED);
        }
        // A position that is no number reads as 0; one past the clip as 0.99.
        for (const auto& p : {std::make_pair(0x7FC00000u, 0.0f), std::make_pair(0x41200000u, 0.99f)}) {
            std::vector<uint8_t> position = bytes;
            for (int i = 0; i < 4; i++) {
                const uint8_t b = uint8_t(p.first >> (8 * i));
                position[little ? 11 + i : 14 - i] = b;
            }
            ZBWiiArm* read = scene.Arm();
            ASSERT_EQ(ReadRecordBytes(read, position, !little), 1);
            EXPECT_FLOAT_EQ(read->GetCurrentModel()->AnimPosition, p.second);
        }
        // A tail one byte short fails and leaves the arm as it was.
        ZBWiiArm* damaged = scene.Arm();
        EXPECT_EQ(ReadRecordBytes(damaged, std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), !little), 0);
        EXPECT_EQ(damaged->GetToolType(), 0);
        EXPECT_EQ(damaged->GetFlipped(), 0);
    }
}

TEST(ArmTest, ALevelOfArmsReadThroughTheLevelReaderRunsAlikeTwiceAndInASecondProcess) {
    ArmScene scene;
    const std::string json =
        "{\"order\": \"little\", \"parts\": ["
        "{\"class\": \"ZBWiiArm\", \"cell\": [26, 12], \"flags\": 4, \"rest\": \"0000010000000400000000\"},"
        "{\"class\": \"ZBWiiArm\", \"cell\": [40, 12], \"flags\": 4, \"rest\": \"0000000004010200000000\"}]}";
    ASSERT_TRUE(scene.LoadLevelJson(json));
    ASSERT_EQ(scene.Parts().size(), 2u);
    auto* fan = static_cast<ZBWiiArm*>(scene.Parts()[1]);
    EXPECT_EQ(fan->GetToolType(), 4);
    EXPECT_EQ(fan->GetFlipped(), 1);
    scene.Box();
    scene.LooseBall(FVector2(-0.8f, 7.0f), 0.25f, 2.0f);
    scene.LooseBall(FVector2(2.0f, 7.0f), 0.25f, 0.5f);
    scene.after = [&](PartTraceRow& row) {
        for (ZBWiiPart* part : scene.Parts()) {
            if (!part->IsKindOf(ZBWiiArm::StaticGetClass())) continue;
            auto* arm = static_cast<ZBWiiArm*>(part);
            // The fan's turn goes on across runs (it turns in the editor
            // too): the forearm's pose and the motor are what a run decides.
            row.Add(arm->GetCurrentModel()->AnimPosition);
            FRevoluteJoint2D* hinge = arm->GetHinge();
            row.Add(hinge ? hinge->MotorSettings.Speed : -1.0f);
        }
    };
    const PartTrace first = scene.Run(90);
    if (PartScene::IsTraceChild()) {
        PartScene::WriteChildTrace(first);
        return;
    }
    const PartTrace second = scene.Run(90);
    EXPECT_EQ(first.Difference(second), "same");
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
}

}  // namespace zbwiiarmtest

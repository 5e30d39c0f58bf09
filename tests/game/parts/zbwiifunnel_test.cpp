// The funnel, loaded from the built disc: how it is built (one joint at its
// narrow end); its static state following the chain it is joined to, never
// its own, with the joined tube's bracket at the joint; customising and the
// record in both byte orders with damaged tails; the inner shape's category
// at the start of a run; the pull and the contact sound; hiding and
// destroying a joined funnel; and on the real device a ball dropped into a
// funnel on a mounted tube guided into the tube and carried out along the
// flow, also by a funnel whose model lacks the inside shape.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodel.h"
#include "engine/input/inputmap.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiifunnel.h"
#include "game/parts/zbwiiglasstube.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiitubevalue.h"
#include "game/systems/zbwiiwindvalue.h"
#include "support/game/partscene.h"
#include "support/game/tubedouble.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiifunneltest {

using T = TubeWorld;
using F = ZBWiiFunnel;

// The cast is unchecked and relies on the FUNNEL kind giving an F. A null result passes through
// it, so the tests assert the pointer before they use it.
F* Funnel(TubeWorld& w, const char* name, float x, float y = 5.0f) {
    return static_cast<F*>(w.Part(T::FUNNEL, name, FVector2(x, y)));
}
ZBWiiGlassTube* Straight(TubeWorld& w, const char* name, float x, float y = 5.0f) {
    return static_cast<ZBWiiGlassTube*>(w.Part(T::STRAIGHT, name, FVector2(x, y)));
}
// Reads the flag the entity really carries. This is the outcome for the whole chain, while
// IsTubeStatic is the part's own say in it; the tests below compare the two.
bool Static(ZBWiiPart* part) { return (part->GetEntityFlags() & FEntity::FLAG_STATIC) != 0; }
bool ReceiverActive(F* funnel) {
    return (funnel->GetReceiver()->GetShapeFlags() & ZBWiiSystemValue::SHAPE_ACTIVE) != 0;
}
// Goes through Customize by key, so the effects of a change, such as a chain becoming static or a
// shader being swapped, are exercised together with the value.
void Set(ZBWiiPart* part, const char* key, int32_t value) { part->Customize(FName(key), ZBWiiPart::CustomizeValue{value}); }
// The funnel's joint is its end 2.
void Join(F* funnel, ZBWiiTubeBase* tube, int end) { T::Join(funnel, 2, tube, end); }

// Checks a lone funnel straight after it is built. The mouth has no joint, so tube slot 1 is -1
// and the narrow end's tube slot 2 is connect slot 0, the only one.
TEST(FunnelTest, IsBuiltWithOneJointAtItsNarrowEnd) {
    TubeWorld w;
    F* funnel = Funnel(w, "Funnel", 0.0f);
    ASSERT_NE(funnel, nullptr);
    EXPECT_TRUE(funnel->GetEntityPhysicsFlags() & FEntity::PHYSICS_CONTACTS);
    EXPECT_EQ(funnel->GetRotationGridSize(), 90.0f);
    EXPECT_EQ(funnel->GetLinearDamping(), 0.2f);
    EXPECT_EQ(funnel->GetAngularDamping(), 0.2f);
    EXPECT_EQ(funnel->GetHighlight().Offset.y, 0.25f);
    EXPECT_EQ(funnel->GetHighlight().Scale.y, 0.6f);
    ASSERT_EQ(funnel->GetConnectSlotCount(), 1);
    EXPECT_EQ(funnel->GetTubeSlot1(), -1);
    EXPECT_EQ(funnel->GetTubeSlot2(), 0);
    EXPECT_EQ(funnel->GetConnectSlotSystem(0), FName("PipeSystem"));
    EXPECT_EQ(funnel->GetConnectSlotType(0), ZBWiiPart::SLOT_JOINT);
    EXPECT_EQ(funnel->GetConnectSlotTagID(0), funnel->FindTag(FName("Tube")));
    // The ends: the mouth up, the narrow end down.
    const FVector3 zero(0.0f, 0.0f, 0.0f);
    // Each end is found by sending the origin through the slot's transform. The results are in the
    // funnel's own space: it stands at y 5, yet the mouth comes out at 1 and the neck at -1.
    FVector3 mouth, neck;
    const FMatrix4 m1 = funnel->GetTubeSlot1Transform(), m2 = funnel->GetTubeSlot2Transform();
    FtVec3TransformCoord(&mouth, &zero, &m1);
    FtVec3TransformCoord(&neck, &zero, &m2);
    EXPECT_NEAR(mouth.y, 1.0f, 1e-5f);
    EXPECT_NEAR(neck.y, -1.0f, 1e-5f);
    EXPECT_GE(funnel->GetInnerShape(), 0);
    EXPECT_GE(funnel->GetBracketPart(), 0);
    EXPECT_GE(funnel->GetGlassPart(), 0);
    EXPECT_NE(funnel->GetBounceSample().Sound, nullptr);
    ASSERT_NE(funnel->GetReceiver(), nullptr);
    EXPECT_EQ(funnel->GetWindValue()->GetReceiverShape(0), funnel->GetReceiver());
    // Alone it is loose and the wind reaches it.
    EXPECT_EQ(funnel->IsTubeStatic(), 0);
    EXPECT_FALSE(Static(funnel));
    EXPECT_TRUE(ReceiverActive(funnel));
    EXPECT_EQ(funnel->IsBracketVisible(0), 0);
    EXPECT_EQ(funnel->GetModelInstance()->GetPart(0, funnel->GetGlassPart())->GetShader(), funnel->GetColorShader(4));
    // The receiver follows the funnel.
    funnel->SetPosition(FVector3(3.0f, 2.0f, 0.0f));
    // The receiver is compared only after a tick, so what is asked is that it has caught up by
    // then, not that SetPosition moves it at once.
    funnel->Tick(1.0f / 60.0f, nullptr, 0);
    FVector3 at;
    const FMatrix4 placed = funnel->GetReceiver()->GetTransform();
    FtVec3TransformCoord(&at, &zero, &placed);
    EXPECT_NEAR(at.x, 3.0f, 1e-5f);
    EXPECT_NEAR(at.y, 2.0f, 1e-5f);
}

// Walks one joined pair through loose, mounted and separated. Flag, receiver and bracket are
// checked together at each stage, because a static funnel must also stop taking wind.
TEST(FunnelTest, IsStaticOnlyThroughItsChain) {
    TubeWorld w;
    F* funnel = Funnel(w, "Funnel", 0.0f, 7.0f);
    ZBWiiGlassTube* tube = Straight(w, "Tube", 0.0f, 5.0f);
    ASSERT_TRUE(funnel && tube);
    const int joint = tube->GetTubeSlot2();
    // The tube has to be loose before the join, otherwise the chain would be held from the start
    // and the first three checks could not show the loose state.
    Set(tube, "Mount", 0);
    Join(funnel, tube, 2);
    EXPECT_FALSE(Static(funnel));
    EXPECT_TRUE(ReceiverActive(funnel));
    EXPECT_EQ(tube->IsBracketVisible(joint), 0);
    // Mounting the tube holds the funnel: the tube's bracket is the joint's.
    Set(tube, "Mount", 1);
    EXPECT_TRUE(Static(funnel));
    EXPECT_FALSE(ReceiverActive(funnel));
    EXPECT_EQ(tube->IsBracketVisible(joint), 1);
    EXPECT_EQ(funnel->IsBracketVisible(0), 0);
    // Its own flag never makes it hold the chain.
    EXPECT_EQ(funnel->IsTubeStatic(), 0);
    Set(funnel, "InteractiveID", 2);
    EXPECT_TRUE(Static(funnel));
    // Separation must undo the hold at once: the funnel gets its receiver back while the tube
    // stays static through its own mount. The tube's bracket goes although it is still mounted, so
    // that bracket needs both a mount and a joint.
    T::Separate(funnel, 2, tube, 2);
    EXPECT_FALSE(Static(funnel));
    EXPECT_TRUE(ReceiverActive(funnel));
    EXPECT_TRUE(Static(tube));
    EXPECT_EQ(tube->IsBracketVisible(joint), 0);
}

// The first half sets keys and reads them back; the second writes a record, checks its bytes and
// loads it into another funnel, once for each byte order.
TEST(FunnelTest, CustomiseKeysAndTheRecordInEitherByteOrder) {
    // Colours wrap round five values: 7 reads back as 7 - 5 = 2, and -1 as -1 + 5 = 4. Value1
    // reads 0 after being set to 3. The -1 case must stay the last Color entry, because the shader
    // check after the loop expects colour 4.
    const struct {
        const char* key;
        int32_t value, read;
    } kCases[] = {{"Color", 7, 2}, {"Color", -1, 4}, {"InteractiveID", 0x1A, 0x1A}, {"Loose", 1, 1},
                  {"Mount", 0, 0},  {"Value1", 3, 0}};
    {
        TubeWorld w;
        F* funnel = Funnel(w, "Funnel", 0.0f);
        ASSERT_NE(funnel, nullptr);
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
            Set(funnel, c.key, c.value);
            EXPECT_EQ(funnel->GetCustomizeValue(FName(c.key)), c.read);
        }
        EXPECT_EQ(funnel->GetModelInstance()->GetPart(0, funnel->GetGlassPart())->GetShader(), funnel->GetColorShader(4));
    }
    for (bool big : {true, false}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        TubeWorld w;
        F* funnel = Funnel(w, "Funnel", 0.0f);
        F* copy = Funnel(w, "Copy", 4.0f);
        ASSERT_TRUE(funnel && copy);
        funnel->RotateToGrid(2);
        Set(funnel, "Color", 1);
        Set(funnel, "InteractiveID", 9);
        // The constructor's argument is true for little-endian, hence the negation. The base
        // class's export is called by its qualified name to learn how many bytes come before the
        // funnel's own tail.
        ByteArchive head(!big);
        head.OpenForSaving();
        funnel->ZBWiiPart::Export(&head);
        const size_t base = head.bytes.size();
        ByteArchive out(!big);
        out.OpenForSaving();
        ASSERT_EQ(funnel->Export(&out), 1);
        std::vector<uint8_t> bytes = out.bytes;
        // The tail is the rotation step in two bytes, then one byte with the colour in its high
        // half and the interactive flags in its low half. Step 2, colour 1 and flags 9 give 2 and
        // 0x19; only the two step bytes change places with the byte order.
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(base), bytes.end()),
                  big ? std::vector<uint8_t>({0x00, 0x02, 0x19}) : std::vector<uint8_t>({0x02, 0x00, 0x19}));
        // Each call reads from a new archive, so neither the read position nor a failure carries
        // over from the call before. The target is always the same copy, which is why its colour
        // is reset in the loop below.
        auto import = [&](const std::vector<uint8_t>& data) {
            ByteArchive in(!big);
            in.bytes = data;
            in.OpenForLoading();
            return copy->Import(&in);
        };
        ASSERT_EQ(import(bytes), 1);
        EXPECT_EQ(copy->GetRotationStep(), 2u);
        EXPECT_EQ(copy->GetColor(), 1);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 9u);
        EXPECT_EQ(copy->GetModelInstance()->GetPart(0, copy->GetGlassPart())->GetShader(), copy->GetColorShader(1));
        // The high half is now 13, outside the five colours, and must wrap on loading as it does
        // in Customize: 13 - 10 = 3.
        bytes.back() = 0xD0;
        ASSERT_EQ(import(bytes), 1);
        EXPECT_EQ(copy->GetColor(), 3);
        // Cuts at base, base + 1 and base + 2 leave none, one or two of the three tail bytes. Each
        // must be refused, and since the colour byte is missing each time the colour must stay at
        // the 0 set just before.
        for (size_t cut = base; cut < bytes.size(); cut++) {
            SCOPED_TRACE(cut);
            Set(copy, "Color", 0);
            EXPECT_EQ(import(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut))), 0);
            EXPECT_EQ(copy->GetColor(), 0);
        }
    }
}

TEST(FunnelTest, TheRunPutsTheInsideInCategoryTwoAndThePlayerPullsIt) {
    TubeWorld w;
    F* funnel = Funnel(w, "Funnel", 0.0f);
    ASSERT_NE(funnel, nullptr);
    auto* device = static_cast<FTestPhysicsDevice*>(w.Device());
    // Whatever masks were recorded while the funnel was built are dropped, so that the single
    // entry expected below can only come from Start.
    device->m_Masks.clear();
    funnel->Start();
    ASSERT_EQ(device->m_Masks.size(), 1u);
    EXPECT_EQ(device->m_Masks[0].Entity, funnel);
    EXPECT_EQ(device->m_Masks[0].Body, -1);
    EXPECT_EQ(device->m_Masks[0].Shape, funnel->GetInnerShape());
    EXPECT_EQ(device->m_Masks[0].Mask, 2u);

    ZBWiiUserData* player = AttachUserData(w.game, 0);
    ASSERT_NE(player, nullptr);
    player->SetPartCurrent(funnel, -1);
    funnel->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(), ZBWiiMotionCursor::TYPE_MOVE);
    // A pointer event carrying the player's user is handed straight to the funnel. It sets the
    // pointer target, which is read once and then used as the fixed point the distances are
    // measured from.
    FInputMap::EventArgs move{};
    move.Name = FName("IMMPointerPosition");
    move.User = player->GetUser();
    funnel->CursorChange(nullptr, &move);
    const FVector3 target = funnel->GetPointerTarget();
    // The pull is not proportional to the distance: three times as far gives four times the force,
    // 16 against 4. At 0.09 the funnel is near enough that no force at all may be applied.
    const struct {
        float distance, force;
    } kCases[] = {{1.0f, 4.0f}, {3.0f, 16.0f}, {0.09f, 0.0f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.distance);
        // The funnel is put straight above its target, so the pull must point down and the
        // expected y is the negative force. The transform is refreshed before the tick, and the
        // force list emptied, so each case sees only its own pull.
        funnel->SetPosition(FVector3(target.x, target.y + c.distance, 0.0f));
        funnel->UpdateTransform();
        device->m_Forces.clear();
        funnel->Tick(1.0f / 60.0f, nullptr, 0);
        if (c.force == 0.0f) {
            EXPECT_TRUE(device->m_Forces.empty());
            continue;
        }
        ASSERT_EQ(device->m_Forces.size(), 1u);
        EXPECT_NEAR(device->m_Forces[0].Force.y, -c.force, 1e-3f * c.force);
    }
    // Letting go must clear the operated flag and set the target back, while the player's cursor
    // keeps its move type.
    funnel->InteractionStop();
    EXPECT_FALSE(funnel->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    EXPECT_EQ(funnel->GetPointerTarget().y, 0.0f);
    EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(), ZBWiiMotionCursor::TYPE_MOVE);
    DetachUserData();
}

// A joint is stored on both parts, so leaving the chain has to clear the funnel's slot and the
// tube's slot alike. A side left connected would point at a part that is hidden or gone.
TEST(FunnelTest, HidingOrDestroyingAJoinedFunnelFreesBothSides) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "hidden");
        TubeWorld w;
        F* funnel = Funnel(w, "Funnel", 0.0f, 7.0f);
        ZBWiiGlassTube* tube = Straight(w, "Tube", 0.0f, 5.0f);
        ASSERT_TRUE(funnel && tube);
        Join(funnel, tube, 1);
        // No Mount key is set here, so a new tube starts out mounted and holds the funnel as soon
        // as the two are joined.
        ASSERT_TRUE(Static(funnel));
        if (destroy) {
            // The extra reference keeps the funnel's memory alive past DestroyEntity, so its slots
            // can still be read below. It is given back at the end of the loop.
            funnel->AddRef();
            w.level->DestroyEntity(funnel, 1);
        } else {
            funnel->Show(0);
        }
        EXPECT_EQ(funnel->GetConnectSlotState(0), ZBWiiPart::SLOT_FREE);
        EXPECT_EQ(funnel->GetConnectSlotPart(0), nullptr);
        EXPECT_EQ(tube->GetConnectSlotState(tube->GetTubeSlot1()), ZBWiiPart::SLOT_FREE);
        EXPECT_EQ(tube->GetConnectSlotPart(tube->GetTubeSlot1()), nullptr);
        EXPECT_EQ(tube->IsBracketVisible(tube->GetTubeSlot1()), 0);
        if (destroy) funnel->Release();
    }
}

// ---- the real device -----------------------------------------------------------------

struct FunnelScene : PartScene {
    // The storages are registered in the constructor, before a test can call Place, because the
    // parts are spawned from what they hold.
    FunnelScene() {
        for (const char* path : {"Parts/funnel.ovs", "Parts/tubestraight.ovs", "Systems/wind.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    // Turns and moves the part, then refreshes its transform so that joints and physics start from
    // the final place. Gives null when the part could not be spawned.
    ZBWiiTubeBase* Place(const char* className, float x, float y, uint32_t turns = 0) {
        auto* part = static_cast<ZBWiiTubeBase*>(Spawn(className, 8, 8));
        if (!part) return nullptr;
        part->RotateToGrid(turns);
        part->SetPosition(FVector3(x, y, 0.0f));
        part->UpdateTransform();
        return part;
    }
};

// Collects the volume of each channel still playing the given sample. An empty result means
// silence, and the size tells how many voices were started and are still sounding.
std::vector<float> Volumes(FTestSoundDevice* sound, FSample* sample) {
    std::vector<float> found;
    for (const FTestSoundDevice::Channel& c : sound->m_Channels) {
        if (c.playing && c.sample == sample) found.push_back(c.volume);
    }
    return found;
}

TEST(FunnelTest, OnTheDeviceABallIsGuidedIntoTheTubeBelowAndCarriedByItsFlow) {
    for (bool flow : {true, false}) {
        SCOPED_TRACE(flow ? "with the tube's flow" : "without flow");
        FunnelScene scene;
        scene.Box();
        // A mounted tube standing upright, its end 2 up at (0, 5), the funnel on it.
        ZBWiiTubeBase* tube = scene.Place("ZBWiiTubeStraight", 0.0f, 4.0f, 1);
        // The narrow end lies 1 below the funnel's origin, so an origin at y 6 puts it at y 5,
        // exactly on the tube's upper end. The mouth is then at y 7.
        F* funnel = static_cast<F*>(scene.Place("ZBWiiFunnel", 0.0f, 6.0f));
        ASSERT_TRUE(tube && funnel);
        // Connect fills in one part's side only, its own slot first and the other's second, so the
        // pair of calls mirrors each other. The funnel becomes static through the mounted tube.
        ASSERT_EQ(funnel->Connect(funnel->GetTubeSlot2(), tube->GetTubeSlot2(), tube, ZBWiiPart::SLOT_CONNECTED), 1);
        ASSERT_EQ(tube->Connect(tube->GetTubeSlot2(), funnel->GetTubeSlot2(), funnel, ZBWiiPart::SLOT_CONNECTED), 1);
        ASSERT_TRUE(Static(funnel));
        // Dropped off the middle of the mouth.
        ZBWiiPart* ball = scene.LooseBall(FVector2(0.6f, 7.4f), 0.2f);
        scene.Start();
        if (flow) {
            // No wind source is placed; the flow is written into the tube's value by hand after
            // the start. It enters at the upper end, slot 2, and leaves at the open lower end,
            // slot 1.
            ZBWiiTubeValue* value = tube->GetTubeValue();
            value->InflowEnd = tube->GetTubeSlot2();
            value->OutflowEnd = tube->GetTubeSlot1();
            value->OpenOutflowEnd = tube->GetTubeSlot1();
            value->Flow = -1.0f;
        }
        // The start value lies far outside the limit checked later, so a ball that never passes
        // through the lower half of the funnel fails the test.
        float nearestMiddle = 10.0f;
        std::vector<FVector3> inTube;
        for (int i = 0; i < 150; i++) {
            scene.Step();
            const FVector3 at = ball->GetPosition();
            // Heights 5 to 6 are the funnel's lower half, from the narrow end to its origin. The
            // window 3.2 to 4.8 keeps 0.2 clear of the tube's upper end at 5, so the velocities
            // kept are those well inside.
            if (at.y > 5.0f && at.y < 6.0f) nearestMiddle = std::fmin(nearestMiddle, std::fabs(at.x));
            if (at.y > 3.2f && at.y < 4.8f) inTube.push_back(scene.Physics()->GetLinearVelocity(ball, -1));
        }
        // The walls bring it to the narrow end, through the inside shape, into the tube.
        EXPECT_LT(nearestMiddle, 0.31f);
        ASSERT_FALSE(inTube.empty());
        const FVector3 last = inTube.back();
        if (flow) {
            // Carried down the tube at the tube's speed.
            EXPECT_NEAR(last.y, -8.0f, 1.0f);
            EXPECT_NEAR(last.x, 0.0f, 0.5f);
        } else {
            // Only falling: faster and faster.
            EXPECT_LT(inTube.back().y, inTube.front().y);
        }
        // Out at the lower end, on the floor.
        EXPECT_LT(ball->GetPosition().y, 0.5f);
        scene.Stop();
    }
}

// A simple model without one shape of its geometry while this lives (it
// holds the model, so the storage hands the same one to parts built
// meanwhile); the geometry gets back every shape in its order afterwards.
class ShapeLeftOut {
public:
    // Accepts a null model or one of another class; then there is no geometry and Done stays
    // false. The same happens when no shape has the name.
    ShapeLeftOut(FModel* model, const char* name) : m_pModel(model) {
        if (m_pModel) m_pModel->AddRef();
        auto* simple = model && model->IsKindOf(FSimpleModel::StaticGetClass()) ? static_cast<FSimpleModel*>(model)
                                                                                : nullptr;
        m_pGeometry = simple ? simple->GetGeometry() : nullptr;
        const int index = m_pGeometry ? m_pGeometry->FindShape(FName(name)) : -1;
        if (index < 0) return;
        // All shapes are referenced before one is removed. That keeps the removed shape alive, and
        // the list remembers the original order, which matters because shapes are addressed by
        // index.
        for (int i = 0; i < m_pGeometry->GetShapeCount(); i++) {
            m_apShapes.push_back(m_pGeometry->GetShape(i));
            m_apShapes.back()->AddRef();
        }
        m_pGeometry->RemoveShape(index);
    }
    ~ShapeLeftOut() {
        if (!m_apShapes.empty()) {
            // Emptying the geometry and adding the whole list again restores each shape's index;
            // adding only the missing one could leave it at another place. The list's own
            // references are dropped on the way.
            m_pGeometry->Reset();
            for (FGeometry::Shape* shape : m_apShapes) {
                m_pGeometry->AddShape(shape);
                shape->Release();
            }
        }
        // Released last, since the geometry used above belongs to the model.
        if (m_pModel) m_pModel->Release();
    }
    // A copy would restore the geometry and release the same references a second time.
    ShapeLeftOut(const ShapeLeftOut&) = delete;
    ShapeLeftOut& operator=(const ShapeLeftOut&) = delete;
    bool Done() const { return !m_apShapes.empty(); }

private:
    FModel* m_pModel;  // counted
    // Not counted: it is taken from the model and stays valid through the reference held on that.
    FGeometry* m_pGeometry = nullptr;
    std::vector<FGeometry::Shape*> m_apShapes;  // counted
};

TEST(FunnelTest, WithoutItsInsideShapeItRecategorisesNothingAndItsWallsStillGuideABall) {
    {
        TubeWorld w;
        F* first = Funnel(w, "First", 0.0f);
        ASSERT_NE(first, nullptr);
        // Declared after the world, so it is destroyed first and the model is whole again before
        // the world goes. The first funnel has loaded the model; the one built next gets it
        // without the shape and must report index -1.
        ShapeLeftOut leftOut(first->GetModel(), "CollisionInside");
        ASSERT_TRUE(leftOut.Done());
        F* funnel = Funnel(w, "Funnel", 4.0f);
        ASSERT_NE(funnel, nullptr);
        EXPECT_EQ(funnel->GetInnerShape(), -1);
        auto* device = static_cast<FTestPhysicsDevice*>(w.Device());
        device->m_Masks.clear();
        funnel->Start();
        EXPECT_TRUE(device->m_Masks.empty());
        funnel->Stop();
    }
    FunnelScene scene;
    scene.Box();
    ZBWiiTubeBase* tube = scene.Place("ZBWiiTubeStraight", 0.0f, 4.0f, 1);
    F* first = static_cast<F*>(scene.Place("ZBWiiFunnel", 0.0f, 6.0f));
    ASSERT_TRUE(tube && first);
    ShapeLeftOut leftOut(first->GetModel(), "CollisionInside");
    ASSERT_TRUE(leftOut.Done());
    // The first funnel may go only now that the model is held. Destroyed earlier, it could take
    // the last reference with it, and the next funnel would be built from a freshly loaded,
    // complete model.
    first->Destroy(1);
    F* funnel = static_cast<F*>(scene.Place("ZBWiiFunnel", 0.0f, 6.0f));
    ASSERT_NE(funnel, nullptr);
    ASSERT_EQ(funnel->GetInnerShape(), -1);
    ASSERT_EQ(funnel->Connect(funnel->GetTubeSlot2(), tube->GetTubeSlot2(), tube, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(tube->Connect(tube->GetTubeSlot2(), funnel->GetTubeSlot2(), funnel, ZBWiiPart::SLOT_CONNECTED), 1);
    ZBWiiPart* ball = scene.LooseBall(FVector2(0.6f, 7.4f), 0.2f);
    scene.Start();
    float nearestMiddle = 10.0f;
    bool inTube = false;
    for (int i = 0; i < 150; i++) {
        scene.Step();
        const FVector3 at = ball->GetPosition();
        if (at.y > 5.0f && at.y < 6.0f) nearestMiddle = std::fmin(nearestMiddle, std::fabs(at.x));
        // The sideways limit is needed because a ball falling past the outside of the tube would
        // cross the same heights.
        inTube = inTube || (at.y > 3.2f && at.y < 4.8f && std::fabs(at.x) < 0.3f);
    }
    // The walls kept their category: they brought the ball to the narrow
    // end and down the tube onto the floor.
    EXPECT_LT(nearestMiddle, 0.31f);
    EXPECT_TRUE(inTube);
    EXPECT_LT(ball->GetPosition().y, 0.5f);
    scene.Stop();
}

// Strength is the square of the relative speed and the volume factor is strength / 800: 400 gives
// 0.5, while 1000 gives 1.25 and is capped at 1. The third case, 7.9, comes to just under 0.01 and
// must start no voice.
TEST(FunnelTest, ContactsSoundByStrengthCappedAt800) {
    const struct {
        float strength, factor;
    } kCases[] = {{400.0f, 0.5f}, {1000.0f, 1.0f}, {7.9f, 0.0f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.strength);
        FunnelScene scene;
        scene.Box();
        F* funnel = static_cast<F*>(scene.Place("ZBWiiFunnel", 0.0f, 6.0f));
        ASSERT_NE(funnel, nullptr);
        scene.Start();
        // Lets the funnel fall until it is moving faster than 1 downwards. The expected volumes
        // still follow from the blow's own velocity alone.
        for (int i = 0; i < 10; i++) scene.Step();
        ASSERT_LT(scene.Physics()->GetLinearVelocity(funnel, -1).y, -1.0f);
        FPhysicsDevice::Contact blow;
        blow.Position = funnel->GetPosition();
        blow.OwnBody = -1;
        blow.Normal = FVector3(0.0f, 1.0f, 0.0f);
        // The root undoes the squaring: for strength 400 the speed is 20, all of it along the
        // contact normal.
        blow.RelativeVelocity = FVector3(0.0f, std::sqrt(c.strength), 0.0f);
        funnel->Contact(nullptr, &blow);
        const std::vector<float> voices = Volumes(scene.Sound(), funnel->GetBounceSample().Sound);
        if (c.factor == 0.0f) {
            EXPECT_TRUE(voices.empty());
        } else {
            ASSERT_EQ(voices.size(), 1u);
            EXPECT_NEAR(voices[0], funnel->GetBounceSample().Volume * c.factor, 1e-4f);
        }
        scene.Stop();
    }
}

}  // namespace zbwiifunneltest

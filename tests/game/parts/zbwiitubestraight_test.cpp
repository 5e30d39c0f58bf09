// The straight and curved glass tubes, loaded from the built disc: how each
// is built; the static chain as a table (mounts, joins, unjoins, brackets,
// receivers and the static-only shape, each tube with its own geometry);
// customising; the record in both byte orders with damaged tails; the pull
// towards the pointer; the contact sound; hiding and destroying a joined
// tube; and on the real device a ball carried through a mounted tube along
// the flow, resting on its floor without one, and passing through a loose
// tube's glass.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/class.h"
#include "engine/graphics/shader.h"
#include "engine/input/inputmap.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiitubecurved.h"
#include "game/parts/zbwiitubestraight.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiitubevalue.h"
#include "game/systems/zbwiiwindvalue.h"
#include "support/game/partscene.h"
#include "support/game/recordbytes.h"
#include "support/game/tubedouble.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiitubestraighttest {

using T = TubeWorld;
using G = ZBWiiGlassTube;

// Both kinds of tube share the glass tube base, so one cast serves for either. A height of 5 is
// the usual place.
G* Tube(TubeWorld& w, T::Kind kind, const char* name, float x, float y = 5.0f) {
    return static_cast<G*>(w.Part(kind, name, FVector2(x, y)));
}

// An index below 0 counts as hidden and is not passed on, so a part that was not found reads the
// same as one switched off.
bool Shown(G* tube, int32_t part) {
    FModelInstance::Part* found = part >= 0 ? tube->GetModelInstance()->GetPart(0, part) : nullptr;
    return found && (found->GetPartFlags() & FModel::PART_VISIBLE) != 0;
}
// The geometry of the instance, not of the model. The shape flags read through it are therefore
// those of this one tube.
FGeometry* Geometry(G* tube) { return static_cast<FSimpleModelInstance*>(tube->GetModelInstance())->GetGeometry(); }
// Tells whether the static-only shape is switched off. A missing shape also gives false, so the
// build test checks separately that its index was found.
bool Ignored(G* tube) {
    FGeometry::Shape* shape = Geometry(tube)->GetShape(tube->GetStaticOnlyShape());
    return shape && (shape->Flags & FGeometry::SHAPE_IGNORE) != 0;
}
// End 0 or 1 of the tube. A receiver that does not exist reads as inactive.
bool ReceiverActive(G* tube, int end) {
    ZBWiiSystemValue::Shape* point = tube->GetWindValue()->GetReceiverShape(tube->GetReceiverIndex(end));
    return point && (point->GetShapeFlags() & ZBWiiSystemValue::SHAPE_ACTIVE) != 0;
}
// Reads the entity's flag, which is the outcome of the chain; GetMount tells only whether this
// tube has a mount of its own.
bool Static(G* tube) { return (tube->GetEntityFlags() & FEntity::FLAG_STATIC) != 0; }
void Set(ZBWiiPart* part, const char* key, int32_t value) { part->Customize(FName(key), ZBWiiPart::CustomizeValue{value}); }
// Sends the zero point through the matrix, which gives the place the matrix moves things to.
FVector3 Origin(const FMatrix4& m) {
    const FVector3 zero(0.0f, 0.0f, 0.0f);
    FVector3 at;
    FtVec3TransformCoord(&at, &zero, &m);
    return at;
}

// ---- built from the disc ---------------------------------------------------------------

TEST(GlassTubeTest, EachTubeIsBuiltFromItsModel) {
    // Each row holds one kind of tube. The straight one runs from -1 to 1 along x; the curved one
    // bends from -1 on x to 1 on y and needs two inner shapes for it.
    const struct {
        T::Kind kind;
        const char* className;
        FVector3 end1, end2;
        int innerShapes;
        FVector3 scale, offset;
    } kCases[] = {
        {T::STRAIGHT, "ZBWiiTubeStraight", {-1, 0, 0}, {1, 0, 0}, 1, {1.0f, 1.3f, 1.0f}, {0, 0, 0}},
        {T::CURVED, "ZBWiiTubeCurved", {-1, 0, 0}, {0, 1, 0}, 2, {1.1f, 1.1f, 1.0f}, {0.25f, -0.25f, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.className);
        // A new world for each kind, so that the two cannot join or share anything.
        TubeWorld w;
        G* tube = Tube(w, c.kind, "Tube", 0.0f);
        ASSERT_NE(tube, nullptr);
        EXPECT_STREQ(static_cast<const char*>(tube->GetClass()->GetName()), c.className);
        EXPECT_TRUE(tube->GetEntityPhysicsFlags() & FEntity::PHYSICS_CONTACTS);
        EXPECT_EQ(tube->GetRotationGridSize(), 90.0f);
        EXPECT_EQ(tube->GetLinearDamping(), 0.2f);
        EXPECT_EQ(tube->GetAngularDamping(), 0.2f);
        EXPECT_EQ(tube->GetHighlight().Scale.y, c.scale.y);
        EXPECT_EQ(tube->GetHighlight().Offset.x, c.offset.x);
        // Two free "PipeSystem" joints at the end tags, ends at the tags' frames.
        ASSERT_EQ(tube->GetConnectSlotCount(), 2);
        EXPECT_EQ(tube->GetTubeSlot1(), 0);
        EXPECT_EQ(tube->GetTubeSlot2(), 1);
        // Slot s belongs to the tag with the number s + 1. The joining helper used in later tests
        // counts ends from 1 in the same way.
        for (int s = 0; s < 2; s++) {
            EXPECT_EQ(tube->GetConnectSlotSystem(s), FName("PipeSystem"));
            EXPECT_EQ(tube->GetConnectSlotType(s), ZBWiiPart::SLOT_JOINT);
            EXPECT_EQ(tube->GetConnectSlotState(s), ZBWiiPart::SLOT_FREE);
            EXPECT_EQ(tube->GetConnectSlotTagID(s), tube->FindTag(FName(s == 0 ? "Tube1" : "Tube2")));
        }
        // The tube stands at height 5, yet the expected ends lie at y 0 or 1, so these transforms
        // are in the tube's own frame.
        const FVector3 e1 = Origin(tube->GetTubeSlot1Transform()), e2 = Origin(tube->GetTubeSlot2Transform());
        EXPECT_NEAR(e1.x, c.end1.x, 1e-5f);
        EXPECT_NEAR(e1.y, c.end1.y, 1e-5f);
        EXPECT_NEAR(e2.x, c.end2.x, 1e-5f);
        EXPECT_NEAR(e2.y, c.end2.y, 1e-5f);
        // A receiver three quarters of the way to each end, after the base's two cones.
        EXPECT_EQ(tube->GetWindValue()->GetSourceShapeCount(), 2);
        ASSERT_EQ(tube->GetWindValue()->GetReceiverShapeCount(), 2);
        // For the curved tube the first receiver is at x -0.75 and the second at y 0.75; for the
        // straight one the second has y 0.
        EXPECT_NEAR(tube->GetReceiverPosition(0).x, 0.75f * c.end1.x, 1e-5f);
        EXPECT_NEAR(tube->GetReceiverPosition(1).y, 0.75f * c.end2.y, 1e-5f);
        // The model's parts and shapes are found.
        EXPECT_GE(tube->GetBracketPart(0), 0);
        EXPECT_GE(tube->GetBracketPart(1), 0);
        EXPECT_GE(tube->GetWallMountPart(), 0);
        EXPECT_GE(tube->GetGlassPart(), 0);
        EXPECT_GE(tube->GetStaticOnlyShape(), 0);
        EXPECT_GE(tube->GetInnerShape(0), 0);
        // The straight tube has no second inner shape and must report a negative index for it.
        EXPECT_EQ(tube->GetInnerShape(1) >= 0, c.innerShapes == 2);
        EXPECT_NE(tube->GetBounceSample().Sound, nullptr);
        // Mounted at first: static, mount shown, receivers quiet, the
        // static-only shape in, on a geometry of its own.
        EXPECT_EQ(tube->GetMount(), 1);
        EXPECT_EQ(tube->IsTubeStatic(), 1);
        EXPECT_TRUE(Static(tube));
        EXPECT_TRUE(Shown(tube, tube->GetWallMountPart()));
        EXPECT_FALSE(ReceiverActive(tube, 0));
        EXPECT_FALSE(Ignored(tube));
        // The static-only shape is switched by a flag on the geometry. Were that geometry the
        // model's, switching one tube would switch every other tube of the same model.
        EXPECT_NE(Geometry(tube), static_cast<FSimpleModel*>(tube->GetModel())->GetGeometry());
        EXPECT_EQ(tube->GetCustomizeValue(FName("Color")), 4);
        EXPECT_EQ(tube->GetModelInstance()->GetPart(0, tube->GetGlassPart())->GetShader(), tube->GetColorShader(4));
    }
}

// ---- the static chain ----------------------------------------------------------------

TEST(GlassTubeTest, StaticChainsFollowMountsJoinsAndUnjoins) {
    // The rule under test: a tube is static when it, or any tube it is joined to directly or
    // through others, has a mount. Each step builds on the one before, so the steps cannot be
    // reordered.
    TubeWorld w;
    G* a = Tube(w, T::STRAIGHT, "A", -2.0f);
    G* b = Tube(w, T::CURVED, "B", 0.0f);
    G* c = Tube(w, T::STRAIGHT, "C", 2.0f);
    ASSERT_TRUE(a && b && c);
    const std::vector<G*> all = {a, b, c};
    struct Row {
        const char* what;
        // One entry per tube, in the order A, B, C.
        std::vector<bool> statics;
    };
    // Derives the rest from the expected static state: a static tube has its static-only shape in
    // and its receivers quiet, a loose one the reverse. Running it after each change also catches
    // a tube that was not updated.
    auto check = [&](const Row& row) {
        SCOPED_TRACE(row.what);
        for (size_t i = 0; i < all.size(); i++) {
            G* t = all[i];
            SCOPED_TRACE(static_cast<const char*>(t->GetName()));
            EXPECT_EQ(Static(t), row.statics[i]);
            EXPECT_EQ(Ignored(t), !row.statics[i]);
            EXPECT_EQ(ReceiverActive(t, 0), !row.statics[i]);
            EXPECT_EQ(ReceiverActive(t, 1), !row.statics[i]);
            // The wall mount follows the tube's own setting, so a tube held only by its neighbour
            // shows none.
            EXPECT_EQ(Shown(t, t->GetWallMountPart()), t->GetMount() != 0);
        }
        // One bracket per joint between static tubes, none elsewhere.
        const struct {
            // The two places where tubes can meet: end 2 of the first against end 1 of the next.
            G *one, *other;
        } joints[] = {{a, b}, {b, c}};
        for (const auto& j : joints) {
            const int mine = j.one->GetTubeSlot2(), theirs = j.other->GetTubeSlot1();
            const bool joined = j.one->GetConnectSlotPart(mine) == j.other;
            // The two answers are added as 0 or 1, so it does not matter which side shows the
            // bracket, but two at one joint fail as surely as none.
            const int brackets = j.one->IsBracketVisible(mine) + j.other->IsBracketVisible(theirs);
            // Joined tubes share their static state, so asking one side is enough.
            EXPECT_EQ(brackets, joined && Static(j.one) ? 1 : 0) << static_cast<const char*>(j.one->GetName());
        }
    };
    check({"three lone mounted tubes", {true, true, true}});
    Set(a, "Mount", 0);
    Set(b, "Mount", 0);
    check({"two unmounted, each on its own geometry", {false, false, true}});
    T::Join(a, 2, b, 1);
    check({"two unmounted tubes joined", {false, false, true}});
    // The mount of C reaches A through B, two joints away.
    T::Join(b, 2, c, 1);
    check({"joined to a mounted tube", {true, true, true}});
    // Any value but 0 mounts and reads back as 1. C was mounted already, so nothing else changes
    // here.
    Set(c, "Mount", 7);
    EXPECT_EQ(c->GetCustomizeValue(FName("Mount")), 1);
    // C held the only mount, so all three come loose although they stay joined.
    Set(c, "Mount", 0);
    check({"the mounted tube unmounted", {false, false, false}});
    Set(a, "Mount", 1);
    check({"the far end mounted", {true, true, true}});
    // C has no mount of its own and leaves the chain of A, so it is loose at once, while B is
    // still held by A.
    T::Separate(b, 2, c, 1);
    check({"the last tube let go", {true, true, false}});
    // Changing who may operate a tube must leave joints, brackets and static states alone.
    Set(b, "InteractiveID", 3);
    check({"the players changed", {true, true, false}});
    // B loses its hold on A's mount. C was parted before, so no joint is left and no bracket may
    // be shown.
    T::Separate(a, 2, b, 1);
    check({"all apart", {true, false, false}});
}

// ---- customising and the record ------------------------------------------------------

TEST(GlassTubeTest, CustomiseKeysAsATable) {
    // The rows run on one tube, in order. Colours are reduced modulo 5 to a remainder that is not
    // negative, so both 7 and -3 give 2; keys the tube does not keep read as 0.
    TubeWorld w;
    G* tube = Tube(w, T::CURVED, "Tube", 0.0f);
    ASSERT_NE(tube, nullptr);
    const struct {
        const char* key;
        int32_t value, read;
    } kCases[] = {
        {"Color", 7, 2}, {"Color", -3, 2}, {"Color", 0, 0},   {"InteractiveID", 0x15, 0x15},
        {"Mount", 9, 1}, {"Mount", 0, 0},  {"Loose", 1, 1},    {"Loose", 0, 0},
        {"Value1", 5, 0}, {"Type", 1, 0},
    };
    // Taken before any change and compared after each colour, which shows that the colour goes to
    // the glass and leaves the bracket as it was.
    FShader* bracket = tube->GetModelInstance()->GetPart(0, tube->GetBracketPart(0))->GetShader();
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        Set(tube, c.key, c.value);
        EXPECT_EQ(tube->GetCustomizeValue(FName(c.key)), c.read);
        if (std::string(c.key) == "Color") {
            EXPECT_EQ(tube->GetModelInstance()->GetPart(0, tube->GetGlassPart())->GetShader(),
                      tube->GetColorShader(c.read));
            EXPECT_EQ(tube->GetModelInstance()->GetPart(0, tube->GetBracketPart(0))->GetShader(), bracket);
        }
    }
}

// Returns the full record and, through base, the length of the part that the common class writes.
// The tube's own bytes begin there, so the tests need no fixed offset.
std::vector<uint8_t> ExportBytes(ZBWiiPart* part, bool bigEndian, size_t* base) {
    // The archive asks whether it is little-endian, hence the negation.
    ByteArchive head(!bigEndian);
    head.OpenForSaving();
    // Naming the class calls its version directly and bypasses the tube's override, which gives
    // the common part alone.
    part->ZBWiiPart::Export(&head);
    *base = head.bytes.size();
    // A second archive, so the full record does not start behind the bytes just measured.
    ByteArchive out(!bigEndian);
    out.OpenForSaving();
    EXPECT_EQ(part->Export(&out), 1);
    return out.bytes;
}

TEST(GlassTubeTest, TheRecordCarriesRotationColourPlayersAndMountInEitherByteOrder) {
    for (bool big : {true, false}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        TubeWorld w;
        G* tube = Tube(w, T::STRAIGHT, "Tube", 0.0f);
        G* copy = Tube(w, T::STRAIGHT, "Copy", 4.0f);
        ASSERT_TRUE(tube && copy);
        tube->RotateToGrid(3);
        Set(tube, "Color", 2);
        Set(tube, "InteractiveID", 5);
        size_t base = 0;
        std::vector<uint8_t> bytes = ExportBytes(tube, big, &base);
        // Four bytes follow the common part: the rotation step in two bytes, which swap with the
        // byte order, then 0x25 for colour 2 and players 5, then the mount.
        const std::vector<uint8_t> tail(bytes.begin() + long(base), bytes.end());
        EXPECT_EQ(tail, big ? std::vector<uint8_t>({0x00, 0x03, 0x25, 0x01}) : std::vector<uint8_t>({0x03, 0x00, 0x25, 0x01}));

        // Read back onto an unmounted tube of another colour.
        Set(copy, "Mount", 0);
        // The copy was unmounted just before, so being static and showing its mount afterwards
        // proves that reading applies the mount and does not merely store it.
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetRotationStep(), 3u);
        EXPECT_EQ(copy->GetColor(), 2);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 5u);
        EXPECT_EQ(copy->GetMount(), 1);
        EXPECT_TRUE(Static(copy));
        EXPECT_TRUE(Shown(copy, copy->GetWallMountPart()));
        EXPECT_EQ(copy->GetModelInstance()->GetPart(0, copy->GetGlassPart())->GetShader(), copy->GetColorShader(2));
        size_t again = 0;
        // Compares the whole record, the common part included.
        EXPECT_EQ(ExportBytes(copy, big, &again), bytes);

        // A colour nibble beyond the shaders comes in reduced; a mount byte
        // other than 0 is mounted.
        bytes[base + 2] = 0xF3;
        bytes[base + 3] = 0x80;
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        // The high half of 0xF3 is 15, which reduces to 0 modulo 5; the low half gives the
        // players' 3.
        EXPECT_EQ(copy->GetColor(), 0);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 3u);
        EXPECT_EQ(copy->GetMount(), 1);

        // A tail cut short fails and changes nothing of the tail's fields.
        for (size_t cut = base; cut < bytes.size(); cut++) {
            SCOPED_TRACE(cut);
            // Both settings differ from what the record holds, colour 0 and mounted, so a field
            // applied too early would show. With three tail bytes the colour is complete, but the
            // missing mount must keep it from being used.
            Set(copy, "Color", 1);
            Set(copy, "Mount", 0);
            EXPECT_EQ(ReadRecordBytes(copy, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)), big), 0);
            EXPECT_EQ(copy->GetColor(), 1);
            EXPECT_EQ(copy->GetMount(), 0);
            EXPECT_FALSE(Static(copy));
        }
    }
}

// ---- operating and sound -------------------------------------------------------------

TEST(GlassTubeTest, AnOperatingPlayerPullsTheTubeTowardsThePointer) {
    // The forces agree with 8 times the squared distance: 1 gives 8 and 0.2 gives 0.32. At 3 that
    // would be 72, but 32 is expected, so the pull is capped; at 0.05 there is none at all.
    const struct {
        float distance;
        float force;  // 0: none
    } kCases[] = {{1.0f, 8.0f}, {3.0f, 32.0f}, {0.05f, 0.0f}, {0.2f, 0.32f}};
    TubeWorld w;
    G* straight = Tube(w, T::STRAIGHT, "Straight", 0.0f);
    G* curved = Tube(w, T::CURVED, "Curved", 4.0f);
    ASSERT_TRUE(straight && curved);
    ZBWiiUserData* player = AttachUserData(w.game, 0);
    ASSERT_NE(player, nullptr);
    // The test device records each force instead of acting on it, so the test can read what a tick
    // applied.
    auto* device = static_cast<FTestPhysicsDevice*>(w.Device());
    for (G* tube : {straight, curved}) {
        SCOPED_TRACE(static_cast<const char*>(tube->GetName()));
        // Unmounted, so that the tube is free to be pulled.
        Set(tube, "Mount", 0);
        player->SetPartCurrent(tube, -1);
        // Set again for each tube, or the move cursor left by the straight one would hide what the
        // curved one does.
        player->GetMotionCursor()->SetMotionCursorType(ZBWiiMotionCursor::TYPE_ARROW);
        tube->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
        EXPECT_TRUE(tube->GetPartFlags() & ZBWiiPart::PART_OPERATED);
        // The straight tube shows the move cursor, the curved one keeps the arrow.
        EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(),
                  tube == straight ? ZBWiiMotionCursor::TYPE_MOVE : ZBWiiMotionCursor::TYPE_ARROW);
        FInputMap::EventArgs move{};
        move.Name = FName("IMMPointerPosition");
        move.User = player->GetUser();
        tube->CursorChange(nullptr, &move);
        // The handler turns the pointer's place, here 0, 0, into a point in the plane of the
        // parts. The tube is placed relative to this point below, so the test need not know the
        // view.
        const FVector3 target = tube->GetPointerTarget();
        EXPECT_EQ(target.z, 0.0f);
        // Another event name, or a pointer that is no number, moves nothing.
        move.Name = FName("IMMPointerMove");
        // Would move the target if the event name were not checked.
        move.Vector[0] = 0.3f;
        tube->CursorChange(nullptr, &move);
        move.Name = FName("IMMPointerPosition");
        move.Vector[0] = NAN;
        tube->CursorChange(nullptr, &move);
        // This catches a stored NaN too, because NaN is unequal to every number.
        EXPECT_EQ(tube->GetPointerTarget().x, target.x);
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.distance);
            // The tube is moved, not the pointer. Standing straight to the left of the target, it
            // must be pulled along +x with nothing along y.
            tube->SetPosition(FVector3(target.x - c.distance, target.y, 0.0f));
            tube->UpdateTransform();
            // Emptied for each distance so that the tick below accounts for every force found.
            device->m_Forces.clear();
            tube->Tick(1.0f / 60.0f, nullptr, 0);
            if (c.force == 0.0f) {
                EXPECT_TRUE(device->m_Forces.empty());
                continue;
            }
            ASSERT_EQ(device->m_Forces.size(), 1u);
            EXPECT_EQ(device->m_Forces[0].Entity, tube);
            // A body of -1 stands for the tube as a whole and not for one numbered body.
            EXPECT_EQ(device->m_Forces[0].Body, -1);
            // The tolerance is a thousandth of the expected force, so the small pull of 0.32 is
            // checked as strictly as the large one.
            EXPECT_NEAR(device->m_Forces[0].Force.x, c.force, 1e-3f * c.force);
            EXPECT_NEAR(device->m_Forces[0].Force.y, 0.0f, 1e-4f);
        }
        tube->InteractionStop();
        EXPECT_FALSE(tube->GetPartFlags() & ZBWiiPart::PART_OPERATED);
        EXPECT_EQ(tube->GetPointerTarget().x, 0.0f);
        // The cursor stays as the operation left it.
        EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(),
                  tube == straight ? ZBWiiMotionCursor::TYPE_MOVE : ZBWiiMotionCursor::TYPE_ARROW);
        // The tube still stands 0.2 from the old target after the last case, so an operation that
        // had not ended would pull it here.
        device->m_Forces.clear();
        tube->Tick(1.0f / 60.0f, nullptr, 0);
        EXPECT_TRUE(device->m_Forces.empty());
    }
    DetachUserData();
}

// ---- the real device -----------------------------------------------------------------

struct TubeScene : PartScene {
    // Opens both tubes, the wind they take their particles from, and the part descriptions before
    // anything is spawned.
    TubeScene() {
        for (const char* path : {"Parts/tubestraight.ovs", "Parts/tubecurved.ovs", "Systems/wind.ovs",
                                 "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    // Spawns at a fixed cell and then moves the tube. The transform is brought up to date by hand,
    // so joins made before the first step already see the new place.
    G* Tube(const char* className, float x, float y) {
        auto* tube = static_cast<G*>(Spawn(className, 8, 8));
        if (!tube) return nullptr;
        tube->SetPosition(FVector3(x, y, 0.0f));
        tube->UpdateTransform();
        return tube;
    }
};

// The volumes of the voices now playing this sample. Channels that have ended are skipped, so the
// length of the result is the number of voices sounding.
std::vector<float> Volumes(FTestSoundDevice* sound, FSample* sample) {
    std::vector<float> found;
    for (const FTestSoundDevice::Channel& c : sound->m_Channels) {
        if (c.playing && c.sample == sample) found.push_back(c.volume);
    }
    return found;
}

TEST(GlassTubeTest, ContactsSoundByStrengthCappedAt1200) {
    // Strength is the square of the blow's speed, and the factor is strength over 1200 up to 1:
    // 600 gives 0.5, while 1200 and 1500 both give 1. At 7.9 the blow is too weak to be heard.
    const struct {
        float strength;
        float factor;  // 0: silent
    } kCases[] = {{600.0f, 0.5f}, {1500.0f, 1.0f}, {7.9f, 0.0f}, {1200.0f, 1.0f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.strength);
        TubeScene scene;
        scene.Box();
        G* tube = scene.Tube("ZBWiiTubeCurved", 0.0f, 6.0f);
        ASSERT_NE(tube, nullptr);
        // Without its mount the tube falls, which gives it the speed checked below.
        Set(tube, "Mount", 0);
        scene.Start();
        for (int i = 0; i < 10; i++) scene.Step();
        // Makes sure the tube is really moving before the blow is given by hand; a tube at rest
        // would make the case meaningless.
        ASSERT_LT(scene.Physics()->GetLinearVelocity(tube, -1).y, -1.0f);
        FPhysicsDevice::Contact blow;
        blow.Position = tube->GetPosition();
        blow.OwnBody = -1;
        blow.Normal = FVector3(0.0f, 1.0f, 0.0f);
        // The root undoes the squaring: for 600 the speed is about 24.5.
        blow.RelativeVelocity = FVector3(0.0f, std::sqrt(c.strength), 0.0f);
        tube->Contact(nullptr, &blow);
        const std::vector<float> voices = Volumes(scene.Sound(), tube->GetBounceSample().Sound);
        if (c.factor == 0.0f) {
            EXPECT_TRUE(voices.empty());
        } else {
            ASSERT_EQ(voices.size(), 1u);
            // The sample's own volume scaled by the factor, so a change of the sample's setting
            // does not break the test.
            EXPECT_NEAR(voices[0], tube->GetBounceSample().Volume * c.factor, 1e-4f);
            // The voice still plays: a second blow starts nothing.
            tube->Contact(nullptr, &blow);
            EXPECT_EQ(Volumes(scene.Sound(), tube->GetBounceSample().Sound).size(), 1u);
        }
        scene.Stop();
    }
}

// Three mounted tubes joined in a row, the middle one destroyed during a
// run: the run's end brings it back joined, with one bracket at each joint
// as before the run.
TEST(GlassTubeTest, ATubeDestroyedDuringARunIsBackWithABracketAtEachJointOnceTheRunEnds) {
    TubeScene scene;
    G* a = scene.Tube("ZBWiiTubeStraight", -2.0f, 5.0f);
    G* b = scene.Tube("ZBWiiTubeCurved", 0.0f, 5.0f);
    G* c = scene.Tube("ZBWiiTubeStraight", 2.0f, 5.0f);
    ASSERT_TRUE(a && b && c);
    T::Join(a, 2, b, 1);
    T::Join(b, 2, c, 1);
    // Counts the brackets at the joint between end 2 of the first tube and end 1 of the second,
    // whichever side shows them.
    auto brackets = [&](G* one, G* other) {
        return one->IsBracketVisible(one->GetTubeSlot2()) + other->IsBracketVisible(other->GetTubeSlot1());
    };
    ASSERT_TRUE(Static(a) && Static(b) && Static(c));
    ASSERT_EQ(brackets(a, b), 1);
    ASSERT_EQ(brackets(b, c), 1);
    scene.Start();
    scene.Step();
    // Destroyed in the middle of a run, with a step on each side. The pointer is still used after
    // that, because the run's end brings the same object back.
    b->Destroy(0);
    scene.Step();
    EXPECT_EQ(brackets(a, b), 0);
    scene.Stop();
    // Asked of both neighbours, since each keeps its own side of the joint and both must name the
    // returned tube.
    EXPECT_EQ(a->GetConnectSlotPart(a->GetTubeSlot2()), b);
    EXPECT_EQ(c->GetConnectSlotPart(c->GetTubeSlot1()), b);
    EXPECT_EQ(brackets(a, b), 1);
    EXPECT_EQ(brackets(b, c), 1);
}

// The middle tube holds the only mount, so losing it must both free the slots and let the
// neighbours come loose.
TEST(GlassTubeTest, HidingOrDestroyingAJoinedTubeFreesBothSides) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "hidden");
        TubeWorld w;
        G* a = Tube(w, T::STRAIGHT, "A", -2.0f);
        G* b = Tube(w, T::CURVED, "B", 0.0f);
        G* c = Tube(w, T::STRAIGHT, "C", 2.0f);
        ASSERT_TRUE(a && b && c);
        Set(a, "Mount", 0);
        Set(c, "Mount", 0);
        T::Join(a, 2, b, 1);
        T::Join(b, 2, c, 1);
        // Shows that the mount had reached both neighbours; without this the loose state at the
        // end would prove nothing.
        ASSERT_TRUE(Static(a) && Static(c));
        if (destroy) {
            // The slots of the destroyed tube are read below, so it needs a reference of its own
            // until the Release at the end.
            b->AddRef();
            w.level->DestroyEntity(b, 1);
        } else {
            b->Show(0);
        }
        // The middle tube is checked as well: it has to let go of its neighbours just as they let
        // go of it.
        for (G* t : {a, b, c}) {
            for (int s = 0; s < 2; s++) {
                EXPECT_EQ(t->GetConnectSlotState(s), ZBWiiPart::SLOT_FREE) << static_cast<const char*>(t->GetName()) << s;
                EXPECT_EQ(t->GetConnectSlotPart(s), nullptr);
            }
        }
        // The neighbours are on their own again: loose.
        EXPECT_FALSE(Static(a));
        EXPECT_FALSE(Static(c));
        if (destroy) b->Release();
    }
}

TEST(GlassTubeTest, OnTheDeviceAMountedTubeCarriesABallAlongTheFlowAndHoldsItWithout) {
    // The same drop three times. The mount decides whether the tube can hold the ball, and the
    // flow decides whether the ball stays where it landed.
    const struct {
        const char* what;
        const char* tube;
        int mount;
        bool flow;
    } kCases[] = {
        {"a mounted straight tube with its flow", "ZBWiiTubeStraight", 1, true},
        {"a mounted straight tube without flow", "ZBWiiTubeStraight", 1, false},
        {"a loose straight tube", "ZBWiiTubeStraight", 0, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TubeScene scene;
        scene.Box();
        G* tube = scene.Tube(c.tube, 0.0f, 3.0f);
        ASSERT_NE(tube, nullptr);
        // The air's particles come from the built disc's "Wind".
        ASSERT_NE(tube->GetParticleSystem(), nullptr);
        EXPECT_NE(tube->GetBlowEmitter(), nullptr);
        EXPECT_NE(tube->GetSuckEmitter(), nullptr);
        // Set before the run starts, so the tube is already fixed or free when physics begins.
        Set(tube, "Mount", c.mount);
        // The ball falls into the tube from above.
        ZBWiiPart* ball = scene.LooseBall(FVector2(-0.4f, 4.2f), 0.2f);
        scene.Start();
        if (c.flow) {
            // The flow is written into the tube's value by hand, with no source of air in the
            // scene. In at end 1 and out at end 2 means along +x for this tube.
            ZBWiiTubeValue* value = tube->GetTubeValue();
            value->InflowEnd = tube->GetTubeSlot1();
            value->OutflowEnd = tube->GetTubeSlot2();
            value->OpenOutflowEnd = tube->GetTubeSlot2();
            value->Flow = 1.0f;
        }
        float highest = ball->GetPosition().y;
        for (int i = 0; i < 120; i++) {
            scene.Step();
            highest = std::fmax(highest, ball->GetPosition().y);
        }
        // Read while the run is still on, because Stop puts the ball back where it started.
        const FVector3 at = ball->GetPosition();
        if (c.flow) {
            // Carried along +x and out of end 2.
            EXPECT_GT(at.x, 1.2f);
        } else if (c.mount) {
            // Through the glass onto the tube's floor (its top at 2.7).
            EXPECT_NEAR(at.y, 2.9f, 0.05f);
            // The ball has a radius of 0.2, so on a floor at 2.7 its centre rests at 2.9. Without
            // flow it should also have stayed near the x it fell from.
            EXPECT_NEAR(at.x, -0.4f, 0.2f);
        } else {
            // A loose tube lies on the floor; the ball passes its glass.
            EXPECT_NEAR(tube->GetPosition().y, 0.4f, 0.05f);
            // With a radius of 0.2 the ball can only be this low if it lies on the scene's floor,
            // beneath the height of the tube's centre, and not on the glass.
            EXPECT_LT(at.y, 0.3f);
        }
        scene.Stop();
        // Stop returns the ball to its starting height in every case.
        EXPECT_NEAR(ball->GetPosition().y, 4.2f, 1e-4f);
    }
}

}  // namespace zbwiitubestraighttest

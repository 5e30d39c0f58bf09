// The connection highlighters: the seven classes' settings and models, one
// marker per (part, slot) with each player once, where markers stand, the
// colour cycle and pulse, removal and clearing by player, the players'
// colours, the sheet and fuse markers fading by the pointers, markers
// added before the model arrived, Exit, the level info's highlighters and
// the renderer query's answers for them.
#include "game/parts/zbwiihighlighter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/math/vector3.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigamequeries.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiihighlighterbelt.h"
#include "game/parts/zbwiihighlightercable.h"
#include "game/parts/zbwiihighlighterfuze.h"
#include "game/parts/zbwiihighlighterinfo.h"
#include "game/parts/zbwiihighlighterlogic.h"
#include "game/parts/zbwiihighlighterrope.h"
#include "game/parts/zbwiihighlightersheet.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/highlighterdouble.h"
#include "support/game/partdouble.h"
#include "support/game/userdouble.h"
#include "support/modules/testdevices.h"

namespace zbwiihighlightertest {

// The components stand for red, green, blue and alpha, the order in which ExpectColor pairs x, y,
// z, w with r, g, b, a. Blue and red share no colour channel, so the weight of each in a blend can
// be read straight from the result.
const FVector4 kBlue(0, 0, 1, 1);
const FVector4 kRed(1, 0, 0, 1);
const FVector4 kWhite(1, 1, 1, 1);

FMatrix4 Translation(float x, float y, float z) {
    FMatrix4 m;
    m.Translation(x, y, z);
    return m;
}

// Compares cell by cell with a small tolerance, since the expected matrices are products worked
// out here in floats. The checks are non-fatal, so one failure still reports the remaining cells.
void ExpectMatrix(const FMatrix4& actual, const FMatrix4& expected, const std::string& what) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-5f) << what << " [" << r << c << "]";
    }
}

void ExpectColor(const FColorVec4& actual, const FVector4& expected, const std::string& what) {
    EXPECT_NEAR(actual.r, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.g, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.b, expected.z, 1e-5f) << what;
    EXPECT_NEAR(actual.a, expected.w, 1e-5f) << what;
}

class HighlighterTest : public ::testing::Test {
protected:
    // The world comes first because the marker storage is written into its harness's files. Both
    // must be ready before a test makes a highlighter, as several tests expect the model to be
    // there straight after Init.
    void SetUp() override {
        world = new PartWorld();
        WriteMarkerStorage(world->harness->files);
    }
    // The highlighters go before the world: a marker holds a reference to its part, which Exit
    // gives back. A test may already have called Exit on its highlighter, so Exit has to bear a
    // second call here.
    void TearDown() override {
        for (ZBWiiHighlighter* h : made) {
            h->Exit();
            h->Release();
        }
        made.clear();
        DetachUserData();
        delete world;
        world = nullptr;
    }
    // A highlighter of the class made as the level info makes one, with the game.
    template <typename T>
    T* Make() {
        // The new object's reference passes to the made list, and TearDown releases it. A test
        // that releases its highlighter itself must empty the list first.
        FObject* object = FObject::StaticConstructObject(T::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 1);
        EXPECT_NE(object, nullptr);
        T* highlighter = static_cast<T*>(object);
        highlighter->Init(world->game);
        made.push_back(highlighter);
        return highlighter;
    }
    // A crate with a "Rope" slot on its tag 0 (at (0.5, 0, 0)) and one without a tag.
    ZBWiiTestPart* Crate(const char* name, float x, float y) {
        // Slot 0 has a tag and slot 1 has none, which gives the two placements a marker can have.
        // The slots are called "Rope" even where the belt, cable or sheet highlighter is tested;
        // AddHighlighter takes the slot's index, and the markers appear there all the same.
        ZBWiiTestPart* part = world->Spawn(name, FVector2(x, y));
        part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 0, FName("Rope"), -1);
        part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
        return part;
    }
    // Player index's user with the game's record and its pointer's colour.
    ZBWiiUserData* Player(int index, const FVector4& color) {
        // Tests call this before adding markers, because a marker copies the player's colour when
        // the player is added to it.
        ZBWiiUserData* data = AttachUserData(world->game, index);
        EXPECT_NE(data, nullptr);
        if (data && data->GetMotionCursor()) data->GetMotionCursor()->SetColor(color);
        return data;
    }
    // Copies the marker's player list into a vector so that it can be compared whole. An index
    // without a marker gives an empty vector, as the loop tests the pointer before reading the
    // count.
    static std::vector<int> Players(const ZBWiiHighlighter* h, int index) {
        std::vector<int> players;
        const ZBWiiHighlighter::Highlighter* marker = h->GetMarker(index);
        for (int i = 0; marker && i < marker->Players.GetCount(); i++) players.push_back(marker->Players[i]);
        return players;
    }

    PartWorld* world = nullptr;
    // Holds one reference to each highlighter still to be exited and released by TearDown.
    std::vector<ZBWiiHighlighter*> made;
};

TEST_F(HighlighterTest, EachClassServesItsSlotNameWithItsReachBaseTransformAndModel) {
    FMatrix4 belt;
    belt.Scaling(1.3f, 1.3f, 1.3f);
    // Reaches are compared exactly, which works because a class's value and the literal here are
    // the same float. FLT_MAX is the largest finite float, so no finite distance goes beyond that
    // reach.
    const struct {
        FClass* cls;
        const char* name;
        float reach;
        FMatrix4 base;
    } cases[] = {
        {ZBWiiHighlighterRope::StaticGetClass(), "Rope", 4.0f, FMatrix4::IDENTITY},
        {ZBWiiHighlighterBelt::StaticGetClass(), "Belt", 5.0f, belt},
        {ZBWiiHighlighterCable::StaticGetClass(), "Cable", 5.4f, FMatrix4::IDENTITY},
        {ZBWiiHighlighterLogic::StaticGetClass(), "Logic", FLT_MAX, FMatrix4::IDENTITY},
        {ZBWiiHighlighterInfo::StaticGetClass(), "Info", FLT_MAX, FMatrix4::IDENTITY},
        {ZBWiiHighlighterSheet::StaticGetClass(), "Sheet", FLT_MAX, FMatrix4::IDENTITY},
        {ZBWiiHighlighterFuze::StaticGetClass(), "Fuze", FLT_MAX, FMatrix4::IDENTITY},
    };
    // The base is never made itself.
    EXPECT_FALSE(ZBWiiHighlighter::StaticGetClass()->IsConstructible());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.cls->IsConstructible());
        FObject* object = FObject::StaticConstructObject(c.cls, nullptr, FName::NONE, FName::NONE, 1);
        ASSERT_NE(object, nullptr);
        ZBWiiHighlighter* h = static_cast<ZBWiiHighlighter*>(object);
        // Listed before Init and the checks, so that TearDown still cleans up if a fatal check
        // ends the test early.
        made.push_back(h);
        EXPECT_EQ(h->Init(world->game), 1);
        EXPECT_EQ(h->GetGame(), world->game);
        EXPECT_EQ(h->GetSystemName(), FName(c.name));
        EXPECT_EQ(h->GetReach(), c.reach);
        ExpectMatrix(h->GetBaseTransform(), c.base, c.name);
        EXPECT_EQ(h->GetHighlighterCount(), 0);
        ASSERT_NE(h->GetHighlighterModel(), nullptr);
        // Both sides are made std::string so that the characters are compared, not pointers. The
        // model's name is the slot name plus a fixed ending: "Rope" gives "RopeHighlighterModel".
        EXPECT_EQ(std::string(static_cast<const char*>(h->GetHighlighterModel()->GetName())),
                  std::string(c.name) + "HighlighterModel");
    }
}

TEST_F(HighlighterTest, OneMarkerPerPartAndSlotListsEachPlayerOnce) {
    ZBWiiHighlighterRope* h = Make<ZBWiiHighlighterRope>();
    ZBWiiTestPart* a = Crate("A", 0, 0);
    ZBWiiTestPart* b = Crate("B", 3, 0);
    // Five calls make three markers. The first makes (A, 0) for player 0, the second repeats it
    // and changes nothing, the third adds player 2 to the same marker, and the last two make (A,
    // 1) and (B, 0).
    h->AddHighlighter(a, 0, 0);
    h->AddHighlighter(a, 0, 0);
    h->AddHighlighter(a, 0, 2);
    h->AddHighlighter(a, 1, 0);
    h->AddHighlighter(b, 0, -1);
    // Nothing for a null part or a negative slot.
    h->AddHighlighter(nullptr, 0, 0);
    h->AddHighlighter(b, -1, 0);

    ASSERT_EQ(h->GetHighlighterCount(), 3);
    // Markers keep the order in which they were added, and the search answers with that position,
    // or -1 when the pair has no marker.
    EXPECT_EQ(h->FindHighlighter(a, 0), 0);
    EXPECT_EQ(h->FindHighlighter(a, 1), 1);
    EXPECT_EQ(h->FindHighlighter(b, 0), 2);
    EXPECT_EQ(h->FindHighlighter(b, 1), -1);
    EXPECT_EQ(h->FindHighlighter(nullptr, 0), -1);
    EXPECT_EQ(Players(h, 0), (std::vector<int>{0, 2}));
    // Colours run parallel to players, so the repeated player 0 must not have left a third colour
    // behind.
    EXPECT_EQ(h->GetMarker(0)->Colors.GetCount(), 2);
    EXPECT_EQ(Players(h, 1), (std::vector<int>{0}));
    // Player -1 is stored in the list like any other number, and is not spread out into players 0
    // to 3.
    EXPECT_EQ(Players(h, 2), (std::vector<int>{-1}));
    EXPECT_EQ(h->GetHighlighterPart(0), a);
    EXPECT_EQ(h->GetHighlighterPart(2), b);
    for (int i = 0; i < 3; i++) EXPECT_NE(h->GetHighlighterModelInstance(i), nullptr);

    // Indices outside the list: null and the identity, nothing removed.
    for (int index : {-1, 3, INT_MAX, INT_MIN}) {
        // With three markers, 3 is the first index past the end. The two extreme integers check
        // that the range test itself does not overflow or let a negative index through.
        EXPECT_EQ(h->GetHighlighterPart(index), nullptr);
        EXPECT_EQ(h->GetHighlighterModelInstance(index), nullptr);
        EXPECT_EQ(h->GetMarker(index), nullptr);
        ExpectMatrix(h->GetHighlighterTransform(index), FMatrix4::IDENTITY, "outside");
        h->RemoveHighlighter(index);
    }
    EXPECT_EQ(h->GetHighlighterCount(), 3);
    // By index, whatever its players; the later markers move down.
    h->RemoveHighlighter(0);
    // Marker 0 went although players 0 and 2 were both on it. (A, 1) moves from 1 to 0 and (B, 0)
    // from 2 to 1, so an index kept from before a removal no longer names the same marker.
    ASSERT_EQ(h->GetHighlighterCount(), 2);
    EXPECT_EQ(h->FindHighlighter(a, 1), 0);
    EXPECT_EQ(h->FindHighlighter(b, 0), 1);
}

TEST_F(HighlighterTest, NewMarkerStandsUpOnItsTagOrSitsOnThePartWithTheModelsShader) {
    ZBWiiHighlighterRope* h = Make<ZBWiiHighlighterRope>();
    ZBWiiTestPart* a = Crate("A", 2, 3);
    h->AddHighlighter(a, 0, 0);
    h->AddHighlighter(a, 1, 0);
    FMatrix4 turn;
    // A quarter turn backwards about X, in radians. It stands leftmost in the product, so it turns
    // the marker in its own space before the tag's offset and the part's transform apply: the
    // crate at (2, 3) has its marker at (2.5, 3, 0).
    turn.RotationX(-1.5707964f);
    ExpectMatrix(h->GetHighlighterTransform(0), turn * Translation(0.5f, 0, 0) * a->GetTransform(), "tag");
    // Without a tag the marker takes the part's transform alone, and the quarter turn is left out
    // as well.
    ExpectMatrix(h->GetHighlighterTransform(1), a->GetTransform(), "no tag");

    const ZBWiiHighlighter::Highlighter* marker = h->GetMarker(0);
    ASSERT_NE(marker->ModelInstance, nullptr);
    EXPECT_EQ(marker->ModelInstance->GetModel(), h->GetHighlighterModel());
    ASSERT_EQ(marker->ModelInstance->GetPartCount(0), 1);
    // The marker's shader instance must be the very one its model instance draws with. Otherwise
    // the colours a tick writes into it would never show.
    EXPECT_EQ(marker->ModelInstance->GetPart(0, 0)->GetShaderInstance(), marker->ShaderInstance);
    ASSERT_NE(marker->ShaderInstance, nullptr);
    ExpectColor(marker->ShaderInstance->AmbientColor, kMarkerShaderColor, "from the model's shader");
    // The cycle starts on the first player in the list at phase zero, the same state to which
    // removing a player returns it.
    EXPECT_EQ(marker->ColorIndex, 0);
    EXPECT_EQ(marker->ColorPhase, 0.0f);
}

TEST_F(HighlighterTest, TickPutsMarkersOnTheirTagsBehindTheBaseTransform) {
    // The class name matters here: an untagged marker on a part of a class with this name is
    // expected 0.2 lower than on other parts.
    NamedPartClass robot("ZBWiiRobot");
    ZBWiiHighlighterBelt* h = Make<ZBWiiHighlighterBelt>();
    ZBWiiTestPart* a = Crate("A", 2, 3);
    ZBWiiTestPart* r = robot.Spawn(world, "Robot", FVector2(-4, 1));
    r->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Belt"), -1);
    h->AddHighlighter(a, 0, 0);
    h->AddHighlighter(a, 1, 0);
    h->AddHighlighter(r, 0, 0);
    // The part moves before the tick: its transform is brought up to date.
    a->SetPosition(FVector3(1, 1, 0));
    // A step of zero seconds still places the markers while leaving the colour cycle where it is,
    // so placement can be checked alone.
    h->Tick(0.0f);

    FMatrix4 scale;
    scale.Scaling(1.3f, 1.3f, 1.3f);
    const FMatrix4 world_a = Translation(1, 1, 0);
    // The base scale is leftmost, so it enlarges the marker about its own origin and leaves the
    // tag's offset at 0.5, not 0.65. The quarter turn of a new marker is gone: a tick replaces the
    // transform instead of adding to it.
    ExpectMatrix(h->GetHighlighterTransform(0), scale * Translation(0.5f, 0, 0) * world_a, "tag");
    ExpectMatrix(h->GetHighlighterTransform(1), scale * world_a, "no tag");
    // The drop sits between the scale and the part's transform, so it is not scaled: the robot at
    // (-4, 1) has its marker at height 0.8.
    ExpectMatrix(h->GetHighlighterTransform(2), scale * Translation(0, -0.2f, 0) * Translation(-4, 1, 0), "robot");
    // The local robot class ends with this body, before TearDown runs. So the highlighter lets go
    // of the robot and the level is emptied while the class still exists; clearing the list keeps
    // TearDown from releasing the highlighter a second time.
    h->Exit();
    made.clear();
    h->Release();
    world->level->Empty();
}

TEST_F(HighlighterTest, SharedMarkerBlendsFromPlayerToPlayerWhileItsAlphaPulses) {
    Player(0, kBlue);
    Player(1, kRed);
    ZBWiiHighlighterCable* h = Make<ZBWiiHighlighterCable>();
    ZBWiiTestPart* a = Crate("A", 0, 0);
    // Marker 0 has player 0 alone and marker 1 has both players, so the same ticks show a steady
    // colour next to a blended one.
    h->AddHighlighter(a, 0, 0);
    h->AddHighlighter(a, 1, 0);
    h->AddHighlighter(a, 1, 1);
    // Alpha is 0.775 at either end of a phase and dips to 0.4 in the middle. The ends match, so
    // alpha does not jump when the cycle passes to the next player.
    const auto pulse = [](float phase) { return 0.75f * std::fabs(phase - 0.5f) + 0.4f; };
    const auto mix = [](const FVector4& a, const FVector4& b, float t, float alpha) {
        return FVector4(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), alpha);
    };
    // Seconds ticked so far, and the shared marker's index and phase after them.
    const struct {
        // Each dt is the length of that one tick, and the phase gains half of it. From 0.75 a tick
        // of 1.0 gives 1.25, which becomes index 1 at 0.25. A phase of exactly 1.0 stays on its
        // index; the next 0.1 makes 1.05, which wraps to index 0 at 0.05.
        float dt;
        int index;
        float phase;
    } steps[] = {{0.5f, 0, 0.25f}, {1.0f, 0, 0.75f}, {1.0f, 1, 0.25f}, {1.5f, 1, 1.0f}, {0.1f, 0, 0.05f}};
    for (const auto& step : steps) {
        h->Tick(step.dt);
        const std::string what = "phase " + std::to_string(step.phase);
        const ZBWiiHighlighter::Highlighter* shared = h->GetMarker(1);
        EXPECT_EQ(shared->ColorIndex, step.index) << what;
        EXPECT_NEAR(shared->ColorPhase, step.phase, 1e-5f) << what;
        // The last player blends back into the first. At index 1 and phase 1.0 the marker is fully
        // blue, which is also where index 0 begins, so the wrap causes no step in colour.
        const FVector4& from = step.index == 0 ? kBlue : kRed;
        const FVector4& to = step.index == 0 ? kRed : kBlue;
        const FVector4 expected = mix(from, to, step.phase, pulse(step.phase));
        ExpectColor(h->GetMarker(1)->ShaderInstance->AmbientColor, expected, what);
        ExpectColor(h->GetMarker(1)->ShaderInstance->DiffuseColor, expected, what);
        // One player: its colour throughout, pulsing.
        ExpectColor(h->GetMarker(0)->ShaderInstance->AmbientColor,
                    FVector4(0, 0, 1, pulse(h->GetMarker(0)->ColorPhase)), what + " alone");
    }
    // At a quarter: three quarters blue, one quarter red, alpha times 0.5875.
    EXPECT_NEAR(pulse(0.25f), 0.5875f, 1e-6f);
    // A step that is no number moves nothing.
    const float phase = h->GetMarker(1)->ColorPhase;
    h->Tick(NAN);
    // Had the NaN entered the phase this would fail, since NaN equals nothing, itself included. It
    // would also have stayed there through all later additions.
    EXPECT_EQ(h->GetMarker(1)->ColorPhase, phase);
}

TEST_F(HighlighterTest, RemovingAPlayerRestartsTheCycleAndTheLastPlayerTakesTheMarker) {
    Player(0, kBlue);
    Player(1, kRed);
    ZBWiiHighlighterLogic* h = Make<ZBWiiHighlighterLogic>();
    ZBWiiTestPart* a = Crate("A", 0, 0);
    const int refs = a->GetRefCount();
    h->AddHighlighter(a, 0, 0);
    h->AddHighlighter(a, 0, 1);
    // The marker holds one reference to the part however many players share it.
    EXPECT_EQ(a->GetRefCount(), refs + 1);
    h->Tick(1.0f);
    ASSERT_EQ(h->GetMarker(0)->ColorPhase, 0.5f);

    h->RemoveHighlighter(a, 0, 3);  // not listed: nothing
    h->RemoveHighlighter(a, 1, 0);  // no such marker: nothing
    // Neither call found anything to remove, so the cycle must not have restarted.
    EXPECT_EQ(h->GetMarker(0)->ColorPhase, 0.5f);
    h->RemoveHighlighter(a, 0, 0);
    ASSERT_EQ(h->GetHighlighterCount(), 1);
    EXPECT_EQ(Players(h, 0), (std::vector<int>{1}));
    // The index goes back to 0 because the list got shorter: an index kept from the longer list
    // could point past its end.
    EXPECT_EQ(h->GetMarker(0)->ColorIndex, 0);
    EXPECT_EQ(h->GetMarker(0)->ColorPhase, 0.0f);
    h->Tick(0.0f);
    // Player 1's colour moved down together with its entry in the player list. At phase zero the
    // pulse gives 0.75 * 0.5 + 0.4 = 0.775.
    ExpectColor(h->GetMarker(0)->ShaderInstance->AmbientColor, FVector4(1, 0, 0, 0.775f), "red alone");
    // Taking the last player off removes the marker too, and with it the reference to the part.
    h->RemoveHighlighter(a, 0, 1);
    EXPECT_EQ(h->GetHighlighterCount(), 0);
    EXPECT_EQ(a->GetRefCount(), refs);
}

TEST_F(HighlighterTest, ClearingEveryPlayersMarkersLeavesThoseOfPlayersZeroToThree) {
    ZBWiiHighlighterSheet* h = Make<ZBWiiHighlighterSheet>();
    ZBWiiTestPart* a = Crate("A", 0, 0);
    ZBWiiTestPart* b = Crate("B", 3, 0);
    // The lists before clearing are (A, 0): -1, (A, 1): 2, (B, 0): -1 and 1, (B, 1): -1. Clearing
    // -1 empties the first and last, which go, while (B, 0) survives with player 1.
    h->AddHighlighter(a, 0, -1);
    h->AddHighlighter(a, 1, 2);
    h->AddHighlighter(b, 0, -1);
    h->AddHighlighter(b, 0, 1);
    h->AddHighlighter(b, 1, -1);
    h->ClearHighlighter(-1);
    ASSERT_EQ(h->GetHighlighterCount(), 2);
    EXPECT_EQ(h->FindHighlighter(a, 1), 0);
    EXPECT_EQ(h->FindHighlighter(b, 0), 1);
    EXPECT_EQ(Players(h, 1), (std::vector<int>{1}));
    h->ClearHighlighter(2);
    h->ClearHighlighter(1);
    EXPECT_EQ(h->GetHighlighterCount(), 0);
}

TEST_F(HighlighterTest, PlayerColourIsItsPointersAndWhiteOutsideZeroToThree) {
    const FVector4 green(0, 1, 0, 1);
    Player(0, kBlue);
    Player(2, green);
    // Kept so that the pointer's colour can be changed further down, after a marker has copied it.
    ZBWiiUserData* third = Player(3, kRed);
    const struct {
        int player;
        FVector4 color;
    } cases[] = {{0, kBlue}, {1, kWhite}, {2, green}, {3, kRed}, {-1, kWhite}, {4, kWhite}, {INT_MIN, kWhite},
                 {INT_MAX, kWhite}};
    for (const auto& c : cases) {
        const FVector4 color = ZBWiiHighlighter::StaticGetUserColor(c.player);
        EXPECT_EQ(color.x, c.color.x) << c.player;
        EXPECT_EQ(color.y, c.color.y) << c.player;
        EXPECT_EQ(color.z, c.color.z) << c.player;
        EXPECT_EQ(color.w, c.color.w) << c.player;
    }
    // The new marker takes the colour the player has when it is added.
    ZBWiiHighlighterInfo* h = Make<ZBWiiHighlighterInfo>();
    h->AddHighlighter(Crate("A", 0, 0), 0, 3);
    third->GetMotionCursor()->SetColor(green);
    // Red has 1 in this channel and green has 0, so the marker still carries the colour copied
    // when it was added. A later change of the pointer's colour does not reach existing markers.
    EXPECT_EQ(h->GetMarker(0)->Colors[0].x, 1.0f);
}

TEST_F(HighlighterTest, SheetMarkersFadeInNearAnIdlePointerAndOutWhenTheSheetIsInUse) {
    ZBWiiUserData* player = Player(0, kBlue);
    FUser* user = FtGetUserManager()->FindUser(0);
    ASSERT_NE(user, nullptr);
    user->SetUserState(FUser::STATE_REMOTE);
    player->GetMotionCursor()->SetPosition(FVector2(320, 240));
    ZBWiiHighlighterSheet* h = Make<ZBWiiHighlighterSheet>();
    // Without a mode the game has no pointer ray: the pointer meets the
    // plane at (0, 0), so the sheet at the origin is near it and the other is not.
    ZBWiiTestPart* near = Crate("Near", 0, 0);
    ZBWiiTestPart* far = Crate("Far", 5, 5);
    // Sheet markers are added for player -1. Their fading depends on where the pointers are, not
    // on the players listed.
    h->AddHighlighter(near, 0, -1);
    h->AddHighlighter(far, 1, -1);
    const auto alpha = [&](int i) { return h->GetMarker(i)->ShaderInstance->AmbientColor.a; };

    h->Tick(0.25f);  // the user is not signed in beyond its remote: nobody points
    // The fade moves by one per second. A new marker starts fully shown, so a quarter of a second
    // takes it from 1 to 0.75, and the full second after that stops at 0 instead of going below.
    EXPECT_FLOAT_EQ(alpha(0), 0.75f);
    ExpectMatrix(h->GetHighlighterTransform(0), Translation(0.5f, 0, 0) * near->GetTransform(), "full tag matrix");
    ExpectMatrix(h->GetHighlighterTransform(1), far->GetTransform(), "no tag");
    h->Tick(1.0f);
    EXPECT_EQ(alpha(0), 0.0f);

    user->SetUserState(3);
    // From here the user's pointer counts. The near sheet rises from 0 to 0.5, and the next 0.75
    // seconds stop at 1; the far one stays at 0.
    h->Tick(0.5f);
    EXPECT_FLOAT_EQ(alpha(0), 0.5f);
    EXPECT_EQ(alpha(1), 0.0f);
    h->Tick(0.75f);
    EXPECT_EQ(alpha(0), 1.0f);
    // The colour stays the model's; both registers carry it.
    const FVector4 shown(kMarkerShaderColor.x, kMarkerShaderColor.y, kMarkerShaderColor.z, 1.0f);
    ExpectColor(h->GetMarker(0)->ShaderInstance->AmbientColor, shown, "ambient");
    ExpectColor(h->GetMarker(0)->ShaderInstance->DiffuseColor, shown, "diffuse");

    near->RaisePartFlags(ZBWiiPart::PART_IN_USE);
    h->Tick(0.25f);
    EXPECT_FLOAT_EQ(alpha(0), 0.75f);
    // Each cause of fading is undone before the next is tried, so every further drop of 0.25 comes
    // from a single condition: first the part in use, then the carried part, then the pointer
    // without a position.
    near->ClearPartFlags(ZBWiiPart::PART_IN_USE);
    // A player carrying a part, or a pointer without a position, shows nothing.
    player->SetPartCurrent(far, -1);
    h->Tick(0.25f);
    EXPECT_FLOAT_EQ(alpha(0), 0.5f);
    player->SetPartCurrent(nullptr, -1);
    player->GetMotionCursor()->SetPosition(FVector2(-1, -1));
    h->Tick(0.25f);
    EXPECT_FLOAT_EQ(alpha(0), 0.25f);
    user->SetUserState(FUser::STATE_NO_REMOTE);
}

TEST_F(HighlighterTest, MarkersAddedBeforeTheModelArrivedGetTheirInstancesAtTheNextTick) {
    // Has to exist before the highlighter is made, so that the model load started by Init is held
    // back instead of finishing at once.
    HeldJobs loader;
    ZBWiiHighlighterFuze* h = Make<ZBWiiHighlighterFuze>();
    ASSERT_EQ(loader->held.size(), 1u);
    ZBWiiTestPart* a = Crate("A", 0, 0);
    h->AddHighlighter(a, 0, -1);
    h->AddHighlighter(a, 1, -1);
    EXPECT_EQ(h->GetHighlighterModel(), nullptr);
    EXPECT_EQ(h->GetHighlighterModelInstance(0), nullptr);
    // The shown count covers just the markers that have an instance. GetShownIndex turns a
    // position among those into an index in the full list, or -1 when there is none.
    EXPECT_EQ(h->GetShownCount(), 0);
    EXPECT_EQ(h->GetShownIndex(0), -1);
    h->Tick(0.1f);  // before the model: the records stay, still without instances
    EXPECT_EQ(h->GetHighlighterCount(), 2);
    EXPECT_EQ(h->GetShownCount(), 0);

    EXPECT_EQ(loader->RunHeld(), 1);
    ASSERT_NE(h->GetHighlighterModel(), nullptr);
    // The model's arrival alone makes no instances; the next tick does it for the markers already
    // waiting.
    EXPECT_EQ(h->GetShownCount(), 0);
    h->Tick(0.1f);
    EXPECT_EQ(h->GetShownCount(), 2);
    EXPECT_NE(h->GetHighlighterModelInstance(0), nullptr);
    EXPECT_NE(h->GetMarker(1)->ShaderInstance, nullptr);
    // A marker added now has its instances at once.
    h->AddHighlighter(a, 2, -1);
    EXPECT_EQ(h->GetShownCount(), 3);
}

TEST_F(HighlighterTest, WithoutItsModelAHighlighterKeepsItsMarkersAndShowsNone) {
    // The harness's own "PartsCommon" is empty.
    world->harness->AddPreloadStorages();
    // Loaded before the highlighter is made, because Init is where the model is looked up and the
    // warning logged.
    FStorage::StaticLoadStorage(L"Parts/partscommon.ovs", 1, 0);
    ZBWiiHighlighterRope* h = Make<ZBWiiHighlighterRope>();
    EXPECT_EQ(h->GetHighlighterModel(), nullptr);
    EXPECT_EQ(world->harness->log.Count(FTextDevice::FORMAT_WARNING,
                                        L"no marker model \"RopeHighlighterModel\" in \"PartsCommon\""),
              1);
    ZBWiiTestPart* a = Crate("A", 0, 0);
    h->AddHighlighter(a, 0, 0);
    h->Tick(0.5f);
    EXPECT_EQ(h->GetHighlighterCount(), 1);
    EXPECT_EQ(h->GetShownCount(), 0);
    EXPECT_EQ(h->GetHighlighterModelInstance(0), nullptr);
    // A marker that never had an instance must also be removable, without the shown count going
    // below zero.
    h->RemoveHighlighter(a, 0, 0);
    EXPECT_EQ(h->GetShownCount(), 0);
}

TEST_F(HighlighterTest, ExitLetsGoOfTheMarkersTheirPartsTheModelAndTheGame) {
    ZBWiiHighlighterRope* h = Make<ZBWiiHighlighterRope>();
    ZBWiiTestPart* a = Crate("A", 0, 0);
    const int refs = a->GetRefCount();
    h->AddHighlighter(a, 0, 0);
    h->AddHighlighter(a, 1, -1);
    // The highlighter itself stays alive through the reference in the made list, so its getters
    // can still be asked afterwards. Giving back the markers' references brings the part's count
    // to what it was before the first add.
    h->Exit();
    EXPECT_EQ(h->GetHighlighterCount(), 0);
    EXPECT_EQ(h->GetHighlighterModel(), nullptr);
    EXPECT_EQ(h->GetGame(), nullptr);
    EXPECT_EQ(a->GetRefCount(), refs);
}

// The level info's highlighters, as the game's renderer sees them.
TEST_F(HighlighterTest, TheLevelInfoHoldsOneOfEachTicksThemWhileEditingAndTheQueryAnswersForThem) {
    FEntity* entity = world->level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName("Info"), nullptr,
                                                FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
    ASSERT_NE(entity, nullptr);
    VURorAvuveDezi* info = static_cast<VURorAvuveDezi*>(entity);
    std::vector<std::string> names;
    ZBWiiHighlighter* rope = nullptr;
    for (int i = 0; i < info->GetHighlighterCount(); i++) {
        ZBWiiHighlighter* h = info->GetHighlighter(i);
        names.push_back(static_cast<const char*>(h->GetSystemName()));
        EXPECT_EQ(h->GetGame(), world->game);
        EXPECT_NE(h->GetHighlighterModel(), nullptr);
        // Found by its slot name, since the order in which the level info holds its highlighters
        // is not something to rely on. The names are sorted before comparing for the same reason.
        if (h->GetSystemName() == FName("Rope")) rope = h;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Belt", "Cable", "Fuze", "Info", "Logic", "Rope", "Sheet"}));
    ASSERT_NE(rope, nullptr);

    ZBWiiTestPart* a = Crate("A", 0, 0);
    rope->AddHighlighter(a, 0, 0);
    rope->AddHighlighter(a, 1, 0);
    world->level->Tick(0.5f, nullptr, 0);
    ExpectMatrix(rope->GetHighlighterTransform(0), Translation(0.5f, 0, 0) * a->GetTransform(), "ticked");
    const float phase = rope->GetMarker(0)->ColorPhase;
    // Half a second gives a phase of 0.25, so the highlighter was ticked exactly once; a second
    // tick in the same frame would make it 0.5.
    EXPECT_EQ(phase, 0.25f);

    const ZBWiiGameQueries& query = ZBWiiGameQueries::StaticGet();
    const int32_t count = query.GetHighlighterCount(info);
    ASSERT_EQ(count, info->GetHighlighterCount());
    for (int32_t i = 0; i < count; i++) {
        ZBWiiHighlighter* h = info->GetHighlighter(i);
        EXPECT_EQ(query.GetHighlighterModel(info, i), h->GetHighlighterModel());
        EXPECT_EQ(query.GetHighlightCount(info, i), h == rope ? 2 : 0);
    }
    // The query addresses a highlighter by its position in the level info, so the rope's position
    // is looked up before its markers can be asked for.
    int32_t ropeIndex = -1;
    for (int32_t i = 0; i < count; i++) {
        if (info->GetHighlighter(i) == rope) ropeIndex = i;
    }
    for (int32_t k = 0; k < 2; k++) {
        ExpectMatrix(query.GetHighlightTransform(info, ropeIndex, k), rope->GetHighlighterTransform(k), "query");
        EXPECT_EQ(query.GetHighlightInstance(info, ropeIndex, k), rope->GetHighlighterModelInstance(k));
    }
    // Anything but a level info, and indices outside the lists, answer nothing.
    EXPECT_EQ(query.GetHighlighterCount(a), 0);
    EXPECT_EQ(query.GetHighlighterCount(nullptr), 0);
    EXPECT_EQ(query.GetHighlighterModel(info, count), nullptr);
    EXPECT_EQ(query.GetHighlightCount(info, -1), 0);
    // The rope has two markers, so 2 is the first index past its list.
    EXPECT_EQ(query.GetHighlightInstance(info, ropeIndex, 2), nullptr);
    ExpectMatrix(query.GetHighlightTransform(info, ropeIndex, -1), FMatrix4::IDENTITY, "outside");

    // While the level runs the markers stay where they were.
    a->SetPosition(FVector3(4, 0, 0));
    world->level->EnableEditor(0);
    world->level->Start();
    world->level->Tick(0.5f, nullptr, 0);
    // A tick would have taken the phase from 0.25 to 0.5, so an unchanged phase shows that the
    // highlighter was not ticked while the level ran.
    EXPECT_EQ(rope->GetMarker(0)->ColorPhase, phase);
    world->level->Stop();
}

// The game renderer, asking the game's queries, draws each marker that has
// its instance, where the highlighter puts it and in its colours, and
// passes over a marker whose instance could not be made until a tick makes it.
TEST_F(HighlighterTest, TheGameRendererDrawsEveryMarkerThatHasItsInstance) {
    FTestGraphicsDevice* graphics = new (nullptr, FName("Device"), FName::NONE, 0) FTestGraphicsDevice();
    ZBWiiRenderer* renderer = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiRenderer();
    renderer->Init(world->game);
    renderer->GetScene().m_pGraphicsDevice = graphics;
    renderer->GetScene().m_ViewMatrix = FMatrix4::IDENTITY;
    FEntity* entity = world->level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName("Info"), nullptr,
                                                FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
    ASSERT_NE(entity, nullptr);
    VURorAvuveDezi* info = static_cast<VURorAvuveDezi*>(entity);
    ZBWiiHighlighter* rope = nullptr;
    for (int i = 0; i < info->GetHighlighterCount(); i++) {
        if (info->GetHighlighter(i)->GetSystemName() == FName("Rope")) rope = info->GetHighlighter(i);
    }
    ASSERT_NE(rope, nullptr);
    ZBWiiTestPart* a = Crate("A", 2, 0);
    a->AddConnectSlot(ZBWiiPart::SLOT_PLUG, 1, FName("Rope"), -1);
    rope->AddHighlighter(a, 0, -1);
    // Makes creating a model instance fail while the second marker is added; the size 0 below ends
    // that. The marker is recorded all the same, which leaves a gap in the middle of the shown
    // ones.
    world->harness->FailObjectOfSize(sizeof(FSimpleModelInstance));
    rope->AddHighlighter(a, 1, -1);
    world->harness->FailObjectOfSize(0);
    rope->AddHighlighter(a, 2, -1);
    ASSERT_EQ(rope->GetHighlighterCount(), 3);
    ASSERT_EQ(rope->GetShownCount(), 2);
    // Markers 0 and 2 have instances, so the second shown one is marker 2. Using the shown
    // position directly as a list index would pick marker 1, which has nothing to draw.
    EXPECT_EQ(rope->GetShownIndex(1), 2);

    // The drawn markers in list order, each as the highlighter has it.
    const auto expectDrawn = [&](const std::vector<int>& markers) {
        renderer->DrawEntity(&renderer->GetScene(), info);
        const ZBWiiRenderer::Array& drawn = renderer->GetScene().Highlighters;
        ASSERT_EQ(drawn.Count, markers.size());
        for (uint32_t k = 0; k < drawn.Count; k++) {
            const ZBWiiHighlighter::Highlighter* marker = rope->GetMarker(markers[k]);
            ExpectMatrix(drawn.Data[k].WorldMatrix, marker->Transform, "drawn");
            EXPECT_EQ(drawn.Data[k].ShaderInstance, marker->ShaderInstance);
            // The mesh belongs to the model and is the same for all the rope's markers; the matrix
            // and the shader instance are each marker's own.
            EXPECT_EQ(drawn.Data[k].MeshResource, rope->GetHighlighterModel()->GetPart(0, 0)->GetMesh());
        }
        // Closes the draw so that the next one starts with an empty array: the second call expects
        // three entries, not three on top of the earlier two.
        renderer->Finish();
    };
    expectDrawn({0, 2});
    rope->Tick(0.0f);  // makes the missing instance
    expectDrawn({0, 1, 2});
    // Not while the level runs.
    world->level->EnableEditor(0);
    renderer->DrawEntity(&renderer->GetScene(), info);
    EXPECT_EQ(renderer->GetScene().Highlighters.Count, 0u);
    renderer->Finish();
    world->level->EnableEditor(1);
    // The renderer closes and goes before the device, because its scene was given the device to
    // draw with.
    renderer->Exit();
    renderer->Release();
    graphics->Release();
}

}  // namespace zbwiihighlightertest

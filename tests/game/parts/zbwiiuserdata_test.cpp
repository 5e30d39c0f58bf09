// A player's interaction record: the in-use bits of its parts and their
// partners, the exit, entry and cursor tables of SetUserState on recording
// screens, the remote library and the event manager.
#include "game/parts/zbwiiuserdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/app/classbyname.h"
#include "engine/app/viewport.h"
#include "engine/core/storage.h"
#include "engine/input/eventmanager.h"
#include "engine/system/objectloader.h"
#include "engine/system/timerwii.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiipart.h"
#include "platform/kpad/kpad.h"
#include "support/game/partdouble.h"
#include "support/game/userdouble.h"
#include "support/modules/steppedrun.h"

namespace zbwiiuserdatatest {

using Calls = std::vector<std::string>;

// The screens the record closes, by their ids for player 1 and the shared ones.
const struct {
    const char* name;
    // The same id creates the screen through CreateUIContext and names the slot that SetUIContext
    // fills, so name and id must belong together in a row.
    uint32_t id;
} kScreens[] = {
    {"ZBWiiUIContextScroll", 5},           {"ZBWiiUIContextMenuIngame", 11},
    {"ZBWiiUIContextInventory", 22},       {"ZBWiiUIContextEditorCustomize", 26},
    {"ZBWiiUIContextMenuEditor", 30},      {"ZBWiiUIContextMenuEditorParts", 34},
    {"ZBWiiUIContextMenuEditorGravity", 38}, {"ZBWiiUIContextMenuEditorThemes", 42},
    {"ZBWiiUIContextMenuEditorWind", 46},  {"ZBWiiUIContextMenuEditorClear", 50},
    {"ZBWiiUIContextEncyclopedia", 53},
};

// Each test gets a fresh world with player 1's record attached. ShowScreens and Outros watch the
// screens through the shared journal, Handlers looks into the event manager, and
// HoldPartUnderTheCursor swaps in a record whose cursor can be drawn, which DrawCursor then reads
// back. Tests that draw must call HoldPartUnderTheCursor first.
class UserDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PartWorld();
        game = world->game;
        KPADHostReset();
        FEventManager* events = game->GetEventManager();
        // Adds the two events only where the manager does not have them yet, since Handlers sums
        // over all bindings of a name.
        for (const char* name : {"CursorChange", "Steer"}) {
            bool bound = false;
            for (int i = 0; i < events->GetBindings().GetCount(); i++) bound |= events->GetBindings()[i].Name == FName(name);
            if (!bound) events->AddBinding(FName(name), FName(name));
        }
        // The record is made for user 1, and the player number is a separate value set afterwards.
        // Several tests later set that number to -1 while the user stays the same.
        data = AttachUserData(game, 1);
        ASSERT_NE(data, nullptr);
        data->SetPlayerNumber(1);
    }
    void TearDown() override {
        // Only tests that held a part under the cursor have a mode. It is taken out of the game
        // before it exits and is released, so the game never points at a mode that is gone.
        if (heldMode) {
            game->InstallCurrentMode(nullptr);
            heldMode->Exit();
            heldMode->Release();
        }
        // The record goes before the world, because the game it was attached to belongs to that
        // world.
        DetachUserData();
        KPADHostReset();
        delete world;
    }
    // The screens shown at their ids.
    void ShowScreens() {
        for (const auto& screen : kScreens) {
            // Registering the double under the screen's class name comes before the creation, so
            // that CreateUIContext builds a RecordingScreen. The cast below fails if some other
            // class was made.
            RegisterScreenDouble<RecordingScreen>(screen.name);
            RecordingScreen* made = dynamic_cast<RecordingScreen*>(game->CreateUIContext(screen.id));
            ASSERT_NE(made, nullptr) << screen.name;
            game->SetUIContext(screen.id, made);
            // Gives up the reference from the creation. The screen is still used on the next
            // lines, so the game's slot must already hold it: SetUIContext has to come first.
            made->Release();
            made->Init(game);
            made->SetState(ZBWiiUIContext::DISPLAY_SHOWN);
        }
        // Drops whatever setting up the screens recorded, so a test sees only the calls it causes
        // itself.
        ScreenJournal::Get().calls.clear();
    }
    // Returns the recorded outros in call order and empties the journal, so each call reports only
    // what happened since the one before.
    Calls Outros() {
        Calls calls = ScreenJournal::Get().With("PlayOutro");
        ScreenJournal::Get().calls.clear();
        return calls;
    }
    // Counts how often the receiver is registered for the event, not merely whether it is, so a
    // handler added twice shows up as 2.
    int Handlers(const char* event, FObject* receiver) {
        const FTArray<FEventManager::Binding>& bindings = game->GetEventManager()->GetBindings();
        int n = 0;
        for (int i = 0; i < bindings.GetCount(); i++) {
            if (bindings[i].Name != FName(event)) continue;
            for (int h = 0; h < bindings[i].Handlers.GetCount(); h++) n += bindings[i].Handlers[h].Receiver == receiver;
        }
        return n;
    }
    // Sets the state through the state given first (the outros of leaving it dropped).
    void From(int32_t state) {
        // Goes through the real SetUserState, so the entry actions of the state take place too;
        // only the journal is emptied afterwards.
        data->SetUserState(state);
        ScreenJournal::Get().calls.clear();
    }

    // Player 1's record again, its cursor loaded from a storage with the
    // cursor cells, holding the part "Held"; the cursor at (20, 30). The
    // icon's place on the screen comes through the current mode (a menu mode
    // here) and the level's camera.
    void HoldPartUnderTheCursor() {
        // SetUp has already attached a record, whose cursor was made without this storage. It must
        // go before a new one is attached for the same user.
        DetachUserData();
        world->harness->files->Add(L"UI/ui.ovs", BuildCursorStorage(AllCursorCells(), AllCursorAnimations()));
        // Read again: the game's start-up loaded the harness's empty "UI".
        ASSERT_NE(FStorage::StaticLoadStorage(L"UI/ui.ovs", 1, 0), nullptr);
        // With synchronous loading the cursor's cells are there as soon as Init returns, which the
        // IsLoaded check below relies on.
        FtGetObjectLoader()->SetSynchronous(1);
        data = AttachUserData(game, 1);
        data->Init();
        ZBWiiMotionCursor* cursor = data->GetMotionCursor();
        ASSERT_TRUE(cursor->IsLoaded());
        NoteCursorCells(cursor->GetSpriteSet());
        // Kept in the fixture because TearDown has to uninstall, exit and release it.
        heldMode = static_cast<ZBWiiMode*>(
            FObject::StaticConstructObject(ZBWiiMenuMode::StaticGetClass(), game, FName::NONE, FName::NONE, 0));
        game->InstallCurrentMode(heldMode);
        held = world->Spawn("Held", FVector2(0, 2));
        data->SetPartCurrent(held, 0);
        cursor->SetPosition(FVector2(20, 30));
    }
    // The cells the record's cursor draws, in order.
    Calls DrawCursor() {
        // Cleared before drawing rather than after, so the full records of the last draw, with
        // position and colour, stay readable in DrawnCells.
        DrawnCells().clear();
        data->GetMotionCursor()->Draw(game->GetMainViewport()->GetGraphicsDevice());
        Calls names;
        for (const DrawnCell& cell : DrawnCells()) names.push_back(cell.cell);
        return names;
    }

    PartWorld* world = nullptr;
    ZBWiiGame* game = nullptr;
    ZBWiiUserData* data = nullptr;
    // Null unless HoldPartUnderTheCursor ran; TearDown uses this to tell whether there is a mode
    // to take down.
    ZBWiiMode* heldMode = nullptr;
    ZBWiiTestPart* held = nullptr;
};

TEST_F(UserDataTest, ARecordStartsIdleWithItsCursorForItsUser) {
    EXPECT_EQ(data->GetUserState(), 0);
    EXPECT_EQ(data->GetPartCurrent(), nullptr);
    EXPECT_EQ(data->GetPartCurrentModelPart(), -1);
    EXPECT_EQ(data->GetColor().x, 1.0f);
    EXPECT_EQ(data->GetUser(), FtGetUserManager()->FindUser(1));
    ASSERT_NE(data->GetMotionCursor(), nullptr);
    EXPECT_EQ(data->GetMotionCursor()->GetUser(), FtGetUserManager()->FindUser(1));
    EXPECT_EQ(data->GetMotionCursor()->GetOuter(), data);
}

// Each row enters one state, forgets the outros of getting there, then leaves it and compares the
// outros in order. States 2 and 8 close two screens each, state 10 closes none, and going from 8
// to 8 closes nothing because the state is not left.
TEST_F(UserDataTest, LeavingAScreenStateClosesThePlayersScreenOnlyWhenShown) {
    ShowScreens();
    struct Case {
        int32_t from, to;
        Calls outros;
    } cases[] = {
        {1, 0, {"ZBWiiUIContextMenuEditor#30.PlayOutro"}},
        {2, 0, {"ZBWiiUIContextMenuEditorParts#34.PlayOutro", "ZBWiiUIContextInventory#22.PlayOutro"}},
        {3, 0, {"ZBWiiUIContextMenuEditorGravity#38.PlayOutro"}},
        {4, 0, {"ZBWiiUIContextMenuEditorThemes#42.PlayOutro"}},
        {5, 0, {"ZBWiiUIContextMenuEditorWind#46.PlayOutro"}},
        {6, 0, {"ZBWiiUIContextMenuEditorClear#50.PlayOutro"}},
        {7, 0, {"ZBWiiUIContextEditorCustomize#26.PlayOutro"}},
        {8, 0, {"ZBWiiUIContextScroll#5.PlayOutro", "ZBWiiUIContextMenuIngame#11.PlayOutro"}},
        {8, 8, {}},
        {9, 0, {"ZBWiiUIContextEncyclopedia#53.PlayOutro"}},
        {10, 0, {}},
    };
    for (const Case& c : cases) {
        // All screens are shown again for every row, so what an earlier row closed cannot hide an
        // outro that is missing or one too many here.
        for (const auto& screen : kScreens) game->GetUIContext(screen.id)->SetState(ZBWiiUIContext::DISPLAY_SHOWN);
        From(c.from);
        data->SetUserState(c.to);
        EXPECT_EQ(Outros(), c.outros) << c.from << ">" << c.to;
        EXPECT_EQ(data->GetUserState(), c.to);
    }
    // A screen that is not shown is left alone.
    game->GetUIContext(30)->SetState(ZBWiiUIContext::DISPLAY_HIDDEN);
    // State 1 closes screen 30 in the first row of the table, and that is the one screen hidden
    // now, so no outro may come.
    From(1);
    data->SetUserState(0);
    EXPECT_EQ(Outros(), Calls{});
    // Without a player number no player's screen is closed: -1 would reach another player's.
    for (const auto& screen : kScreens) game->GetUIContext(screen.id)->SetState(ZBWiiUIContext::DISPLAY_SHOWN);
    data->SetPlayerNumber(-1);
    // States 1 to 7 each closed at least one screen in the table, so the empty result here comes
    // from the missing player number alone.
    for (int32_t state = 1; state <= 7; state++) {
        From(state);
        data->SetUserState(0);
        EXPECT_EQ(Outros(), Calls{}) << state;
    }
}

TEST_F(UserDataTest, FollowingThePointerTakesTheRemoteTheEventsAndTheSteering) {
    ZBWiiTestPart* part = world->Spawn("Held", FVector2(0, 0));
    part->SetRotationGridSize(15.0f);
    part->RotateToGrid(2);
    data->SetPartCurrent(part, 3);
    EXPECT_NE(part->GetPartFlags() & ZBWiiUserData::PART_IN_USE, 0u);
    // A value other than zero, so that the check after entering state 13 proves the reference was
    // reset and not just untouched.
    part->SetSteeringReference(7.0f);

    data->SetUserState(13);
    // The remote's position play mode is 1 while the state lasts and 0 again after leaving it.
    EXPECT_EQ(KPADHostGetPosPlayMode(1), 1);
    EXPECT_EQ(Handlers("CursorChange", part), 1);
    EXPECT_EQ(Handlers("Steer", part), 1);
    EXPECT_FLOAT_EQ(part->GetSteeringBase(), part->GetRotationOffset());
    EXPECT_EQ(part->GetSteeringReference(), 0.0f);
    // Entering the state again repeats its actions: still one handler each.
    data->SetUserState(13);
    EXPECT_EQ(Handlers("CursorChange", part), 1);

    // Going back to idle undoes all of it: the remote's mode, both handlers, the current part with
    // its model part, and the in-use bit on the part.
    data->SetUserState(0);
    EXPECT_EQ(KPADHostGetPosPlayMode(1), 0);
    EXPECT_EQ(Handlers("CursorChange", part), 0);
    EXPECT_EQ(Handlers("Steer", part), 0);
    EXPECT_EQ(data->GetPartCurrent(), nullptr);
    EXPECT_EQ(data->GetPartCurrentModelPart(), -1);
    EXPECT_EQ(part->GetPartFlags() & ZBWiiUserData::PART_IN_USE, 0u);

    // The precise move: the flag while it lasts, no handlers.
    data->SetPartCurrent(part, 0);
    data->SetUserState(14);
    EXPECT_NE(part->GetPartFlags() & ZBWiiUserData::PART_PRECISE_MOVE, 0u);
    EXPECT_EQ(Handlers("CursorChange", part), 0);
    EXPECT_EQ(data->GetMotionCursor()->GetMotionCursorType(), 11u);
    data->SetUserState(0);
    // Masks both bits at once: the result is zero only if neither the precise move nor the use is
    // left on the part.
    EXPECT_EQ(part->GetPartFlags() & (ZBWiiUserData::PART_PRECISE_MOVE | ZBWiiUserData::PART_IN_USE), 0u);
    EXPECT_EQ(data->GetMotionCursor()->GetMotionCursorType(), 1u);
}

TEST_F(UserDataTest, APipeJoinedToOthersLetsGoOnBothSidesBeforeFollowing) {
    ZBWiiTestPart* pipe = world->Spawn("Pipe", FVector2(0, 0));
    ZBWiiTestPart* other = world->Spawn("Other", FVector2(2, 0));
    // Slots are addressed by the order they are added: 0 is the pipe joint and 1 the rope on both
    // parts.
    pipe->AddConnectSlot(ZBWiiPart::SLOT_JOINT, 0, FName("PipeSystem"), 0);
    pipe->AddConnectSlot(ZBWiiPart::SLOT_PLUG, 0, FName("Rope"), 0);
    other->AddConnectSlot(ZBWiiPart::SLOT_JOINT, 0, FName("PipeSystem"), 0);
    other->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 0, FName("Rope"), 0);
    ASSERT_EQ(pipe->Connect(0, 0, other, ZBWiiPart::SLOT_CONNECTED), 1);
    // The joint is connected from the other side as well, so each part's slot 0 names its partner
    // and both have to be emptied.
    ASSERT_EQ(other->Connect(0, 0, pipe, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(pipe->Connect(1, 1, other, ZBWiiPart::SLOT_CONNECTED), 1);
    data->SetPartCurrent(pipe, 0);
    data->SetUserState(20);
    EXPECT_EQ(pipe->GetConnectSlotPart(0), nullptr);
    EXPECT_EQ(other->GetConnectSlotPart(0), nullptr);
    // A rope stays.
    EXPECT_EQ(pipe->GetConnectSlotPart(1), other);
}

TEST_F(UserDataTest, OperatingNeedsAPartThatIsNoProducerTemplate) {
    ZBWiiTestPart* part = world->Spawn("Lever", FVector2(0, 0));
    // With no current part the request for state 26 is refused and the record stays at 0.
    data->SetUserState(26);
    EXPECT_EQ(data->GetUserState(), 0);
    part->RaisePartFlags(ZBWiiUserData::PART_PRODUCER_TEMPLATE);
    data->SetPartCurrent(part, 2);
    data->SetUserState(26);
    EXPECT_EQ(data->GetUserState(), 0);
    EXPECT_EQ(part->GetPartFlags() & ZBWiiPart::PART_OPERATED, 0u);

    part->ClearPartFlags(ZBWiiUserData::PART_PRODUCER_TEMPLATE);
    // Set anew, so the check does not depend on what the refused attempt left of the current part.
    data->SetPartCurrent(part, 2);
    data->SetUserState(26);
    EXPECT_EQ(data->GetUserState(), 26);
    EXPECT_NE(part->GetPartFlags() & ZBWiiPart::PART_OPERATED, 0u);
    // The bit is 1 shifted by the player number: 1 << 1 = 2 for player 1. HitPart below is the
    // model part given to SetPartCurrent.
    EXPECT_EQ(part->GetInteractive().PlayerBit, 2u);
    EXPECT_EQ(part->GetInteractive().UserIndex, 1);
    EXPECT_EQ(part->GetInteractive().DeviceIndex, 1);
    EXPECT_EQ(part->GetInteractive().HitPart, 2);
    data->SetUserState(0);
    EXPECT_EQ(part->GetPartFlags() & ZBWiiPart::PART_OPERATED, 0u);

    // Without a player number the interaction carries no player bit.
    data->SetPlayerNumber(-1);
    data->SetPartCurrent(part, 0);
    data->SetUserState(27);
    EXPECT_EQ(data->GetUserState(), 27);
    EXPECT_EQ(part->GetInteractive().PlayerBit, 0u);
}

TEST_F(UserDataTest, TimeStampsAndTheBite) {
    ZBWiiTestPart* part = world->Spawn("Held", FVector2(0, 0));
    // Moves the clock off its start, so that a press time above zero can only come from entering
    // state 12.
    world->harness->clock.Advance(5000000);
    data->SetUserState(12);
    const uint64_t pressed = data->GetPressTime();
    EXPECT_GT(pressed, 0u);
    data->SetPartCurrent(part, 0);
    // Lets time pass between the two stamps, so the bite must come out later than the press. State
    // 42 also drops the part at once, without a return to idle, and leaves the press time alone.
    world->harness->clock.Advance(1000000);
    data->SetUserState(42);
    EXPECT_GT(data->GetBiteTime(), pressed);
    EXPECT_EQ(data->GetPartCurrent(), nullptr);
    EXPECT_EQ(part->GetPartFlags() & ZBWiiUserData::PART_IN_USE, 0u);
    EXPECT_EQ(data->GetPressTime(), pressed);
}

TEST_F(UserDataTest, TheCursorShapeFollowsTheStateForPlayersOnly) {
    ZBWiiMotionCursor* cursor = data->GetMotionCursor();
    ZBWiiTestPart* part = world->Spawn("Held", FVector2(0, 0));
    // The rows run in order on one record, so each starts from the shape the row before left.
    // State 5 expects 0 only because state 20 set it just before.
    struct Case {
        int32_t state;
        bool withPart;
        uint32_t type;
    } cases[] = {
        {14, true, 11}, {0, false, 1},  {13, true, 0}, {11, false, 1}, {21, true, 11}, {17, false, 0},
        {39, true, 11}, {20, true, 0},  {5, false, 0},  // 5 keeps the shape
        {28, false, 0}, {0, false, 1},  {2, false, 1},
    };
    for (const Case& c : cases) {
        if (c.withPart) data->SetPartCurrent(part, 0);
        data->SetUserState(c.state);
        EXPECT_EQ(cursor->GetMotionCursorType(), c.type) << c.state;
    }
    // Without a player number the shape is not changed.
    data->SetPlayerNumber(-1);
    data->SetPartCurrent(part, 0);
    // State 14 gave shape 11 in the first row. Here the last row left shape 1, and it has to stay.
    data->SetUserState(14);
    EXPECT_EQ(cursor->GetMotionCursorType(), 1u);
}

TEST_F(UserDataTest, ASocketAndTheCableInItAreInUseTogether) {
    ZBWiiTestPart* socket = world->Spawn("Socket", FVector2(0, 0));
    ZBWiiTestPart* cable = world->Spawn("Cable", FVector2(2, 0));
    ZBWiiTestPart* other = world->Spawn("Other", FVector2(4, 0));
    socket->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 0, FName("Cable"), 0);
    cable->AddConnectSlot(ZBWiiPart::SLOT_PLUG, 0, FName("Cable"), 0);
    // Only the socket's side is connected here, and the partner is looked up from the socket.
    ASSERT_EQ(socket->Connect(0, 0, cable, ZBWiiPart::SLOT_CONNECTED), 1);
    EXPECT_EQ(ZBWiiUserData::StaticAttachedPartner(socket), cable);

    data->SetPartCurrent(socket, 0);
    EXPECT_NE(socket->GetPartFlags() & ZBWiiUserData::PART_IN_USE, 0u);
    EXPECT_NE(cable->GetPartFlags() & ZBWiiUserData::PART_IN_USE, 0u);
    // Changing the current part takes the bit from the old part and from its cable, then gives it
    // to the new one.
    data->SetPartCurrent(other, 1);
    EXPECT_EQ(socket->GetPartFlags() & ZBWiiUserData::PART_IN_USE, 0u);
    EXPECT_EQ(cable->GetPartFlags() & ZBWiiUserData::PART_IN_USE, 0u);
    EXPECT_NE(other->GetPartFlags() & ZBWiiUserData::PART_IN_USE, 0u);
    EXPECT_EQ(data->GetPartCurrentModelPart(), 1);

    // The instigating part carries the bit too, and gives it back.
    data->SetPartInstigator(socket);
    EXPECT_NE(socket->GetPartFlags() & ZBWiiUserData::PART_IN_USE, 0u);
    data->SetPartInstigator(nullptr);
    EXPECT_EQ(socket->GetPartFlags() & ZBWiiUserData::PART_IN_USE, 0u);
    // A part without a cable slot has no partner.
    EXPECT_EQ(ZBWiiUserData::StaticAttachedPartner(other), nullptr);
}

TEST_F(UserDataTest, TheNoPlacingIconShowsOnTheHeldPartForOneSecond) {
    HoldPartUnderTheCursor();
    ZBWiiMotionCursor* cursor = data->GetMotionCursor();
    ZBWiiTestPart* part = held;
    auto draw = [&]() { return DrawCursor(); };
    EXPECT_EQ(draw(), (Calls{"Cursor0", "Cursor2"}));

    world->harness->clock.Advance(1000000);
    uint64_t now = uint64_t(FtGetTimer()->GetTime());
    data->SetPlaceError(1, now);
    EXPECT_EQ(draw(), (Calls{"Cursor0", "Cursor2", "NoPlacingIcon0"}));
    // Copied, because the next draw clears the list. Index 2 is the icon, drawn after the two
    // cursor cells.
    const DrawnCell icon = DrawnCells()[2];
    EXPECT_EQ(icon.colorOp, 2);
    EXPECT_EQ(icon.color.w, 0.75f);
    const FVector2 at = game->GetCursorFromWorldPos(part->GetPosition());
    EXPECT_NEAR(icon.x, at.x, 1e-3f);
    EXPECT_NEAR(icon.y, at.y, 1e-3f);
    // Shown whatever the cursor's own visibility.
    FtGetUserManager()->FindUser(1)->SetUserState(FUser::STATE_NO_REMOTE);
    EXPECT_EQ(draw(), (Calls{"NoPlacingIcon0"}));
    FtGetUserManager()->FindUser(1)->SetUserState(3);
    // The clock counts in microseconds: 999000 after the error is still within the second. The
    // 2000 added next make 1001000, past its end, yet that draw shows the icon once more and
    // clears the flag, so only the draw after it is back to two cells.
    world->harness->clock.Advance(999000);
    EXPECT_EQ(draw().size(), 3u);
    world->harness->clock.Advance(2000);
    EXPECT_EQ(draw().size(), 3u);  // the last showing clears the flag
    EXPECT_EQ(data->GetPlaceError(), 0);
    EXPECT_EQ(draw().size(), 2u);

    // A part destroyed meanwhile shows no icon, nor does a cursor without position.
    data->SetPlaceError(1, uint64_t(FtGetTimer()->GetTime()));
    // The position (-1, -1) stands for none: neither the cursor's own cells nor the icon are
    // drawn.
    cursor->SetPosition(FVector2(-1, -1));
    EXPECT_TRUE(draw().empty());
    cursor->SetPosition(FVector2(20, 30));
    // The clock has not moved since the error was set, so the icon is missing because of the
    // destroyed part and not because its second ran out.
    part->RaiseEntityFlags(FEntity::FLAG_DESTROYED);
    EXPECT_EQ(draw().size(), 2u);
}

TEST_F(UserDataTest, InARunByStepsTheNoPlacingIconLastsASecondOfSteps) {
    // The game hears the users its start-up announced now, not in the run
    // below, where each would get a fresh record.
    DetachUserData();
    HearUsersNow();
    HoldPartUnderTheCursor();
    // A failure at step 30, half a second into the run, shows until step 90
    // whatever the clock does.
    std::vector<int64_t> shown;
    RunBySteps(121, [&](int64_t step) {
        // A quarter of a second of clock per step: measured by the clock, the icon would be gone
        // after a few steps.
        world->harness->clock.Advance(250000);
        // Step 30 at 500000 microseconds means 60 steps a second, so the second ends at step 90.
        // The error is set before the draw, so step 30 itself already shows the icon.
        if (step == 30) data->SetPlaceError(1, 500000);
        const Calls drawn = DrawCursor();
        if (std::find(drawn.begin(), drawn.end(), "NoPlacingIcon0") != drawn.end()) shown.push_back(step);
    });
    // Steps 30 to 90 with both ends counted make 61. Together with the first and last step below,
    // this also proves there was no gap. It stops the test on a mismatch, so front and back are
    // never read from an empty list.
    ASSERT_EQ(shown.size(), 61u);
    EXPECT_EQ(shown.front(), 30);
    EXPECT_EQ(shown.back(), 90);
    EXPECT_EQ(data->GetPlaceError(), 0);
}


}  // namespace zbwiiuserdatatest

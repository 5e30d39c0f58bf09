// The players' motion cursors on a sprite set built in code whose shader
// notes every cell drawn: loading the player's cells, the shapes, pointer
// events, sign-in and sign-off, visibility and the two screen spaces.
#include "game/app/zbwiimotioncursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/viewport.h"
#include "engine/core/name.h"
#include "engine/core/storage.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/sprite.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/services/zbwiiskmanager.h"
#include "platform/sc/sc.h"
#include "support/game/gameharness.h"
#include "support/game/userdouble.h"

namespace zbwiimotioncursortest {

using Names = std::vector<std::string>;

class MotionCursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness = new GameHarness();
        game = harness->MakeGame();
        ASSERT_EQ(harness->Init(game), 1);
        FtGetObjectLoader()->SetSynchronous(1);
        FEventManager* events = game->GetEventManager();
        ASSERT_NE(events, nullptr);
        bool bound = false;
        for (int i = 0; i < events->GetBindings().GetCount(); i++) {
            bound = bound || events->GetBindings()[i].Name == FName("CursorChange");
        }
        if (!bound) events->AddBinding(FName("CursorChange"), FName("IMMPointerPosition"));
        DrawnCells().clear();
    }
    void TearDown() override {
        DetachUserData();
        game->Exit();
        SCSetAspectRatio(SC_ASPECT_RATIO_4x3);
        delete harness;
    }
    // Player index's record and cursor, loaded from a set with the cells and animations.
    ZBWiiMotionCursor* Player(int index, const Names& cells = AllCursorCells(),
                              const Names& animations = AllCursorAnimations()) {
        if (!stored) {
            // The game's start-up loaded the harness's empty "UI": read again.
            harness->files->Add(L"UI/ui.ovs", BuildCursorStorage(cells, animations));
            EXPECT_NE(FStorage::StaticLoadStorage(L"UI/ui.ovs", 1, 0), nullptr);
            stored = true;
        }
        ZBWiiUserData* data = AttachUserData(game, index);
        EXPECT_NE(data, nullptr);
        if (!data) return nullptr;
        data->Init();
        ZBWiiMotionCursor* cursor = data->GetMotionCursor();
        EXPECT_TRUE(cursor->IsLoaded());
        set = cursor->GetSpriteSet();
        NoteCursorCells(set);
        FtGetUserManager()->FindUser(index)->SetUserState(3);
        return cursor;
    }
    Names Draw(ZBWiiMotionCursor* cursor) {
        DrawnCells().clear();
        EXPECT_EQ(cursor->Draw(game->GetMainViewport()->GetGraphicsDevice()), 1);
        return DrawnCellNames();
    }
    // A pointer event of the user's remote.
    void Point(ZBWiiMotionCursor* cursor, FUser* user, const char* mapping, float x, float y, float z = 0) {
        FInputMap::EventArgs args{};
        args.Name = FName(mapping);
        args.EventName = FName("CursorChange");
        args.User = user;
        args.DeviceID = PointerDeviceOf(user->GetUserIndex());
        args.Vector[0] = x;
        args.Vector[1] = y;
        args.Vector[2] = z;
        cursor->EventCursorChange(nullptr, &args);
    }
    int Subscriptions(ZBWiiMotionCursor* cursor) {
        const FTArray<FEventManager::Binding>& bindings = game->GetEventManager()->GetBindings();
        int n = 0;
        for (int i = 0; i < bindings.GetCount(); i++) {
            if (bindings[i].Name != FName("CursorChange")) continue;
            for (int h = 0; h < bindings[i].Handlers.GetCount(); h++) n += bindings[i].Handlers[h].Receiver == cursor;
        }
        return n;
    }

    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    FSpriteSet* set = nullptr;  // the cursors' (loaded from "UI")
    bool stored = false;
};

TEST_F(MotionCursorTest, APlayerLooksUpItsNumberedCellsOverTheSharedBaseCells) {
    ZBWiiMotionCursor* cursor = Player(2);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->GetDeviceID(), PointerDeviceOf(2));
    EXPECT_EQ(cursor->GetMotionCursorType(), 1u);
    EXPECT_EQ(cursor->GetCellPair(ZBWiiMotionCursor::PAIR_ARROW).Player, set->FindCell(FName("Cursor3")));
    EXPECT_EQ(cursor->GetCellPair(ZBWiiMotionCursor::PAIR_ARROW).Base, set->FindCell(FName("Cursor0")));
    EXPECT_EQ(cursor->GetCellPair(ZBWiiMotionCursor::PAIR_BITE).Player, set->FindAnimation(FName("CursorBite3Anim")));
    EXPECT_EQ(cursor->GetCellPair(ZBWiiMotionCursor::PAIR_BITE).Base,
              set->FindAnimation(FName("CursorBiteShadowAnim")));
    EXPECT_EQ(cursor->GetNoPlacingCell(), set->FindCell(FName("NoPlacingIcon0")));

    cursor->SetColor(FVector4(0, 1, 0, 1));
    cursor->SetBaseColor(FVector4(0.5f, 0.5f, 0.5f, 1));
    cursor->SetPosition(FVector2(100, 50));
    EXPECT_EQ(Draw(cursor), (Names{"Cursor0@100,50", "Cursor3@100,50"}));
    EXPECT_EQ(DrawnCells()[0].color.x, 0.5f);
    EXPECT_EQ(DrawnCells()[1].color.y, 1.0f);
    EXPECT_EQ(DrawnCells()[1].colorOp, 5);

    struct Case {
        uint32_t type;
        Names drawn;
    } cases[] = {
        {0, {}},
        {1, {"Cursor0@100,50", "Cursor3@100,50"}},
        {2, {"CursorRope0@100,50", "CursorRope3@100,50"}},
        {3, {"CursorLogic0@100,50", "CursorLogic3@100,50"}},
        {4, {"CursorBelt0@100,50", "CursorBelt3@100,50"}},
        {5, {"CursorGrab0@100,50", "CursorGrab3@100,50"}},
        {6, {"CursorGrab0@100,50", "CursorGrab3@100,50"}},
        {7, {"CursorMove0@100,50", "CursorMove3@100,50"}},
        {8, {"CursorBiteShadowAnimFrame@100,50", "CursorBite3AnimFrame@100,50"}},
        {9, {"CursorAim0@100,50", "CursorAim3@100,50"}},
        {10, {"CursorMove0@100,50", "CursorMove3@100,50"}},
        {11, {"CursorPrecise0@100,50", "CursorPrecise3@100,50"}},
        // A type above 11 is kept, the shape stays.
        {12, {"CursorPrecise0@100,50", "CursorPrecise3@100,50"}},
    };
    for (const Case& c : cases) {
        cursor->SetMotionCursorType(c.type);
        EXPECT_EQ(cursor->GetMotionCursorType(), c.type);
        EXPECT_EQ(Draw(cursor), c.drawn) << c.type;
    }
}

TEST_F(MotionCursorTest, TheSameTypeTwiceLeavesTheCellsAndAMissingCellDrawsWhatThereIs) {
    // The set lacks the rope's player cells and the bite shadow.
    Names cells;
    for (const std::string& cell : AllCursorCells()) {
        if (cell.rfind("CursorRope", 0) != 0 || cell == "CursorRope0") cells.push_back(cell);
    }
    ZBWiiMotionCursor* cursor = Player(0, cells, {"CursorBite1Anim"});
    cursor->SetPosition(FVector2(10, 20));
    cursor->SetMotionCursorType(2);
    EXPECT_EQ(Draw(cursor), Names{});  // no player cell: nothing is drawn
    cursor->SetMotionCursorType(8);
    EXPECT_EQ(Draw(cursor), (Names{"CursorBite1AnimFrame@10,20"}));

    // Loading makes the arrow current whatever the type: setting the type
    // held again changes nothing, another type does.
    cursor->SetMotionCursorType(1);
    cursor->SetMotionCursorType(5);
    cursor->EventJobDone(nullptr, nullptr);
    EXPECT_EQ(cursor->GetMotionCursorType(), 5u);
    EXPECT_EQ(Draw(cursor), (Names{"Cursor0@10,20", "Cursor1@10,20"}));
    cursor->SetMotionCursorType(5);
    EXPECT_EQ(Draw(cursor), (Names{"Cursor0@10,20", "Cursor1@10,20"}));
    cursor->SetMotionCursorType(7);
    EXPECT_EQ(Draw(cursor), (Names{"CursorMove0@10,20", "CursorMove1@10,20"}));
}

TEST_F(MotionCursorTest, TheBiteFallsBackToTheArrowOnceThePlayerIsNoLongerBitten) {
    ZBWiiMotionCursor* cursor = Player(1);
    ZBWiiUserData* data = static_cast<ZBWiiUserData*>(FtGetUserManager()->FindUser(1)->GetUserData());
    data->SetUserState(ZBWiiUserData::STATE_BITTEN);
    cursor->SetMotionCursorType(8);
    const float before = cursor->GetBiteSprite()->Time;
    cursor->Tick(0.25f, 0);
    EXPECT_EQ(cursor->GetMotionCursorType(), 8u);
    EXPECT_FLOAT_EQ(cursor->GetBiteSprite()->Time, before + 0.25f);
    EXPECT_FLOAT_EQ(cursor->GetBiteShadowSprite()->Time, before + 0.25f);
    data->SetUserState(ZBWiiUserData::STATE_IDLE);
    cursor->Tick(0.25f, 0);
    EXPECT_EQ(cursor->GetMotionCursorType(), 1u);
}

TEST_F(MotionCursorTest, PointerEventsMoveOnlyTheCursorOfTheirRemoteWhileItTakesThem) {
    ZBWiiMotionCursor* first = Player(0);
    ZBWiiMotionCursor* second = Player(1);
    FUser* user0 = FtGetUserManager()->FindUser(0);
    FUser* user1 = FtGetUserManager()->FindUser(1);
    Point(first, user0, "IMMPointerPosition", 30, 40);
    EXPECT_EQ(first->GetPosition().x, -1.0f);  // not taking pointer events yet
    EXPECT_EQ(first->GetFlags() & ZBWiiMotionCursor::FLAG_MOVED, 0u);

    first->RaiseFlags(0xB);
    second->RaiseFlags(0xB);
    Point(first, user0, "IMMPointerPosition", 30, 40);
    Point(first, user0, "IMMPointerRotation", 0, 0, 0.5f);
    EXPECT_EQ(first->GetPosition().x, 30.0f);
    EXPECT_EQ(first->GetPosition().y, 40.0f);
    EXPECT_EQ(first->GetRotation(), 0.5f);
    EXPECT_NE(first->GetFlags() & ZBWiiMotionCursor::FLAG_MOVED, 0u);
    // Another remote's pointer leaves it where it is.
    Point(first, user1, "IMMPointerPosition", 300, 400);
    Point(second, user1, "IMMPointerPosition", 300, 400);
    EXPECT_EQ(first->GetPosition().x, 30.0f);
    EXPECT_EQ(second->GetPosition().x, 300.0f);
    // Values that are not finite move nothing, with one warning.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Point(first, user0, "IMMPointerPosition", nan, 1);
    Point(first, user0, "IMMPointerRotation", 0, 0, nan);
    EXPECT_EQ(first->GetPosition().x, 30.0f);
    EXPECT_EQ(first->GetRotation(), 0.5f);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_WARNING, L"without finite values"), 1);
}

TEST_F(MotionCursorTest, SignInsRenewOneSubscriptionAndSignOffSilencesTheCursor) {
    ZBWiiMotionCursor* cursor = Player(3);
    EXPECT_EQ(Subscriptions(cursor), 0);
    cursor->OnUserSignedIn();
    cursor->OnUserSignedIn();
    EXPECT_EQ(Subscriptions(cursor), 0);  // the next tick subscribes
    cursor->Tick(0, 0);
    EXPECT_EQ(Subscriptions(cursor), 1);
    cursor->OnUserSignedIn();
    cursor->Tick(0, 0);
    cursor->Tick(0, 0);
    EXPECT_EQ(Subscriptions(cursor), 1);
    EXPECT_EQ(cursor->GetFlags() & ZBWiiMotionCursor::FLAG_SUBSCRIBE, 0u);

    cursor->RaiseFlags(0xB);
    cursor->SetMotionCursorType(9);
    Point(cursor, FtGetUserManager()->FindUser(3), "IMMPointerPosition", 5, 6);
    Point(cursor, FtGetUserManager()->FindUser(3), "IMMPointerRotation", 0, 0, 1);
    cursor->OnUserSignedOff();
    EXPECT_EQ(Subscriptions(cursor), 0);
    EXPECT_EQ(cursor->GetFlags(), 0u);
    EXPECT_EQ(cursor->GetMotionCursorType(), 1u);
    EXPECT_EQ(cursor->GetPosition().x, -1.0f);
    EXPECT_EQ(cursor->GetPosition().y, -1.0f);
    EXPECT_EQ(cursor->GetRotation(), 0.0f);
    // Without a position nothing is drawn.
    EXPECT_EQ(Draw(cursor), Names{});
}

TEST_F(MotionCursorTest, TheUserStateDecidesWhetherAndHowOpaqueTheCursorIsDrawn) {
    ZBWiiMotionCursor* cursor = Player(0);
    FUser* user = FtGetUserManager()->FindUser(0);
    cursor->SetPosition(FVector2(8, 9));
    cursor->SetColor(FVector4(0, 0, 1, 0.25f));
    struct Case {
        uint32_t state;
        size_t drawn;
        float alpha;
    } cases[] = {{1, 0, 0.25f}, {2, 2, 0.5f}, {3, 2, 1.0f}, {2, 2, 0.5f}, {4, 2, 1.0f}};
    for (const Case& c : cases) {
        user->SetUserState(c.state);
        EXPECT_EQ(Draw(cursor).size(), c.drawn) << c.state;
        if (c.drawn) {
            EXPECT_EQ(DrawnCells()[1].color.w, c.alpha) << c.state;
            EXPECT_EQ(DrawnCells()[0].color.w, 1.0f) << c.state;  // the base colour keeps its own
        }
    }
}

TEST_F(MotionCursorTest, TheGameTicksTheCursorsTakingEventsAndDrawsThoseShown) {
    ZBWiiMotionCursor* taking = Player(0);
    ZBWiiMotionCursor* idle = Player(1);
    taking->SetPosition(FVector2(1, 2));
    idle->SetPosition(FVector2(3, 4));
    taking->OnUserSignedIn();
    idle->OnUserSignedIn();
    taking->RaiseFlags(ZBWiiMotionCursor::FLAG_TAKES_POINTER);
    game->TickMotionCursors(0.1f, 1);
    EXPECT_EQ(Subscriptions(taking), 1);
    EXPECT_EQ(Subscriptions(idle), 0);

    idle->RaiseFlags(ZBWiiMotionCursor::FLAG_DRAWN);
    DrawnCells().clear();
    game->Render(game->GetMainViewport()->GetCanvas());
    EXPECT_EQ(DrawnCellNames(), (Names{"Cursor0@3,4", "Cursor2@3,4"}));

    // Start-up hides every cursor and ticks it once: the subscription is renewed.
    game->ResetMotionCursors();
    EXPECT_EQ(idle->GetFlags() & ZBWiiMotionCursor::FLAG_DRAWN, 0u);
    EXPECT_EQ(Subscriptions(idle), 1);
    DrawnCells().clear();
    game->Render(game->GetMainViewport()->GetCanvas());
    EXPECT_TRUE(DrawnCells().empty());
}

TEST_F(MotionCursorTest, WithTheKeyboardOpenTheCursorIsDrawnInTheKeyboardsVirtualScreen) {
    game->InitFromQueue(0x200);  // the keyboard manager
    ZBWiiSKManager* keyboard = game->GetKeyboard();
    ASSERT_NE(keyboard, nullptr);
    ZBWiiMotionCursor* cursor = Player(0);
    FViewport* viewport = game->GetMainViewport();
    const float width = float(viewport->GetWidth());
    const float height = float(viewport->GetHeight());
    cursor->SetPosition(FVector2(width, height / 2));
    struct Case {
        bool open;
        uint8_t aspect;
        float x, y;
    } cases[] = {
        {true, SC_ASPECT_RATIO_4x3, 608.0f, 228.0f},
        {true, SC_ASPECT_RATIO_16x9, 832.0f, 228.0f},
        {false, SC_ASPECT_RATIO_4x3, width, height / 2},
    };
    for (const Case& c : cases) {
        SCSetAspectRatio(c.aspect);
        keyboard->SetKeyboardOpen(c.open ? 1 : 0);
        Draw(cursor);
        ASSERT_EQ(DrawnCells().size(), 2u);
        EXPECT_NEAR(DrawnCells()[1].x, c.x, 1e-3f) << c.open << int(c.aspect);
        EXPECT_NEAR(DrawnCells()[1].y, c.y, 1e-3f) << c.open << int(c.aspect);
    }
    // The game draws the cursors over the open keyboard too.
    keyboard->SetKeyboardOpen(1);
    cursor->RaiseFlags(ZBWiiMotionCursor::FLAG_DRAWN);
    DrawnCells().clear();
    game->Render(viewport->GetCanvas());
    EXPECT_EQ(DrawnCells().size(), 2u);
    keyboard->SetKeyboardOpen(0);
}

}  // namespace zbwiimotioncursortest

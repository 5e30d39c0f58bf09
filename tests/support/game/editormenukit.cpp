/*
 * Brings a game with signed-in players into the editor mode's building state and waits for the
 * corner menus, so that a test can open and click them. The constructor works in order: players,
 * start-up queue, level, profile, screens, mode, then the wait; a failure it reports leaves Ready
 * false. The class doubles are a member ahead of the kit, so they are registered before it is
 * built and go after it. The editor is held by a count, which the destructor drops while the kit
 * still stands.
 */
#include "support/game/editormenukit.h"

#include <gtest/gtest.h>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/system/user.h"
#include "engine/ui/uielement.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiieditormodescreens.h"
#include "game/parts/zbwiiinventoryeditor.h"
#include "game/parts/zbwiiuserdata.h"
#include "platform/kpad/kpad.h"
#include "support/game/screendoubles.h"

EditorMenuKit::EditorMenuKit(int players) {
    if (!kit.game || !kit.SignIn(players)) {
        ADD_FAILURE() << "the players did not sign in";
        return;
    }
    if (!kit.StepUntil([&]() { return kit.game->GetStartUpQueueLength() == 0; }, 300)) {
        ADD_FAILURE() << "the start-up queue did not empty";
        return;
    }
    // An empty level to edit, which the mode follows from its switch on.
    FObject* made = FObject::StaticConstructObject(FLevel::StaticGetClass(), kit.game, FName::NONE, FName::NONE, 0);
    if (FLevel* level = dynamic_cast<FLevel*>(made)) {
        kit.game->SetDefaultLevel(level);
        kit.game->SetLevel(ZBWiiGame::LEVEL_DEFAULT);
    }
    // Drops the count from the construction, whether or not the cast to a level held.
    if (made) made->Release();
    kit.game->InitProfiles();
    kit.game->SetActiveProfile(0);
    kit.Make(54);
    tips = kit.MakeDouble<RecordingToolTips>(59);
    pause = kit.MakeDouble<RecordingScreen>(11);
    for (uint32_t first : {29u, 33u, 49u}) {
        for (uint32_t p = 0; p < 4; p++) {
            // First 33 with p 2 makes screen 35; a screen that is missing here ends the set-up
            // before the mode is made.
            if (!kit.Make(first + p)) {
                ADD_FAILURE() << "screen " << first + p << " is not made";
                return;
            }
        }
    }
    editor = static_cast<ZBWiiEditorMode*>(FObject::StaticConstructObject(ZBWiiEditorMode::StaticGetClass(), kit.game,
                                                                          FName::NONE, FName::NONE, 0));
    editor->Init(kit.game, 0);
    kit.game->SetModeObject(ZBWiiGame::MODE_EDITOR, editor);
    kit.game->SetNewMode(ZBWiiGame::MODE_EDITOR, 0);
    kit.Step();
    // The return leaves the editor pointer set, so the destructor still releases it.
    if (kit.game->GetCurrentMode() != editor) {
        ADD_FAILURE() << "the editor mode is not current";
        return;
    }
    editor->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, ZBWiiPlayMode::TASK_BUILDING);
    // The activation built the menus; the pickers build once the catalogue is in.
    m_Ready = kit.StepUntil(
        [&]() {
            for (uint32_t first : {29u, 33u, 49u}) {
                for (uint32_t p = 0; p < 4; p++) {
                    ZBWiiUIContext* screen = kit.game->GetUIContext(first + p);
                    // An absent screen counts as not done, so it shows up as a wait that runs out
                    // after 300 steps and not as a crash.
                    if (!screen || !screen->IsJobDone()) return false;
                }
            }
            ZBWiiInventoryEditor* catalogue = editor->GetInventoryEditor();
            return catalogue && catalogue->IsInitComplete();
        },
        300);
    if (!m_Ready) ADD_FAILURE() << "the editor menus did not build";
    kit.Step(2);
}

EditorMenuKit::~EditorMenuKit() {
    // Data gives null for a player without user data, so the loop can run over all four places
    // however many signed in.
    for (int p = 0; p < 4; p++) {
        if (ZBWiiUserData* data = Data(p)) data->SetPartCurrent(nullptr, -1);
    }
    if (editor) editor->Release();
}

bool EditorMenuKit::Open(uint32_t id, int player, int32_t corner) {
    ZBWiiEditorMenu* menu = dynamic_cast<ZBWiiEditorMenu*>(kit.game->GetUIContext(id));
    if (!menu) return false;
    kit.Show(id, player);
    // The mode gives a menu opened from elsewhere a free corner: the test's stands.
    menu->SetMenuPosition(corner);
    menu->UpdateUI();
    ZBWiiUIContext* screen = kit.game->GetUIContext(id);
    return kit.StepUntil([&]() { return screen->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 10);
}

void EditorMenuKit::Centre(FUIElement* element, float* x, float* y) const {
    const FRect r = element->GetRect();
    *x = (r.l + r.r) * 0.5f;
    *y = (r.t + r.b) * 0.5f;
}

void EditorMenuKit::Click(int player, FUIElement* element, int steps) {
    float x = 0.0f, y = 0.0f;
    Centre(element, &x, &y);
    kit.Point(player, x, y);
    // The pointer gets two steps to reach the element before A goes down; the press then gets the
    // caller's number of steps to take effect.
    kit.Step(2);
    kit.Press(player, KPAD_BUTTON_A);
    kit.Step(steps);
}

ZBWiiUserData* EditorMenuKit::Data(int player) const {
    FUser* user = kit.User(player);
    FObject* data = user ? user->GetUserData() : nullptr;
    // The kind is checked before the static cast, so user data of another class comes back as
    // null.
    return data && data->IsKindOf(ZBWiiUserData::StaticGetClass()) ? static_cast<ZBWiiUserData*>(data) : nullptr;
}

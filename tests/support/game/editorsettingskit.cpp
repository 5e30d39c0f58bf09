/*
 * Builds on the editor menu kit, adding the task sheet, the three sets of settings menus and a
 * level info. The info is spawned and its theme requested before the mode is told that a level has
 * loaded, and the wait for the menus comes last. Ready turns true when that wait succeeds.
 */
#include "support/game/editorsettingskit.h"

#include <gtest/gtest.h>

#include "engine/app/level.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiieditormodescreens.h"
#include "game/parts/vuroravuvedezi.h"

EditorSettingsKit::EditorSettingsKit(int players) : menus(players) {
    // The menu kit has reported its own failure by now, and its editor may be null, so nothing
    // below may run.
    if (!menus.Ready()) return;
    ScreenKit& kit = menus.kit;
    if (!kit.Make(65)) {
        ADD_FAILURE() << "the task sheet is not made";
        return;
    }
    for (uint32_t first : {37u, 41u, 45u}) {
        for (int p = 0; p < 4; p++) {
            ZBWiiEditorMenu* menu = dynamic_cast<ZBWiiEditorMenu*>(kit.Make(first + uint32_t(p)));
            if (!menu) {
                ADD_FAILURE() << "screen " << first + uint32_t(p) << " is not made";
                return;
            }
            // Ties the menu to its player: first 41 with p 2 is screen 43, for player 2.
            menu->InitPlayerMenu(p);
        }
    }
    FLevel* level = kit.game->GetLevel();
    FEntity* spawned = level ? level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName::NONE, nullptr,
                                                  FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1)
                             : nullptr;
    // Null for a missing level, a failed spawn or an entity of another class, so one test covers
    // all three.
    info = dynamic_cast<VURorAvuveDezi*>(spawned);
    if (!info) {
        ADD_FAILURE() << "no level info in the edited level";
        return;
    }
    // The level's theme loaded as a loaded level has it loaded.
    kit.game->LoadTheme(int(info->GetTheme()));
    // Called by hand, with no sender or arguments. The play state is written after it, so building
    // holds whatever the handler has set.
    menus.editor->EventLoadLevelDone(nullptr, nullptr);
    menus.editor->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, ZBWiiPlayMode::TASK_BUILDING);
    m_Ready = kit.StepUntil(
        [&]() {
            for (uint32_t id = 37; id <= 48; id++) {
                if (!kit.game->GetUIContext(id)->IsJobDone()) return false;
            }
            return kit.game->GetUIContext(65)->IsJobDone() != 0 && kit.game->GetThemeLoaded() != 0;
        },
        300);
    if (!m_Ready) ADD_FAILURE() << "the settings menus did not build";
    kit.Step(2);
}

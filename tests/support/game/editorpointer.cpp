/*
 * Puts an editor mode and a front camera on the scene's game. The destructor still uses the game,
 * so the scene must outlive this object.
 */
#include "support/game/editorpointer.h"

#include "engine/app/level.h"
#include "engine/app/viewport.h"
#include "engine/core/object.h"
#include "engine/graphics/camera.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "support/game/partscene.h"

EditorPointer::EditorPointer(PartScene& scene) : game(scene.game) {
    mode = static_cast<ZBWiiMode*>(
        FObject::StaticConstructObject(ZBWiiEditorMode::StaticGetClass(), game, FName::NONE, FName::NONE, 0));
    // The qualified name runs ZBWiiModeLogic's own Init and passes by an override in the editor
    // mode; Exit is called the same way to match.
    mode->ZBWiiModeLogic::Init(game);
    game->InstallCurrentMode(mode);
    FViewport* viewport = game->GetMainViewport();
    // Cast before dividing: 640 by 480 gives 1.33, where integers would give 1.
    const float aspect = float(viewport->GetOutputWidth()) / float(viewport->GetOutputHeight());
    FCamera* camera = new (nullptr, FName("Camera"), FName::NONE, 0)
        FCamera(FVector3(0, 3, -20), FVector3(0, 3, 0), 0.8f, aspect, 0.1f, 100.0f, 0);
    scene.level->SetCamera(camera);
    camera->Release();
}

EditorPointer::~EditorPointer() {
    // Taken off the game first, so it is not left current while it exits and is released.
    game->InstallCurrentMode(nullptr);
    mode->ZBWiiModeLogic::Exit();
    mode->Release();
}

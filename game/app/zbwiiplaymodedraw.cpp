// The play mode's loaded levels, its help level and its drawing: the
// completions of a level load, a help-level load and a theme load, the
// default level drawn behind the screens and the help level in its box,
// and the ray under a pointer through either.
#include <cmath>
#include <cstdint>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/camera.h"
#include "engine/math/vector3.h"
#include "engine/render/graphicsdevice.h"
#include "engine/render/renderer.h"
#include "engine/system/core.h"
#include "engine/system/timerwii.h"
#include "game/app/zbwiicamerashaker.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiplaymode.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/zbwiipart.h"
#include "game/ui/zbwiiuicontext.h"
#include "platform/sc/sc.h"

namespace zbwiiplaymodedraw {

// Without a help level the pointer's x is scaled into the picture's width.
constexpr float kPointerScaleNarrow = 0.95f;
constexpr float kPointerScaleWide = 0.9507620f;
constexpr float kPictureWidthNarrow = 608.0f;
constexpr float kPictureWidthWide = 811.0f;
constexpr float kHalfPi = 1.57079632679489661923f;
// The scene type both levels are drawn with.
constexpr uint32_t kSceneType = 4;

// A live entity of the level walks: not null, some flag set, not destroyed.
bool IsLive(const FEntity* entity) {
    return entity && entity->GetEntityFlags() != 0 && !(entity->GetEntityFlags() & FEntity::FLAG_DESTROYED);
}

// The level's first live level info, or null.
VURorAvuveDezi* FindLevelInfo(FLevel* level) {
    for (int i = 0; level && i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (IsLive(entity) && entity->IsKindOf(VURorAvuveDezi::StaticGetClass())) {
            return static_cast<VURorAvuveDezi*>(entity);
        }
    }
    return nullptr;
}

ZBWiiCameraShaker* ShakerOf(ZBWiiGame* game) {
    FObject* shaker = game ? game->GetCameraShaker() : nullptr;
    return shaker && shaker->IsKindOf(ZBWiiCameraShaker::StaticGetClass()) ? static_cast<ZBWiiCameraShaker*>(shaker)
                                                                            : nullptr;
}

FVector3 Normalised(const FVector3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 0.0f) || !std::isfinite(length)) return FVector3(0.0f, 0.0f, 0.0f);
    return FVector3(v.x / length, v.y / length, v.z / length);
}

FVector3 Cross(const FVector3& a, const FVector3& b) {
    return FVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

}  // namespace zbwiiplaymodedraw

// ---- loaded levels ---------------------------------------------------------------------

void ZBWiiPlayMode::EventLoadLevelDone(FObject*, void*) {
    using namespace zbwiiplaymodedraw;
    FLevel* level = m_pGame ? m_pGame->GetLevel() : nullptr;
    // A level without a level info keeps the one before.
    if (VURorAvuveDezi* info = FindLevelInfo(level)) {
        FtReplaceCounted(m_pDefaultLevelInfo, info);
        if (ZBWiiCameraShaker* shaker = ShakerOf(m_pGame)) shaker->SetCamera(level->GetCamera());
    }
    SetLevelInfo(m_pDefaultLevelInfo);
    const uint64_t now = m_pGame ? m_pGame->GetRunTime() : 0;
    for (int i = 0; level && i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (IsLive(entity) && entity->IsKindOf(ZBWiiPart::StaticGetClass())) {
            static_cast<ZBWiiPart*>(entity)->GetHighlight().StartTime = now;
        }
    }
    m_BonusCount = 0;
    m_TaskShown = 0;
    // Every level gets its one look at the budget.
    SetBudgetChecked(0);
}

void ZBWiiPlayMode::EventLoadThemeDone(FObject*, void*) {
    if (m_pGame && IsScreenClosed(SCREEN_CURTAIN)) {
        m_PlayState = PLAY_BUILDING;
        m_TaskState = TASK_BUILDING;
        ZBWiiUIContext* simState = m_pGame->GetUIContext(SCREEN_SIM_STATE);
        if (simState && simState->GetState() == ZBWiiUIContext::DISPLAY_SHOWN) {
            simState->RaiseUIContextFlags(FUIContext::FLAG_VISIBLE);
        } else {
            m_pGame->NextUIContext(0, SCREEN_SIM_STATE, 0);
        }
    }
    FLocked locked(this);
    m_HelpLevelStarted = 0;
}

// ---- pointer ray -----------------------------------------------------------------------

FRay ZBWiiPlayMode::GetCursorRay(const FVector2& cursor, bool* valid) const {
    using namespace zbwiiplaymodedraw;
    if (valid) *valid = false;
    FLevel* level = m_pGame ? m_pGame->GetLevel() : nullptr;
    FCamera* camera = level ? level->GetCamera() : nullptr;
    FRay ray(camera ? camera->GetEye() : FVector3(0.0f, 0.0f, 0.0f), FVector3(0.0f, 0.0f, 1.0f));
    if (!camera || camera->IsOrthogonal()) return ray;

    float px, py, width, height;
    if (m_pGame->GetHelpLevel()) {
        px = cursor.x - float(m_TestBoxScreenRect.X);
        py = cursor.y - float(m_TestBoxScreenRect.Y);
        width = float(m_TestBoxScreenRect.Width);
        height = float(m_TestBoxScreenRect.Height);
    } else {
        const bool narrow = SCGetAspectRatio() == 0;
        px = cursor.x * (narrow ? kPointerScaleNarrow : kPointerScaleWide);
        py = cursor.y;
        width = narrow ? kPictureWidthNarrow : kPictureWidthWide;
        FViewport* viewport = m_pGame->GetMainViewport();
        height = viewport ? float(viewport->GetOutputHeight()) : 0.0f;
    }
    if (!(width > 0.0f) || !(height > 0.0f)) return ray;
    const float t = std::tan(kHalfPi - camera->GetVerticalFOV() / 2.0f);
    const float aspect = width / height;
    const float u = (2.0f * px / width - 1.0f) / (t / aspect);
    const float v = -(2.0f * py / height - 1.0f) / t;
    const FVector3& eye = camera->GetEye();
    const FVector3& target = camera->GetTarget();
    const FVector3 forward = Normalised(FVector3(target.x - eye.x, target.y - eye.y, target.z - eye.z));
    const FVector3 right = Normalised(Cross(camera->GetUp(), forward));
    const FVector3 up = Cross(forward, right);
    const FVector3 direction(u * right.x + v * up.x + forward.x, u * right.y + v * up.y + forward.y,
                             u * right.z + v * up.z + forward.z);
    // A camera without a direction, or a pointer that is not finite, gives no ray.
    const bool finite = std::isfinite(direction.x) && std::isfinite(direction.y) && std::isfinite(direction.z) &&
                        std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z);
    if (!finite || (forward.x == 0.0f && forward.y == 0.0f && forward.z == 0.0f)) return ray;
    ray.direction = direction;
    if (valid) *valid = true;
    return ray;
}

void ZBWiiPlayMode::EventLoadHelpLevelDone(FObject*, void*) {
    using namespace zbwiiplaymodedraw;
    if (!m_pGame) return;
    FLevel* level = m_pGame->GetLevel();
    if (VURorAvuveDezi* info = FindLevelInfo(level)) FtReplaceCounted(m_pHelpLevelInfo, info);
    // Null when the help level has none: the loader let go of the one before.
    SetLevelInfo(m_pHelpLevelInfo);
    if (ZBWiiCameraShaker* shaker = ShakerOf(m_pGame)) shaker->SetCamera(m_pTestBoxCamera);
    if (!level) return;

    FClass* helpClass = m_pGame->GetHelpClass();
    FClass* wireClass = ZBWiiClassLookup::Find(ZBWiiClassLookup::LOGIC_WIRE);
    FClass* bonusClass = FClass::StaticFindClass("ZBWiiBonusObject");
    // A part the player has collected the bonus of shows no bonus objects in its demonstration.
    bool collected = false;
    if (ZBWiiProfile* profile = m_pGame->GetActiveProfile(); profile && helpClass) {
        for (const ZBWiiProfile::BonusClass& entry : profile->GetData().BonusClasses) {
            if (entry.Class == helpClass) collected = true;
        }
    }
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!IsLive(entity) || !entity->IsKindOf(ZBWiiPart::StaticGetClass())) continue;
        ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
        if (wireClass && helpClass != wireClass && part->IsKindOf(wireClass)) part->Show(0);
        if (collected && bonusClass && part->IsKindOf(bonusClass)) part->ClearEntityFlags(FEntity::FLAG_VISIBLE);
        part->RaiseEntityFlags(FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE);
    }
    level->SetLevelFlags(level->GetLevelFlags() | 0x400 | 0x800);
    // A loaded level stands in its editing state without having been run:
    // marked stopped, the start of the help level (play state 11) runs it
    // on the help physics device; unmarked, it would stay in the editor
    // and the demonstration would never move.
    level->SetStopped(1);

    FCamera* camera = level->GetCamera();
    if (camera && m_pTestBoxCamera) {
        camera->SetEye(m_pTestBoxCamera->GetEye());
        camera->SetTarget(m_pTestBoxCamera->GetTarget());
        camera->SetVerticalFOV(m_pTestBoxCamera->GetVerticalFOV());
        camera->SetZNear(m_pTestBoxCamera->GetZNear());
        camera->SetZFar(m_pTestBoxCamera->GetZFar());
        camera->SetUp(FVector3(0.0f, 1.0f, 0.0f));
        if (m_TestBoxScreenRect.Height > 0) {
            camera->SetAspect(float(m_TestBoxScreenRect.Width) / float(m_TestBoxScreenRect.Height));
        }
    }
    FLocked locked(this);
    m_HelpLevelStarted = 0;
}

// ---- drawing ---------------------------------------------------------------------------

void ZBWiiPlayMode::Render(FCanvas* canvas) {
    FLevel* level = m_pGame ? m_pGame->GetDefaultLevel() : nullptr;
    const uint32_t flags = GetRendererFlags();
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    if (level && viewport && ((m_TaskShown == 1 && !(flags & RENDER_FROZEN)) || (flags & RENDER_CAPTURE))) {
        FHold hold(level);
        FLocked locked(level);
        m_pGame->DrawLevel(level, viewport->GetCanvas(), zbwiiplaymodedraw::kSceneType);
    }
    if (FRenderer* renderer = m_pGame ? m_pGame->GetRenderer() : nullptr) renderer->Finish();
    ZBWiiMode::Render(canvas);
}

void ZBWiiPlayMode::PostRender(FCanvas*) {
    FLevel* help = m_pGame ? m_pGame->GetHelpLevel() : nullptr;
    if (!help || !m_pGame->IsHelpLevelLoaded() || !m_pGame->GetThemeLoaded()) return;
    FViewport* viewport = m_pGame->GetMainViewport();
    FGraphicsDevice* graphics = viewport ? viewport->GetGraphicsDevice() : nullptr;
    if (!graphics) return;
    FGraphicsDevice::Viewport saved;
    if (!graphics->GetViewport(&saved)) return;
    graphics->SetViewport(m_TestBoxViewport);
    // The viewport places the help level's picture; the scissor keeps what
    // reaches past its edges (the help room's walls) out of the rest of the
    // screen, where the help box stands.
    FGraphicsDevice::PixelRect scissor;
    graphics->GetScissorRect(&scissor);
    graphics->SetScissorRect({int32_t(m_TestBoxViewport.X), int32_t(m_TestBoxViewport.Y),
                              int32_t(m_TestBoxViewport.X + m_TestBoxViewport.Width),
                              int32_t(m_TestBoxViewport.Y + m_TestBoxViewport.Height)});
    {
        FHold hold(help);
        FLocked locked(help);
        m_pGame->DrawLevel(help, viewport->GetCanvas(), zbwiiplaymodedraw::kSceneType);
    }
    // The help level is never dimmed: the dimming flags are off for its frame only.
    const uint32_t dimming = GetRendererFlags() & RENDER_FROZEN;
    ChangeRendererFlags(dimming, 0);
    if (FRenderer* renderer = m_pGame->GetRenderer()) renderer->Finish();
    ChangeRendererFlags(0, dimming);
    graphics->SetScissorRect(scissor);
    graphics->SetViewport(saved);
}

// The game's pointer transforms (the picking ray, the world point under a
// pointer on a plane of constant depth, the screen point of a world point),
// the players' motion cursors, the forwarding of part spawning and clears to
// the current mode, and the drawing of models outside the level's own entity
// drawing.
#include <cmath>
#include <cstdint>

#include "engine/app/classbyname.h"
#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/scene.h"
#include "engine/math/plane.h"
#include "engine/render/graphicsdevice.h"
#include "engine/render/wiishader.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/zbwiiuserdata.h"

namespace zbwiigamepointer {

// Bits of the game's palette warnings, one line per kind and frame.
constexpr uint32_t kBonesCut = 0x1;
// A bit apart from kBonesCut, so that a model cut in both palettes gets both warnings and neither
// silences the other.
constexpr uint32_t kWeightsCut = 0x2;

// One NaN or infinite component is enough to fail. The pointer transforms test with this before
// they clamp or return, because a NaN would pass through Clamp unchanged.
bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Used on the view and projection matrices, where a single bad element could spoil every
// coordinate computed from them.
bool Finite(const FMatrix4& m) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            if (!std::isfinite(m.m[r][c])) return false;
        }
    }
    return true;
}

// Both bounds are inclusive, and low must not exceed high. A NaN fails both comparisons and comes
// back as it is, so callers check for finite values first.
float Clamp(float value, float low, float high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

// A record as every model draw starts it: no palettes, every face, white,
// no shader instance.
void StartRecord(FShader::Mesh* record, FMesh* mesh, const FMatrix4& world, FShaderInstance* variant) {
    // The draw loops reuse one record for all parts, so every field set here also wipes what the
    // last part left behind.
    record->MeshResource = mesh;
    record->SubChannelID = -2;
    // The zero counts matter: CopyBones and CopyWeights return early when they have nothing to
    // copy, and a count left from the part before would then apply to this one.
    record->BoneMatrixCount = 0;
    record->MorphWeightCount = 0;
    record->FirstFace = 0;
    record->FaceCount = 0xFFFFFFFFu;
    record->WorldMatrix = world;
    record->TintColor = FVector4(1.0f, 1.0f, 1.0f, 1.0f);
    record->ShaderInstance = variant;
}

// The bit is set before the text device is looked up, so a warning raised while there is no device
// counts as logged and is not repeated until the caller's bits are cleared.
void Warn(uint32_t* logged, uint32_t kind, const wchar_t* text) {
    if (*logged & kind) return;
    *logged |= kind;
    if (FTextDevice* log = FtGetTextDevice()) log->Log(FTextDevice::FORMAT_WARNING, text);
}

// With a null palette or a count of zero the record keeps the zero count from StartRecord, so
// StartRecord has to run first. A nonzero result from the copy means that matrices were left out.
void CopyBones(FShader::Mesh* record, const FMatrix4* bones, uint32_t count, uint32_t* logged) {
    if (!bones || count == 0) return;
    if (FShader::StaticCopyBoneMatrices(record, bones, count)) {
        Warn(logged, kBonesCut, L"ZBWiiGame: a model drawn with more than 48 bone matrices; the rest are left out.\n");
    }
}

void CopyWeights(FShader::Mesh* record, const float* weights, uint32_t count, uint32_t* logged) {
    if (!weights || count == 0) return;
    if (FShader::StaticCopyMorphWeights(record, weights, count)) {
        Warn(logged, kWeightsCut, L"ZBWiiGame: a model drawn with more than 24 morph weights; the rest are left out.\n");
    }
}

// Gives null both for no shader and for a shader of another class, so a caller needs only one
// test. No reference is added.
FWiiShader* AsWiiShader(FShader* shader) {
    return shader && shader->IsKindOf(FWiiShader::StaticGetClass()) ? static_cast<FWiiShader*>(shader) : nullptr;
}

// The motion cursor of every user whose record is a player's, in user order.
template <typename F>
void ForEachCursor(F&& visit) {
    FUserManager* users = FtGetUserManager();
    // Without a user manager the loop does not run at all. The user count is read again on each
    // round, and users without data of the player's class are passed over.
    for (int i = 0; users && i < users->GetUserCount(); i++) {
        FUser* user = users->GetUser(i);
        FObject* data = user ? user->GetUserData() : nullptr;
        if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) continue;
        if (ZBWiiMotionCursor* cursor = static_cast<ZBWiiUserData*>(data)->GetMotionCursor()) visit(cursor);
    }
}

}  // namespace zbwiigamepointer

void ZBWiiGame::TickMotionCursors(float dt, uint32_t step) {
    zbwiigamepointer::ForEachCursor([&](ZBWiiMotionCursor* cursor) {
        if (cursor->GetFlags() & ZBWiiMotionCursor::FLAG_TAKES_POINTER) cursor->Tick(dt, step);
    });
}

void ZBWiiGame::DrawMotionCursors(FGraphicsDevice* graphics) {
    zbwiigamepointer::ForEachCursor([&](ZBWiiMotionCursor* cursor) {
        if (cursor->GetFlags() & ZBWiiMotionCursor::FLAG_DRAWN) cursor->Draw(graphics);
    });
}

// Unlike TickMotionCursors, this ticks cursors that do not take the pointer too. The drawn flag is
// cleared before the tick, so Tick starts from a hidden cursor, and the zero time step lets no
// time pass.
void ZBWiiGame::ResetMotionCursors() {
    zbwiigamepointer::ForEachCursor([&](ZBWiiMotionCursor* cursor) {
        cursor->ClearFlags(ZBWiiMotionCursor::FLAG_DRAWN);
        cursor->Tick(0.0f, 0);
    });
}

// The pointer is handed out without a reference of its own. Callers here that run mode code which
// might switch modes keep it alive with an FHold.
ZBWiiMode* ZBWiiGame::GetCurrentMode() const { return m_pCurrentMode; }

ZBWiiEditorMode* ZBWiiGame::GetCurrentEditorMode() const {
    ZBWiiMode* mode = m_pCurrentMode;
    return mode && mode->IsKindOf(ZBWiiEditorMode::StaticGetClass()) ? static_cast<ZBWiiEditorMode*>(mode) : nullptr;
}

// Only swaps the counted pointer. Deactivate, Activate, the mode ids and the pending mode are left
// alone; SwitchMode is the path that deals with those.
void ZBWiiGame::InstallCurrentMode(ZBWiiMode* mode) { FtReplaceCounted(m_pCurrentMode, mode); }

// The ray comes from the current mode, and the camera argument is ignored. On failure the result
// is still a well-formed ray, from the origin along +z, so a caller has to look at valid to tell
// it from a real one.
FRay ZBWiiGame::GetCursorRay(const FVector2& cursor, FCamera*, bool* valid) const {
    const FRay none(FVector3(0.0f, 0.0f, 0.0f), FVector3(0.0f, 0.0f, 1.0f));
    // Cleared before the first early return, so that each failing path reports false without
    // setting it again.
    if (valid) *valid = false;
    ZBWiiMode* mode = GetCurrentMode();
    if (!mode || !std::isfinite(cursor.x) || !std::isfinite(cursor.y)) return none;
    bool modeValid = false;
    const FRay ray = static_cast<const ZBWiiModeLogic*>(mode)->GetCursorRay(cursor, &modeValid);
    // A mode whose camera cannot be inverted gives a ray that is no ray.
    if (!modeValid || !zbwiigamepointer::Finite(ray.origin) || !zbwiigamepointer::Finite(ray.direction)) return none;
    if (valid) *valid = true;
    return ray;
}

// Follows the cursor's ray to the plane z = pointOnPlane.z and returns x and y there. With a ray
// from (0, 6, -15) along (0.2, 0, 1) and a plane at z = 0, the ray needs 15 steps and the result
// is (3, 6). Failure gives (0, 0), which is not clamped and looks like any other point.
FVector2 ZBWiiGame::GetWorldFromCursorPos(const FVector2& cursor, const FVector3& pointOnPlane, int clampToField,
                                          FCamera* camera) {
    bool valid = false;
    const FRay ray = GetCursorRay(cursor, camera, &valid);
    if (!valid || !zbwiigamepointer::Finite(pointOnPlane)) return FVector2(0.0f, 0.0f);
    FPlane plane;
    // The normal lies along z, so only the depth of pointOnPlane places the plane; its x and y
    // have no effect.
    const FVector3 normal(0.0f, 0.0f, -1.0f);
    FtPlaneFromPointNormal(&plane, &pointOnPlane, &normal);
    // The intersection takes two points of the line, not a direction, so a second point is made
    // one direction vector ahead of the origin.
    const FVector3 ahead = ray.origin + ray.direction;
    // A line parallel to the plane leaves the point at origin + direction;
    // so does one so nearly parallel that the meeting point is out of reach.
    FVector3 point = ahead;
    FVector3 met;
    if (FtPlaneIntersectLine(&met, &plane, &ray.origin, &ahead) && zbwiigamepointer::Finite(met)) point = met;
    // Needed even when no meeting point was taken: two finite vectors can add up to an infinite
    // one.
    if (!zbwiigamepointer::Finite(point)) return FVector2(0.0f, 0.0f);
    if (!clampToField) return FVector2(point.x, point.y);
    return FVector2(zbwiigamepointer::Clamp(point.x, FIELD_LEFT, FIELD_RIGHT),
                    zbwiigamepointer::Clamp(point.y, FIELD_BOTTOM, FIELD_TOP));
}

// Takes a world point through the view and then the projection of the level's camera, and scales
// the result to output pixels. Failure gives (0, 0), which is also the top left corner, so a
// caller cannot tell the two apart.
FVector2 ZBWiiGame::GetCursorFromWorldPos(const FVector3& world) {
    const FVector2 none(0.0f, 0.0f);
    // The mode only has to exist here; the camera is the level's. GetCursorRay, in contrast,
    // leaves the camera to the mode.
    if (!GetCurrentMode() || !m_pLevel || !m_pMainViewport || !zbwiigamepointer::Finite(world)) return none;
    FCamera* camera = m_pLevel->GetCamera();
    if (!camera) return none;
    const uint32_t width = m_pMainViewport->GetOutputWidth();
    const uint32_t height = m_pMainViewport->GetOutputHeight();
    if (width == 0 || height == 0) return none;
    const FMatrix4 view = camera->GetViewMatrix();
    const FMatrix4 projection = camera->GetProjectionMatrix();
    if (!zbwiigamepointer::Finite(view) || !zbwiigamepointer::Finite(projection)) return none;
    FVector3 seen, projected;
    FtVec3TransformCoord(&seen, &world, &view);
    FtVec3TransformCoord(&projected, &seen, &projection);
    // A point in the camera's own plane has no place on the screen.
    if (!std::isfinite(projected.x) || !std::isfinite(projected.y)) return none;
    const float w = float(width);
    const float h = float(height);
    // Maps -1 to 1 onto the output, with y turned over because pixels count downwards. At 640 by
    // 480, a projected (0.5, 0.5) gives x = 0.5 * 1.5 * 640 = 480 and y = 480 - 0.5 * 1.5 * 480 =
    // 120. Points off the screen are not clamped.
    return FVector2(0.5f * (1.0f + projected.x) * w, h - 0.5f * (1.0f + projected.y) * h);
}

// Turns a kind of clear into the editor play mode that carries it out. The numbers do not follow
// the order of the kinds, so they cannot be computed from them. An unknown kind gives -1, which
// ClearLevel must catch before its cast to unsigned.
int32_t ZBWiiGame::StaticClearPlayState(uint32_t kind) {
    switch (kind) {
        case 0: return 17;  // the logic parts
        case 1: return 15;  // every part
        case 2: return 16;  // all but the background parts
        case 3: return 18;  // the background parts
        default: return -1;
    }
}

// Does nothing unless the current mode is a play mode.
void ZBWiiGame::SpawnPart(FClass* partClass, const FUser* user) {
    ZBWiiMode* mode = GetCurrentMode();
    if (!partClass || !mode || !mode->IsKindOf(ZBWiiPlayMode::StaticGetClass())) return;
    // Spawning runs mode code, and the hold keeps the mode alive until the call returns, even if
    // the game lets go of it meanwhile.
    FHold hold(mode);
    static_cast<ZBWiiPlayMode*>(mode)->SpawnPart(partClass, user);
}

void ZBWiiGame::SpawnPart(ZBWiiPart* part, const FUser* user) {
    ZBWiiMode* mode = GetCurrentMode();
    if (!part || !mode || !mode->IsKindOf(ZBWiiPlayMode::StaticGetClass())) return;
    FHold hold(mode);
    static_cast<ZBWiiPlayMode*>(mode)->SpawnPart(part, user);
}

// Clears nothing itself: it puts the editor mode into the matching play mode, so ClearLevel(2)
// becomes SetPlayMode(16). In any other mode the request is dropped.
void ZBWiiGame::ClearLevel(uint32_t kind) {
    const int32_t state = StaticClearPlayState(kind);
    ZBWiiMode* mode = GetCurrentMode();
    if (state < 0 || !mode || !mode->IsKindOf(ZBWiiEditorMode::StaticGetClass())) return;
    FHold hold(mode);
    static_cast<ZBWiiEditorMode*>(mode)->SetPlayMode(uint32_t(state));
}

// Draws the parts in index order, each with its own shader and the same bones and weights.
// Visibility flags and opacity are not considered here; DrawModelInstance handles those.
void ZBWiiGame::DrawModel(FScene* scene, FModel* model, const FMatrix4& transform, const FShader::Light& light,
                          FMatrix4* bones, uint32_t boneCount, float* weights, uint32_t weightCount) {
    FGraphicsDevice* graphics = scene ? scene->GetGraphicsDevice() : nullptr;
    if (!model || !graphics) return;
    FHold hold(model);
    // Switched on only after the early return, so each call that turns lighting on also reaches
    // the line that turns it off.
    graphics->Enable(FGraphicsDevice::STATE_LIGHTING, 1);
    const bool simple = model->IsKindOf(FSimpleModel::StaticGetClass());
    // Records are large (their palettes lead): one serves every part.
    FShader::Mesh record;
    const int parts = model->GetPartCount(0);
    for (int i = 0; i < parts; i++) {
        const FModel::ModelPart* part = model->GetPart(0, i);
        FShader* shader = part ? part->GetShader() : nullptr;
        if (!shader || !part->GetMesh()) continue;
        // In a simple model each part has its own placement, which is combined with the model's
        // transform. For other models the transform stands alone.
        const FMatrix4 world = simple ? part->GetLocalMatrix() * transform : transform;
        zbwiigamepointer::StartRecord(&record, part->GetMesh(), world, nullptr);
        zbwiigamepointer::CopyBones(&record, bones, boneCount, &m_DrawWarningsLogged);
        zbwiigamepointer::CopyWeights(&record, weights, weightCount, &m_DrawWarningsLogged);
        shader->DrawLightPass(scene, &light, &record, 1, uint32_t(sizeof(record)));
    }
    graphics->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
}

// Draws a model with the meshes, shaders, visibility and palettes of an instance laid over its
// own. A null instance is allowed and draws the model's parts as they are.
void ZBWiiGame::DrawModelInstance(FScene* scene, FModel* model, FModelInstance* instance, const FMatrix4& transform,
                                  const FShader::Light& light) {
    FGraphicsDevice* graphics = scene ? scene->GetGraphicsDevice() : nullptr;
    if (!model || !graphics) return;
    FHold hold(model);
    graphics->Enable(FGraphicsDevice::STATE_LIGHTING, 1);
    // The model's class and the instance's are tested apart: a skeletal model without a skeletal
    // instance is still drawn, with the transform alone and no palettes.
    const bool skeletal = model->IsKindOf(FSkeletalModel::StaticGetClass());
    FSkeletalModelInstance* skeletalInstance =
        instance && instance->IsKindOf(FSkeletalModelInstance::StaticGetClass())
            ? static_cast<FSkeletalModelInstance*>(instance)
            : nullptr;
    const bool simpleInstance = instance && instance->IsKindOf(FSimpleModelInstance::StaticGetClass());
    FShader::Mesh record;
    const int parts = model->GetPartCount(0);
    // The first pass draws the shaders with flag bit 0 (opaque), the second the others.
    for (int pass = 0; pass < 2; pass++) {
        const bool opaquePass = pass == 0;
        for (int i = 0; i < parts; i++) {
            const FModel::ModelPart* part = model->GetPart(0, i);
            if (!part) continue;
            // A part whose shader is not a Wii shader becomes null here and is skipped below,
            // unless the instance brings a Wii shader for it.
            FWiiShader* shader = zbwiigamepointer::AsWiiShader(part->GetShader());
            FMesh* mesh = part->GetMesh();
            FShaderInstance* variant = nullptr;
            FModelInstance::Part* instancePart = nullptr;
            if (instance) {
                // An instance without this part has nothing of it to show.
                instancePart = instance->GetPart(0, i);
                // With an instance, its flag alone decides visibility; the model part's own flag
                // is read only when there is no instance.
                if (!instancePart || !(instancePart->GetPartFlags() & FModel::PART_VISIBLE)) continue;
                if (instancePart->GetMesh()) mesh = instancePart->GetMesh();
                // A replacement of another class is ignored, and the model's shader stays in use.
                if (FWiiShader* replaced = zbwiigamepointer::AsWiiShader(instancePart->GetShader())) shader = replaced;
                variant = instancePart->GetShaderInstance();
            } else if (!(part->GetPartFlags() & FModel::PART_VISIBLE)) {
                continue;
            }
            if (!mesh || !shader) continue;
            // Tested after the replacement, so the shader really used picks the pass. An opaque
            // one gives true != true in the first pass and is drawn, then true != false in the
            // second and is skipped; no part is drawn twice.
            if (((shader->GetShaderFlags() & FShader::Flag::Opaque) != 0) != opaquePass) continue;

            FSkeletalModelInstance::SkeletalPart* skeletalPart =
                skeletal && skeletalInstance && instancePart
                    ? static_cast<FSkeletalModelInstance::SkeletalPart*>(instancePart)
                    : nullptr;
            // Read from the model's part, even when an instance supplies the mesh and shader.
            const bool rigidBone = (part->GetPartFlags() & FModel::PART_RIGID_BONE) != 0;
            FMatrix4 world;
            if (skeletal) {
                world = transform;
                if (rigidBone && skeletalPart) {
                    // Without the bone's matrix the part goes with the transform alone.
                    const FMatrix4* palette = skeletalPart->GetSkinPalettePtr();
                    const int32_t bone = skeletalPart->GetBoneIndex();
                    // The index has to lie inside the palette: with 20 matrices, bone 19 is the
                    // last that passes.
                    if (palette && bone >= 0 && uint32_t(bone) < skeletalPart->GetSkinPaletteCount()) {
                        world = palette[bone] * transform;
                    }
                }
            } else if (simpleInstance && instancePart) {
                // The instance's transform takes the place of the model part's local matrix; the
                // two are not combined.
                world = static_cast<FSimpleModelInstance::SimplePart*>(instancePart)->GetTransform() * transform;
            } else {
                world = part->GetLocalMatrix() * transform;
            }

            zbwiigamepointer::StartRecord(&record, mesh, world, variant);
            if (skeletalPart) {
                // A rigid part already has its bone's matrix in world, so its palette is kept out
                // of the record. Morph weights are copied for rigid and skinned parts alike.
                if (!rigidBone) {
                    zbwiigamepointer::CopyBones(&record, skeletalPart->GetSkinPalettePtr(),
                                                skeletalPart->GetSkinPaletteCount(), &m_DrawWarningsLogged);
                }
                zbwiigamepointer::CopyWeights(&record, skeletalPart->GetMorphPalettePtr(),
                                              skeletalPart->GetMorphPaletteCount(), &m_DrawWarningsLogged);
                // Replaces the -2 that StartRecord put there, so this has to come after it.
                record.SubChannelID = skeletalPart->GetSubChannelID();
            }

            // Saved and put back around each draw, so that a shader without depth writes does not
            // change the state for the next part or for the caller.
            const int depthWrite = graphics->IsEnabled(FGraphicsDevice::STATE_DEPTHWRITE);
            graphics->Enable(FGraphicsDevice::STATE_DEPTHWRITE,
                             (shader->GetShaderFlags() & FShader::Flag::NoDepthWrite) ? 0 : 1);
            shader->DrawLightPass(scene, &light, &record, 1, uint32_t(sizeof(record)));
            graphics->Enable(FGraphicsDevice::STATE_DEPTHWRITE, depthWrite);
        }
    }
    // Lighting is switched off rather than restored: a caller that had it on must switch it on
    // again.
    graphics->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
}

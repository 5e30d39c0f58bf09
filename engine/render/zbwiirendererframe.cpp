// The game renderer's frame: the passes of Finish and the list drawers.
#include <cstring>
#include <utility>

#include "engine/app/game.h"
#include "engine/app/model.h"
#include "engine/app/viewport.h"
#include "engine/graphics/directionallight.h"
#include "engine/graphics/environment.h"
#include "engine/render/graphicsdevice.h"
#include "engine/render/wiishader.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/system/memmanager.h"
#include "engine/system/util.h"

namespace {

// The stride the shader passes and the sort step by. It is the size of the renderer's own record,
// not of its FShader::Mesh base, so an array of records is walked correctly past the added fields.
const uint32_t kRecordSize = sizeof(ZBWiiRenderer::Mesh);

// The fog registers the Wii device turns into its fog settings.
const uint32_t kFogRangeRegister = 85;
const uint32_t kFogColorRegister = 86;
// The depth ramp's high-byte steps over the light's depth range.
const float kRampHighSteps = 256.0f;

}  // namespace

// Used on whole records only when there is no memory for sort keys. A record without a shader
// counts as priority 0. It must order by the same fields as StaticCompareBackKeys, or the draw
// order would change with the memory available.
int ZBWiiRenderer::StaticCompareBackMeshes(const void* a, const void* b, void* context) {
    (void)context;
    const Mesh* x = static_cast<const Mesh*>(a);
    const Mesh* y = static_cast<const Mesh*>(b);
    const int32_t px = x->Shader ? x->Shader->GetPriority() : 0;
    const int32_t py = y->Shader ? y->Shader->GetPriority() : 0;
    if (px > py) return -1;
    if (px < py) return 1;
    return x->SortDistance > y->SortDistance ? -1 : 1;
}

// Fewer than two records need no order, so null is returned and the drawer walks the list as it
// stands. Null is also the answer after the in-place sort below; in both cases list order is the
// right order.
const ZBWiiRenderer::BackKey* ZBWiiRenderer::SortBackMeshes() {
    Array& back = m_Scene.NoDepthWrite;
    if (back.Count < 2) return nullptr;
    if (m_BackOrderCapacity < back.Count) {
        // Sized by the list's capacity rather than its count, so the key block grows only when the
        // list itself has grown. If the allocation fails, the old block and its capacity stay in
        // use, and the next test decides whether it is still large enough.
        void* block = FtRealloc(m_pBackOrder, back.Capacity * sizeof(BackKey), L"ZBWiiRenderer", 0, 16);
        if (block) {
            m_pBackOrder = static_cast<BackKey*>(block);
            m_BackOrderCapacity = back.Capacity;
        }
    }
    if (m_BackOrderCapacity < back.Count) {
        // No memory for the order: sort the records themselves.
        FtQuickSort(back.Data, back.Count, kRecordSize, &StaticCompareBackMeshes, nullptr);
        return nullptr;
    }
    for (uint32_t i = 0; i < back.Count; i++) {
        Mesh* record = &back.Data[i];
        // The key stores the record's index, not its address, since the list's memory may move if
        // it grows during drawing. With equal priorities and squared distances 4, 25 and 9, the
        // sorted keys carry the indices 1, 2, 0.
        m_pBackOrder[i] = {record->Shader ? record->Shader->GetPriority() : 0, record->SortDistance, i};
    }
    FtQuickSortWith(m_pBackOrder, back.Count, sizeof(BackKey),
                    [](const void* a, const void* b) { return StaticCompareBackKeys(a, b, nullptr); });
    return m_pBackOrder;
}

int ZBWiiRenderer::StaticCompareBackKeys(const void* a, const void* b, void* context) {
    (void)context;
    const BackKey* x = static_cast<const BackKey*>(a);
    const BackKey* y = static_cast<const BackKey*>(b);
    if (x->Priority > y->Priority) return -1;
    if (x->Priority < y->Priority) return 1;
    return x->SortDistance > y->SortDistance ? -1 : 1;
}

// Fills the shadow map bound by Finish and writes the matrices and textures into the light's
// record, where DrawLitMeshes later finds them. For a light that is not directional it returns
// before touching the record, so nothing is cast.
void ZBWiiRenderer::DrawShadowMeshes(Scene* scene, Light* light, Array* list) {
    if (!light->LightObject || !light->LightObject->IsKindOf(FDirectionalLight::StaticGetClass())) return;
    // The box the shadow casters of a level stand in.
    FFrustum volume;
    // The box is fixed in the world and does not follow the camera: 10 units along z, 37 along x
    // and 20 along y. A larger level needs larger distances here, which spreads the same map over
    // more ground.
    volume.planes[0] = FPlane(FVector3(0, 0, 1), 5);
    volume.planes[1] = FPlane(FVector3(0, 0, -1), 5);
    volume.planes[2] = FPlane(FVector3(1, 0, 0), 19);
    volume.planes[3] = FPlane(FVector3(-1, 0, 0), 18);
    volume.planes[4] = FPlane(FVector3(0, -1, 0), 16);
    volume.planes[5] = FPlane(FVector3(0, 1, 0), 4);
    const FVector3 back(0, 0, -1);
    FVector3 direction;
    FtVec3TransformNormal(&direction, &back, &light->LightTransform);
    direction.x = -direction.x;
    direction.y = -direction.y;

    FScene lightScene(scene->GetGraphicsDevice(), volume, direction, 1, m_ShadowMapSize);
    // The light's scene is a local that ends with this call, so its matrices are copied into the
    // light's record for the lit pass. The depth matrix must be copied before the shift below,
    // which edits the copy.
    light->ShadowMapMatrix = lightScene.m_ShadowTextureMatrix;
    light->ShadowDepthMatrix = lightScene.m_ShadowDepthMatrix;
    // The ramp's low byte follows the depth scale (the map's size), not its
    // own 256 steps, so a surface compared with its own depth in the map may
    // come out up to one high-byte step deeper and shadow itself. Moving the
    // looked-up depth one such step towards the light (1/256 of the light's
    // depth range, in both rows) keeps a surface from shadowing itself.
    const float step = 1.0f / kRampHighSteps;
    const float lowScale = float(m_ShadowMapSize);
    for (int c = 0; c < 4; c++) {
        // Taking a multiple of row 2 from a row lowers that row's ratio to row 2 by a constant.
        // Row 0 drops by 1/256, and row 1 by the map size over 256, which is 2 for a map of 512.
        // Both rows must move by the same depth or the ramp's high and low parts would disagree.
        light->ShadowDepthMatrix.m[0][c] -= step * light->ShadowDepthMatrix.m[2][c];
        light->ShadowDepthMatrix.m[1][c] -= step * lowScale * light->ShadowDepthMatrix.m[2][c];
    }
    light->ShadowMap = m_pShadowMap;
    light->ShadowDepthRamp = m_pDepthRamp;

    for (uint32_t i = 0; i < list->Count; i++) {
        Mesh* record = &list->Data[i];
        if (record->MiiSource == 0) {
            record->Shader->DrawShadowPass(&lightScene, record, 1, kRecordSize);
        } else if (m_pSphere && m_pDefaultShader) {
            // A Mii head casts the shadow of a sphere around it.
            const FVector3 p(record->WorldMatrix.m[0][3], record->WorldMatrix.m[1][3] + 0.5f,
                             record->WorldMatrix.m[2][3]);
            // The renderer holds the sphere for its whole life.
            record->MeshResource = m_pSphere;
            record->WorldMatrix = FMatrix4::IDENTITY;
            record->WorldMatrix.Translation(p);
            m_pDefaultShader->DrawShadowPass(&lightScene, record, 1, kRecordSize);
        }
    }
}

// The light's record is shared by all records drawn with it, so its two shadow textures are hidden
// for this one draw and put back afterwards. Without the restore, one part that receives no
// shadows would remove them from every part drawn later.
void ZBWiiRenderer::DrawLitRecord(Scene* scene, Light* light, Mesh* record) {
    // The light keeps its shadow map only for a part that receives shadows
    // while shadows are on.
    FTexture* map = light->ShadowMap;
    FTexture* ramp = light->ShadowDepthRamp;
    if (!(record->ModelPartFlags & FModel::PART_RECEIVE_SHADOWS) || !(m_Flags & RenderShadows)) {
        light->ShadowMap = nullptr;
        light->ShadowDepthRamp = nullptr;
    }
    record->Shader->DrawLightPass(scene, light, record, 1, kRecordSize);
    light->ShadowMap = map;
    light->ShadowDepthRamp = ramp;
}

void ZBWiiRenderer::DrawLitMeshes(Scene* scene, Light* light, Array* list) {
    const ZBWiiRendererQuery* query = ZBWiiRendererQuery::StaticGet();
    for (uint32_t i = 0; i < list->Count; i++) {
        Mesh* record = &list->Data[i];
        if (record->MiiSource == 0) {
            DrawLitRecord(scene, light, record);
            continue;
        }
        // The key packs the source into the low 16 bits and the index above it: source 2 with
        // index 3 gives 0x30002. The source has to fit in 16 bits for keys to stay distinct. A
        // head whose model is not in the map is skipped.
        const auto found = m_MiiModels.find(uint32_t(record->MiiSource) | (uint32_t(record->MiiIndex) << 16));
        if (found == m_MiiModels.end() || !query) continue;
        FMatrix4 scale, m;
        FtMatrixScaling(&scale, 0.015f, 0.015f, 0.015f);
        FtMatrixMultiply(&m, &scale, &record->WorldMatrix);
        // The factors are combined in the order scale, world, view, so the query receives a matrix
        // that already includes the camera.
        FtMatrixMultiply(&m, &m, &scene->m_ViewMatrix);
        query->DrawMiiModel(found->second, m);
        FGraphicsDevice* device = scene->GetGraphicsDevice();
        // The head is drawn through the query rather than a record's shader, so the cull mode and
        // the first four texture stages are set to a known state before the next record.
        device->SetCullMode(FGraphicsDevice::CULL_BACK);
        for (uint32_t stage = 0; stage < 4; stage++) device->SetTexture(stage, nullptr, 0);
    }
}

// Also draws the highlighters, which come without keys and so keep their list order. With keys,
// the number of draws is fixed by the caller, so records appended meanwhile are not drawn.
void ZBWiiRenderer::DrawNoDepthWriteMeshes(Scene* scene, Light* light, Array* list, const BackKey* order,
                                           uint32_t orderCount) {
    FGraphicsDevice* device = scene->GetGraphicsDevice();
    for (uint32_t i = 0; i < (order ? orderCount : list->Count); i++) {
        const uint32_t at = order ? order[i].Index : i;
        if (at >= list->Count) continue;  // the list was emptied while it was drawn
        // Looked up afresh on each turn, because the list's memory may have moved since the
        // previous record was drawn.
        Mesh* record = &list->Data[at];
        // Lit and unlit records are mixed in one list, since their order matters more than their
        // kind, so lighting is switched for each record. A lit record is skipped when the frame
        // has no light, while unlit ones still appear.
        if (!(record->Shader->GetWiiShaderFlags() & FWiiShader::FLAG_UNLIT)) {
            if (!light) continue;
            device->Enable(FGraphicsDevice::STATE_LIGHTING, 1);
            DrawLitRecord(scene, light, record);
        } else {
            device->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
            record->Shader->DrawAmbientPass(scene, record, 1, kRecordSize);
        }
    }
}

void ZBWiiRenderer::Finish() {
    // Without a device nothing is drawn, but the cleanup at the end still runs, so the records and
    // references collected for the frame do not carry over into the next one.
    FGraphicsDevice* device = m_Scene.GetGraphicsDevice();
    if (device) {
        const BackKey* backOrder = SortBackMeshes();
        const uint32_t backCount = m_Scene.NoDepthWrite.Count;

        // These values stand when there is no environment or the query gives no fog: near 1, far
        // 1000, fog from 100 to 1000, in white.
        FVector4 fogRange(1.0f, 1000.0f, 100.0f, 1000.0f);
        FVector4 fogColor(1, 1, 1, 1);
        const ZBWiiRendererQuery* query = ZBWiiRendererQuery::StaticGet();
        if (FEnvironment* environment = m_Scene.GetEnvironment()) {
            float fogNear = 0, fogFar = 0;
            if (query && query->GetFog(environment, &fogNear, &fogFar)) {
                fogRange = FVector4(fogNear, fogFar, environment->GetFogStart(), environment->GetFogEnd());
                fogColor = environment->GetFogColor();
            }
        }

        FGraphicsDevice::Viewport saved;
        device->GetViewport(&saved);
        // Only the first collected light is used, for both the shadow map and the lit passes.
        Light* light = m_LightCount > 0 ? &m_pLights[0] : nullptr;
        // Read once, before the capture step can raise FrozenDimming, so the frame being captured
        // still counts as live here. The picture test further down reads the flags again.
        const bool frozen = (m_Flags & FrozenBits) != 0;

        // This pass must come before the lit meshes, which look up the map it fills. A frozen
        // frame skips it because no level meshes are drawn then.
        if (light && m_ShadowMapSize > 0 && (m_Flags & RenderShadows) && !frozen && m_pShadowMap) {
            FTexture* depthTarget = device->GetDepthTarget();
            device->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
            device->Enable(FGraphicsDevice::STATE_FOG, 0);
            device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 1);
            device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 1);
            // Front faces are culled so that the map records the casters' back faces, which keeps
            // lit front surfaces from being compared with their own depth.
            device->SetCullMode(FGraphicsDevice::CULL_FRONT);
            device->SetDepthTarget(m_pShadowMap);
            const FGraphicsDevice::Viewport shadowViewport = {0, 0, uint32_t(m_ShadowMapSize), uint32_t(m_ShadowMapSize),
                                                              0.0f, 1.0f};
            device->SetViewport(shadowViewport);
            // Only depth is wanted from this pass, so colour writes are off until the main view's
            // targets are back.
            device->SetWriteMask(0);
            DrawShadowMeshes(&m_Scene, light, &m_Scene.ShadowCasters);
            device->SetDepthTarget(depthTarget);
            device->SetCullMode(FGraphicsDevice::CULL_BACK);
            device->SetWriteMask(0xF);
            device->SetViewport(saved);
            // The clear follows the return of the depth target and the viewport, so it applies to
            // the main view and not to the finished shadow map.
            device->Clear(6, FVector4(0, 0, 0, 0));
        }

        // Without a screen picture there is nothing to capture into: the
        // request is dropped and the frame drawn as usual.
        if ((m_Flags & CaptureFrame) && !(m_pScreenBrush && m_pScreenBrush->GetTexture())) m_Flags &= ~CaptureFrame;
        FTexture* renderTarget = nullptr;
        if (m_Flags & CaptureFrame) {
            renderTarget = device->GetRenderTarget();
            FTexture* capture = m_pScreenBrush->GetTexture();
            device->SetRenderTarget(capture, 0);
            const FGraphicsDevice::Viewport captureViewport = {0, 0, capture->GetWidth(), capture->GetHeight(), 0.0f,
                                                               1.0f};
            device->SetViewport(captureViewport);
        }

        if (!frozen) {
            device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, kFogRangeRegister, &fogRange.x, 1);
            device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, kFogColorRegister, &fogColor.x, 1);
            device->Enable(FGraphicsDevice::STATE_FOG, 1);
            device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 1);
            device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 1);
            device->Enable(FGraphicsDevice::STATE_LIGHTING, 1);
            device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 0);
            // Lit meshes need a light and are left out without one; the unlit list below does not
            // depend on it.
            if (light && m_Scene.OpaqueLit.Count > 0) DrawLitMeshes(&m_Scene, light, &m_Scene.OpaqueLit);
            if (m_Scene.OpaqueUnlit.Count > 0) {
                device->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
                for (uint32_t i = 0; i < m_Scene.OpaqueUnlit.Count; i++) {
                    Mesh* record = &m_Scene.OpaqueUnlit.Data[i];
                    record->Shader->DrawAmbientPass(&m_Scene, record, 1, kRecordSize);
                }
                device->Enable(FGraphicsDevice::STATE_LIGHTING, 1);
            }
            // Depth writes go off only after the opaque meshes have filled the depth buffer. These
            // records are still tested against it, but do not hide one another, which is why they
            // need the back-to-front order.
            device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 0);
            DrawNoDepthWriteMeshes(&m_Scene, light, &m_Scene.NoDepthWrite, backOrder, backCount);
            device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 1);
            DrawNoDepthWriteMeshes(&m_Scene, light, &m_Scene.Highlighters);
            device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 1);
            device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 1);
            device->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
            device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 0);
            device->Enable(FGraphicsDevice::STATE_FOG, 0);
            device->SetBlendFunc(FGraphicsDevice::BLEND_SRCALPHA, FGraphicsDevice::BLEND_INVSRCALPHA);
            if (m_Flags & CaptureFrame) {
                device->SetRenderTarget(renderTarget, 0);
                device->SetViewport(saved);
                // The request ends once the frame is in the picture, and the freeze begins: flags
                // 0x30000 become 0x90000, with RenderShadows kept. The block below then shows the
                // picture in this same call, so the screen is not left without an image.
                m_Flags = (m_Flags & ~CaptureFrame) | FrozenDimming;
            }
        }

        if ((m_Flags & FrozenBits) && m_pScreenBrush) {
            FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
            // The saved device viewport supplies the size when there is no game or main viewport.
            const float w = float(viewport ? viewport->GetWidth() : saved.Width);
            const float h = float(viewport ? viewport->GetHeight() : saved.Height);
            FMatrix4 view, projection;
            view.LookAt(FVector3(0, 0, -1), FVector3(0, 0, 0), FVector3(0, 1, 0));
            // The projection spans w by h units, so the rectangle of that size drawn below fills
            // the view.
            projection.Ortho(0.0f, h, 0.0f, w, 100.0f, -100.0f);
            FScene picture(device, view, projection, 0.0f, 0.0f);
            device->Enable(FGraphicsDevice::STATE_FOG, 0);
            device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 0);
            device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 0);
            device->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
            device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 0);
            m_pScreenBrush->DrawRect(&picture, w, h, FMatrix4::IDENTITY);
            device->SetBlendFunc(FGraphicsDevice::BLEND_SRCALPHA, FGraphicsDevice::BLEND_INVSRCALPHA);
            device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 1);
            device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 1);
            device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 1);
            // Lighting off, as a frame drawn live leaves it: the screens
            // drawn after the picture (a text block's glyphs) set no lighting
            // of their own and would be lit by no light, so not seen.
            device->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
            device->Enable(FGraphicsDevice::STATE_FOG, 1);
        }
    }

    // Has to come after the last draw, since the records point to meshes, shaders and lights that
    // this call may release.
    ReleaseFrame();
    m_Scene.SetEnvironment(nullptr);
    m_LoggedThisFrame = 0;
}
